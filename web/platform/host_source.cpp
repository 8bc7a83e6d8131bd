/*
 * Reads a container through the script by its number. The size is asked for once, at construction,
 * and bounds each later read, so a range past the end is answered as short without a call to the
 * script.
 */
#include "web/platform/host_source.h"

#include <array>

#include "web/platform/host.h"

namespace rezirod::web {

HostSource::HostSource(int source)
    : m_source(source), m_size(static_cast<std::uint64_t>(rz_host_source_size(source))) {}

ReadStatus HostSource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> dst,
                              std::string& reason) {
    if (offset > m_size || dst.size() > m_size - offset) return ReadStatus::kShort;
    if (dst.empty()) return ReadStatus::kOk;
    // A container is far below 2^53 bytes, which a double holds exactly.
    switch (rz_host_source_read(m_source, static_cast<double>(offset), dst.data(), dst.size())) {
        case 0:
            return ReadStatus::kOk;
        case 1:
            return ReadStatus::kShort;
        // Any other code is an error; the count rz_host_error returns sets the length of the
        // reason.
        default: {
            std::array<char, 256> text{};
            reason.assign(text.data(), rz_host_error(text.data(), text.size()));
            return ReadStatus::kError;
        }
    }
}

}  // namespace rezirod::web
