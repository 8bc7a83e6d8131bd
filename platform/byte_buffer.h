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
#if defined(__linux__)
        // A large buffer (a chunk, a DDS image) is taken in whole 2 MiB pages
        // where the system gives them on request: its first use then costs one
        // page fault per 2 MiB instead of 512, which on a fresh megabyte is
        // most of the cost. The pages are asked for, not relied on.
        if (size >= kLargeBuffer && size <= SIZE_MAX - kHugePage) {
            const std::size_t whole = (size + kHugePage - 1) / kHugePage * kHugePage;
            void* p = std::aligned_alloc(kHugePage, whole);
            if (p) {
                ::madvise(p, whole, MADV_HUGEPAGE);
                ByteBuffer buffer(p, size);
                buffer.m_capacity = whole;
                return buffer;
            }
        }
#endif
        return ByteBuffer(std::malloc(size ? size : 1), size);
    }
    // A buffer of `size` zero bytes, or an empty one when the memory cannot be had.
    static ByteBuffer AllocateZeroed(std::size_t size) {
        return ByteBuffer(std::calloc(size ? size : 1, 1), size);
    }

    bool empty() const { return !m_data; }
    explicit operator bool() const { return static_cast<bool>(m_data); }
    std::size_t size() const { return m_size; }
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
        *this = Allocate(size);
        return !empty();
    }

    void Release() { *this = ByteBuffer(); }

private:
#if defined(__linux__)
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;
    static constexpr std::size_t kLargeBuffer = std::size_t{1} << 20;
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
