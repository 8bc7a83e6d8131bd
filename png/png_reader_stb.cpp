// The PNG reader of the page, on top of stb_image (Debian's libstb-dev).
//
// stb_image decodes every colour type and bit depth to 8-bit red, green,
// blue, alpha; it applies the transparency chunk and no gamma, and of a
// 16-bit sample it keeps the high byte: the pixels as stored, as the
// programs' reader gives them. The size is read from the header alone
// (png/png_header.h) and must be 512 x 512 before the decoder sees the file.
// Its reasons for a damaged file are its own: the words after "damaged PNG
// file: " are not those of the programs' decoder. stb_image checks no CRC, so
// the critical chunks' are checked here first, as the programs' decoder
// checks them (it drops an ancillary chunk whose CRC is wrong, which stb_image
// ignores anyway).
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_ASSERT(x) ((void)0)
#include <stb_image.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>

#include "png/png_header.h"
#include "png/png_reader.h"

namespace rezirod {
namespace {

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

// PngCrc a byte at a time from a table: the image data are megabytes.
std::uint32_t Crc(std::span<const std::uint8_t> bytes) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFF;
    for (const std::uint8_t byte : bytes) crc = table[(crc ^ byte) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

// Each chunk after the signature: a length, a type, the data, a CRC over
// type and data. A type whose first letter is upper case is critical.
bool CheckCriticalCrcs(std::span<const std::uint8_t> file, std::string& reason) {
    constexpr std::size_t kSignature = 8;
    std::size_t at = kSignature;
    while (at < file.size()) {
        if (file.size() - at < 12) {
            reason = "damaged PNG file: a chunk is cut off";
            return false;
        }
        const std::size_t length = BigEndian32(file.data() + at);
        if (length > file.size() - at - 12) {
            reason = "damaged PNG file: a chunk passes the end of the file";
            return false;
        }
        const std::span<const std::uint8_t> typed = file.subspan(at + 4, 4 + length);
        const bool critical = (typed[0] & 0x20) == 0;
        if (critical && Crc(typed) != BigEndian32(file.data() + at + 8 + length)) {
            reason = "damaged PNG file: the CRC of its " +
                     std::string(reinterpret_cast<const char*>(typed.data()), 4) +
                     " chunk does not match";
            return false;
        }
        if (std::equal(typed.begin(), typed.begin() + 4, "IEND")) return true;
        at += 12 + length;
    }
    // Without IEND: the decoder says whether the image data are whole.
    return true;
}

struct ImageFree {
    void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

}  // namespace

bool PngSupported() { return true; }

bool ReadPngImage(std::span<const std::uint8_t> file, PixelBuffer pixels, std::string& reason) {
    if (file.empty()) {
        reason = "not a PNG file (it is empty)";
        return false;
    }
    const std::optional<PngSize> size = ReadPngSize(file);
    if (!size) {
        reason = "not a readable PNG file: no PNG signature and header";
        return false;
    }
    if (size->width != kTextureWidth || size->height != kTextureHeight) {
        reason = "512 x 512 needed, the image is " + std::to_string(size->width) + " x " +
                 std::to_string(size->height);
        return false;
    }
    if (file.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        reason = "damaged PNG file: too large";
        return false;
    }
    if (!CheckCriticalCrcs(file, reason)) return false;
    int width = 0, height = 0, channels = 0;
    const std::unique_ptr<stbi_uc, ImageFree> decoded(stbi_load_from_memory(
        file.data(), static_cast<int>(file.size()), &width, &height, &channels, 4));
    if (!decoded) {
        reason = std::string("damaged PNG file: ") + stbi_failure_reason();
        return false;
    }
    if (width != static_cast<int>(kTextureWidth) || height != static_cast<int>(kTextureHeight)) {
        reason = "the PNG decoder gives another size than 512 x 512";
        return false;
    }
    // Red, green, blue, alpha as decoded into blue, green, red, alpha.
    const stbi_uc* in = decoded.get();
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = in[i + 2];
        pixels[i + 1] = in[i + 1];
        pixels[i + 2] = in[i];
        pixels[i + 3] = in[i + 3];
    }
    return true;
}

}  // namespace rezirod
