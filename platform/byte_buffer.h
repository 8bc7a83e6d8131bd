// An owned block of bytes that reports allocation failure instead of throwing.
//
// Every buffer the tool handles (a chunk, a pixel buffer, a DDS image) is one of
// these. A failed allocation gives an empty buffer, which callers check; nothing
// is ever zero-filled unless asked for, because the large buffers are always
// overwritten whole right after they are obtained.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace rezirod {

class ByteBuffer {
public:
    ByteBuffer() = default;

    // A buffer of `size` bytes with unspecified contents, or an empty one when the
    // memory cannot be had.
    static ByteBuffer Allocate(std::size_t size) {
        return ByteBuffer(std::malloc(size ? size : 1), size);
    }
    // A buffer of `size` zero bytes, or an empty one when the memory cannot be had.
    //
    // Memory fresh from the system is zero already, and the C library hands
    // it out without writing it. A page of it that is read before it is
    // written (a table that is looked up before it is filled) is first
    // mapped to the system's one shared page of zeros, and its first write
    // then replaces that mapping, which every processor running a thread of
    // the process must be interrupted to forget: with a dozen threads
    // filling such tables at once, on a virtual machine, those interrupts
    // took most of the run. A write to each page first costs only the
    // fault that every fresh page costs.
    static ByteBuffer AllocateZeroed(std::size_t size) {
        ByteBuffer buffer(std::calloc(size ? size : 1, 1), size);
        buffer.TouchPages();
        return buffer;
    }

    // Writes a zero byte into each page of the buffer, so that the pages
    // are faulted in now, by the thread that chooses to, rather than one by
    // one under the work that first uses them. For a buffer whose contents
    // are still to be written, or zero already.
    void TouchPages() {
        // Volatile, so that stores of zeros into zeros stay.
        volatile std::uint8_t* const bytes = m_data.get();
        for (std::size_t at = 0; bytes != nullptr && at < m_size; at += kSmallPage) bytes[at] = 0;
    }

    // The length of memory that AllocateInLargePages takes for `size` bytes.
    static constexpr std::size_t LargePagesLength(std::size_t size) {
        return kLargePage > 1 ? (size + kLargePage - 1) / kLargePage * kLargePage : size;
    }
    // A buffer of `size` bytes that the system may back with large pages. A
    // buffer's first use costs a page fault and a cleared page for every
    // 4 KiB; on a virtual machine the fault is often one of the host's too,
    // and several threads that fault in fresh buffers at once wait on each
    // other. On Linux the block is aligned to 2 MiB and as long as a whole
    // number of them (LargePagesLength), and the system is told it may back
    // it with 2 MiB pages (MADV_HUGEPAGE): then its first use costs one fault
    // for each. Where the system keeps no large pages for it, the pages
    // never touched cost nothing; elsewhere it is Allocate.
    static ByteBuffer AllocateInLargePages(std::size_t size) {
#if defined(__linux__)
        const std::size_t length = LargePagesLength(size);
        if (length < size) return ByteBuffer();
        void* p = std::aligned_alloc(kLargePage, length);
        // Only advice: where it is refused, the block is an ordinary one.
        if (p) (void)::madvise(p, length, MADV_HUGEPAGE);
        return ByteBuffer(p, size);
#else
        return Allocate(size);
#endif
    }

    bool empty() const { return !m_data; }
    explicit operator bool() const { return static_cast<bool>(m_data); }
    std::size_t size() const { return m_size; }
    // How large Reserve may make it without a new block.
    std::size_t capacity() const { return m_capacity; }
    std::uint8_t* data() { return m_data.get(); }
    const std::uint8_t* data() const { return m_data.get(); }
    std::span<std::uint8_t> span() { return {m_data.get(), m_size}; }
    std::span<const std::uint8_t> span() const { return {m_data.get(), m_size}; }

    // Keeps the current block when it is already large enough, so a walk that
    // reuses one buffer does not return and fault in fresh pages for every use.
    // On failure the buffer is left empty.
    bool Reserve(std::size_t size) {
        if (m_data && m_capacity >= size) {
            m_size = size;
            return true;
        }
        // The old block goes first, so that growing never holds both.
        Release();
        *this = Allocate(size);
        return !empty();
    }

    void Release() { *this = ByteBuffer(); }

    // The smallest page of the systems built for (a smaller one would only
    // be written more than once).
    static constexpr std::size_t kSmallPage = 4096;

private:
#if defined(__linux__)
    static constexpr std::size_t kLargePage = std::size_t{2} << 20;
#else
    static constexpr std::size_t kLargePage = 1;
#endif
    struct Free {
        void operator()(void* p) const { std::free(p); }
    };
    ByteBuffer(void* p, std::size_t size)
        : m_data(static_cast<std::uint8_t*>(p)), m_size(p ? size : 0), m_capacity(p ? size : 0) {}

    std::unique_ptr<std::uint8_t[], Free> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

}  // namespace rezirod
