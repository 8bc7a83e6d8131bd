// The memory of a walk on several threads (container/extract_pipeline.h):
// how much it may hold, and the buffers that it holds.
//
// Memory follows the thread count T, never the number of textures: T images
// of 1,048,704 bytes, each with a buffer of an entry's parts
// (kEntryPartsSize) in one block (a Workspace), of 2 MiB that the system may
// back with one large page on Linux, of the two's size elsewhere; chunk
// buffers for the chunks read whole (ChunkBuffers), at most T, each as large
// as the largest such chunk so far, which together take no more than
// 1.5 MiB a thread or two chunks, whichever is more; and at most `inFlight`
// jobs between their hand-out and their announcement, a few dozen bytes each
// (PipelineLimits::BufferBound). The PNG forms keep no image, and add each
// thread's encoder: its rows before compression and its file, about 1 MiB
// each, a block each, and the compressor's own tables (a third of a MiB for
// igzip).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "container/entry_image.h"
#include "container/walk_steps.h"
#include "dds/dds_maker.h"
#include "platform/byte_buffer.h"

namespace rezirod {

struct PipelineLimits {
    static constexpr std::uint64_t kChunkBytesPerThread = std::uint64_t{3} << 19;  // 1.5 MiB

    unsigned threads;          // the calling thread and threads − 1 more
    std::size_t chunks;        // chunk buffers
    std::uint64_t chunkBytes;  // their memory together, past the first two
    std::size_t images;        // DDS image buffers, and as many buffers of an entry's parts
    std::size_t inFlight;      // jobs handed out but not yet announced
    std::size_t staged;        // images written, waiting for an earlier one to take their names
    static PipelineLimits For(unsigned threads);
    // The most memory the chunk buffers, images and entry buffers take at
    // once when no chunk is longer than `largestChunk`.
    std::uint64_t BufferBound(std::uint64_t largestChunk) const;
    // Of that, the chunk buffers alone.
    std::uint64_t ChunkBufferBound(std::uint64_t largestChunk) const;
    // Of that, the images and entry buffers alone: all that a container whose
    // entries share no bytes needs.
    std::uint64_t ThreadBuffers() const;
};

// One thread's own buffers, touched by nobody else, in one block that the
// system may back with a single large page: in the DDS form its image and,
// at the next page after it, a texture job's index block and palette; in
// the PNG forms, which make their files in the encoder's memory
// (container/entry_image.h), the index block and palette alone.
class Workspace {
public:
    explicit Workspace(OutputForm form = OutputForm::kDds) : m_maker(form) {}

    static constexpr std::size_t kPage = ByteBuffer::kSmallPage;
    static constexpr std::size_t kPartsAt = (kDdsFileSize + kPage - 1) / kPage * kPage;
    static constexpr std::size_t kBytes = kPartsAt + static_cast<std::size_t>(kEntryPartsSize);

    // Had before it is used, so that the first conversion finds its pages
    // ready, with the PNG encoder's memory in the PNG forms; false when it
    // cannot be had (tried again when used).
    bool Ready();
    // Faults in every page, for a thread that makes its buffers before its
    // first job.
    void Touch();
    // The DDS form's image; empty in the PNG forms.
    std::span<std::uint8_t> Image() {
        if (!Dds() || m_block.empty()) return {};
        return {m_block.data(), kDdsFileSize};
    }
    std::span<std::uint8_t> Parts() {
        return {m_block.data() + (Dds() ? kPartsAt : 0), static_cast<std::size_t>(kEntryPartsSize)};
    }
    // Converts an entry of `chunk` (this thread's Parts(), or a chunk read
    // whole) and makes its file in the run's form: in Image() for DDS, in
    // the thread's encoder for a PNG form (container/entry_image.h); empty
    // when the encoder's memory could not be had.
    std::span<const std::uint8_t> MakeImage(std::span<std::uint8_t> chunk,
                                            const EntryPlace& place) {
        return m_maker.Make(chunk, place, Image());
    }

private:
    bool Dds() const { return m_maker.Form() == OutputForm::kDds; }

    ByteBuffer m_block;
    EntryImageMaker m_maker;
};

// The buffers of the chunks read whole, and how much memory they hold. Not
// locked itself: its user holds one lock over it.
class ChunkBuffers {
public:
    explicit ChunkBuffers(const PipelineLimits& limits) : m_limits(limits) {
        m_free.resize(limits.chunks);
    }
    // Whether one may be had now for a chunk of `length` bytes. Every buffer
    // is at most as large as the largest chunk so far, which it may become.
    bool Available(std::uint64_t length) const;
    // The free buffer that holds `length` bytes with the least to spare,
    // else the largest: a new block costs the system more while other
    // threads run than one kept. A new block is made in large pages
    // (platform/byte_buffer.h): every byte of the container passes through
    // these buffers, and in 4 KiB pages their first use was a quarter of
    // the page faults of an import of 64 textures on 12 threads, each paid
    // again when the process ends.
    ByteBuffer Take(std::uint64_t length);
    // `counted` is what Take counted for it (its capacity then): the read
    // may have had to make a new block when none could be had before.
    void Return(ByteBuffer buffer, std::uint64_t counted);

private:
    const PipelineLimits& m_limits;
    std::vector<ByteBuffer> m_free;
    std::uint64_t m_largest = 0;  // of those asked for so far
    std::uint64_t m_held = 0;     // in the buffers not free
};

}  // namespace rezirod
