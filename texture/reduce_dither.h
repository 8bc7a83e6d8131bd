// The dithering of a reduction (off by default): Floyd-Steinberg error
// diffusion in serpentine order (left to right on even rows, right to left
// on odd ones; 7/16 ahead, 3/16 behind below, 5/16 below, 1/16 ahead below),
// each pixel to the nearest palette colour of its colour plus the error
// diffused to it. It is confined to the pixels the policy lets change whose
// colour the final palette does not hold exactly: only they take a diffused
// error, and only they pass it on.
#pragma once

#include "texture/palette.h"
#include "texture/reduce_state.h"

namespace rezirod {
class PieceRunner;
}

namespace rezirod::reduce {

// Marks the histogram's pixels that are off their palette colour kDithered
// and gives each of them its dithered index (the marking on `runner`, in
// pieces of rows, where one is given).
void Dither(ConstPixelBuffer pixels, const Histogram& h, const Slots& slots, PixelMarks& marks,
            RowIndices indices, PieceRunner* runner = nullptr);

}  // namespace rezirod::reduce
