/*
 * Builds the expected output of a walk by replaying it slowly on a private copy of the chunk. Each
 * entry is rearranged in place before the next is read, so overlapping entries see earlier
 * changes.
 */
#include "support/walk_model.h"

#include <algorithm>

#include "dds/dds_maker.h"

namespace rezirod::test {
namespace {

std::uint32_t Le32(const Bytes& b, std::size_t at) {
    // The top byte is widened before its shift, since shifting it as an int could reach the sign
    // bit.
    return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) |
           static_cast<std::uint32_t>(b[at + 3]) << 24;
}

}  // namespace

Bytes ExpectedImage(const Texture& texture) {
    Bytes image(CDdsMaker::Header().begin(), CDdsMaker::Header().end());
    const Bytes pixels = ReferencePixels(texture);
    image.insert(image.end(), pixels.begin(), pixels.end());
    return image;
}

std::vector<std::pair<std::string, Bytes>> ModelEntryWalk(Bytes chunk, int chunkIndex) {
    std::vector<std::pair<std::string, Bytes>> files;
    const std::size_t length = chunk.size();
    std::size_t c = 0;
    for (int n = 0; 32 + c + 4 <= length; ++n) {
        const std::uint32_t e = Le32(chunk, 32 + c);
        if (e == 0) break;
        const std::size_t block = 280 + c;
        // Only the high half of e moves the palette: 0x4053C gives c + 262504, while 4 gives c +
        // 360, inside the index block.
        const std::size_t palette = 360 + c + (e & 0xFFFF0000u);

        const Bytes psmt8(chunk.begin() + static_cast<std::ptrdiff_t>(block),
                          chunk.begin() + static_cast<std::ptrdiff_t>(block + kIndexBlockSize));
        const Bytes rows = ReferenceUnswizzle8(psmt8);
        // Written back before the palette is read, because the two may overlap.
        std::copy(rows.begin(), rows.end(), chunk.begin() + static_cast<std::ptrdiff_t>(block));

        std::array<std::uint8_t, kPaletteSize> csm;
        std::copy_n(chunk.begin() + static_cast<std::ptrdiff_t>(palette), kPaletteSize,
                    csm.begin());
        const auto linear = ToCsm1(csm);  // the exchange undoes itself
        std::copy(linear.begin(), linear.end(),
                  chunk.begin() + static_cast<std::ptrdiff_t>(palette));

        Texture t;
        // Taken from the chunk again, not from rows, as the palette write may have changed some
        // indices.
        std::copy_n(chunk.begin() + static_cast<std::ptrdiff_t>(block), kIndexBlockSize,
                    t.indices.begin());
        t.palette = linear;
        files.emplace_back(
            "zorv_img_" + std::to_string(chunkIndex) + "_" + std::to_string(n) + ".dds",
            ExpectedImage(t));
        // With e = 4 the next size word is 16 bytes on.
        c += std::size_t{e} + 12;
        if (c >= length) break;
    }
    return files;
}

}  // namespace rezirod::test
