// A texture as a PNG file, for the page's downloads, in two forms:
//
//   - 8-bit red, green, blue, alpha (colour type 6), written by
//     stb_image_write (Debian's libstb-dev), for every editor;
//   - 8-bit palette (colour type 3), for palette editors: PLTE and tRNS
//     list 256 colours in index order and each pixel is its index, so an
//     editor that keeps the indices gives them back as they were. stb
//     writes no palette images; the chunks are written here, the image
//     data compressed by stb_image_write's deflate.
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
