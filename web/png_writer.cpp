#include "web/png_writer.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace rezirod::web {
namespace {

void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::vector<std::uint8_t> EncodePng(std::span<const std::uint8_t, kPixelBufferSize> pixels) {
    std::vector<std::uint8_t> rgba(pixels.begin(), pixels.end());
    for (std::size_t i = 0; i < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
    std::vector<std::uint8_t> png;
    constexpr int kSide = static_cast<int>(kTextureWidth);
    if (!stbi_write_png_to_func(Append, &png, kSide, kSide, 4, rgba.data(), kSide * 4)) png.clear();
    return png;
}

}  // namespace rezirod::web
