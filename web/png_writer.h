// A texture as a PNG file, for the page's downloads: the programs' RGBA PNG
// file (png/png_writer.h), compressed here by stb_image_write's compressor
// (Debian's libstb-dev). Lossless: a reader gets back exactly the texture's
// pixels (checked by the page's tests).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "texture/geometry.h"

namespace rezirod::web {

// `pixels`: blue, green, red, alpha. Empty when the encoder failed.
std::vector<std::uint8_t> EncodePng(std::span<const std::uint8_t, kPixelBufferSize> pixels);

}  // namespace rezirod::web
