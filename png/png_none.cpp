// The PNG reader of a build without a PNG decoder: every PNG is refused.
#include "png/png_reader.h"

namespace rezirod {

bool PngSupported() { return false; }

bool ReadPngImage(std::span<const std::uint8_t>, PixelBuffer, std::string& reason) {
    reason = "this build of the program reads no PNG files";
    return false;
}

bool ReadPngSource(ByteSource&, ByteBuffer&, PixelBuffer, std::string& reason) {
    return ReadPngImage({}, {}, reason);
}

bool ReadPngSource(ByteSource&, ByteBuffer&, PixelBuffer, PngIndices& indexed,
                   std::string& reason) {
    indexed.given = false;
    return ReadPngImage({}, {}, reason);
}

}  // namespace rezirod
