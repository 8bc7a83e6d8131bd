// The walk on several threads against the walk on one: for every container,
// the same images, the same text on both streams, interleaved the same way,
// and the same result.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "container/extract_pipeline.h"
#include "container/layout.h"
#include "container/pipeline_memory.h"
#include "dds/dds_maker.h"
#include "support/hostile_containers.h"
#include "support/png_output.h"
#include "support/walk_model.h"
#include "support/walk_run.h"

namespace rezirod::test {
namespace {

using Names = std::vector<std::string>;

// Chunks of 0 to 4 random textures, some of them lone empty chunks.
Bytes RandomContainer(std::uint32_t seed, int chunks) {
    return test::RandomContainer(seed, chunks, 4);
}

// Two entries that overlap, the second's index block over the first's.
Bytes OverlappingChunk() {
    std::mt19937 rng(99);
    Bytes chunk(263548);
    for (auto& b : chunk) b = static_cast<std::uint8_t>(rng());
    PutLe32(chunk, 4, static_cast<std::uint32_t>(chunk.size() - 12));
    PutLe32(chunk, 32, 4);
    PutLe32(chunk, 32 + 16, 0x4053C);
    PutLe32(chunk, 32 + 16 + 0x4053C + 12, 0);
    return chunk;
}

struct Case {
    std::string name;
    Bytes bytes;
    std::set<std::string> refuse;  // names that cannot be stored
    std::set<std::string> slow;    // names whose store takes a while, so that later ones pass them
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    cases.push_back({"random, 12 chunks", RandomContainer(1, 12), {}, {}});
    cases.push_back({"random, 20 chunks, some refused",
                     RandomContainer(2, 20),
                     {"zorv_img_0_0.dds", "zorv_img_3_1.dds", "zorv_img_7_0.dds",
                      "zorv_img_7_2.dds", "zorv_img_19_0.dds"},
                     {"zorv_img_1_0.dds", "zorv_img_3_0.dds", "zorv_img_6_1.dds"}});
    ChunkBuilder big;  // one chunk of many textures: converted in order on one thread
    for (std::uint32_t i = 0; i < 24; ++i) big.AddTexture(RandomTexture(500 + i));
    cases.push_back({"one chunk of 24",
                     ContainerBuilder().AddChunk(big.Terminate().Build()).bytes(),
                     {"zorv_img_0_5.dds", "zorv_img_0_6.dds"},
                     {"zorv_img_0_0.dds", "zorv_img_0_4.dds"}});
    Bytes overlapping = ContainerBuilder()
                            .AddChunk(OverlappingChunk())
                            .AddChunk(OverlappingChunk())
                            .AddChunk(ChunkBuilder().AddTexture(RandomTexture(7)).Build())
                            .bytes();
    cases.push_back(
        {"overlapping entries", overlapping, {"zorv_img_1_0.dds"}, {"zorv_img_0_0.dds"}});
    // Random chunks, then a cut-off one: the walk stops there.
    Bytes cut = RandomContainer(3, 9);
    const Bytes tail = ChunkBuilder().AddTexture(RandomTexture(9)).Build();
    cut.insert(cut.end(), tail.begin(), tail.begin() + 4000);
    cases.push_back({"random, then cut off", cut, {"zorv_img_2_0.dds"}, {"zorv_img_0_0.dds"}});
    for (const HostileCase& h : HostileCases())
        if (h.file.size <= (std::uint64_t{64} << 20))
            cases.push_back({"hostile: " + h.name,
                             h.file.Flatten(),
                             {"zorv_img_1_0.dds"},
                             {"zorv_img_0_0.dds"}});
    return cases;
}

void Walk(const Case& c, unsigned threads, WalkRun& run, OutputForm form = OutputForm::kDds) {
    for (const std::string& name : c.refuse) run.output.refuse.insert(NameInForm(name, form));
    for (const std::string& name : c.slow) run.output.slow.insert(NameInForm(name, form));
    WalkBytes(c.bytes, run, threads, form);
}

// Every case in DDS files, the first four in each PNG form too.
TEST(ThreadedWalk, EveryThreadCountGivesTheOneThreadOutput) {
    const std::vector<Case> cases = Cases();
    for (const OutputForm form : kOutputForms)
        for (std::size_t i = 0; i < cases.size() && (form == OutputForm::kDds || i < 4); ++i) {
            const Case& c = cases[i];
            WalkRun one;
            Walk(c, 1, one, form);
            for (unsigned threads : {2u, 3u, 5u, 8u}) {
                WalkRun run;
                Walk(c, threads, run, form);
                const std::string shown =
                    c.name + ", " + FormShown(form) + ", " + std::to_string(threads) + " threads";
                EXPECT_EQ(run.whole, one.whole) << shown;
                EXPECT_EQ(run.output.both, one.output.both) << shown;
                EXPECT_EQ(run.output.printed, one.output.printed) << shown;
                EXPECT_EQ(run.output.diagnostics, one.output.diagnostics) << shown;
                EXPECT_EQ(run.output.images, one.output.images) << shown;
            }
        }
}

// The one-thread walk against what it must give, so that the comparison
// above compares with something right: the refused names are reported in
// place and the rest go on.
TEST(ThreadedWalk, TheOneThreadRunReportsRefusedNamesInPlace) {
    const Bytes bytes = ThreeTexturesInTwoChunks();
    for (unsigned threads : {1u, 4u}) {
        WalkRun run;
        run.output.refuse = {"zorv_img_0_0.dds"};
        WalkBytes(bytes, run, threads);
        EXPECT_FALSE(run.whole);
        EXPECT_EQ(run.output.both,
                  "rezirod: cannot write 'zorv_img_0_0.dds': refused by the test\n"
                  "zorv_img_0_1.dds\nzorv_img_1_0.dds\n")
            << threads;
        EXPECT_EQ(run.output.images["zorv_img_1_0.dds"], ExpectedImage(RandomTexture(3)));
    }
}

// With one thread nothing is stored ahead of its turn: the files are written
// in walk order, as the tool always wrote them.
TEST(ThreadedWalk, OneThreadStoresInWalkOrder) {
    WalkRun run;
    WalkBytes(RandomContainer(4, 10), run, 1);
    ASSERT_FALSE(run.output.stored.empty());
    std::string printed;
    for (const std::string& name : run.output.stored) printed += name + "\n";
    EXPECT_EQ(run.output.printed, printed);
}

// A container whose chunk at `failAt` (of `length` bytes) cannot be read past
// its head, and whose read there takes a while first, so that later chunks
// are read and converted before it fails. Safe to read from several threads.
class SlowFailingSource final : public ByteSource {
public:
    SlowFailingSource(const Bytes& bytes, std::uint64_t failAt, std::uint64_t length)
        : m_bytes(bytes), m_failAt(failAt), m_length(length) {}
    std::uint64_t Size() const override { return m_bytes.Size(); }
    ReadStatus ReadAt(std::uint64_t offset, std::span<std::uint8_t> dst,
                      std::string& reason) override {
        if (offset < m_failAt + kChunkHeadSize || offset >= m_failAt + m_length)
            return m_bytes.ReadAt(offset, dst, reason);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        reason = "refused by the test";
        return ReadStatus::kError;
    }

private:
    MemorySource m_bytes;
    std::uint64_t m_failAt;
    std::uint64_t m_length;
};

// However far ahead the other threads are, no file of a chunk after one that
// cannot be read is stored, and the rest is as on one thread.
TEST(ThreadedWalk, AChunkThatCannotBeReadStopsEveryLaterFile) {
    ContainerBuilder container;
    for (std::uint32_t c = 0; c < 12; ++c)
        container.AddChunk(ChunkBuilder().AddTexture(RandomTexture(c)).Build());
    const Bytes bytes = container.bytes();
    constexpr std::uint64_t kStride = 264192;  // a one-texture chunk, padded
    for (unsigned threads : {1u, 2u, 4u, 8u}) {
        SlowFailingSource source(bytes, 3 * kStride, kStride);
        RecordingOutput output;
        CZorv zorv(output, threads);
        EXPECT_FALSE(zorv.Walk(source));
        EXPECT_EQ(output.stored.size(), 3u) << threads;
        for (const auto& [name, image] : output.images)
            EXPECT_LT(name, "zorv_img_3_0.dds") << threads;
        EXPECT_EQ(output.both,
                  "zorv_img_0_0.dds\nzorv_img_1_0.dds\nzorv_img_2_0.dds\n"
                  "rezirod: chunk 3 at offset 792576: cannot read '': refused by the test\n")
            << threads;
    }
}

// An output that only notes which image buffers it was handed, each store
// held up a little so that several are in flight at once.
class BufferCountingOutput final : public WalkOutput {
public:
    std::unique_ptr<StagedImage> StageImage(const std::string&, std::span<const std::uint8_t> image,
                                            std::string&) override {
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        const std::lock_guard<std::mutex> guard(m_mutex);
        buffers.insert(image.data());
        ++stores;
        return std::make_unique<Kept>();
    }
    void Print(std::string_view) override {}
    void Diagnose(std::string_view) override {}

    std::set<const std::uint8_t*> buffers;
    int stores = 0;

private:
    struct Kept final : StagedImage {
        bool Commit(std::string&) override { return true; }
    };
    std::mutex m_mutex;
};

// However many textures, the images live in at most PipelineLimits::images
// buffers, reused from one texture to the next.
TEST(ThreadedWalk, ImagesAreBoundedByTheThreadCount) {
    ChunkBuilder many;
    for (std::uint32_t i = 0; i < 30; ++i) many.AddTexture(RandomTexture(700 + i));
    const Bytes bytes = ContainerBuilder()
                            .AddChunk(many.Terminate().Build())
                            .AddChunk(ChunkBuilder().AddTexture(RandomTexture(1)).Build())
                            .AddChunk(ChunkBuilder().AddTexture(RandomTexture(2)).Build())
                            .bytes();
    for (unsigned threads : {1u, 2u, 4u}) {
        BufferCountingOutput output;
        MemorySource source(bytes);
        CZorv zorv(output, threads);
        EXPECT_TRUE(zorv.Walk(source));
        EXPECT_EQ(output.stores, 32) << threads;
        EXPECT_LE(output.buffers.size(), PipelineLimits::For(threads).images) << threads;
        EXPECT_LE(PipelineLimits::For(threads).images, 2 * threads) << threads;
    }
}

// A container in memory that notes, for each block a chunk is read into,
// the most bytes it was asked to hold (its head is copied in before, so the
// read of the rest starts 36 bytes into the block).
class ChunkNotingSource final : public ByteSource {
public:
    explicit ChunkNotingSource(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    std::uint64_t Size() const override { return m_bytes.Size(); }
    ReadStatus ReadAt(std::uint64_t offset, std::span<std::uint8_t> dst,
                      std::string& reason) override {
        if (dst.size() > kChunkHeadSize) {
            const std::lock_guard<std::mutex> guard(m_mutex);
            std::uint64_t& most = m_blocks[dst.data() - kChunkHeadSize];
            most = std::max<std::uint64_t>(most, dst.size() + kChunkHeadSize);
        }
        return m_bytes.ReadAt(offset, dst, reason);
    }
    std::uint64_t BlockBytes() const {
        std::uint64_t sum = 0;
        for (const auto& [block, most] : m_blocks) sum += most;
        return sum;
    }

private:
    MemorySource m_bytes;
    std::mutex m_mutex;
    std::map<const std::uint8_t*, std::uint64_t> m_blocks;
};

// Chunks of ten textures, 2.6 MiB each, on four threads: the chunk buffers
// stay within their share of PipelineLimits::BufferBound, two of them,
// where one per thread would hold four.
TEST(ThreadedWalk, ChunkBuffersStayWithinTheirBound) {
    ContainerBuilder container;
    for (std::uint32_t c = 0; c < 8; ++c) {
        ChunkBuilder chunk;
        for (std::uint32_t i = 0; i < 10; ++i) chunk.AddTexture(RandomTexture(1000 + 10 * c + i));
        container.AddChunk(chunk.Terminate().Build());
    }
    const Bytes bytes = container.bytes();
    std::uint64_t largest = 0;
    for (std::uint64_t at = 0; at < bytes.size();) {
        const std::uint64_t length = ChunkLength(ReadLe32(bytes.data() + at + kLengthWordAt));
        largest = std::max(largest, length);
        at += ChunkStride(length);
    }
    const unsigned threads = 4;
    const PipelineLimits limits = PipelineLimits::For(threads);
    const std::uint64_t chunkBound =
        limits.BufferBound(largest) - limits.images * static_cast<std::uint64_t>(kDdsFileSize);
    ASSERT_LT(chunkBound, threads * largest);
    BufferCountingOutput output;
    ChunkNotingSource source(bytes);
    CZorv zorv(output, threads);
    EXPECT_TRUE(zorv.Walk(source));
    EXPECT_EQ(output.stores, 80);
    EXPECT_LE(source.BlockBytes(), chunkBound);
}

// An output whose first image takes long to write, that counts the images
// written and still waiting to take their names.
class WaitingOutput final : public WalkOutput {
public:
    std::unique_ptr<StagedImage> StageImage(const std::string& name, std::span<const std::uint8_t>,
                                            std::string&) override {
        const bool first = name == "zorv_img_0_0.dds";
        if (first) std::this_thread::sleep_for(std::chrono::milliseconds(40));
        const std::lock_guard<std::mutex> guard(m_mutex);
        if (first) waitingWhileFirst = m_waiting;
        mostWaiting = std::max(mostWaiting, ++m_waiting);
        return std::make_unique<Waiting>(*this);
    }
    void Print(std::string_view text) override { printed += text; }
    void Diagnose(std::string_view line) override { diagnostics.emplace_back(line); }

    std::size_t mostWaiting = 0;
    std::size_t waitingWhileFirst = 0;  // written while the first one was being written
    std::string printed;
    std::vector<std::string> diagnostics;

private:
    struct Waiting final : StagedImage {
        explicit Waiting(WaitingOutput& o) : output(o) {}
        ~Waiting() override {
            const std::lock_guard<std::mutex> guard(output.m_mutex);
            --output.m_waiting;
        }
        bool Commit(std::string&) override { return true; }
        WaitingOutput& output;
    };
    std::mutex m_mutex;
    std::size_t m_waiting = 0;
};

// While the first image is slow, the others are written only up to the
// bound of images waiting for their names, and every name still comes, in
// order.
TEST(ThreadedWalk, ImagesWaitingForTheirNamesAreBounded) {
    ChunkBuilder many;
    for (std::uint32_t i = 0; i < 60; ++i) many.AddTexture(RandomTexture(900 + i));
    const Bytes bytes = ContainerBuilder().AddChunk(many.Terminate().Build()).bytes();
    std::string expected;
    for (int i = 0; i < 60; ++i) expected += "zorv_img_0_" + std::to_string(i) + ".dds\n";
    const unsigned threads = 2;
    WaitingOutput output;
    MemorySource source(bytes);
    CZorv zorv(output, threads);
    EXPECT_TRUE(zorv.Walk(source));
    EXPECT_EQ(output.printed, expected);
    EXPECT_TRUE(output.diagnostics.empty());
    // While the first image is being written, no entry but it may start once
    // the bound is reached (without the bound all 59 others are written
    // meanwhile), and only the one being converted then may pass it.
    EXPECT_LE(output.waitingWhileFirst, PipelineLimits::For(threads).staged + 1);
    EXPECT_LT(output.waitingWhileFirst, 59u);
    EXPECT_GE(output.mostWaiting, output.waitingWhileFirst + 1);
}

// An output on a disk that holds `budget` bytes: an image takes its size
// from its stage on, committed or not, and gives it back when it is thrown
// away; one that finds too little left fails for want of space. Images
// named in `slow` take a while to write, so that later ones pass them.
class FillingOutput final : public WalkOutput {
public:
    FillingOutput(std::uint64_t budget, std::set<std::string> slow)
        : m_budget(budget), m_slow(std::move(slow)) {}
    std::unique_ptr<StagedImage> StageImage(const std::string& name,
                                            std::span<const std::uint8_t> image,
                                            std::string& reason) override {
        bool noSpace = false;
        return TryStageImage(name, image, reason, noSpace);
    }
    std::unique_ptr<StagedImage> TryStageImage(const std::string& name,
                                               std::span<const std::uint8_t> image,
                                               std::string& reason, bool& noSpace) override {
        if (m_slow.count(name)) std::this_thread::sleep_for(std::chrono::milliseconds(3));
        const std::lock_guard<std::mutex> guard(m_mutex);
        noSpace = m_used + image.size() > m_budget;
        if (noSpace) {
            reason = "No space left on device";
            return nullptr;
        }
        m_used += image.size();
        return std::make_unique<Taking>(*this, name, image.size());
    }
    void Print(std::string_view text) override { both += text; }
    void Diagnose(std::string_view line) override {
        both += "rezirod: ";
        both += line;
        both += '\n';
    }

    std::vector<std::string> stored;  // in the order committed
    std::string both;

private:
    struct Taking final : StagedImage {
        Taking(FillingOutput& o, std::string n, std::uint64_t s)
            : output(o), name(std::move(n)), size(s) {}
        ~Taking() override {
            const std::lock_guard<std::mutex> guard(output.m_mutex);
            if (!committed) output.m_used -= size;
        }
        bool Commit(std::string&) override {
            const std::lock_guard<std::mutex> guard(output.m_mutex);
            committed = true;
            output.stored.push_back(name);
            return true;
        }
        FillingOutput& output;
        std::string name;
        std::uint64_t size;
        bool committed = false;
    };
    const std::uint64_t m_budget;
    const std::set<std::string> m_slow;
    std::mutex m_mutex;
    std::uint64_t m_used = 0;  // by the images staged and not thrown away
};

// On a disk that fills, what is stored is what one thread stores, which is
// every image in walk order while there is room for it: images written ahead
// of an earlier one are taken back when the earlier one finds no room, and
// it is tried again. Textures read alone and chunks read whole alike.
TEST(ThreadedWalk, AFullDiskStoresTheSameFilesOnEveryThreadCount) {
    ChunkBuilder many;  // one chunk of many textures: converted in order on one thread
    for (std::uint32_t i = 0; i < 20; ++i) many.AddTexture(RandomTexture(300 + i));
    ContainerBuilder mixed;
    for (std::uint32_t c = 0; c < 8; ++c)
        mixed.AddChunk(
            ChunkBuilder().AddTexture(RandomTexture(c)).AddTexture(RandomTexture(50 + c)).Build());
    mixed.AddChunk(OverlappingChunk());
    for (std::uint32_t c = 0; c < 8; ++c)
        mixed.AddChunk(ChunkBuilder().AddTexture(RandomTexture(80 + c)).Build());
    struct FillCase {
        std::string name;
        Bytes bytes;
        std::uint64_t images;  // how many fit
        std::set<std::string> slow;
    };
    const FillCase cases[] = {
        {"textures read alone",
         RandomContainer(11, 30),
         9,
         {"zorv_img_0_0.dds", "zorv_img_2_1.dds"}},
        {"one chunk of 20",
         ContainerBuilder().AddChunk(many.Terminate().Build()).bytes(),
         7,
         {"zorv_img_0_0.dds", "zorv_img_0_6.dds"}},
        {"both", mixed.bytes(), 13, {"zorv_img_1_0.dds", "zorv_img_6_1.dds", "zorv_img_8_0.dds"}},
    };
    for (const FillCase& c : cases) {
        const std::uint64_t budget = c.images * kDdsFileSize + kDdsFileSize / 2;
        FillingOutput one(budget, c.slow);
        {
            MemorySource source(c.bytes);
            CZorv zorv(one, 1);
            EXPECT_FALSE(zorv.Walk(source)) << c.name;
        }
        // One thread: the first images in walk order, then none.
        WalkRun all;
        WalkBytes(c.bytes, all, 1);
        ASSERT_GT(all.output.stored.size(), c.images) << c.name;
        const std::vector<std::string> first(
            all.output.stored.begin(),
            all.output.stored.begin() + static_cast<std::ptrdiff_t>(c.images));
        EXPECT_EQ(one.stored, first) << c.name;
        EXPECT_NE(one.both.find("rezirod: cannot write '" + all.output.stored[c.images] +
                                "': No space left on device\n"),
                  std::string::npos)
            << c.name << one.both;
        for (unsigned threads : {2u, 4u, 12u}) {
            for (int round = 0; round < 3; ++round) {
                FillingOutput run(budget, c.slow);
                MemorySource source(c.bytes);
                CZorv zorv(run, threads);
                EXPECT_FALSE(zorv.Walk(source));
                const std::string shown = c.name + ", " + std::to_string(threads) + " threads";
                EXPECT_EQ(run.stored, one.stored) << shown;
                EXPECT_EQ(run.both, one.both) << shown;
            }
        }
    }
}

}  // namespace
}  // namespace rezirod::test
