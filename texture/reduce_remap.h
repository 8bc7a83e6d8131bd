// The remap of a reduction: the texture in its new palette. Pixels that
// stay keep their index (or take their twin's), clear ones that do not stay
// are index 0, and the rest take the palette colour of their histogram
// colour; the free slots that hold a colour are written into the palette.
#pragma once

#include "texture/palette.h"
#include "texture/reduce_state.h"

namespace rezirod {
class PieceRunner;
}

namespace rezirod::reduce {

// On `runner`, in pieces of rows, where one is given.
void Remap(const PixelMarks& marks, const Histogram& h, const Twins& twin, const Slots& slots,
           Palette palette, RowIndices indices, PieceRunner* runner = nullptr);

}  // namespace rezirod::reduce
