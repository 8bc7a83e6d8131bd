// The image data's compression by stb_image_write's compressor (Debian's
// libstb-dev), for the page, which has neither libdeflate nor zlib; the
// CRC-32 the tree's own (png/png_header.h).
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "png/png_deflate.h"
#include "png/png_header.h"

namespace rezirod {
namespace {

// stb's quality, on its own scale: 5, its lowest, the shortest search for
// matches.
constexpr int kQuality = 5;

}  // namespace

PngDeflate::~PngDeflate() = default;

bool PngDeflate::Ready() { return true; }

std::size_t PngDeflate::Bound(std::size_t length) {
    // Literals of nine bits at most with a few bytes of framing a block.
    return length + length / 7 + 64;
}

std::size_t PngDeflate::Compress(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    if (in.size() > static_cast<std::size_t>(INT_MAX)) return 0;
    int length = 0;
    unsigned char* z = stbi_zlib_compress(const_cast<unsigned char*>(in.data()),
                                          static_cast<int>(in.size()), &length, kQuality);
    if (z == nullptr) return 0;
    const std::size_t n = static_cast<std::size_t>(length);
    const bool fits = n <= out.size();
    if (fits) std::memcpy(out.data(), z, n);
    STBIW_FREE(z);
    return fits ? n : 0;
}

std::uint32_t PngDeflate::Crc(std::span<const std::uint8_t> bytes) { return PngCrc(bytes); }

}  // namespace rezirod
