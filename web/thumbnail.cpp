#include "web/thumbnail.h"

namespace rezirod::web {

void MakeThumbnail(std::span<const std::uint8_t, kPixelBufferSize> pixels, Thumbnail& thumbnail) {
    constexpr std::size_t kRowBytes = kTextureWidth * 4;
    constexpr std::uint32_t kTexels = kThumbnailScale * kThumbnailScale;
    for (std::size_t ty = 0; ty < kThumbnailSide; ++ty) {
        for (std::size_t tx = 0; tx < kThumbnailSide; ++tx) {
            std::array<std::uint32_t, 4> sum{};  // blue, green, red, alpha
            for (std::size_t y = 0; y < kThumbnailScale; ++y) {
                const std::uint8_t* row = pixels.data() + (ty * kThumbnailScale + y) * kRowBytes +
                                          tx * kThumbnailScale * 4;
                for (std::size_t x = 0; x < kThumbnailScale * 4; x += 4)
                    for (std::size_t c = 0; c < 4; ++c) sum[c] += row[x + c];
            }
            std::uint8_t* out = thumbnail.data() + (ty * kThumbnailSide + tx) * 4;
            // Rounded to the nearest; blue and red change places.
            out[0] = static_cast<std::uint8_t>((sum[2] + kTexels / 2) / kTexels);
            out[1] = static_cast<std::uint8_t>((sum[1] + kTexels / 2) / kTexels);
            out[2] = static_cast<std::uint8_t>((sum[0] + kTexels / 2) / kTexels);
            out[3] = static_cast<std::uint8_t>((sum[3] + kTexels / 2) / kTexels);
        }
    }
}

}  // namespace rezirod::web
