#include "texture/palette.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "texture/palette_forms.h"
#include "texture/simd.h"
#include "texture/unswizzle.h"

namespace rezirod {

void ReorderClutInto(ConstPalette from, Palette to) {
    for (std::size_t entry = 0; entry < kPaletteEntries; ++entry)
        std::memcpy(&to[Csm1Entry(entry) * 4], &from[entry * 4], 4);
}

void ReorderClut(Palette palette) {
    std::array<std::uint8_t, kPaletteSize> linear;
    ReorderClutInto(palette, linear);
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

// The plain forms, the reference for the others: each texel looks its
// colour's pixel up.

bool Always() { return true; }

void ExpandPlain(const PaletteLookup& colours, const std::uint8_t* in, std::uint8_t* out,
                 std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) std::memcpy(out + i * 4, &colours.words[in[i]], 4);
}

bool MatchPlain(const PaletteLookup& colours, const std::uint8_t* in, const std::uint8_t* pixels,
                std::size_t count) {
    for (std::size_t start = 0; start < count; start += kMatchRun) {
        std::uint32_t differ = 0;
        for (std::size_t i = start; i < start + kMatchRun; ++i) {
            std::uint32_t pixel;
            std::memcpy(&pixel, pixels + i * 4, 4);
            differ |= colours.words[in[i]] ^ pixel;
        }
        if (differ != 0) return false;
    }
    return true;
}

#if defined(REZIROD_SSE2)
// Four texels at a time: each colour comes straight from the table into a
// vector register, and the four go out in one 16-byte store. (Measured on
// blocks fresh from the file, against the plain loop as the compiler
// vectorises it and against pairs of colours in 8-byte stores: about 15 %
// and 35 % faster. Gather instructions are not assumed, and were no faster
// where they exist on the machines measured.)
REZIROD_SSE2_TARGET __m128i Colour(const PaletteLookup& colours, std::uint8_t k) {
    return _mm_cvtsi32_si128(static_cast<int>(colours.words[k]));
}

REZIROD_SSE2_TARGET void ExpandSse2(const PaletteLookup& colours, const std::uint8_t* in,
                                    std::uint8_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; i += 4, in += 4, out += 16) {
        const __m128i ab = _mm_unpacklo_epi32(Colour(colours, in[0]), Colour(colours, in[1]));
        const __m128i cd = _mm_unpacklo_epi32(Colour(colours, in[2]), Colour(colours, in[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi64(ab, cd));
    }
}

// Four texels at a time, as ExpandSse2 builds them, against 16 pixel bytes.
REZIROD_SSE2_TARGET bool MatchSse2(const PaletteLookup& colours, const std::uint8_t* in,
                                   const std::uint8_t* pixels, std::size_t count) {
    for (std::size_t start = 0; start < count; start += kMatchRun) {
        __m128i differ = _mm_setzero_si128();
        for (std::size_t i = start; i < start + kMatchRun; i += 4) {
            const __m128i ab =
                _mm_unpacklo_epi32(Colour(colours, in[i]), Colour(colours, in[i + 1]));
            const __m128i cd =
                _mm_unpacklo_epi32(Colour(colours, in[i + 2]), Colour(colours, in[i + 3]));
            const __m128i got = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i * 4));
            differ = _mm_or_si128(differ, _mm_xor_si128(_mm_unpacklo_epi64(ab, cd), got));
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) != 0xFFFF) return false;
    }
    return true;
}
#endif

#if defined(REZIROD_AVX2)
// Eight texels at a time: their colours gathered from the table in one
// instruction, against 32 pixel bytes. (Measured: 54 µs a texture against
// the SSE2 form's 70 µs. A gather is slow on processors that guard against
// leaks through it, so the re-encoding's lookups, three gathers for eight
// pixels, were slower than the plain loop and stay plain.)
REZIROD_AVX2_TARGET bool MatchAvx2(const PaletteLookup& colours, const std::uint8_t* in,
                                   const std::uint8_t* pixels, std::size_t count) {
    const int* const table = reinterpret_cast<const int*>(colours.words.data());
    for (std::size_t start = 0; start < count; start += kMatchRun) {
        __m256i differ = _mm256_setzero_si256();
        for (std::size_t i = start; i < start + kMatchRun; i += 8) {
            const __m256i k =
                _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i)));
            const __m256i found = _mm256_i32gather_epi32(table, k, 4);
            const __m256i got =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + i * 4));
            differ = _mm256_or_si256(differ, _mm256_xor_si256(found, got));
        }
        if (!_mm256_testz_si256(differ, differ)) return false;
    }
    return true;
}
#endif

#if defined(REZIROD_AVX512)
ColourPlanes PlanesOf(const std::array<std::uint32_t, kPaletteEntries>& words) {
    ColourPlanes planes;
    for (std::size_t k = 0; k < kPaletteEntries; ++k) {
        std::uint8_t px[4];
        std::memcpy(px, &words[k], 4);
        for (std::size_t c = 0; c < 4; ++c) planes.bytes[c][k] = px[c];
    }
    return planes;
}

// The four planes' bytes are interleaved into pixels within each 16-byte
// lane, so the 64 indices are first put in the order that makes the pixels
// come out in texel order: position 16 L + 4 m + j ends in pixel register
// m, lane L, place j, which holds texel 16 m + 4 L + j.
constexpr std::array<std::uint8_t, 64> kLaneOrder = [] {
    std::array<std::uint8_t, 64> order{};
    for (std::size_t q = 0; q < 64; ++q)
        order[q] = static_cast<std::uint8_t>(16 * ((q >> 2) & 3) + 4 * (q >> 4) + (q & 3));
    return order;
}();

class PlaneRegisters {
public:
    REZIROD_AVX512_TARGET explicit PlaneRegisters(const ColourPlanes& planes) {
        for (std::size_t c = 0; c < 4; ++c)
            for (std::size_t h = 0; h < 4; ++h)
                m_table[c][h] = _mm512_load_si512(planes.bytes[c] + 64 * h);
        m_order = _mm512_loadu_si512(kLaneOrder.data());
    }

    // The pixels of the 64 texels at `in`, 16 to a register, in order.
    REZIROD_AVX512_TARGET void Colours(const std::uint8_t* in, __m512i (&pixels)[4]) const {
        // (The zero-masked form with every lane kept is the plain permute;
        // the plain intrinsic's undefined source trips this compiler's
        // warning about uninitialised values.)
        const __m512i k =
            _mm512_maskz_permutexvar_epi8(~__mmask64{0}, m_order, _mm512_loadu_si512(in));
        // The top bit of an index chooses the plane's upper half.
        const __mmask64 upper = _mm512_movepi8_mask(k);
        __m512i b[4];
        for (std::size_t c = 0; c < 4; ++c)
            b[c] = _mm512_mask_blend_epi8(
                upper, _mm512_permutex2var_epi8(m_table[c][0], k, m_table[c][1]),
                _mm512_permutex2var_epi8(m_table[c][2], k, m_table[c][3]));
        const __m512i lo01 = _mm512_unpacklo_epi8(b[0], b[1]);
        const __m512i hi01 = _mm512_unpackhi_epi8(b[0], b[1]);
        const __m512i lo23 = _mm512_unpacklo_epi8(b[2], b[3]);
        const __m512i hi23 = _mm512_unpackhi_epi8(b[2], b[3]);
        pixels[0] = _mm512_unpacklo_epi16(lo01, lo23);
        pixels[1] = _mm512_unpackhi_epi16(lo01, lo23);
        pixels[2] = _mm512_unpacklo_epi16(hi01, hi23);
        pixels[3] = _mm512_unpackhi_epi16(hi01, hi23);
    }

private:
    __m512i m_table[4][4];
    __m512i m_order;
};

REZIROD_AVX512_TARGET void ExpandAvx512(const PaletteLookup& colours, const std::uint8_t* in,
                                        std::uint8_t* out, std::size_t count) {
    const PlaneRegisters table(colours.planes);
    for (std::size_t i = 0; i < count; i += 64) {
        __m512i pixels[4];
        table.Colours(in + i, pixels);
        for (std::size_t m = 0; m < 4; ++m) _mm512_storeu_si512(out + (i + 16 * m) * 4, pixels[m]);
    }
}

// 64 texels at a time, as ExpandAvx512 builds them, against 256 pixel bytes.
REZIROD_AVX512_TARGET bool MatchAvx512(const PaletteLookup& colours, const std::uint8_t* in,
                                       const std::uint8_t* pixels, std::size_t count) {
    static_assert(kMatchRun % 64 == 0);
    const PlaneRegisters table(colours.planes);
    for (std::size_t start = 0; start < count; start += kMatchRun) {
        __m512i differ = _mm512_setzero_si512();
        for (std::size_t i = start; i < start + kMatchRun; i += 64) {
            __m512i found[4];
            table.Colours(in + i, found);
            for (std::size_t m = 0; m < 4; ++m)
                differ = _mm512_or_si512(
                    differ,
                    _mm512_xor_si512(found[m], _mm512_loadu_si512(pixels + (i + 16 * m) * 4)));
        }
        if (_mm512_test_epi64_mask(differ, differ) != 0) return false;
    }
    return true;
}
#endif

constexpr ExpandForm kExpandForms[] = {
#if defined(REZIROD_AVX512)
    {"Avx512Vbmi", HaveAvx512Vbmi, ExpandAvx512},
#endif
#if defined(REZIROD_SSE2)
    {"Sse2", HaveSse2, ExpandSse2},
#endif
    {"Plain", Always, ExpandPlain},
};

constexpr MatchForm kMatchForms[] = {
#if defined(REZIROD_AVX512)
    {"Avx512Vbmi", HaveAvx512Vbmi, MatchAvx512},
#endif
#if defined(REZIROD_AVX2)
    {"Avx2", HaveAvx2, MatchAvx2},
#endif
#if defined(REZIROD_SSE2)
    {"Sse2", HaveSse2, MatchSse2},
#endif
    {"Plain", Always, MatchPlain},
};

// The first form of `forms` that this processor has (the plain one last).
template <typename Form>
const Form& Fastest(std::span<const Form> forms) {
    return *std::find_if(forms.begin(), forms.end(), [](const Form& f) { return f.available(); });
}

const ExpandForm& ExpandChosen() {
    static const ExpandForm& form = Fastest(ExpandForms());
    return form;
}

const MatchForm& MatchChosen() {
    static const MatchForm& form = Fastest(MatchForms());
    return form;
}

}  // namespace

PaletteLookup::PaletteLookup(ConstPalette palette) : PaletteLookup(PixelWords(palette)) {}

PaletteLookup::PaletteLookup(const std::array<std::uint32_t, kPaletteEntries>& pixelWords)
    : words(pixelWords) {
#if defined(REZIROD_AVX512)
    if (HaveAvx512Vbmi()) planes = PlanesOf(words);
#endif
}

std::span<const ExpandForm> ExpandForms() { return kExpandForms; }
std::span<const MatchForm> MatchForms() { return kMatchForms; }

void ExpandPaletteInto(ConstPalette palette, ConstIndexBlock indices, PixelBuffer pixels) {
    // Each colour is turned into its four pixel bytes once; the texels then
    // only look them up.
    ExpandChosen().expand(PaletteLookup(palette), indices.data(), pixels.data(), kTexelCount);
}

void ExpandWordsInto(const std::array<std::uint32_t, kPaletteEntries>& pixelWords,
                     ConstIndexBlock indices, std::span<std::uint8_t> out, std::size_t stride) {
    static_assert(kTextureWidth % 64 == 0);
    constexpr std::size_t kRowPixels = kTextureWidth * 4;
    if (stride < kRowPixels || out.size() < (kTextureHeight - 1) * stride + kRowPixels) return;
    const ExpandForm& form = ExpandChosen();
    const PaletteLookup colours(pixelWords);
    for (std::size_t y = 0; y < kTextureHeight; ++y)
        form.expand(colours, indices.data() + y * kTextureWidth, out.data() + y * stride,
                    kTextureWidth);
}

bool PixelsMatch(ConstPalette palette, ConstIndexBlock indices,
                 std::span<const std::uint8_t, kPixelBufferSize> pixels) {
    return MatchChosen().match(PaletteLookup(palette), indices.data(), pixels.data(), kTexelCount);
}

bool SwizzledPixelsMatch(ConstPalette palette, ConstIndexBlock psmt8,
                         std::span<const std::uint8_t, kPixelBufferSize> pixels) {
    static_assert(kGroupTexels % kMatchRun == 0);
    const MatchForm& form = MatchChosen();
    const PaletteLookup colours(palette);
    std::array<std::uint8_t, kGroupTexels> rows;
    for (std::size_t g = 0; g < kTexelCount / kGroupTexels; ++g) {
        Unswizzle8Group(psmt8, g, rows);
        if (!form.match(colours, rows.data(), pixels.data() + g * kGroupTexels * 4, kGroupTexels))
            return false;
    }
    return true;
}

ByteBuffer ExpandPalette(ConstPalette palette, ConstIndexBlock indices) {
    ByteBuffer pixels = ByteBuffer::Allocate(kPixelBufferSize);
    if (!pixels.empty())
        ExpandPaletteInto(palette, indices, PixelBuffer(pixels.data(), kPixelBufferSize));
    return pixels;
}

namespace {

std::uint32_t Word(const std::uint8_t* bytes) {
    std::uint32_t w;
    std::memcpy(&w, bytes, 4);
    return w;
}

// Colours 1 to 255 by their pixel word, the lowest colour kept among equal
// words: an open-addressed table 128 times the size of the palette, so that
// a lookup almost always finds its word in the first slot it tries. (A
// binary search over the sorted words took most of an import's time on
// images whose every pixel moved. Measured on such an image, per texture:
// 555 µs with 1,024 slots, 390 µs with 4,096, 328 µs with 16,384, 287 µs
// with these 32,768, whose 160 KiB stay in the second-level cache; 65,536
// were no faster.)
class ColourTable {
public:
    explicit ColourTable(const std::array<std::uint32_t, kPaletteEntries>& words) {
        for (std::size_t k = kPaletteEntries - 1; k >= 1; --k)
            Put(words[k], static_cast<std::uint8_t>(k));
    }
    // The lowest colour whose word is `word`, or 0 when none is.
    std::uint8_t Find(std::uint32_t word) const {
        for (std::size_t i = Slot(word);; i = (i + 1) % kSlots) {
            if (m_colour[i] == 0) return 0;
            if (m_word[i] == word) return m_colour[i];
        }
    }

private:
    static constexpr std::size_t kSlots = 32768;
    static std::size_t Slot(std::uint32_t word) { return (word * 2654435761u) >> 17; }
    // Colours go in from the highest down, so a lower one replaces a higher
    // one of the same word.
    void Put(std::uint32_t word, std::uint8_t k) {
        std::size_t i = Slot(word);
        while (m_colour[i] != 0 && m_word[i] != word) i = (i + 1) % kSlots;
        m_word[i] = word;
        m_colour[i] = k;
    }
    std::array<std::uint32_t, kSlots> m_word{};
    std::array<std::uint8_t, kSlots> m_colour{};  // 0: an empty slot
};

}  // namespace

std::array<std::uint8_t, kPaletteSize> ExpandedColours(ConstPalette palette) {
    const std::array<std::uint32_t, kPaletteEntries> words = PixelWords(palette);
    std::array<std::uint8_t, kPaletteSize> colours;
    std::memcpy(colours.data(), words.data(), kPaletteSize);
    return colours;
}

bool MatchPixels(ConstPalette palette, ConstPixelBuffer pixels, RowIndices indices,
                 PixelMiss& miss) {
    const std::array<std::uint32_t, kPaletteEntries> words = PixelWords(palette);
    const ColourTable table(words);

    miss = PixelMiss{};
    for (std::size_t i = 0; i < kTexelCount; ++i) {
        const std::uint32_t pixel = Word(&pixels[i * 4]);
        if (words[indices[i]] == pixel) continue;
        if (pixel == 0) {
            indices[i] = 0;
            continue;
        }
        if (const std::uint8_t k = table.Find(pixel); k != 0) {
            indices[i] = k;
            continue;
        }
        if (miss.count++ == 0) {
            miss.x = static_cast<std::uint32_t>(i % kTextureWidth);
            miss.y = static_cast<std::uint32_t>(i / kTextureWidth);
            std::memcpy(miss.pixel.data(), &pixels[i * 4], 4);
        }
    }
    return miss.count == 0;
}

namespace {

// The four stored bytes (red, green, blue, alpha on the console's scale) of a
// pixel, as one word.
std::uint32_t StoredWord(const std::uint8_t* px) {
    const std::uint8_t stored[4] = {px[2], px[1], px[0], CompressAlpha(px[3])};
    return Word(stored);
}

}  // namespace

PaletteBuild BuildPalette(ConstPixelBuffer pixels, Palette palette, RowIndices indices,
                          PaletteBuildResult& result) {
    result = PaletteBuildResult{};
    ByteBuffer sortedBytes = ByteBuffer::Allocate(kTexelCount * sizeof(std::uint32_t));
    if (sortedBytes.empty()) return PaletteBuild::kNoMemory;
    // malloc's block is aligned for any fundamental type.
    std::uint32_t* const sorted = reinterpret_cast<std::uint32_t*>(sortedBytes.data());
    std::size_t n = 0;
    for (std::size_t i = 0; i < kTexelCount; ++i) {
        const std::uint8_t* px = &pixels[i * 4];
        if (px[3] == 0) continue;  // clear, whatever its RGB: index 0
        if (ExpandAlpha(CompressAlpha(px[3])) != px[3]) ++result.rounded;
        sorted[n++] = StoredWord(px);
    }
    std::sort(sorted, sorted + n);
    const std::size_t colours = static_cast<std::size_t>(std::unique(sorted, sorted + n) - sorted);
    result.colours = colours;
    if (colours > kPaletteEntries - 1) return PaletteBuild::kTooManyColours;

    for (std::size_t k = 0; k < colours; ++k) std::memcpy(&palette[(k + 1) * 4], &sorted[k], 4);
    for (std::size_t i = 0; i < kTexelCount; ++i) {
        const std::uint8_t* px = &pixels[i * 4];
        if (px[3] == 0) {
            indices[i] = 0;
            continue;
        }
        const std::uint32_t* at = std::lower_bound(sorted, sorted + colours, StoredWord(px));
        indices[i] = static_cast<std::uint8_t>(at - sorted + 1);
    }
    return PaletteBuild::kOk;
}

}  // namespace rezirod
