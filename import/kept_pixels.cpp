#include "import/kept_pixels.h"

#include <cstring>

#include "texture/palette_forms.h"

namespace rezirod {

KeptPixels CountKeptPixels(ConstPalette palette, ConstIndexBlock indices, ConstPixelBuffer image) {
    // Each colour's four pixel bytes as extraction writes them (index 0 is
    // always a zero pixel, whatever colour 0 holds).
    const PaletteLookup colours(palette);
    KeptPixels k;
    for (std::size_t i = 0; i < kTexelCount; ++i) {
        const std::uint32_t word = colours.words[indices[i]];
        // The alpha byte is the last of the four in memory (B, G, R, A).
        std::uint8_t bytes[4];
        std::memcpy(bytes, &word, 4);
        if (bytes[3] == 0) continue;
        ++k.visible;
        std::uint32_t pixel;
        std::memcpy(&pixel, image.data() + i * 4, 4);
        if (pixel == word) ++k.kept;
    }
    return k;
}

}  // namespace rezirod
