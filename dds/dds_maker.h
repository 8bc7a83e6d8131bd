// The DDS file image of one texture: an uncompressed 32-bit surface with alpha.
//
// A DDS file is the four bytes "DDS ", a 124-byte header of little-endian
// 32-bit words, then the pixels. Each pixel, read as a little-endian word, has
// alpha in bits 24-31, red in 16-23, green in 8-15 and blue in 0-7, which is
// the byte order blue, green, red, alpha that the palette expansion writes.
//
// The header is kept exactly as files of this tool have always carried it,
// including two oddities that readers accept: the flags name the linear-size
// field (holding the size of the whole surface) rather than the pitch, and the
// caps carry the complex and mipmap flags although there is one surface.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/byte_buffer.h"
#include "texture/geometry.h"

namespace rezirod {

inline constexpr std::size_t kDdsHeaderSize = 128;                              // magic and header
inline constexpr std::size_t kDdsFileSize = kDdsHeaderSize + kPixelBufferSize;  // 1,048,704

class CDdsMaker {
public:
    // The 128 bytes that open every file the tool writes.
    static const std::array<std::uint8_t, kDdsHeaderSize>& Header();

    // Writes the header at the start of `image` and returns the part after it,
    // where the pixels go; expanding straight into it saves a copy.
    static std::span<std::uint8_t, kPixelBufferSize> StartImage(
        std::span<std::uint8_t, kDdsFileSize> image);

    // Builds the file image around `pixels` into `image`.
    static void MakeInto(std::span<const std::uint8_t, kPixelBufferSize> pixels,
                         std::span<std::uint8_t, kDdsFileSize> image);

    // The same into a new buffer of kDdsFileSize bytes; empty when the buffer
    // cannot be had. `pixels` stays the caller's.
    ByteBuffer Make(std::span<const std::uint8_t, kPixelBufferSize> pixels) const;
};

}  // namespace rezirod
