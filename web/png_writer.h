// A texture as a PNG file, for the page's downloads: 8-bit red, green, blue,
// alpha, written by stb_image_write (Debian's libstb-dev). Lossless: a reader
// gets back exactly the texture's pixels (checked by the page's tests).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "texture/geometry.h"

namespace rezirod::web {

// `pixels`: blue, green, red, alpha. Empty when the encoder failed.
std::vector<std::uint8_t> EncodePng(std::span<const std::uint8_t, kPixelBufferSize> pixels);

}  // namespace rezirod::web
