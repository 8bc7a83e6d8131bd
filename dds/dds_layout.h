// The layout of a DDS file's headers, shared by the maker and the reader.
//
// A DDS file is the four bytes "DDS ", a 124-byte header of little-endian
// 32-bit words, and, when the header's FourCC says "DX10", a 20-byte extension
// that names the pixel format by its DXGI number; the pixels follow. Offsets
// here count from the start of the file, the magic included.
//
//   0    magic            "DDS "
//   4    size             124
//   8    flags            which of the fields below hold something (kFlag*)
//   12   height, 16 width
//   20   pitch or linear size: the bytes of one row (kFlagPitch) or of the
//        whole first surface (kFlagLinearSize)
//   24   depth            of a volume texture (kFlagDepth)
//   28   mipmap count     (kFlagMipMapCount)
//   76   pixel format: size 32, flags (kPf*), FourCC, bits per pixel, and the
//        red, green, blue and alpha masks, each selecting its channel's bits
//        of a pixel read as a little-endian word
//   108  caps, 112 caps2  (cube maps and volumes are marked in caps2)
//   128  the DX10 extension: DXGI format, resource dimension, misc flags,
//        array size, misc flags 2
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace rezirod::dds {

inline constexpr std::size_t kMagicAt = 0;
inline constexpr std::size_t kHeaderSizeAt = 4;
inline constexpr std::size_t kFlagsAt = 8;
inline constexpr std::size_t kHeightAt = 12;
inline constexpr std::size_t kWidthAt = 16;
inline constexpr std::size_t kPitchOrLinearSizeAt = 20;
inline constexpr std::size_t kDepthAt = 24;
inline constexpr std::size_t kMipMapCountAt = 28;
inline constexpr std::size_t kPfSizeAt = 76;
inline constexpr std::size_t kPfFlagsAt = 80;
inline constexpr std::size_t kFourCcAt = 84;
inline constexpr std::size_t kRgbBitCountAt = 88;
inline constexpr std::size_t kRedMaskAt = 92;
inline constexpr std::size_t kGreenMaskAt = 96;
inline constexpr std::size_t kBlueMaskAt = 100;
inline constexpr std::size_t kAlphaMaskAt = 104;
inline constexpr std::size_t kCapsAt = 108;
inline constexpr std::size_t kCaps2At = 112;
inline constexpr std::size_t kHeadersEnd = 128;  // magic and header

inline constexpr std::size_t kDxgiFormatAt = 128;
inline constexpr std::size_t kResourceDimensionAt = 132;
inline constexpr std::size_t kMiscFlagAt = 136;
inline constexpr std::size_t kArraySizeAt = 140;
inline constexpr std::size_t kDx10HeadersEnd = 148;  // magic, header and extension

inline constexpr std::uint32_t kMagic = 0x20534444;  // "DDS " as a little-endian word
inline constexpr std::uint32_t kHeaderSize = 124;
inline constexpr std::uint32_t kPixelFormatSize = 32;
static_assert(kHeadersEnd == 4 + kHeaderSize, "magic plus the 124-byte header");

// Header flags.
inline constexpr std::uint32_t kFlagCaps = 0x1;
inline constexpr std::uint32_t kFlagHeight = 0x2;
inline constexpr std::uint32_t kFlagWidth = 0x4;
inline constexpr std::uint32_t kFlagPitch = 0x8;
inline constexpr std::uint32_t kFlagPixelFormat = 0x1000;
inline constexpr std::uint32_t kFlagMipMapCount = 0x20000;
inline constexpr std::uint32_t kFlagLinearSize = 0x80000;
inline constexpr std::uint32_t kFlagDepth = 0x800000;

// Pixel-format flags.
inline constexpr std::uint32_t kPfAlphaPixels = 0x1;  // the alpha mask is meant
inline constexpr std::uint32_t kPfAlpha = 0x2;        // alpha alone
inline constexpr std::uint32_t kPfFourCc = 0x4;       // the FourCC names the format
inline constexpr std::uint32_t kPfRgb = 0x40;         // the masks name the channels
inline constexpr std::uint32_t kPfYuv = 0x200;
inline constexpr std::uint32_t kPfLuminance = 0x20000;

// Caps and caps2.
inline constexpr std::uint32_t kCapsComplex = 0x8;
inline constexpr std::uint32_t kCapsTexture = 0x1000;
inline constexpr std::uint32_t kCapsMipMap = 0x400000;
inline constexpr std::uint32_t kCaps2CubeMap = 0x200;
inline constexpr std::uint32_t kCaps2Volume = 0x200000;

// The channel masks of the 32-bit formats: each channel one byte of the
// little-endian pixel word, so the mask of byte k is 0xFF << 8k.
inline constexpr std::uint32_t kByte0Mask = 0x000000FF;
inline constexpr std::uint32_t kByte1Mask = 0x0000FF00;
inline constexpr std::uint32_t kByte2Mask = 0x00FF0000;
inline constexpr std::uint32_t kByte3Mask = 0xFF000000;

// The DX10 extension's values.
inline constexpr std::uint32_t kDxgiR8G8B8A8Unorm = 28;
inline constexpr std::uint32_t kDxgiR8G8B8A8UnormSrgb = 29;
inline constexpr std::uint32_t kDxgiB8G8R8A8Unorm = 87;
inline constexpr std::uint32_t kDxgiB8G8R8A8UnormSrgb = 91;
inline constexpr std::uint32_t kDimensionTexture1D = 2;
inline constexpr std::uint32_t kDimensionTexture2D = 3;
inline constexpr std::uint32_t kDimensionTexture3D = 4;
inline constexpr std::uint32_t kMiscTextureCube = 0x4;

constexpr std::uint32_t FourCc(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}
inline constexpr std::uint32_t kFourCcDx10 = FourCc('D', 'X', '1', '0');

// A header word, and its inverse. `at` + 4 must lie within `bytes`.
constexpr std::uint32_t GetWord(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}
constexpr void PutWord(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace rezirod::dds
