/*
 * Makes test textures and converts them between row order and the PSMT8 and CSM1 layouts. Both
 * index conversions go through one offset function, one writing at the offset and the other
 * reading from it.
 */
#include "support/texture_encode.h"

#include <algorithm>
#include <random>

#include "texture/palette.h"
#include "texture/unswizzle.h"

namespace rezirod::test {

std::vector<std::uint8_t> Swizzle8(const std::vector<std::uint8_t>& rowOrder) {
    std::vector<std::uint8_t> out(kIndexBlockSize);
    for (std::size_t y = 0; y < kTextureHeight; ++y)
        for (std::size_t x = 0; x < kTextureWidth; ++x)
            out[Psmt8Offset(x, y)] = rowOrder[y * kTextureWidth + x];
    return out;
}

std::vector<std::uint8_t> ReferenceUnswizzle8(const std::vector<std::uint8_t>& psmt8) {
    std::vector<std::uint8_t> out(kIndexBlockSize);
    for (std::size_t y = 0; y < kTextureHeight; ++y)
        for (std::size_t x = 0; x < kTextureWidth; ++x)
            out[y * kTextureWidth + x] = psmt8[Psmt8Offset(x, y)];
    return out;
}

std::array<std::uint8_t, kPaletteSize> ToCsm1(
    const std::array<std::uint8_t, kPaletteSize>& linear) {
    std::array<std::uint8_t, kPaletteSize> out{};
    for (std::size_t e = 0; e < kPaletteEntries; ++e)
        for (std::size_t b = 0; b < 4; ++b) out[Csm1Entry(e) * 4 + b] = linear[e * 4 + b];
    return out;
}

// Index 0 leaves its pixel as four zero bytes, whatever palette entry 0 holds.
std::vector<std::uint8_t> ReferencePixels(const Texture& texture) {
    std::vector<std::uint8_t> out(kPixelBufferSize, 0);
    for (std::size_t i = 0; i < kTexelCount; ++i) {
        const std::size_t k = texture.indices[i];
        if (k == 0) continue;
        const std::uint8_t* c = &texture.palette[k * 4];
        out[i * 4 + 0] = c[2];
        out[i * 4 + 1] = c[1];
        out[i * 4 + 2] = c[0];
        // Alpha 64 becomes 128 and 127 becomes 254; from 128 up, doubling would overflow a byte,
        // so it is held at 255.
        out[i * 4 + 3] = c[3] >= 128 ? 255 : static_cast<std::uint8_t>(c[3] * 2);
    }
    return out;
}

Texture RandomTexture(std::uint32_t seed) {
    std::mt19937 rng(seed);
    Texture t;
    // Indices are drawn before the palette; swapping the loops would change the texture a seed
    // gives.
    for (auto& v : t.indices) v = static_cast<std::uint8_t>(rng());
    for (auto& v : t.palette) v = static_cast<std::uint8_t>(rng());
    return t;
}

void FillFullPalette(std::span<std::uint8_t> palette) {
    for (std::size_t k = 1; k < 248; ++k) {
        std::uint8_t* c = &palette[k * 4];
        // With k below 248 nothing wraps here, so this byte alone keeps entries 1 to 247 distinct.
        c[0] = static_cast<std::uint8_t>(k);
        c[1] = static_cast<std::uint8_t>(255 - k);
        c[2] = static_cast<std::uint8_t>(k * 7);
        // Entry 31 gets alpha 0, entry 17 gets 64 and entry 1 gets 128.
        c[3] = k % 31 == 0 ? 0 : k % 17 == 0 ? 64 : 128;
    }
    // Entries 248 to 255 repeat 1 to 8; entry 0 stays as the caller left it.
    for (std::size_t k = 248; k < 256; ++k)
        std::copy_n(&palette[(k - 247) * 4], 4, &palette[k * 4]);
}

}  // namespace rezirod::test
