// The reduce fuzz target's input: a small texture and an edit of it, from
// which the reducer's whole input is made, a 512 x 512 texture (its palette
// and row-ordered indices) and the edited image. A whole texture is 257 KiB,
// nearly all of it indices that repeat; described by a tile and a few
// rectangles, every byte of an input of a few hundred matters, and the
// image's colours stay few enough for a run of a fraction of a second.
//
//   byte 0      the tile's width less 1 (its low 4 bits); bit 4 set: the
//               reductions dither
//   byte 1      the tile's height less 1, modulo 16
//   byte 2      the palette colours given, less 1 (1 to 256)
//   then        the colours, 4 bytes each: red, green, blue and alpha as a
//               palette stores them (any byte: alpha is the console's scale,
//               128 and above opaque); colour k past those given repeats
//               colour k modulo their count
//   then        the tile's indices, row by row; the texture repeats the tile
//   then        up to kMostEdits edits of 9 bytes each, painted in order
//               over the texture's own image:
//                 x / 2, y / 2, width / 2 less 1, height / 2 less 1 (so that
//                 one edit may cover the whole image), a kind, then blue,
//                 green, red and alpha; the kind's low 2 bits say what is
//                 painted, its upper 6 bits a step s:
//                   0  the colour
//                   1  a ramp: s added to each channel per pixel across,
//                      as anti-aliased lettering brings new colours
//                   2  noise of s + 1 levels around the colour
//                   3  clear: alpha 0 over the colour's red, green, blue
//
// Bytes past the end of the input read as 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "texture/palette.h"

namespace rezirod {

inline constexpr std::size_t kMostEdits = 8;
inline constexpr std::size_t kEditBytes = 9;

struct ReduceEdit {
    std::uint8_t x = 0, y = 0, width = 0, height = 0;  // as stored: halves, less 1
    std::uint8_t kind = 0;
    std::array<std::uint8_t, 4> bgra{};
};

// The input, field by field, for the seeds.
struct ReduceInput {
    bool dither = false;
    std::uint8_t tileWidth = 1;                        // 1 to 16
    std::uint8_t tileHeight = 1;                       // 1 to 16
    std::vector<std::array<std::uint8_t, 4>> colours;  // 1 to 256, red, green, blue, alpha
    std::vector<std::uint8_t> tile;                    // tileWidth x tileHeight
    std::vector<ReduceEdit> edits;                     // at most kMostEdits
};
std::vector<std::uint8_t> EncodeReduceInput(const ReduceInput& input);

// The texture and the image an input describes. The image is the texture's
// own where no edit covers it, with its clear pixels settled against the
// texture as the importer settles them (texture/clear_pixels.h).
struct ReduceCase {
    bool dither = false;
    std::array<std::uint8_t, kPaletteSize> palette{};     // linear order
    std::array<std::uint8_t, kIndexBlockSize> indices{};  // row order
    std::array<std::uint8_t, kPixelBufferSize> image{};
};
void DecodeReduceInput(std::span<const std::uint8_t> input, ReduceCase& out);

}  // namespace rezirod
