// A texture as a PNG file, for the page's downloads, in the programs' two
// forms (png/png_writer.h), compressed here by stb_image_write's compressor
// (Debian's libstb-dev):
//
//   - 8-bit red, green, blue, alpha (colour type 6), for every editor;
//   - 8-bit palette (colour type 3), for palette editors: PLTE and tRNS
//     list 256 colours in index order and each pixel is its index, so an
//     editor that keeps the indices gives them back as they were.
//
// Both are lossless: a reader gets back exactly the colours given (checked
// by the page's tests).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "texture/geometry.h"

namespace rezirod::web {

// `pixels`: blue, green, red, alpha. Empty when the encoder failed.
std::vector<std::uint8_t> EncodePng(std::span<const std::uint8_t, kPixelBufferSize> pixels);

// `colours`: 256 entries of red, green, blue, alpha, in index order;
// `indices`: a byte a pixel, in row order. Empty when the encoder failed.
std::vector<std::uint8_t> EncodeIndexedPng(std::span<const std::uint8_t, kPaletteSize> colours,
                                           std::span<const std::uint8_t, kIndexBlockSize> indices);

}  // namespace rezirod::web
