// A source read whole into a buffer, for decoders that take a file from
// memory (the DDS reader, and the PNG readers of the Windows programs and of
// the page).
#pragma once

#include <cstdint>
#include <string>

#include "platform/byte_buffer.h"
#include "platform/byte_source.h"

namespace rezirod {

// Fills `into` with every byte of `source`; false with a reason otherwise.
inline bool ReadWhole(ByteSource& source, ByteBuffer& into, std::string& reason) {
    const std::uint64_t size = source.Size();
    if (size != static_cast<std::size_t>(size) || !into.Reserve(static_cast<std::size_t>(size))) {
        reason = "not enough memory for its " + std::to_string(size) + " bytes";
        return false;
    }
    switch (source.ReadAt(0, into.span(), reason)) {
        case ReadStatus::kOk:
            return true;
        case ReadStatus::kShort:
            reason = "the file got shorter while it was read";
            return false;
        case ReadStatus::kError:
            return false;
    }
    return false;
}

}  // namespace rezirod
