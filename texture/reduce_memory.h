// A thread's working memory for the reductions it runs, kept from one
// texture to the next: what every reduction of a texture needs whatever its
// colours, the pixels' marks of each pass (texture/reduce_state.h) and the
// index blocks of the whole image's tries (texture/reduce.cpp).
//
// A reduction that allocates these afresh touches 3.25 MiB of new pages on
// each thread that runs it; where a dozen threads reduce at once, on a
// virtual machine, their page faults, the system's clearing of the pages
// and its unmapping of them at the end cost more than a tenth of the run.
// Here they are one block, which the system may back with two large pages
// (platform/byte_buffer.h), held by the thread's work and reused.
//
// The whole image's two tries (the one from kEdits' result, and the one
// from boxes cut) may run at once on two threads: each has marks of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/byte_buffer.h"
#include "texture/geometry.h"

namespace rezirod {

class ReduceMemory {
public:
    // The passes that may run at once, each with its marks.
    static constexpr std::size_t kPasses = 2;
    // The index blocks of the whole image's tries.
    static constexpr std::size_t kIndexBlocks = 3;

    // Had before the first reduction; false when it cannot be had (the
    // reductions then allocate their own).
    bool Ready() {
        if (m_block.empty()) m_block = ByteBuffer::AllocateInLargePages(kBytes);
        return !m_block.empty();
    }
    bool empty() const { return m_block.empty(); }

    // A pass's marks: kTexelCount entries, and as many flags.
    std::uint32_t* Entries(std::size_t pass) {
        return reinterpret_cast<std::uint32_t*>(m_block.data() + pass * kPassBytes);
    }
    std::uint8_t* Flags(std::size_t pass) {
        return m_block.data() + pass * kPassBytes + kEntryBytes;
    }
    // An index block of kIndexBlockSize bytes.
    std::uint8_t* Indices(std::size_t block) {
        return m_block.data() + kPasses * kPassBytes + block * kIndexBlockSize;
    }

private:
    static constexpr std::size_t kEntryBytes = kTexelCount * sizeof(std::uint32_t);
    static constexpr std::size_t kPassBytes = kEntryBytes + kTexelCount;
    static constexpr std::size_t kBytes = kPasses * kPassBytes + kIndexBlocks * kIndexBlockSize;

    ByteBuffer m_block;
};

}  // namespace rezirod
