/*
 * Translates between a container and a compact layout of it: a little-endian 32-bit size, then
 * records of a 32-bit offset, a count byte and the bytes themselves. Expansion fits arbitrary
 * numbers by remainder or clipping and leaves uncovered bytes zero, which lets the reverse
 * direction store only non-zero runs.
 */
#include "layout.h"

#include <algorithm>
#include <cstring>

namespace rezirod {
namespace {

std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

ByteBuffer ContainerFromLayout(std::span<const std::uint8_t> layout, std::size_t& size) {
    size = 0;
    if (layout.size() < 4) return {};
    size = Le32(layout.data()) % (kMaxLayoutSize + 1);
    if (size == 0) return {};
    ByteBuffer container = ByteBuffer::AllocateZeroed(size);
    if (container.empty()) {
        size = 0;
        return {};
    }
    for (std::size_t at = 4; at + 5 <= layout.size();) {
        // The remainder keeps the offset below size, so at least one byte of room is left.
        const std::size_t offset = Le32(layout.data() + at) % size;
        const std::size_t count = layout[at + 4];
        at += 5;
        const std::size_t n = std::min({count, size - offset, layout.size() - at});
        std::memcpy(container.data() + offset, layout.data() + at, n);
        // Passes the whole count even when the copy was clipped: at size 100, offset 98 and count
        // 10, 2 bytes are copied and 10 skipped.
        at += std::min(count, layout.size() - at);
    }
    return container;
}

std::vector<std::uint8_t> LayoutOf(std::span<const std::uint8_t> container) {
    std::vector<std::uint8_t> layout;
    PutLe32(layout, static_cast<std::uint32_t>(container.size()));
    for (std::size_t at = 0; at < container.size();) {
        if (container[at] == 0) {
            ++at;
            continue;
        }
        // The count is one byte, so 300 non-zero bytes in a row become records of 255 and 45.
        std::size_t end = at;
        while (end < container.size() && end - at < 255 && container[end] != 0) ++end;
        PutLe32(layout, static_cast<std::uint32_t>(at));
        layout.push_back(static_cast<std::uint8_t>(end - at));
        layout.insert(layout.end(), container.begin() + static_cast<std::ptrdiff_t>(at),
                      container.begin() + static_cast<std::ptrdiff_t>(end));
        at = end;
    }
    return layout;
}

}  // namespace rezirod
