#include "container/pipeline_memory.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace rezirod {

PipelineLimits PipelineLimits::For(unsigned threads) {
    const std::size_t t = threads < 1 ? 1 : threads;
    // Chunk buffers are for chunks whose entries share bytes, which are read
    // whole. Memory touched for the first time costs a fault and a cleared
    // page for every 4 KiB (on a virtual machine often a fault of the host's
    // too), dear while other threads write, so together they hold no more
    // than 1.5 MiB a thread; two are always allowed, so that one chunk is
    // read while another is converted.
    // One image and one buffer for an entry's parts per thread: each thread
    // reads an entry, converts it into its image and stores it.
    // Images written but waiting for an earlier one before they take their
    // names: they cost no memory (they are files), but each holds a place in
    // the table of open temporaries (1,024 places; one more for each thread's
    // file in writing, and a few past the bound: the job that the
    // announcements wait for always starts). Fewer than 16 per thread held
    // the workers up while the walker was busy naming.
    // Jobs between their hand-out and their announcement: enough that every
    // worker finds one while that many images wait for their names.
    const std::size_t staged = std::min<std::size_t>(16 * t, 256);
    return PipelineLimits{.threads = static_cast<unsigned>(t),
                          .chunks = t,
                          .chunkBytes = t * kChunkBytesPerThread,
                          .images = t,
                          .inFlight = staged + 4 * t,
                          .staged = staged};
}

std::uint64_t PipelineLimits::BufferBound(std::uint64_t largestChunk) const {
    return ChunkBufferBound(largestChunk) + ThreadBuffers();
}

std::uint64_t PipelineLimits::ChunkBufferBound(std::uint64_t largestChunk) const {
    return std::min<std::uint64_t>(chunks * largestChunk,
                                   std::max<std::uint64_t>(chunkBytes, 2 * largestChunk));
}

std::uint64_t PipelineLimits::ThreadBuffers() const {
    return images * std::uint64_t{ByteBuffer::LargePagesLength(Workspace::kBytes)};
}

bool Workspace::Ready() {
    if (m_block.empty())
        m_block = ByteBuffer::AllocateInLargePages(
            Dds() ? kBytes : static_cast<std::size_t>(kEntryPartsSize));
    return !m_block.empty() && m_maker.Ready();
}

void Workspace::Touch() {
    m_block.TouchPages();
    m_maker.Touch();
}

bool ChunkBuffers::Available(std::uint64_t length) const {
    if (m_free.empty()) return false;
    if (m_limits.chunks - m_free.size() < 2) return true;
    return m_held + std::max(m_largest, length) <= m_limits.chunkBytes;
}

ByteBuffer ChunkBuffers::Take(std::uint64_t length) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < m_free.size(); ++i) {
        const std::uint64_t c = m_free[i].capacity(), b = m_free[best].capacity();
        if (b >= length ? c >= length && c < b : c > b) best = i;
    }
    ByteBuffer buffer = std::move(m_free[best]);
    m_free.erase(m_free.begin() + static_cast<std::ptrdiff_t>(best));
    m_largest = std::max(m_largest, length);
    if (buffer.capacity() < length && m_largest <= std::numeric_limits<std::size_t>::max()) {
        buffer.Release();
        buffer = ByteBuffer::AllocateInLargePages(static_cast<std::size_t>(m_largest));
    }
    m_held += buffer.capacity();
    return buffer;
}

void ChunkBuffers::Return(ByteBuffer buffer, std::uint64_t counted) {
    m_held -= counted;
    m_free.push_back(std::move(buffer));
}

}  // namespace rezirod
