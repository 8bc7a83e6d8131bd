#include "texture/palette.h"

#include <array>
#include <cstring>

namespace rezirod {

void ReorderClut(Palette palette) {
    std::array<std::uint8_t, kPaletteSize> linear;
    for (std::size_t entry = 0; entry < kPaletteEntries; ++entry)
        std::memcpy(&linear[Csm1Entry(entry) * 4], &palette[entry * 4], 4);
    std::memcpy(palette.data(), linear.data(), kPaletteSize);
}

void ExpandPaletteInto(ConstPalette palette, ConstIndexBlock indices, PixelBuffer pixels) {
    // Each colour is turned into its four pixel bytes once; the texels then
    // only look them up. The words hold the bytes in memory order, so copying
    // one out writes the same bytes on any host.
    std::array<std::uint32_t, kPaletteEntries> lut;
    lut[0] = 0;
    for (std::size_t k = 1; k < kPaletteEntries; ++k) {
        const std::uint8_t* c = &palette[k * 4];
        const std::uint8_t px[4] = {c[2], c[1], c[0], ExpandAlpha(c[3])};
        std::memcpy(&lut[k], px, 4);
    }
    std::uint8_t* out = pixels.data();
    for (std::size_t i = 0; i < kTexelCount; ++i) std::memcpy(out + i * 4, &lut[indices[i]], 4);
}

ByteBuffer ExpandPalette(ConstPalette palette, ConstIndexBlock indices) {
    ByteBuffer pixels = ByteBuffer::Allocate(kPixelBufferSize);
    if (!pixels.empty())
        ExpandPaletteInto(palette, indices, PixelBuffer(pixels.data(), kPixelBufferSize));
    return pixels;
}

}  // namespace rezirod
