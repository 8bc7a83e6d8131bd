// The score of a reduction: what it cost, against the colours as now stored
// in the palette. A pixel changed is one that extraction will not give as
// the image has it; two clear pixels are one colour whatever their RGB (a
// repaint gives every clear pixel index 0, and so drops the RGB hidden under
// alpha 0 there, which shows nothing). The error is the measure's
// (texture/colour_measure.h), summed over every pixel.
#pragma once

#include "texture/palette.h"
#include "texture/reduce.h"
#include "texture/reduce_state.h"

namespace rezirod::reduce {

// On `runner`, in pieces of rows, where one is given: each piece's sums are
// added in piece order.
ReduceResult Score(ConstPixelBuffer pixels, ConstPalette palette, ConstIndexBlock indices,
                   const PixelMarks& marks, PieceRunner* runner = nullptr);

}  // namespace rezirod::reduce
