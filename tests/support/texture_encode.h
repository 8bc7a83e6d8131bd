// Encoders from plain images into the container's texture formats, and the
// slow, obvious decoders that the tool's fast ones are checked against.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "texture/geometry.h"

namespace rezirod::test {

// A texture as a person thinks of it: row-order indices and a linear palette
// of red, green, blue, alpha (alpha on the console's scale, 128 opaque).
struct Texture {
    std::vector<std::uint8_t> indices = std::vector<std::uint8_t>(kIndexBlockSize);
    std::array<std::uint8_t, kPaletteSize> palette{};
};

// Row order into PSMT8 order: the inverse of the unswizzle.
std::vector<std::uint8_t> Swizzle8(const std::vector<std::uint8_t>& rowOrder);
// PSMT8 order into row order, texel by texel from the mapping.
std::vector<std::uint8_t> ReferenceUnswizzle8(const std::vector<std::uint8_t>& psmt8);
// Linear order into CSM1 order (the exchange is its own inverse).
std::array<std::uint8_t, kPaletteSize> ToCsm1(const std::array<std::uint8_t, kPaletteSize>& linear);
// The pixel buffer of a texture, one texel at a time.
std::vector<std::uint8_t> ReferencePixels(const Texture& texture);

// A texture of seeded random indices and colours.
Texture RandomTexture(std::uint32_t seed);

// A palette (linear order, kPaletteSize bytes) that is full, as a real
// one's is: 247 distinct colours (every 31st clear with its RGB hidden under
// alpha 0, every 17th half transparent), colours 248 to 255 repeating
// colours 1 to 8; colour 0 is left as it is.
void FillFullPalette(std::span<std::uint8_t> palette);

}  // namespace rezirod::test
