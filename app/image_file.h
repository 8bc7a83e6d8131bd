// The importer's reading of one image file, whoever holds its bytes: the
// folder of the command-line program (app/import_files.cpp) or the files
// dropped on the page (web/platform/host_images.cpp). Both give the same
// refusals in the same words, in the same order: a PNG where the build reads
// none, a file too large for any texture, no memory, then the reader's own.
#pragma once

#include <cstdint>
#include <string>

#include "container/import.h"

namespace rezirod {

// No valid 512 x 512 image of the forms read comes near this: an
// uncompressed 32-bit DDS with every mipmap level is under 1.4 MiB, and a PNG
// of 16-bit RGBA stored without compression about 2 MiB. The rest leaves room
// for the metadata some editors add. A larger file is refused before
// anything is allocated for it.
inline constexpr std::uint64_t kImageFileCap = std::uint64_t{64} << 20;

std::string CannotReadImageLine(const std::string& name, const std::string& reason);

// Whether the image file `name` of `size` bytes is read at all, and if so
// `buffers` made ready for it: `buffers.file` then has `size` bytes, to be
// filled with the file's. False with `line` set when it is refused.
bool PrepareImageFile(const std::string& name, std::uint64_t size, ImageBuffers& buffers,
                      std::string& line);

// Decodes the file in `buffers.file` by its name's ending (".png" by the PNG
// reader, else the DDS reader); on kPixels `buffers.at` points at the pixels.
ImageFound DecodeImageFile(const std::string& name, ImageBuffers& buffers, std::string& line);

}  // namespace rezirod
