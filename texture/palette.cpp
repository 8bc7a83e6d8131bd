#include "texture/palette.h"

#include <array>
#include <cstring>

#include "texture/simd.h"

namespace rezirod {

void ReorderClut(Palette palette) {
    std::array<std::uint8_t, kPaletteSize> linear;
    for (std::size_t entry = 0; entry < kPaletteEntries; ++entry)
        std::memcpy(&linear[Csm1Entry(entry) * 4], &palette[entry * 4], 4);
    std::memcpy(palette.data(), linear.data(), kPaletteSize);
}

namespace {

// Colour k's four pixel bytes as they lie in memory.
std::array<std::uint32_t, kPaletteEntries> PixelWords(ConstPalette palette) {
    std::array<std::uint32_t, kPaletteEntries> words;
    words[0] = 0;  // index 0 is always a zero pixel
    for (std::size_t k = 1; k < kPaletteEntries; ++k) {
        const std::uint8_t* c = &palette[k * 4];
        const std::uint8_t px[4] = {c[2], c[1], c[0], ExpandAlpha(c[3])};
        std::memcpy(&words[k], px, 4);
    }
    return words;
}

void ExpandPlain(const std::array<std::uint32_t, kPaletteEntries>& words, const std::uint8_t* in,
                 std::uint8_t* out) {
    for (std::size_t i = 0; i < kTexelCount; ++i) std::memcpy(out + i * 4, &words[in[i]], 4);
}

#if defined(REZIROD_SSE2)
// Four texels at a time: each colour comes straight from the table into a
// vector register, and the four go out in one 16-byte store. (Measured on
// blocks fresh from the file, against the plain loop as the compiler
// vectorises it and against pairs of colours in 8-byte stores: about 15 %
// and 35 % faster. Gather instructions are not assumed, and were no faster
// where they exist on the machines measured.)
REZIROD_SSE2_TARGET __m128i Colour(const std::array<std::uint32_t, kPaletteEntries>& words,
                                   std::uint8_t k) {
    return _mm_cvtsi32_si128(static_cast<int>(words[k]));
}

REZIROD_SSE2_TARGET void ExpandSse2(const std::array<std::uint32_t, kPaletteEntries>& words,
                                    const std::uint8_t* in, std::uint8_t* out) {
    static_assert(kTexelCount % 4 == 0);
    for (std::size_t i = 0; i < kTexelCount; i += 4, in += 4, out += 16) {
        const __m128i ab = _mm_unpacklo_epi32(Colour(words, in[0]), Colour(words, in[1]));
        const __m128i cd = _mm_unpacklo_epi32(Colour(words, in[2]), Colour(words, in[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi64(ab, cd));
    }
}
#endif

}  // namespace

void ExpandPaletteInto(ConstPalette palette, ConstIndexBlock indices, PixelBuffer pixels) {
    // Each colour is turned into its four pixel bytes once; the texels then
    // only look them up.
    const std::array<std::uint32_t, kPaletteEntries> words = PixelWords(palette);
#if defined(REZIROD_SSE2)
    if (HaveSse2()) return ExpandSse2(words, indices.data(), pixels.data());
#endif
    ExpandPlain(words, indices.data(), pixels.data());
}

void ExpandPalettePortable(ConstPalette palette, ConstIndexBlock indices, PixelBuffer pixels) {
    ExpandPlain(PixelWords(palette), indices.data(), pixels.data());
}

ByteBuffer ExpandPalette(ConstPalette palette, ConstIndexBlock indices) {
    ByteBuffer pixels = ByteBuffer::Allocate(kPixelBufferSize);
    if (!pixels.empty())
        ExpandPaletteInto(palette, indices, PixelBuffer(pixels.data(), kPixelBufferSize));
    return pixels;
}

}  // namespace rezirod
