#include "texture/unswizzle.h"

#include <array>
#include <cstring>

#include "platform/byte_buffer.h"

namespace rezirod {
namespace {

constexpr std::size_t kBandRows = 16;
constexpr std::size_t kBandSize = kBandRows * kTextureWidth;  // 8,192

// Every 16-row band is laid out alike, so one table of in-band source offsets,
// built from the mapping at compile time, serves all 32 bands.
constexpr std::array<std::uint16_t, kBandSize> MakeBandTable() {
    std::array<std::uint16_t, kBandSize> table{};
    for (std::size_t y = 0; y < kBandRows; ++y)
        for (std::size_t x = 0; x < kTextureWidth; ++x)
            table[y * kTextureWidth + x] = static_cast<std::uint16_t>(Psmt8Offset(x, y));
    return table;
}
constexpr std::array<std::uint16_t, kBandSize> kBandTable = MakeBandTable();

static_assert(kBandTable[1] == 4 && kBandTable[2 * kTextureWidth] == 17);

}  // namespace

void Unswizzle8(IndexBlock block, IndexBlock scratch) {
    std::memcpy(scratch.data(), block.data(), kIndexBlockSize);
    for (std::size_t band = 0; band < kIndexBlockSize; band += kBandSize) {
        const std::uint8_t* src = scratch.data() + band;
        std::uint8_t* dst = block.data() + band;
        for (std::size_t i = 0; i < kBandSize; ++i) dst[i] = src[kBandTable[i]];
    }
}

bool Unswizzle8(IndexBlock block) {
    ByteBuffer scratch = ByteBuffer::Allocate(kIndexBlockSize);
    if (scratch.empty()) return false;
    Unswizzle8(block, IndexBlock(scratch.data(), kIndexBlockSize));
    return true;
}

}  // namespace rezirod
