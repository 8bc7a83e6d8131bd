// A PNG file's build, checked from its bytes alone before a decoder sees it.
//
// Decoders differ on what damage they notice and in the words they give for
// it: one takes image data whose zlib checksum is wrong, another passes over
// a chunk whose CRC is wrong, each names a cut-off file its own way. So
// every reader runs this check first, and a damaged file is refused alike
// by every build, in the words here:
//   - the signature, then IHDR (13 bytes) with values PNG has: a width and
//     height of 1 to 2^31 - 1, a colour type and bit depth that go together,
//     compression and filter method 0, interlace method 0 or 1; the image
//     512 x 512;
//   - every chunk whole within the file, of a length up to 2^31 - 1, a type
//     of four letters, and its CRC right; the file goes on to IEND;
//   - no critical chunk (a type that begins with a capital) but IHDR, PLTE,
//     IDAT and IEND; IHDR once; PLTE at most once, before the image data,
//     never in a greyscale image, 1 to 256 entries of 3 bytes and no more
//     than the bit depth indexes, present before the image data of a
//     palette image (colour type 3); tRNS before the image data, after
//     PLTE, of the length its colour type gives, never in an image with
//     alpha;
//   - the IDAT chunks one after another, one zlib stream (png/zlib_stream.h)
//     whose checksum is right, which inflates to exactly the rows the header
//     gives (Adam7's seven passes where interlaced), each row beginning with
//     a filter type of 0 to 4, and in a palette image every index, once the
//     filters are undone, within the palette.
// Past IEND nothing is read.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/byte_source.h"

namespace rezirod {

// True when `file` is built as PNG says; else false, with the reason (one
// line, without a period). A failed read of `file` gives its own reason.
bool CheckPngFile(ByteSource& file, std::string& reason);
bool CheckPngFile(std::span<const std::uint8_t> file, std::string& reason);

}  // namespace rezirod
