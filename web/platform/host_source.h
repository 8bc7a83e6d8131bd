// A container the script holds (a File the user chose), read on demand.
//
// The walk reads a chunk head and then the chunk; each read here is one
// synchronous read of that part of the file in the worker, so the page holds
// the chunks being worked on, never the whole container.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/byte_source.h"

namespace rezirod::web {

class HostSource final : public ByteSource {
public:
    explicit HostSource(int source);
    std::uint64_t Size() const override { return m_size; }
    ReadStatus ReadAt(std::uint64_t offset, std::span<std::uint8_t> dst,
                      std::string& reason) override;

private:
    int m_source;
    std::uint64_t m_size;
};

}  // namespace rezirod::web
