// Reading a PNG file into a pixel buffer.
//
// Any colour type and bit depth is decoded to 8-bit red, green, blue, alpha
// (transparency chunk included, no gamma correction: the pixels as stored;
// 16-bit samples rounded to the nearest 8-bit value, v x 255 / 65535) and
// put into the byte order blue, green, red, alpha of the tool's pixel buffers.
// Only 512 x 512 images are taken; the size is checked before any decoding.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/byte_buffer.h"
#include "platform/byte_source.h"
#include "png/png_indexed.h"
#include "texture/palette.h"

namespace rezirod {

// True when this build can read PNG files (false on a build without a PNG decoder).
bool PngSupported();

// Decodes a PNG file held whole in `file` into `pixels`; same contract as ReadDdsImage,
// except that a file refused while its image data is decoded may leave part of an
// image in `pixels`.
bool ReadPngImage(std::span<const std::uint8_t> file, PixelBuffer pixels, std::string& reason);

// The same for the PNG file `file`, of any size. libspng takes it in pieces as
// it decodes, so that the reader's memory is the decoder's own (under 2 MiB)
// whatever the file holds; the Windows reader (WIC) takes it whole, read into
// `whole` first, so its memory is the file's size and the decoder's.
bool ReadPngSource(ByteSource& file, ByteBuffer& whole, PixelBuffer pixels, std::string& reason);

// The same, and for an 8-bit palette image its palette and indices too
// (png/png_indexed.h): `indexed.given` says whether they were. Every other
// image, and one whose indices cannot be had, leaves it false.
bool ReadPngSource(ByteSource& file, ByteBuffer& whole, PixelBuffer pixels, PngIndices& indexed,
                   std::string& reason);

}  // namespace rezirod
