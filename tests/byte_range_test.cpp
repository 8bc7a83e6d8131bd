#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>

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

// Every part of each entry, as an entry walk gives them.
bool AddEntry(EntriesApart& parts, const EntryPlace& p) {
    return parts.AddWord(p.word) && parts.AddParts(p);
}

TEST(ByteRange, EntriesApartWhenNoPartMeetsAnother) {
    const EntryPlace first = PlaceEntry(0, kWholeEntryWord);
    const EntryPlace next = PlaceEntry(first.next, kWholeEntryWord);
    EntriesApart parts;
    EXPECT_TRUE(AddEntry(parts, first));
    EXPECT_TRUE(AddEntry(parts, next));
    EXPECT_TRUE(parts.AddWord(EntryWordAt(next.next)));  // the word that ends the walk
    // That word once more: it meets itself.
    EXPECT_FALSE(parts.AddWord(EntryWordAt(next.next)));
}

TEST(ByteRange, EntriesShareBytesWhenAnyPartMeetsAnyOther) {
    const EntryPlace first = PlaceEntry(0, kWholeEntryWord);
    // Each part of another entry far away, then moved to take the last byte
    // of each part of the first: every pair of parts counts, whichever of
    // the two entries is given first.
    const std::uint64_t far = std::uint64_t{1} << 30;
    const EntryPlace apart{far, far + 248, far + 0x80000, 0};
    {
        EntriesApart parts;
        ASSERT_TRUE(AddEntry(parts, first));
        ASSERT_TRUE(AddEntry(parts, apart));
    }
    const std::array<PartRange, 3> parts = EntryPartRanges(first);
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            EntryPlace other = apart;
            PartStart(other, j) = parts[i].bytes.end - 1;
            EntriesApart firstThenOther, otherThenFirst;
            ASSERT_TRUE(AddEntry(firstThenOther, first));
            EXPECT_FALSE(AddEntry(firstThenOther, other)) << "part " << j << " in part " << i;
            ASSERT_TRUE(AddEntry(otherThenFirst, other));
            EXPECT_FALSE(AddEntry(otherThenFirst, first)) << "part " << j << " in part " << i;
        }
    }
}

TEST(ByteRange, EntriesApartLooksPastTheOrderGiven) {
    // Three entries a block apart, then a word inside the first one's block:
    // the parts that it meets are neither the last given nor its neighbours
    // in the order given.
    const EntryPlace a = PlaceEntry(0, kWholeEntryWord);
    const EntryPlace b = PlaceEntry(a.next, kWholeEntryWord);
    const EntryPlace c = PlaceEntry(b.next, kWholeEntryWord);
    EntriesApart parts;
    ASSERT_TRUE(AddEntry(parts, c));
    ASSERT_TRUE(AddEntry(parts, a));
    ASSERT_TRUE(AddEntry(parts, b));
    EXPECT_FALSE(parts.AddWord(a.indexBlock + 1000));
    EXPECT_FALSE(parts.AddWord(a.palette - 2));  // its last two bytes in the block
    EXPECT_TRUE(parts.AddWord(c.next + 64));
}

TEST(ByteRange, AnEntrysOwnBlockAndPaletteMayMeet) {
    // E's upper half 0: the palette lies 80 bytes into the entry's own block.
    const EntryPlace inside = PlaceEntry(0, 0x1000);
    ASSERT_TRUE(ShareBytes(IndexBlockBytes(inside), PaletteBytes(inside)));
    EntriesApart parts;
    EXPECT_TRUE(AddEntry(parts, inside));
    // The two are held as one piece: nothing of it is another's.
    EXPECT_FALSE(parts.AddWord(inside.palette + 1020));
    EXPECT_FALSE(parts.AddWord(inside.indexBlock + kIndexBlockSize - 4));
    EXPECT_TRUE(parts.AddWord(inside.indexBlock + kIndexBlockSize));
}

}  // namespace
}  // namespace rezirod
