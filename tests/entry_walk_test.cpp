/*
 * Builds containers in memory, walks them with WalkBytes and compares what the WalkRun then holds:
 * names stored and printed, images, diagnostics, and whether the walk was whole. Within a chunk,
 * each entry's word leads to the next entry, until a zero word, the chunk's end or damage stops
 * the walk; the next chunk then starts afresh. The offsets in the tests follow from 32 bytes
 * before the first entry and 263,496 bytes for a plain entry.
 */
#include <gtest/gtest.h>

#include <random>

#include "support/walk_model.h"
#include "support/walk_run.h"

namespace rezirod::test {
namespace {

using Names = std::vector<std::string>;

TEST(EntryWalk, EntriesInOrderUntilAZeroWord) {
    const Texture a = RandomTexture(1), b = RandomTexture(2);
    WalkRun run;
    // A third entry after the zero word must not be seen.
    WalkBytes(
        ContainerBuilder()
            .AddChunk(ChunkBuilder().AddTexture(a).AddTexture(b).Terminate().AddTexture(a).Build())
            .bytes(),
        run);
    EXPECT_TRUE(run.whole);
    EXPECT_EQ(run.output.stored, (Names{"zorv_img_0_0.dds", "zorv_img_0_1.dds"}));
    EXPECT_EQ(run.output.printed, "zorv_img_0_0.dds\nzorv_img_0_1.dds\n");
    EXPECT_EQ(run.output.images["zorv_img_0_0.dds"], ExpectedImage(a));
    EXPECT_EQ(run.output.images["zorv_img_0_1.dds"], ExpectedImage(b));
}

// A chunk without entries is not damage: the run still counts as whole.
TEST(EntryWalk, NoEntriesWhenTheFirstWordIsZero) {
    WalkRun run;
    WalkBytes(ContainerBuilder().AddChunk(ChunkBuilder().Terminate().Build()).bytes(), run);
    EXPECT_TRUE(run.whole);
    EXPECT_TRUE(run.output.stored.empty());
    EXPECT_TRUE(run.output.printed.empty());
}

// The same chunk goes in twice, so the first number in a name can come only from the chunk's place
// and the second only from the entry's.
TEST(EntryWalk, EntryNumbersRestartInEveryChunk) {
    const Bytes two = ChunkBuilder()
                          .AddTexture(RandomTexture(3))
                          .AddTexture(RandomTexture(4))
                          .Terminate()
                          .Build();
    WalkRun run;
    WalkBytes(ContainerBuilder().AddChunk(two).AddChunk(two).bytes(), run);
    EXPECT_TRUE(run.whole);
    EXPECT_EQ(run.output.stored, (Names{"zorv_img_0_0.dds", "zorv_img_0_1.dds", "zorv_img_1_0.dds",
                                        "zorv_img_1_1.dds"}));
}

TEST(EntryWalk, EndsWhenTheNextOffsetReachesTheChunkLength) {
    // E = 0x4055C: the palette ends exactly at L = 263,528 and c + E + 12 = L.
    Bytes entry = EncodeEntry(RandomTexture(5));
    // The chunk has 32 bytes before its first entry, so 263,496 bytes of entry bring it to L.
    entry.resize(263528 - 32);
    // From c = 0 the next offset is 263,516 + 12 = 263,528, which is L itself. The plain word
    // 0x4053C would give 263,496, still 32 below it.
    PutLe32(entry, 0, 0x4055C);
    const Bytes chunk = ChunkBuilder().Add(entry).Build();
    ASSERT_EQ(chunk.size(), 263528u);
    WalkRun run;
    WalkBytes(ContainerBuilder().AddChunk(chunk).bytes(), run);
    EXPECT_TRUE(run.whole);
    EXPECT_EQ(run.output.stored, Names{"zorv_img_0_0.dds"});
    EXPECT_EQ(run.output.images["zorv_img_0_0.dds"], ExpectedImage(RandomTexture(5)));
}

// After the entry c is 263,496, below L = 263,530, but the next word would start at 263,496 + 32 =
// 263,528 and need four bytes.
TEST(EntryWalk, AnEntryWordPastTheChunkIsTheQuietEnd) {
    // The last entry leaves two bytes: too few for another entry word.
    Bytes chunk = ChunkBuilder().AddTexture(RandomTexture(6)).Build();
    chunk.insert(chunk.end(), {0xEE, 0xEE});
    // The word at offset 4 holds the chunk's size less 12, so the two added bytes call for a new
    // one: 263,530 - 12 = 263,518.
    PutLe32(chunk, 4, static_cast<std::uint32_t>(chunk.size() - 12));
    WalkRun run;
    WalkBytes(ContainerBuilder().AddChunk(chunk).bytes(), run);
    EXPECT_TRUE(run.whole);
    EXPECT_EQ(run.output.stored, Names{"zorv_img_0_0.dds"});
    EXPECT_TRUE(run.output.diagnostics.empty());
}

// Overlapping entries, and a palette that lies inside the index block: each
// entry rearranges its bytes in place, in entry order, and later entries see
// what earlier ones did.
TEST(EntryWalk, OverlappingEntriesSeeEarlierRearrangements) {
    std::mt19937 rng(99);
    // The size is exact: entry 1 starts at 48, so the closing zero word lies at 48 + 263,484 + 12
    // = 263,544 and fills the last four bytes.
    Bytes chunk(263548);
    for (auto& b : chunk) b = static_cast<std::uint8_t>(rng());
    PutLe32(chunk, 4, static_cast<std::uint32_t>(chunk.size() - 12));
    // The word 4 puts the next entry 4 + 12 = 16 bytes on, at 48. Entry 0's index block then runs
    // from 280 to 262,424 and entry 1's from 296 to 262,440.
    PutLe32(chunk, 32, 4);             // entry 0: palette at 360, inside its own index block
    PutLe32(chunk, 32 + 16, 0x4053C);  // entry 1: 16 bytes on, its block overlapping entry 0's
    PutLe32(chunk, 32 + 16 + 0x4053C + 12, 0);
    const auto expected = ModelEntryWalk(chunk, 0);
    // Both expected entries are indexed below, so the test must stop here if the model found
    // fewer.
    ASSERT_EQ(expected.size(), 2u);

    WalkRun run;
    WalkBytes(ContainerBuilder().AddChunk(chunk).bytes(), run);
    EXPECT_TRUE(run.whole);
    ASSERT_EQ(run.output.stored, (Names{expected[0].first, expected[1].first}));
    EXPECT_EQ(run.output.images[expected[0].first], expected[0].second);
    EXPECT_EQ(run.output.images[expected[1].first], expected[1].second);
}

// Entries whose parts pass the chunk's end: nothing outside the chunk is
// read, the chunk's walk ends with a diagnostic, the next chunk goes on.
TEST(EntryWalk, DamagedEntriesEndTheirChunkOnly) {
    const Texture a = RandomTexture(7);
    // Makes a chunk of one good entry and a second one whose word is replaced and whose bytes are
    // cut to the first `keep`.
    auto withWord = [&](std::uint32_t word, std::size_t keep) {
        Bytes entry = EncodeEntry(RandomTexture(8));
        PutLe32(entry, 0, word);
        entry.resize(keep);
        return ChunkBuilder().AddTexture(a).Add(entry).Build();
    };
    struct Case {
        const char* name;
        Bytes chunk;
        const char* says;
    };
    // The second case keeps 1023 of the palette's 1024 bytes, so it is one byte short. The last
    // two try sums near the 32-bit limit: 0xFFFFFFF4 + 12 is 2^32, which in 32 bits wraps to 0 and
    // would lead back to the same entry.
    const Case cases[] = {
        {"index block past L", withWord(0x4053C, 1000),
         "entry 1: its index block at chunk offset 263776"},
        {"palette past L", withWord(0x4053C, 248 + 262144 + 80 + 1023), "entry 1: its palette"},
        {"palette placed past L by E", withWord(0x0010053C, kPlainEntrySize),
         "entry 1: its palette"},
        {"E near 2^32", withWord(0xFFFFFFF0, kPlainEntrySize), "entry 1: its palette"},
        {"E = 0xFFFFFFF4", withWord(0xFFFFFFF4, kPlainEntrySize), "entry 1: its palette"},
    };
    for (const Case& c : cases) {
        WalkRun run;
        WalkBytes(ContainerBuilder()
                      .AddChunk(c.chunk)
                      .AddChunk(ChunkBuilder().AddTexture(a).Terminate().Build())
                      .bytes(),
                  run);
        EXPECT_FALSE(run.whole) << c.name;
        // The good entry before the damaged one is kept, and the second chunk still gives its own.
        EXPECT_EQ(run.output.stored, (Names{"zorv_img_0_0.dds", "zorv_img_1_0.dds"})) << c.name;
        EXPECT_EQ(run.output.images["zorv_img_1_0.dds"], ExpectedImage(a)) << c.name;
        ASSERT_EQ(run.output.diagnostics.size(), 1u) << c.name;
        EXPECT_NE(run.output.diagnostics[0].find(c.says), std::string::npos)
            << c.name << ": " << run.output.diagnostics[0];
    }
}

TEST(EntryWalk, AFailedWriteIsReportedAndTheWalkGoesOn) {
    WalkRun run;
    run.output.failWrites = true;
    WalkBytes(ContainerBuilder()
                  .AddChunk(ChunkBuilder()
                                .AddTexture(RandomTexture(9))
                                .AddTexture(RandomTexture(10))
                                .Terminate()
                                .Build())
                  .bytes(),
              run);
    EXPECT_FALSE(run.whole);
    // A name is printed for a file that was stored, so refused writes print none.
    EXPECT_TRUE(run.output.printed.empty());
    ASSERT_EQ(run.output.diagnostics.size(), 2u);
    // The second diagnostic names entry 1, which shows that the refusal of entry 0 did not end the
    // walk.
    EXPECT_EQ(run.output.diagnostics[1], "cannot write 'zorv_img_0_1.dds': refused by the test");
}

}  // namespace
}  // namespace rezirod::test
