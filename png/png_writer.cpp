#include "png/png_writer.h"

#include <array>
#include <bit>
#include <cstring>

#include "texture/palette.h"
#include "texture/simd.h"

namespace rezirod {
namespace {

static_assert(std::endian::native == std::endian::little,
              "a pixel's four bytes are read and written as one word");

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t kColourTypeRgba = 6;
constexpr std::uint8_t kColourTypeIndexed = 3;
constexpr std::uint8_t kRenderingIntentPerceptual = 0;
constexpr std::size_t kChunkFrame = 12;  // length, type and CRC around the data
constexpr std::size_t kRgbaRows = kPngRgbaRowBytes * kTextureHeight;
constexpr std::size_t kIndexedRows = kPngIndexedRowBytes * kTextureHeight;
// The signature, IHDR, sRGB, PLTE and tRNS at their largest.
constexpr std::size_t kMostOpening = kSignature.size() + (kChunkFrame + 13) + (kChunkFrame + 1) +
                                     (kChunkFrame + 3 * 256) + (kChunkFrame + 256);

void PutBe32(std::uint8_t* at, std::uint32_t v) {
    at[0] = static_cast<std::uint8_t>(v >> 24);
    at[1] = static_cast<std::uint8_t>(v >> 16);
    at[2] = static_cast<std::uint8_t>(v >> 8);
    at[3] = static_cast<std::uint8_t>(v);
}

// The chunk of `type` around the `length` bytes of data already at at + 8:
// its length before them, its type, and its CRC after. Its whole length.
std::size_t FrameChunk(std::uint8_t* at, const char (&type)[5], std::size_t length) {
    PutBe32(at, static_cast<std::uint32_t>(length));
    std::memcpy(at + 4, type, 4);
    PutBe32(at + 8 + length, PngDeflate::Crc({at + 4, length + 4}));
    return kChunkFrame + length;
}

std::size_t PutChunk(std::uint8_t* at, const char (&type)[5], std::span<const std::uint8_t> data) {
    if (!data.empty()) std::memcpy(at + 8, data.data(), data.size());
    return FrameChunk(at, type, data.size());
}

// The signature, IHDR and sRGB; their length.
std::size_t PutHead(std::uint8_t* at, std::uint8_t colourType) {
    std::memcpy(at, kSignature.data(), kSignature.size());
    std::array<std::uint8_t, 13> ihdr{};  // compression, filter and interlace methods 0
    PutBe32(ihdr.data(), static_cast<std::uint32_t>(kTextureWidth));
    PutBe32(ihdr.data() + 4, static_cast<std::uint32_t>(kTextureHeight));
    ihdr[8] = 8;  // bits a sample, or an index
    ihdr[9] = colourType;
    std::size_t n = kSignature.size();
    n += PutChunk(at + n, "IHDR", ihdr);
    const std::array<std::uint8_t, 1> srgb = {kRenderingIntentPerceptual};
    n += PutChunk(at + n, "sRGB", srgb);
    return n;
}

constexpr std::uint8_t kFilterNone = 0;
constexpr std::uint8_t kFilterUp = 2;

// A row's bytes taken as signed and summed by their size, as it stands and
// as differences from the row above: the smaller, the nearer zero its bytes
// lie and the more they repeat.
struct RowCosts {
    std::uint32_t none = 0;
    std::uint32_t up = 0;
};

RowCosts CostsPlain(const std::uint8_t* row, const std::uint8_t* above, std::size_t length) {
    RowCosts costs;
    for (std::size_t x = 0; x < length; ++x) {
        const auto v = static_cast<std::int8_t>(row[x]);
        const auto d = static_cast<std::int8_t>(static_cast<std::uint8_t>(row[x] - above[x]));
        costs.none += static_cast<std::uint32_t>(v < 0 ? -v : v);
        costs.up += static_cast<std::uint32_t>(d < 0 ? -d : d);
    }
    return costs;
}

#if defined(REZIROD_SSE2)
// The same sixteen bytes a step (`length` a multiple of 16): a signed
// byte's size is the smaller of it and its negation taken unsigned, and
// their sums come from the sums of absolute differences from zero.
REZIROD_SSE2_TARGET RowCosts CostsSse2(const std::uint8_t* row, const std::uint8_t* above,
                                       std::size_t length) {
    const __m128i zero = _mm_setzero_si128();
    __m128i none = zero;
    __m128i up = zero;
    for (std::size_t x = 0; x < length; x += 16) {
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + x));
        const __m128i d = _mm_sub_epi8(r, a);
        none = _mm_add_epi64(none, _mm_sad_epu8(_mm_min_epu8(r, _mm_sub_epi8(zero, r)), zero));
        up = _mm_add_epi64(up, _mm_sad_epu8(_mm_min_epu8(d, _mm_sub_epi8(zero, d)), zero));
    }
    // Each half's sum is at most 8 x 128 a step: a row's fits 32 bits.
    // (Written out, not in a lambda, which the 32-bit build would compile
    // without SSE2.)
    const __m128i noneHigh = _mm_srli_si128(none, 8);
    const __m128i upHigh = _mm_srli_si128(up, 8);
    return RowCosts{static_cast<std::uint32_t>(_mm_cvtsi128_si32(none)) +
                        static_cast<std::uint32_t>(_mm_cvtsi128_si32(noneHigh)),
                    static_cast<std::uint32_t>(_mm_cvtsi128_si32(up)) +
                        static_cast<std::uint32_t>(_mm_cvtsi128_si32(upHigh))};
}
#endif

RowCosts CostsOf(const std::uint8_t* row, const std::uint8_t* above, std::size_t length) {
#if defined(REZIROD_SSE2)
    if (length % 16 == 0 && HaveSse2()) return CostsSse2(row, above, length);
#endif
    return CostsPlain(row, above, length);
}

// Each RGBA row after the first takes the Up filter where its differences
// from the row above cost less than three quarters of the row as it stands
// (png/png_writer.h). From the last row up, so that every row is compared
// with the row above as it was.
void FilterRgbaRows(std::uint8_t* rows) {
    constexpr std::size_t kSamples = kPngRgbaRowBytes - 1;
    for (std::size_t y = kTextureHeight - 1; y > 0; --y) {
        std::uint8_t* row = rows + y * kPngRgbaRowBytes;
        const std::uint8_t* above = row - kPngRgbaRowBytes;
        const RowCosts costs = CostsOf(row + 1, above + 1, kSamples);
        if (std::uint64_t{costs.up} * 4 >= std::uint64_t{costs.none} * 3) continue;
        row[0] = kFilterUp;
        for (std::size_t x = 1; x <= kSamples; ++x)
            row[x] = static_cast<std::uint8_t>(row[x] - above[x]);
    }
}

}  // namespace

bool CPngMaker::Ready() {
    // Two blocks, each within one large page, rather than one of both: a
    // block of 2 MiB and a little would take two large pages' length at once.
    if (m_rowsBlock.empty()) {
        m_rowsBlock = ByteBuffer::AllocateInLargePages(kRgbaRows);
        if (m_rowsBlock.empty()) return false;
    }
    if (m_fileBlock.empty()) {
        m_fileBlock = ByteBuffer::AllocateInLargePages(kMostOpening + 2 * kChunkFrame +
                                                       m_deflate.Bound(kRgbaRows));
        if (m_fileBlock.empty()) return false;
    }
    m_rows = m_rowsBlock.data();
    m_file = {m_fileBlock.data(), m_fileBlock.size()};
    return m_deflate.Ready();
}

void CPngMaker::Touch() {
    m_rowsBlock.TouchPages();
    m_fileBlock.TouchPages();
}

std::span<const std::uint8_t> CPngMaker::MakeRgba(
    std::span<const std::uint8_t, kPixelBufferSize> pixels) {
    if (!Ready()) return {};
    // Blue and red change places; words, so that the compiler vectorises it.
    for (std::size_t y = 0; y < kTextureHeight; ++y) {
        std::uint8_t* row = m_rows + y * kPngRgbaRowBytes;
        row[0] = kFilterNone;
        const std::uint8_t* in = pixels.data() + y * kTextureWidth * 4;
        for (std::size_t x = 0; x < kTextureWidth * 4; x += 4) {
            std::uint32_t p;
            std::memcpy(&p, in + x, 4);
            p = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
            std::memcpy(row + 1 + x, &p, 4);
        }
    }
    FilterRgbaRows(m_rows);
    return Finish(PutHead(m_file.data(), kColourTypeRgba), kRgbaRows);
}

std::span<const std::uint8_t> CPngMaker::MakeRgba(
    std::span<const std::uint8_t, kTexelCount> indices,
    std::span<const std::uint8_t, kPaletteSize> colours) {
    if (!Ready()) return {};
    std::array<std::uint32_t, 256> words;  // each colour's four bytes in the file's order
    for (std::size_t k = 0; k < 256; ++k) {
        const std::uint8_t rgba[4] = {colours[k * 4 + 2], colours[k * 4 + 1], colours[k * 4],
                                      colours[k * 4 + 3]};
        std::memcpy(&words[k], rgba, 4);
    }
    for (std::size_t y = 0; y < kTextureHeight; ++y) m_rows[y * kPngRgbaRowBytes] = kFilterNone;
    ExpandWordsInto(words, indices, {m_rows + 1, kRgbaRows - 1}, kPngRgbaRowBytes);
    FilterRgbaRows(m_rows);
    return Finish(PutHead(m_file.data(), kColourTypeRgba), kRgbaRows);
}

std::span<const std::uint8_t> CPngMaker::MakeIndexed(
    std::span<const std::uint8_t, kTexelCount> indices,
    std::span<const std::uint8_t, kPaletteSize> colours) {
    if (!Ready()) return {};
    for (std::size_t y = 0; y < kTextureHeight; ++y) {
        std::uint8_t* row = m_rows + y * kPngIndexedRowBytes;
        row[0] = kFilterNone;
        std::memcpy(row + 1, indices.data() + y * kTextureWidth, kTextureWidth);
    }
    std::uint8_t* file = m_file.data();
    std::size_t n = PutHead(file, kColourTypeIndexed);
    std::uint8_t* plte = file + n + 8;
    for (std::size_t k = 0; k < 256; ++k) {
        plte[k * 3] = colours[k * 4 + 2];
        plte[k * 3 + 1] = colours[k * 4 + 1];
        plte[k * 3 + 2] = colours[k * 4];
    }
    n += FrameChunk(file + n, "PLTE", 3 * 256);
    std::uint8_t* trns = file + n + 8;
    for (std::size_t k = 0; k < 256; ++k) trns[k] = colours[k * 4 + 3];
    n += FrameChunk(file + n, "tRNS", 256);
    return Finish(n, kIndexedRows);
}

std::span<const std::uint8_t> CPngMaker::Finish(std::size_t opening, std::size_t rowsLength) {
    std::uint8_t* idat = m_file.data() + opening;
    const std::size_t room = m_file.size() - opening - 2 * kChunkFrame;
    const std::size_t length = m_deflate.Compress({m_rows, rowsLength}, {idat + 8, room});
    if (length == 0) return {};
    std::size_t n = opening + FrameChunk(idat, "IDAT", length);
    n += FrameChunk(m_file.data() + n, "IEND", 0);
    return {m_file.data(), n};
}

}  // namespace rezirod
