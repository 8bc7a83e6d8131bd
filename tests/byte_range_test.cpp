#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "container/byte_range.h"

namespace rezirod {
namespace {

struct ShareCase {
    ByteRange a, b;
    bool share;
};

TEST(ByteRange, ShareBytesExactlyWhereTheyOverlap) {
    const ShareCase cases[] = {
        {{0, 4}, {4, 8}, false},  // neighbours
        {{0, 4}, {3, 8}, true},   // one byte in common
        {{0, 10}, {4, 6}, true},  // one inside the other
        {{5, 9}, {5, 9}, true},   // the same bytes
        {{0, 4}, {100, 200}, false},
    };
    for (const ShareCase& c : cases) {
        EXPECT_EQ(ShareBytes(c.a, c.b), c.share)
            << c.a.begin << ".." << c.a.end << " and " << c.b.begin << ".." << c.b.end;
        EXPECT_EQ(ShareBytes(c.b, c.a), c.share) << "the other way round";
    }
}

TEST(ByteRange, PartsAreWhereTheLayoutPutsThem) {
    const EntryPlace p = PlaceEntry(0, 0x40000);
    const std::array<PartRange, 3> parts = EntryPartRanges(p);
    EXPECT_EQ(parts[0].part, EntryPart::kWord);
    EXPECT_EQ(parts[0].bytes.begin, 32u);
    EXPECT_EQ(parts[0].bytes.end, 36u);
    EXPECT_EQ(parts[1].part, EntryPart::kIndexBlock);
    EXPECT_EQ(parts[1].bytes.begin, 32u + 248);
    EXPECT_EQ(parts[1].bytes.end, 32u + 248 + 262144);
    EXPECT_EQ(parts[2].part, EntryPart::kPalette);
    EXPECT_EQ(parts[2].bytes.begin, 32u + 328 + 0x40000);
    EXPECT_EQ(parts[2].bytes.end, 32u + 328 + 0x40000 + 1024);
    const std::array<PartRange, 2> rearranged = RearrangedParts(p);
    EXPECT_EQ(rearranged[0].bytes.begin, parts[1].bytes.begin);
    EXPECT_EQ(rearranged[1].bytes.begin, parts[2].bytes.begin);
}

// An entry as extraction's tests write them: its palette right after its
// block, its length ending with the palette.
constexpr std::uint32_t kWholeEntryWord = 328 + 0x40000 + 1024 - 12;

std::uint64_t& PartStart(EntryPlace& p, std::size_t part) {
    return part == 0 ? p.word : part == 1 ? p.indexBlock : p.palette;
}

TEST(ByteRange, EntriesShareBytesWhenAnyPartMeetsAnyOther) {
    const EntryPlace first = PlaceEntry(0, kWholeEntryWord);
    const EntryPlace next = PlaceEntry(first.next, kWholeEntryWord);
    EXPECT_FALSE(EntriesShareBytes(first, next));
    EXPECT_FALSE(EntriesShareBytes(next, first));

    // Each part of another entry far away, then moved to take the last byte
    // of each part of the first: every pair of parts counts.
    const std::uint64_t far = std::uint64_t{1} << 30;
    const EntryPlace apart{far, far + 248, far + 0x80000, 0};
    ASSERT_FALSE(EntriesShareBytes(first, apart));
    const std::array<PartRange, 3> parts = EntryPartRanges(first);
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            EntryPlace other = apart;
            PartStart(other, j) = parts[i].bytes.end - 1;
            EXPECT_TRUE(EntriesShareBytes(first, other)) << "part " << j << " in part " << i;
            EXPECT_TRUE(EntriesShareBytes(other, first)) << "part " << j << " in part " << i;
        }
    }
}

TEST(ByteRange, NoneShareBytesLooksPastTheOrderGiven) {
    std::vector<ByteRange> apart = {{20, 30}, {0, 10}, {10, 20}};
    EXPECT_TRUE(NoneShareBytes(apart));
    EXPECT_EQ(apart[0].begin, 0u);  // put in order of their starts
    EXPECT_EQ(apart[2].begin, 20u);
    // The two that share bytes are far apart as given.
    std::vector<ByteRange> sharing = {{0, 4}, {50, 60}, {100, 110}, {55, 56}};
    EXPECT_FALSE(NoneShareBytes(sharing));
    std::vector<ByteRange> none;
    EXPECT_TRUE(NoneShareBytes(none));
}

}  // namespace
}  // namespace rezirod
