// Reading a DDS file back into a pixel buffer: the inverse of dds_maker.h.
//
// The reader takes the uncompressed 32-bit 512 x 512 images that common tools
// save, with the legacy header's channel masks or with the DX10 extension
// (and the legacy header's 24-bit RGB without alpha, read as opaque),
// and puts their pixels into the byte order blue, green, red, alpha that the
// tool's pixel buffers use. Everything else is refused with a reason.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "texture/palette.h"

namespace rezirod {

// Decodes a DDS file held whole in `file` into `pixels`. True on success; otherwise false with
// `reason` set to a one-line reason (no file name, no trailing period), e.g.
// "compressed DXT1 data is not supported" or "512 x 512 needed, the image is 256 x 256".
// Every check comes before the first pixel is written: a refused file leaves `pixels` as
// it was.
bool ReadDdsImage(std::span<const std::uint8_t> file, PixelBuffer pixels, std::string& reason);

// ReadDdsImage without the copy where none is needed: when the first surface
// already lies as a pixel buffer does (blue, green, red, alpha with an alpha
// channel, rows packed at 2,048 bytes), `at` points at it inside `file` and
// `pixels` is left alone; otherwise the pixels are decoded into `pixels` and
// `at` points there. The same checks and reasons as ReadDdsImage.
bool ReadDdsPixels(std::span<const std::uint8_t> file, PixelBuffer pixels, const std::uint8_t*& at,
                   std::string& reason);

}  // namespace rezirod
