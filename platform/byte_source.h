// Bytes that can be read at absolute offsets: the container input.
//
// The walk over a container only ever asks for the size and for a run of bytes
// at an offset, so an open file and a block of memory serve it alike.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

namespace rezirod {

enum class ReadStatus {
    kOk,     // every byte asked for was read
    kShort,  // the source ended before the last byte asked for
    kError,  // the system refused the read; the reason says why
};

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Fills `dst` with the bytes at `offset`. `reason` is set for kError.
    // A walk on several threads reads from several threads at once (the
    // file layer's reads carry their offset and keep no position).
    virtual ReadStatus ReadAt(std::uint64_t offset, std::span<std::uint8_t> dst,
                              std::string& reason) = 0;
    // A hint that the `length` bytes at `offset` are to be read soon, in
    // pieces and from several threads: a source that can starts fetching
    // them now. It changes nothing that a read returns.
    virtual void WillRead(std::uint64_t offset, std::uint64_t length) {
        (void)offset;
        (void)length;
    }
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    std::uint64_t Size() const override { return m_bytes.size(); }
    ReadStatus ReadAt(std::uint64_t offset, std::span<std::uint8_t> dst, std::string&) override {
        if (offset > m_bytes.size() || dst.size() > m_bytes.size() - offset)
            return ReadStatus::kShort;
        if (!dst.empty()) std::memcpy(dst.data(), m_bytes.data() + offset, dst.size());
        return ReadStatus::kOk;
    }

private:
    std::span<const std::uint8_t> m_bytes;
};

}  // namespace rezirod
