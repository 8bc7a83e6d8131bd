#include "texture/palette.h"

#include <array>
#include <bit>
#include <cstring>

namespace rezirod {

void ReorderClut(Palette palette) {
    std::array<std::uint8_t, kPaletteSize> linear;
    for (std::size_t entry = 0; entry < kPaletteEntries; ++entry)
        std::memcpy(&linear[Csm1Entry(entry) * 4], &palette[entry * 4], 4);
    std::memcpy(palette.data(), linear.data(), kPaletteSize);
}

namespace {

std::uint64_t ByteSwap64(std::uint64_t v) {
    std::uint64_t r = 0;
    for (int i = 0; i < 8; ++i, v >>= 8) r = (r << 8) | (v & 0xFF);
    return r;
}

// Eight indices, the first in the lowest byte whatever the host's byte order.
std::uint64_t LoadIndices(const std::uint8_t* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big) w = ByteSwap64(w);
    return w;
}

}  // namespace

void ExpandPaletteInto(ConstPalette palette, ConstIndexBlock indices, PixelBuffer pixels) {
    static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);
    // Each colour is turned into its four pixel bytes once. The texels are
    // then written in pairs, one 8-byte store per pair: `first` holds colour
    // k's bytes where the first pixel of a pair lies within an 8-byte word,
    // `second` where the second lies, so a pair is two look-ups and an OR.
    // (Measured against a look-up and a 4-byte store per texel, and against
    // the compiler's vectorised gather of that loop: this is the fastest of
    // the three without gather instructions, which this code does not assume.)
    std::array<std::uint64_t, kPaletteEntries> first, second;
    constexpr bool kLittle = std::endian::native == std::endian::little;
    for (std::size_t k = 0; k < kPaletteEntries; ++k) {
        const std::uint8_t* c = &palette[k * 4];
        const std::uint8_t px[4] = {c[2], c[1], c[0], ExpandAlpha(c[3])};
        std::uint32_t word;
        std::memcpy(&word, px, 4);
        if (k == 0) word = 0;  // index 0 is always a zero pixel
        first[k] = kLittle ? word : std::uint64_t{word} << 32;
        second[k] = kLittle ? std::uint64_t{word} << 32 : word;
    }
    const std::uint8_t* in = indices.data();
    std::uint8_t* out = pixels.data();
    constexpr std::size_t kStep = 16;
    static_assert(kTexelCount % kStep == 0);
    for (std::size_t i = 0; i < kTexelCount; i += kStep, in += kStep, out += 4 * kStep) {
        const std::uint64_t w[2] = {LoadIndices(in), LoadIndices(in + 8)};
        for (std::size_t h = 0; h < 2; ++h)
            for (std::size_t p = 0; p < 4; ++p) {
                // Stored one by one: gathering the pairs in an array first
                // and copying that out stalls on store forwarding.
                const std::uint64_t pair =
                    first[(w[h] >> (16 * p)) & 0xFF] | second[(w[h] >> (16 * p + 8)) & 0xFF];
                std::memcpy(out + 8 * (4 * h + p), &pair, 8);
            }
    }
}

ByteBuffer ExpandPalette(ConstPalette palette, ConstIndexBlock indices) {
    ByteBuffer pixels = ByteBuffer::Allocate(kPixelBufferSize);
    if (!pixels.empty())
        ExpandPaletteInto(palette, indices, PixelBuffer(pixels.data(), kPixelBufferSize));
    return pixels;
}

}  // namespace rezirod
