#include "texture/unswizzle.h"

#include <array>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define REZIROD_UNSWIZZLE_SSE2 1
#endif

namespace rezirod {
namespace {

// The mapping read the other way round. A band of 16 rows is 8 lines of
// 1,024 bytes (posY); line p holds rows 2p - (p AND 1) ... in pairs: lines 0
// and 1 hold rows 0 to 3, lines 2 and 3 rows 4 to 7, and so on. So every run
// of 2,048 bytes (a group) holds exactly the four rows it is rewritten into.
//
// Within a line, the 32 bytes at 32 x b are one column of the 16-column block
// b: eight words of four bytes, where byte 2h + r of word w is the texel of
// row r of the line's pair (the first or second of the rows the line holds),
// column 16b + 8h + ((w - swap) AND 7). Undoing a column is a byte transpose
// of 8 x 4 bytes followed, for the rows with swap, by exchanging the halves
// of each run of eight.
constexpr std::size_t kLineSize = 1024;
constexpr std::size_t kGroupSize = 2 * kLineSize;
constexpr std::size_t kColumnSize = 32;
constexpr std::size_t kColumns = kLineSize / kColumnSize;  // 32 blocks across

static_assert(kGroupSize == 4 * kTextureWidth);
static_assert(Psmt8Offset(0, 0) == 0 && Psmt8Offset(0, 2) == 17 && Psmt8Offset(0, 1) == kLineSize);

// One column of a line into its two row pieces of 16 bytes. `swapFirst`
// tells whether the line's first row has its columns rotated by four; the
// second row has them rotated when the first does not.
template <bool kSwapFirst>
void ColumnPortable(const std::uint8_t* column, std::uint8_t* first, std::uint8_t* second) {
    constexpr std::size_t s0 = kSwapFirst ? 4 : 0;
    constexpr std::size_t s1 = kSwapFirst ? 0 : 4;
    for (std::size_t h = 0; h < 2; ++h)
        for (std::size_t j = 0; j < 8; ++j) {
            first[8 * h + j] = column[4 * ((j + s0) & 7) + 2 * h];
            second[8 * h + j] = column[4 * ((j + s1) & 7) + 2 * h + 1];
        }
}

#if defined(REZIROD_UNSWIZZLE_SSE2)
// The row piece of one column made of bytes kByte and kByte + 2 of every
// word: masking to the low byte of each 16-bit lane and packing, twice,
// gathers first the two bytes of every word and then the even and the odd
// ones of those. Packing the column's halves the other way round rotates the
// run of eight words by four.
template <int kByte, bool kSwap>
__m128i RowSse2(__m128i lo, __m128i hi) {
    const __m128i low = _mm_set1_epi16(0x00FF);
    if constexpr (kByte == 1) {
        lo = _mm_srli_epi16(lo, 8);
        hi = _mm_srli_epi16(hi, 8);
    } else {
        lo = _mm_and_si128(lo, low);
        hi = _mm_and_si128(hi, low);
    }
    const __m128i pairs = kSwap ? _mm_packus_epi16(hi, lo) : _mm_packus_epi16(lo, hi);
    return _mm_packus_epi16(_mm_and_si128(pairs, low), _mm_srli_epi16(pairs, 8));
}
#endif

#if defined(REZIROD_UNSWIZZLE_SSE2)
template <bool kSwapFirst>
void ColumnSse2(const std::uint8_t* column, std::uint8_t* first, std::uint8_t* second) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(first), RowSse2<0, kSwapFirst>(lo, hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(second), RowSse2<1, !kSwapFirst>(lo, hi));
}
#endif

using ColumnFn = void (*)(const std::uint8_t*, std::uint8_t*, std::uint8_t*);

// The four rows of one group of 2,048 bytes at `group`, written to `rows`.
template <ColumnFn kColumn>
void UnswizzleGroup(const std::uint8_t* group, std::uint8_t* rows) {
    for (std::size_t line = 0; line < 2; ++line) {
        // Line 0 of a group holds rows 0 and 2 of it, line 1 rows 1 and 3.
        const std::uint8_t* src = group + line * kLineSize;
        std::uint8_t* first = rows + line * kTextureWidth;
        std::uint8_t* second = rows + (line + 2) * kTextureWidth;
        for (std::size_t b = 0; b < kColumns; ++b)
            kColumn(src + b * kColumnSize, first + 16 * b, second + 16 * b);
    }
}

// Each group is rewritten into a buffer small enough to stay in the
// first-level cache and copied back over itself: in place, with no copy of
// the whole block. Groups alternate: in the even ones (rows 0 to 3 of 8) the
// second row of each line has the rotation, in the odd ones (rows 4 to 7) the
// first. (Measured: keeping only the upper half of each line aside, or a
// whole band, is no faster.)
template <ColumnFn kEven, ColumnFn kOdd>
void UnswizzleBlock(IndexBlock block) {
    alignas(16) std::array<std::uint8_t, kGroupSize> rows;
    for (std::size_t at = 0; at < kIndexBlockSize; at += 2 * kGroupSize) {
        std::uint8_t* even = block.data() + at;
        std::uint8_t* odd = even + kGroupSize;
        UnswizzleGroup<kEven>(even, rows.data());
        std::memcpy(even, rows.data(), kGroupSize);
        UnswizzleGroup<kOdd>(odd, rows.data());
        std::memcpy(odd, rows.data(), kGroupSize);
    }
}

}  // namespace

void Unswizzle8Portable(IndexBlock block) {
    UnswizzleBlock<ColumnPortable<false>, ColumnPortable<true>>(block);
}

void Unswizzle8(IndexBlock block) {
#if defined(REZIROD_UNSWIZZLE_SSE2)
    UnswizzleBlock<ColumnSse2<false>, ColumnSse2<true>>(block);
#else
    Unswizzle8Portable(block);
#endif
}

}  // namespace rezirod
