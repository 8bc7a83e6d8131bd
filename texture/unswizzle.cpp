#include "texture/unswizzle.h"

#include <array>
#include <cstring>

#include "texture/simd.h"

namespace rezirod {
namespace {

// The mapping read the other way round. A band of 16 rows is 8 lines of
// 1,024 bytes, one per value of posY; line 2g + l (l = 0 or 1) holds rows
// 4g + l and 4g + l + 2 of the band, all 512 texels of each. So every run of
// two lines, 2,048 bytes, holds exactly the texels of the four rows that it
// is rewritten into: a group.
//
// Within a line, the 32 bytes at 32 x b are one column of the 16-column block
// b: eight words of four bytes, where byte 2h + r of word w is the texel in
// the line's first (r = 0) or second (r = 1) row at column
// 16b + 8h + ((w - swap) AND 7). Undoing a column is a byte transpose of
// 8 x 4 bytes, with the two halves of the run of eight exchanged in the row
// that has the swap.
constexpr std::size_t kLineSize = 1024;
constexpr std::size_t kGroupSize = 2 * kLineSize;
constexpr std::size_t kColumnSize = 32;
constexpr std::size_t kColumns = kLineSize / kColumnSize;  // 32 blocks across

static_assert(kGroupSize == 4 * kTextureWidth && kIndexBlockSize % kGroupSize == 0);
static_assert(Psmt8Offset(0, 0) == 0 && Psmt8Offset(0, 1) == kLineSize && Psmt8Offset(0, 2) == 17);

// In the even groups (rows 0 to 3 of every 8) the second row of each line has
// the swap, in the odd ones (rows 4 to 7) the first.

// One column into its two row pieces of 16 bytes.
template <bool kOddGroup>
void ColumnPortable(const std::uint8_t* column, std::uint8_t* first, std::uint8_t* second) {
    constexpr std::size_t s0 = kOddGroup ? 4 : 0;
    constexpr std::size_t s1 = kOddGroup ? 0 : 4;
    for (std::size_t h = 0; h < 2; ++h)
        for (std::size_t j = 0; j < 8; ++j) {
            first[8 * h + j] = column[4 * ((j + s0) & 7) + 2 * h];
            second[8 * h + j] = column[4 * ((j + s1) & 7) + 2 * h + 1];
        }
}

// The four rows of the group at `group`, written to `rows`.
template <bool kOddGroup>
void GroupPortable(const std::uint8_t* group, std::uint8_t* rows) {
    for (std::size_t line = 0; line < 2; ++line)
        for (std::size_t b = 0; b < kColumns; ++b)
            ColumnPortable<kOddGroup>(group + line * kLineSize + b * kColumnSize,
                                      rows + line * kTextureWidth + 16 * b,
                                      rows + (line + 2) * kTextureWidth + 16 * b);
}

// The inverse of ColumnPortable: one column from its two row pieces.
template <bool kOddGroup>
void UncolumnPortable(const std::uint8_t* first, const std::uint8_t* second, std::uint8_t* column) {
    constexpr std::size_t s0 = kOddGroup ? 4 : 0;
    constexpr std::size_t s1 = kOddGroup ? 0 : 4;
    for (std::size_t h = 0; h < 2; ++h)
        for (std::size_t j = 0; j < 8; ++j) {
            column[4 * ((j + s0) & 7) + 2 * h] = first[8 * h + j];
            column[4 * ((j + s1) & 7) + 2 * h + 1] = second[8 * h + j];
        }
}

// The inverse of GroupPortable: the group at `group` from its four rows.
template <bool kOddGroup>
void UngroupPortable(const std::uint8_t* rows, std::uint8_t* group) {
    for (std::size_t line = 0; line < 2; ++line)
        for (std::size_t b = 0; b < kColumns; ++b)
            UncolumnPortable<kOddGroup>(rows + line * kTextureWidth + 16 * b,
                                        rows + (line + 2) * kTextureWidth + 16 * b,
                                        group + line * kLineSize + b * kColumnSize);
}

// Each group is rewritten into a buffer small enough to stay in the
// first-level cache and copied back over itself: in place, with no copy of
// the whole block. (Measured: keeping only the upper half of each line aside,
// or a whole band, is no faster.) `Group<odd>` is one form of the rewrite.
using GroupFn = void (*)(const std::uint8_t* group, std::uint8_t* rows);
template <GroupFn kEvenGroup, GroupFn kOddGroup>
void EachGroup(IndexBlock block) {
    std::array<std::uint8_t, kGroupSize> rows;
    for (std::size_t g = 0; g < kIndexBlockSize / kGroupSize; ++g) {
        std::uint8_t* group = block.data() + g * kGroupSize;
        (g & 1 ? kOddGroup : kEvenGroup)(group, rows.data());
        std::memcpy(group, rows.data(), kGroupSize);
    }
}

// The same from one block into another: each group straight to its place.
template <GroupFn kEvenGroup, GroupFn kOddGroup>
void EachGroupInto(const std::uint8_t* from, std::uint8_t* to) {
    for (std::size_t g = 0; g < kIndexBlockSize / kGroupSize; ++g)
        (g & 1 ? kOddGroup : kEvenGroup)(from + g * kGroupSize, to + g * kGroupSize);
}

#if defined(REZIROD_SSE2)
// The row piece of one column made of bytes kByte and kByte + 2 of its words
// (`lo` holds words 0 to 3, `hi` words 4 to 7). Keeping the low byte of each
// 16-bit lane and packing, twice, gathers first the two wanted bytes of every
// word and then the even and the odd ones of those. Packing the halves the
// other way round exchanges the two halves of the run of eight.
template <int kByte, bool kSwap>
REZIROD_SSE2_TARGET __m128i RowSse2(__m128i lo, __m128i hi) {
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

template <bool kOddGroup>
REZIROD_SSE2_TARGET void GroupSse2(const std::uint8_t* group, std::uint8_t* rows) {
    for (std::size_t line = 0; line < 2; ++line)
        for (std::size_t b = 0; b < kColumns; ++b) {
            const std::uint8_t* column = group + line * kLineSize + b * kColumnSize;
            const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column));
            const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(rows + line * kTextureWidth + 16 * b),
                             RowSse2<0, kOddGroup>(lo, hi));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(rows + (line + 2) * kTextureWidth + 16 * b),
                             RowSse2<1, !kOddGroup>(lo, hi));
        }
}

// The inverse of GroupSse2: each column from its two row pieces. The piece
// whose row has the swap gets the halves of each run of eight exchanged
// (the 4-byte lanes swapped in pairs), then interleaving the pieces byte by
// byte and the results two bytes at a time gives the column's words.
template <bool kOddGroup>
REZIROD_SSE2_TARGET void UngroupSse2(const std::uint8_t* rows, std::uint8_t* group) {
    for (std::size_t line = 0; line < 2; ++line)
        for (std::size_t b = 0; b < kColumns; ++b) {
            __m128i first = _mm_loadu_si128(
                reinterpret_cast<const __m128i*>(rows + line * kTextureWidth + 16 * b));
            __m128i second = _mm_loadu_si128(
                reinterpret_cast<const __m128i*>(rows + (line + 2) * kTextureWidth + 16 * b));
            if constexpr (kOddGroup)
                first = _mm_shuffle_epi32(first, _MM_SHUFFLE(2, 3, 0, 1));
            else
                second = _mm_shuffle_epi32(second, _MM_SHUFFLE(2, 3, 0, 1));
            const __m128i low = _mm_unpacklo_epi8(first, second);
            const __m128i high = _mm_unpackhi_epi8(first, second);
            std::uint8_t* column = group + line * kLineSize + b * kColumnSize;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(column), _mm_unpacklo_epi16(low, high));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(column + 16),
                             _mm_unpackhi_epi16(low, high));
        }
}

#endif

// Each group's four rows copied aside and its columns written back.
template <GroupFn kEvenGroup, GroupFn kOddGroup>
void EachGroupBack(IndexBlock block) {
    std::array<std::uint8_t, kGroupSize> rows;
    for (std::size_t g = 0; g < kIndexBlockSize / kGroupSize; ++g) {
        std::uint8_t* group = block.data() + g * kGroupSize;
        std::memcpy(rows.data(), group, kGroupSize);
        (g & 1 ? kOddGroup : kEvenGroup)(rows.data(), group);
    }
}

}  // namespace

void Unswizzle8(IndexBlock block) {
#if defined(REZIROD_SSE2)
    if (HaveSse2()) return EachGroup<GroupSse2<false>, GroupSse2<true>>(block);
#endif
    EachGroup<GroupPortable<false>, GroupPortable<true>>(block);
}

void Unswizzle8Into(std::span<const std::uint8_t, kIndexBlockSize> from, IndexBlock to) {
#if defined(REZIROD_SSE2)
    if (HaveSse2()) return EachGroupInto<GroupSse2<false>, GroupSse2<true>>(from.data(), to.data());
#endif
    EachGroupInto<GroupPortable<false>, GroupPortable<true>>(from.data(), to.data());
}

void Unswizzle8Group(std::span<const std::uint8_t, kIndexBlockSize> block, std::size_t g,
                     std::span<std::uint8_t, kGroupTexels> rows) {
    const std::uint8_t* group = block.data() + g * kGroupSize;
#if defined(REZIROD_SSE2)
    if (HaveSse2()) return (g & 1 ? GroupSse2<true> : GroupSse2<false>)(group, rows.data());
#endif
    (g & 1 ? GroupPortable<true> : GroupPortable<false>)(group, rows.data());
}

void Unswizzle8Portable(IndexBlock block) {
    EachGroup<GroupPortable<false>, GroupPortable<true>>(block);
}

void Swizzle8(IndexBlock block) {
#if defined(REZIROD_SSE2)
    if (HaveSse2()) return EachGroupBack<UngroupSse2<false>, UngroupSse2<true>>(block);
#endif
    EachGroupBack<UngroupPortable<false>, UngroupPortable<true>>(block);
}

void Swizzle8Portable(IndexBlock block) {
    EachGroupBack<UngroupPortable<false>, UngroupPortable<true>>(block);
}

}  // namespace rezirod
