#include "web/thumbnail.h"

namespace rezirod::web {

// Each band of kThumbnailScale texture rows is added up column by column
// first (contiguous bytes, which the compiler turns into vector adds), then
// every kThumbnailScale texels of the sums make one thumbnail pixel. A
// column's sum is at most 4 x 255 and a pixel's 16 x 255, within 16 bits.
void MakeThumbnail(std::span<const std::uint8_t, kPixelBufferSize> pixels, Thumbnail& thumbnail) {
    constexpr std::size_t kRowBytes = kTextureWidth * 4;
    constexpr std::uint32_t kTexels = kThumbnailScale * kThumbnailScale;
    std::array<std::uint16_t, kRowBytes> columns{};
    for (std::size_t ty = 0; ty < kThumbnailSide; ++ty) {
        columns.fill(0);
        for (std::size_t y = 0; y < kThumbnailScale; ++y) {
            const std::uint8_t* row = pixels.data() + (ty * kThumbnailScale + y) * kRowBytes;
            for (std::size_t i = 0; i < kRowBytes; ++i)
                columns[i] = static_cast<std::uint16_t>(columns[i] + row[i]);
        }
        std::uint8_t* out = thumbnail.data() + ty * kThumbnailSide * 4;
        for (std::size_t tx = 0; tx < kThumbnailSide; ++tx) {
            const std::uint16_t* texels = columns.data() + tx * kThumbnailScale * 4;
            std::array<std::uint32_t, 4> sum{};  // blue, green, red, alpha
            for (std::size_t x = 0; x < kThumbnailScale * 4; x += 4)
                for (std::size_t c = 0; c < 4; ++c) sum[c] += texels[x + c];
            // Rounded to the nearest; blue and red change places.
            out[tx * 4 + 0] = static_cast<std::uint8_t>((sum[2] + kTexels / 2) / kTexels);
            out[tx * 4 + 1] = static_cast<std::uint8_t>((sum[1] + kTexels / 2) / kTexels);
            out[tx * 4 + 2] = static_cast<std::uint8_t>((sum[0] + kTexels / 2) / kTexels);
            out[tx * 4 + 3] = static_cast<std::uint8_t>((sum[3] + kTexels / 2) / kTexels);
        }
    }
}

}  // namespace rezirod::web
