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
    static ByteBuffer AllocateZeroed(std::size_t size) {
        return ByteBuffer(std::calloc(size ? size : 1, 1), size);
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

private:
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
