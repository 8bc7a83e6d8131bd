// Clear pixels: a pixel whose alpha is 0 shows nothing, whatever its red,
// green and blue say. Editors treat those bytes freely (one saves them as
// they were, another zeroes them, an eraser keeps the colour it erased), so
// the import reads every such pixel as clear and settles it against the
// texture it edits before anything compares or encodes it:
//
//   - where extraction's pixel at that place is clear too, the image's pixel
//     becomes extraction's own (its hidden RGB included), so that an image
//     that differs only under alpha 0 is the unchanged texture, and its
//     texels keep their indices;
//   - elsewhere it becomes the zero pixel, which index 0 always gives.
#pragma once

#include <cstdint>
#include <span>

#include "texture/palette.h"

namespace rezirod {

using WritablePixels = std::span<std::uint8_t, kPixelBufferSize>;

// Settles every clear pixel of `pixels` against the texture of `palette`
// (linear order) and `indices` (row order, or PSMT8 order when `psmt8`).
// True when any pixel changed.
bool SettleClearPixels(ConstPalette palette, ConstIndexBlock indices, bool psmt8,
                       WritablePixels pixels);

}  // namespace rezirod
