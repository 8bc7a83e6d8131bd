#include <gtest/gtest.h>

#include "support/walk_model.h"
#include "support/walk_run.h"

namespace rezirod::test {
namespace {

using Names = std::vector<std::string>;

// A chunk of one texture, whose file tells which chunk number it was given.
Bytes TextureChunk(std::uint32_t seed) {
    return ChunkBuilder().AddTexture(RandomTexture(seed)).Terminate().Build();
}

TEST(ChunkWalk, NextChunkStartsAtTheLengthRoundedUpTo2048) {
    // L = 2048, 2049 and 12: the texture chunk after it must be found at 2048,
    // 4096 and 2048 and be numbered 1.
    for (std::size_t length : {std::size_t{2048}, std::size_t{2049}, std::size_t{12}}) {
        WalkRun run;
        const Bytes bytes =
            ContainerBuilder().AddChunk(EmptyChunk(length)).AddChunk(TextureChunk(1)).bytes();
        ASSERT_EQ(bytes.size(), (length > 2048 ? 4096u : 2048u) + 264192u);
        WalkBytes(bytes, run);
        EXPECT_TRUE(run.whole) << "L=" << length;
        EXPECT_EQ(run.output.stored, Names{"zorv_img_1_0.dds"}) << "L=" << length;
        EXPECT_TRUE(run.output.diagnostics.empty());
    }
}

TEST(ChunkWalk, NumbersEveryChunkInFileOrder) {
    WalkRun run;
    WalkBytes(ContainerBuilder()
                  .AddChunk(TextureChunk(1))
                  .AddChunk(EmptyChunk(100))
                  .AddChunk(TextureChunk(2))
                  .AddChunk(TextureChunk(3))
                  .bytes(),
              run);
    EXPECT_TRUE(run.whole);
    EXPECT_EQ(run.output.stored,
              (Names{"zorv_img_0_0.dds", "zorv_img_2_0.dds", "zorv_img_3_0.dds"}));
    EXPECT_EQ(run.output.images["zorv_img_2_0.dds"], ExpectedImage(RandomTexture(2)));
    EXPECT_EQ(run.output.printed, "zorv_img_0_0.dds\nzorv_img_2_0.dds\nzorv_img_3_0.dds\n");
}

TEST(ChunkWalk, EndsAtAFileEndInsideTheRoundingGap) {
    Bytes bytes = ContainerBuilder().AddChunk(TextureChunk(4)).bytes();
    const std::size_t exact = bytes.size();
    for (std::size_t size : {exact, exact - 1, TextureChunk(4).size()}) {
        WalkRun run;
        WalkBytes(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)), run);
        EXPECT_TRUE(run.whole) << "size " << size;
        EXPECT_EQ(run.output.stored, Names{"zorv_img_0_0.dds"}) << "size " << size;
    }
}

// Containers damaged at the chunk level: the walk stops with one diagnostic,
// and what came before the damage is still written.
TEST(ChunkWalk, DamagedContainers) {
    const Bytes good = ContainerBuilder().AddChunk(TextureChunk(5)).bytes();
    auto after_good = [&](const Bytes& tail) {
        Bytes b = good;
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    Bytes lengthPastEnd = EmptyChunk(2048);
    PutLe32(lengthPastEnd, 4, 4096);
    Bytes hugeLength = EmptyChunk(2048);
    PutLe32(hugeLength, 4, 0xFFFFFFFF);
    Bytes cutOff = TextureChunk(6);
    cutOff.resize(5000);
    Bytes almostWrap = EmptyChunk(2048);
    PutLe32(almostWrap, 4, 0xFFFFFFF4);

    struct Case {
        const char* name;
        Bytes bytes;
        Names stored;
        const char* says;
    };
    const Case cases[] = {
        {"empty file", {}, {}, "chunk 0 at offset 0: only 0 bytes left"},
        {"shorter than a head", Bytes(35, 0), {}, "only 35 bytes left"},
        {"length past the end", lengthPastEnd, {}, "passes the end of the file"},
        {"length word 0xFFFFFFFF", hugeLength, {}, "its length 4294967307 passes"},
        {"length word 0xFFFFFFF4", almostWrap, {}, "passes the end of the file"},
        {"trailing bytes shorter than a head",
         after_good(Bytes(20, 0xAB)),
         {"zorv_img_0_0.dds"},
         "chunk 1 at offset 264192: only 20 bytes left"},
        {"second chunk cut off",
         after_good(cutOff),
         {"zorv_img_0_0.dds"},
         "chunk 1 at offset 264192: its length 263532 passes"},
    };
    for (const Case& c : cases) {
        WalkRun run;
        WalkBytes(c.bytes, run);
        EXPECT_FALSE(run.whole) << c.name;
        EXPECT_EQ(run.output.stored, c.stored) << c.name;
        ASSERT_EQ(run.output.diagnostics.size(), 1u) << c.name;
        EXPECT_NE(run.output.diagnostics[0].find(c.says), std::string::npos)
            << c.name << ": " << run.output.diagnostics[0];
    }
}

// A source whose n-th read (counted from 1) fails, as when the file is cut or
// the disk fails while the walk runs.
class FailingSource final : public ByteSource {
public:
    FailingSource(const Bytes& bytes, int failingRead, ReadStatus failure)
        : m_memory(bytes), m_failingRead(failingRead), m_failure(failure) {}
    std::uint64_t Size() const override { return m_memory.Size(); }
    ReadStatus ReadAt(std::uint64_t offset, std::span<std::uint8_t> dst,
                      std::string& reason) override {
        if (++m_reads == m_failingRead) {
            reason = "Input/output error";
            return m_failure;
        }
        return m_memory.ReadAt(offset, dst, reason);
    }

private:
    MemorySource m_memory;
    int m_reads = 0;
    int m_failingRead;
    ReadStatus m_failure;
};

TEST(ChunkWalk, AReadThatFailsStopsTheWalkAndKeepsWhatCameBefore) {
    // Reads on one thread, the walk ahead of the jobs it hands out: chunk
    // 0's head and the zero word that ends its entries, the same for chunk
    // 1, then each texture's index block and palette, read by the job that
    // converts it. A read that fails stops the walk in its place in walk
    // order: what comes before it stays, even where it was read later.
    const Bytes bytes =
        ContainerBuilder().AddChunk(TextureChunk(7)).AddChunk(TextureChunk(8)).bytes();
    struct Case {
        int failingRead;
        ReadStatus failure;
        Names stored;
        const char* says;
    };
    const Case cases[] = {
        {1, ReadStatus::kShort, {}, "chunk 0 at offset 0: the file ended before the chunk did"},
        {2,
         ReadStatus::kError,
         {"zorv_img_0_0.dds"},
         "chunk 0 at offset 0: cannot read '': Input/output error"},
        {3,
         ReadStatus::kError,
         {"zorv_img_0_0.dds"},
         "chunk 1 at offset 264192: cannot read '': Input/output error"},
        {4,
         ReadStatus::kShort,
         {"zorv_img_0_0.dds", "zorv_img_1_0.dds"},
         "chunk 1 at offset 264192: the file ended before the chunk did"},
        // A texture's own read.
        {5, ReadStatus::kError, {}, "chunk 0 at offset 0: cannot read '': Input/output error"},
        {6,
         ReadStatus::kShort,
         {"zorv_img_0_0.dds"},
         "chunk 1 at offset 264192: the file ended before the chunk did"},
    };
    for (const Case& c : cases) {
        FailingSource source(bytes, c.failingRead, c.failure);
        RecordingOutput output;
        CZorv zorv(output);
        EXPECT_FALSE(zorv.Walk(source)) << "read " << c.failingRead;
        EXPECT_EQ(output.stored, c.stored) << "read " << c.failingRead;
        ASSERT_EQ(output.diagnostics, std::vector<std::string>{c.says}) << "read " << c.failingRead;
        std::string printed;
        for (const auto& name : c.stored) printed += name + "\n";
        EXPECT_EQ(output.printed, printed);
    }
}

}  // namespace
}  // namespace rezirod::test
