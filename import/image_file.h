// The importer's reading of one image file, whoever holds its bytes: the
// folder of the command-line program (app/import_files.cpp) or the files
// dropped on the page (web/platform/host_images.cpp). Both give the same
// refusals in the same words, in the same order: a PNG where the build reads
// none, a file too large for any texture, no memory, then the reader's own.
#pragma once

#include <cstdint>
#include <string>

#include "import/import.h"
#include "platform/byte_source.h"

namespace rezirod {

// No valid 512 x 512 image of the forms read comes near this: an
// uncompressed 32-bit DDS with every mipmap level is under 1.4 MiB, and a PNG
// of 16-bit RGBA stored without compression about 2 MiB. The rest leaves room
// for the metadata some editors add. A larger file is refused before
// anything is allocated for it.
inline constexpr std::uint64_t kImageFileCap = std::uint64_t{64} << 20;

// Reads the image file `name`, whose bytes `file` holds, into `buffers` and
// decodes it by its name's ending (".png" by the PNG reader, else the DDS
// reader): kPixels with `buffers.at` at its pixels, or kError with `line`.
ImageFound ReadImageFile(const std::string& name, ByteSource& file, ImageBuffers& buffers,
                         std::string& line);

}  // namespace rezirod
