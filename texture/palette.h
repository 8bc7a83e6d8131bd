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

// Puts a CSM1-ordered palette into linear order, in place.
void ReorderClut(Palette palette);

// Writes the pixel of every texel of a row-ordered index block into `pixels`.
void ExpandPaletteInto(ConstPalette palette, ConstIndexBlock indices, PixelBuffer pixels);

// ExpandPaletteInto in plain C++ alone. ExpandPaletteInto itself uses SSE2
// where the processor has it (always on x86-64, checked at run time on 32-bit
// x86) and this form elsewhere.
void ExpandPalettePortable(ConstPalette palette, ConstIndexBlock indices, PixelBuffer pixels);

// The same into a new pixel buffer; empty when the buffer cannot be had.
ByteBuffer ExpandPalette(ConstPalette palette, ConstIndexBlock indices);

}  // namespace rezirod
