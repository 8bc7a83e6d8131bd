#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "container/pipeline_memory.h"

namespace rezirod {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// Four threads: four chunk buffers, 6 MiB together past the first two.
// Two chunks are always allowed, however large.
TEST(ChunkBuffers, TwoAlwaysThenTheBytesBound) {
    const PipelineLimits limits = PipelineLimits::For(4);
    ASSERT_EQ(limits.chunks, 4u);
    ASSERT_EQ(limits.chunkBytes, 6 * kMiB);
    ChunkBuffers buffers(limits);
    ByteBuffer a = buffers.Take(4 * kMiB);
    ASSERT_GE(a.capacity(), 4 * kMiB);
    EXPECT_TRUE(buffers.Available(4 * kMiB));
    ByteBuffer b = buffers.Take(4 * kMiB);
    EXPECT_FALSE(buffers.Available(4 * kMiB));
    // Small chunks too: every buffer may grow to the largest chunk so far.
    EXPECT_FALSE(buffers.Available(1));
    buffers.Return(std::move(a), 4 * kMiB);
    buffers.Return(std::move(b), 4 * kMiB);

    // Past two, the bytes held and the one asked for, each at least the
    // largest so far, must fit in the 6 MiB.
    ChunkBuffers fresh(limits);
    ByteBuffer c = fresh.Take(1 * kMiB);
    ByteBuffer d = fresh.Take(1 * kMiB);
    EXPECT_TRUE(fresh.Available(1 * kMiB));
    EXPECT_TRUE(fresh.Available(4 * kMiB));
    EXPECT_FALSE(fresh.Available(4 * kMiB + 1));
    fresh.Return(std::move(c), 1 * kMiB);
    fresh.Return(std::move(d), 1 * kMiB);
}

// Of the free buffers, the one that holds the chunk with the least to spare,
// else the largest, which grows to the largest chunk so far.
TEST(ChunkBuffers, TakesTheClosestFit) {
    const PipelineLimits limits = PipelineLimits::For(4);
    ChunkBuffers buffers(limits);
    ByteBuffer small = buffers.Take(1 * kMiB);
    ByteBuffer large = buffers.Take(3 * kMiB);
    ASSERT_EQ(small.capacity(), 1 * kMiB);
    ASSERT_EQ(large.capacity(), 3 * kMiB);
    buffers.Return(std::move(large), 3 * kMiB);
    buffers.Return(std::move(small), 1 * kMiB);
    ByteBuffer fits = buffers.Take(kMiB / 2);
    EXPECT_EQ(fits.capacity(), 1 * kMiB);
    ByteBuffer grown = buffers.Take(5 * kMiB);  // none holds it: the largest of those left
    EXPECT_EQ(grown.capacity(), 5 * kMiB);
    buffers.Return(std::move(fits), 1 * kMiB);
    buffers.Return(std::move(grown), 5 * kMiB);
}

// Each thread's image and entry parts lie apart in its one block, the parts
// at a page boundary, and the bound counts that block for every image.
TEST(Workspace, ImageAndPartsLieApartInOneBlock) {
    Workspace space;
    ASSERT_TRUE(space.Ready());
    EXPECT_LE(space.Image().data() + space.Image().size(), space.Parts().data());
    EXPECT_EQ(
        static_cast<std::size_t>(space.Parts().data() - space.Image().data()) % Workspace::kPage,
        0u);
    EXPECT_EQ(space.Parts().size(), kEntryPartsSize);
    const PipelineLimits limits = PipelineLimits::For(3);
    EXPECT_GE(limits.ThreadBuffers(), limits.images * Workspace::kBytes);
}

// The PNG forms make their files in the encoder's memory: their block holds
// the entry parts alone, and every page of it and of the encoder's buffers
// may be faulted in before the first job.
TEST(Workspace, ThePngFormsKeepNoImage) {
    for (const OutputForm form : {OutputForm::kPng, OutputForm::kIndexedPng}) {
        Workspace space(form);
        ASSERT_TRUE(space.Ready());
        EXPECT_TRUE(space.Image().empty());
        EXPECT_EQ(space.Parts().size(), kEntryPartsSize);
        space.Touch();
    }
    Workspace dds;
    ASSERT_TRUE(dds.Ready());
    EXPECT_EQ(dds.Image().size(), kDdsFileSize);
}

}  // namespace
}  // namespace rezirod
