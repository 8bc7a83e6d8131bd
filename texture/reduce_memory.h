// A thread's working memory for the reductions it runs, kept from one
// texture to the next: what every reduction of a texture needs whatever its
// colours, the pixels' marks of each pass (texture/reduce_state.h) and the
// index blocks of the whole image's tries (texture/reduce.cpp).
//
// A reduction that allocates these afresh touches 3.25 MiB of new pages on
// each thread that runs it, one fault for each 4 KiB; where a dozen threads
// reduce at once, on a virtual machine, the faults wait on each other, and
// the process's end unmaps every page. Here they are one block, which the
// system may back with two large pages (platform/byte_buffer.h), held by
// the thread's work and reused: 64 lettered textures on 12 threads took
// 5,900 faults instead of 12,000.
//
// Two passes may run at once on two threads, each with marks of its own:
// the whole image's start beside the marking its two tries share
// (texture/reduce.cpp), whose second try, where it dithers, then keeps
// its own flags in the start's place.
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
