// The PNG reader of the page, on top of stb_image (Debian's libstb-dev).
//
// stb_image decodes every colour type and bit depth to 8-bit red, green,
// blue, alpha; it applies the transparency chunk and no gamma, and of a
// 16-bit sample it keeps the high byte: the pixels as stored, as the
// programs' reader gives them. The size is read from the header alone
// (png/png_header.h) and must be 512 x 512 before the decoder sees the file.
// Its reasons for a damaged file are its own: the words after "damaged PNG
// file: " are not those of the programs' decoder. It checks no chunk's CRC
// (the header's is checked before, by ReadPngSize); the programs' decoder,
// as they set it up, takes image data whose CRC is wrong as well.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_ASSERT(x) ((void)0)
#include <stb_image.h>

#include <cstring>
#include <limits>
#include <memory>

#include "png/png_header.h"
#include "png/png_reader.h"

namespace rezirod {
namespace {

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

// stb_image takes the file whole, read into `whole` first.
bool ReadPngSource(ByteSource& file, ByteBuffer& whole, PixelBuffer pixels, std::string& reason) {
    const std::uint64_t size = file.Size();
    if (size != static_cast<std::size_t>(size) || !whole.Reserve(static_cast<std::size_t>(size))) {
        reason = "not enough memory for its " + std::to_string(size) + " bytes";
        return false;
    }
    switch (file.ReadAt(0, whole.span(), reason)) {
        case ReadStatus::kOk:
            return ReadPngImage(whole.span(), pixels, reason);
        case ReadStatus::kShort:
            reason = "the file got shorter while it was read";
            return false;
        case ReadStatus::kError:
            return false;
    }
    return false;
}

}  // namespace rezirod
