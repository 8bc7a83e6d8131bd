// The fixed shape of every texture in a container.
//
// A texture is 512 x 512 texels of 8-bit palette indices with a palette of 256
// colours of 4 bytes each; it becomes 512 x 512 pixels of 4 bytes each.
#pragma once

#include <cstddef>

namespace rezirod {

inline constexpr std::size_t kTextureWidth = 512;
inline constexpr std::size_t kTextureHeight = 512;
inline constexpr std::size_t kTexelCount = kTextureWidth * kTextureHeight;
inline constexpr std::size_t kIndexBlockSize = kTexelCount;  // 262,144: one index per texel
inline constexpr std::size_t kPaletteEntries = 256;
inline constexpr std::size_t kPaletteSize = kPaletteEntries * 4;  // 1,024
inline constexpr std::size_t kPixelBufferSize = kTexelCount * 4;  // 1,048,576

}  // namespace rezirod
