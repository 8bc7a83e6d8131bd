// The small picture of a texture that the page shows in its list: a quarter
// of its width and height, each thumbnail pixel the mean of a 4 x 4 square of
// texels, in the byte order red, green, blue, alpha that the browser's image
// data uses. A thumbnail is 64 KiB where the texture is 1 MiB, so the page
// keeps one for every texture and never the textures themselves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "texture/geometry.h"

namespace rezirod::web {

inline constexpr std::size_t kThumbnailScale = 4;
inline constexpr std::size_t kThumbnailSide = kTextureWidth / kThumbnailScale;  // 128
inline constexpr std::size_t kThumbnailBytes = kThumbnailSide * kThumbnailSide * 4;

using Thumbnail = std::array<std::uint8_t, kThumbnailBytes>;

// `pixels`: blue, green, red, alpha, as the palette expansion writes them.
void MakeThumbnail(std::span<const std::uint8_t, kPixelBufferSize> pixels, Thumbnail& thumbnail);

}  // namespace rezirod::web
