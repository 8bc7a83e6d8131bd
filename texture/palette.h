// The palette of a texture and the expansion of indices into pixels.
//
// A palette holds 256 colours of four bytes: red, green, blue, alpha. It is
// stored in CSM1 order: in every group of 32 colours the second and third runs
// of eight are exchanged, that is, bits 3 and 4 of the colour number swap.
// Alpha uses the console's scale, on which 128 is fully opaque.
//
// A pixel is four bytes: blue, green, red, alpha, with alpha on the full 0 to
// 255 scale (twice the stored value, 255 from 128 on). Index 0 always gives a
// pixel of four zero bytes, whatever colour 0 holds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/byte_buffer.h"
#include "texture/geometry.h"

namespace rezirod {

using Palette = std::span<std::uint8_t, kPaletteSize>;
using ConstPalette = std::span<const std::uint8_t, kPaletteSize>;
using ConstIndexBlock = std::span<const std::uint8_t, kIndexBlockSize>;
using PixelBuffer = std::span<std::uint8_t, kPixelBufferSize>;

// The colour number that colour `entry` of a CSM1 palette has in linear order
// (and back: the exchange is its own inverse).
constexpr std::size_t Csm1Entry(std::size_t entry) {
    return (entry & ~std::size_t{0x18}) | ((entry & 0x08) << 1) | ((entry & 0x10) >> 1);
}

// The full-scale alpha of a stored alpha value.
constexpr std::uint8_t ExpandAlpha(std::uint8_t alpha) {
    return alpha >= 128 ? std::uint8_t{255} : static_cast<std::uint8_t>(alpha * 2);
}

// The stored alpha whose expansion is `full`, and for the values the
// console's scale cannot hold (the odd ones below 255) the nearest one: the
// next value up, so that an odd alpha rounds towards opaque. 255 is 128,
// the one stored value that means fully opaque.
constexpr std::uint8_t CompressAlpha(std::uint8_t full) {
    return full == 255 ? std::uint8_t{128} : static_cast<std::uint8_t>((full + 1) / 2);
}

// Puts a CSM1-ordered palette into linear order, in place.
void ReorderClut(Palette palette);

// ReorderClut from one palette into another (the two must not overlap), for
// a reader that needs the source palette as it was.
void ReorderClutInto(ConstPalette from, Palette to);

// Writes the pixel of every texel of a row-ordered index block into `pixels`.
// It, PixelsMatch and SwizzledPixelsMatch use the fastest vector
// instructions the processor has, chosen at run time from the forms of
// texture/palette_forms.h.
void ExpandPaletteInto(ConstPalette palette, ConstIndexBlock indices, PixelBuffer pixels);

// The same lookup for pixels of another byte order, or rows framed apart: the
// pixels of every texel of a row-ordered index block, each the four bytes of
// its entry of `pixelWords` as they lie in memory, row by row into `out`,
// rows `stride` bytes apart (at least a row's pixels; nothing is written
// when `out` is too short). For the PNG writer (png/png_writer.h), whose
// rows are red, green, blue, alpha after a filter byte each.
void ExpandWordsInto(const std::array<std::uint32_t, kPaletteEntries>& pixelWords,
                     ConstIndexBlock indices, std::span<std::uint8_t> out, std::size_t stride);

// True when ExpandPaletteInto would give exactly `pixels`: the comparison
// without the pixel buffer, for the import, which only needs to know whether
// an image is the one extraction gives.
bool PixelsMatch(ConstPalette palette, ConstIndexBlock indices,
                 std::span<const std::uint8_t, kPixelBufferSize> pixels);

// PixelsMatch for an index block still in PSMT8 order: each group of four
// rows is unswizzled into a buffer on the stack and compared at once, so the
// block itself is only read.
bool SwizzledPixelsMatch(ConstPalette palette, ConstIndexBlock psmt8,
                         std::span<const std::uint8_t, kPixelBufferSize> pixels);

// The same into a new pixel buffer; empty when the buffer cannot be had.
ByteBuffer ExpandPalette(ConstPalette palette, ConstIndexBlock indices);

// The pixel of every colour of a linear palette, as ExpandPaletteInto writes
// it for a texel of that index: four bytes each, blue, green, red, alpha, in
// index order. For an image that keeps the indices, whose palette must give
// exactly the pixels extraction gives.
std::array<std::uint8_t, kPaletteSize> ExpandedColours(ConstPalette palette);

// The way back, pixels to indices. Both take a row-ordered index block and a
// palette in linear order, and neither allocates more than one pixel buffer.

using ConstPixelBuffer = std::span<const std::uint8_t, kPixelBufferSize>;
using RowIndices = std::span<std::uint8_t, kIndexBlockSize>;

// The pixels that no colour of a palette gives.
struct PixelMiss {
    std::uint32_t count = 0;
    std::uint32_t x = 0, y = 0;           // the first of them, in reading order
    std::array<std::uint8_t, 4> pixel{};  // its bytes: blue, green, red, alpha
};

// Keeping the palette: each pixel gets an index whose expansion is exactly
// that pixel. The index already in `indices` stays wherever it gives the
// pixel, so that colours that look alike keep their places; elsewhere the
// lowest index that gives it is taken (index 0 for a clear pixel). True when
// every pixel has one; otherwise `miss` describes those that have none and
// `indices` is left partly rewritten.
bool MatchPixels(ConstPalette palette, ConstPixelBuffer pixels, RowIndices indices,
                 PixelMiss& miss);

enum class PaletteBuild {
    kOk,
    kTooManyColours,  // more than 255 colours besides clear
    kNoMemory,        // the pixel buffer used to count colours could not be had
};

struct PaletteBuildResult {
    std::size_t colours = 0;    // distinct colours besides clear, as stored
    std::uint32_t rounded = 0;  // pixels whose alpha the console's scale cannot hold
};

// A new palette from the pixels themselves: every clear pixel (alpha 0,
// whatever its RGB) is index 0, whose stored bytes stay as they are; the other colours, with their
// alpha put back on the console's scale (CompressAlpha), fill indices 1 up in ascending order of
// their stored bytes, at most 255 of them. Colours past the last one used keep their bytes. On
// kTooManyColours `result.colours` is the count and nothing has been written.
PaletteBuild BuildPalette(ConstPixelBuffer pixels, Palette palette, RowIndices indices,
                          PaletteBuildResult& result);

}  // namespace rezirod
