#include "dds/dds_maker.h"

#include <cstring>

namespace rezirod {
namespace {

// Field offsets within the 128 bytes, and the values this tool writes.
constexpr std::size_t kMagicAt = 0;         // "DDS "
constexpr std::size_t kHeaderSizeAt = 4;    // dwSize
constexpr std::size_t kFlagsAt = 8;         // dwFlags
constexpr std::size_t kHeightAt = 12;       // dwHeight
constexpr std::size_t kWidthAt = 16;        // dwWidth
constexpr std::size_t kLinearSizeAt = 20;   // dwPitchOrLinearSize
constexpr std::size_t kPfSizeAt = 76;       // ddspf.dwSize
constexpr std::size_t kPfFlagsAt = 80;      // ddspf.dwFlags
constexpr std::size_t kRgbBitCountAt = 88;  // ddspf.dwRGBBitCount
constexpr std::size_t kRedMaskAt = 92;      // ddspf.dwRBitMask
constexpr std::size_t kGreenMaskAt = 96;    // ddspf.dwGBitMask
constexpr std::size_t kBlueMaskAt = 100;    // ddspf.dwBBitMask
constexpr std::size_t kAlphaMaskAt = 104;   // ddspf.dwABitMask
constexpr std::size_t kCapsAt = 108;        // dwCaps

constexpr std::uint32_t kMagic = 0x20534444;  // "DDS " as a little-endian word
constexpr std::uint32_t kHeaderSize = 124;
constexpr std::uint32_t kFlags = 0x00081007;  // CAPS | HEIGHT | WIDTH | PIXELFORMAT | LINEARSIZE
constexpr std::uint32_t kPixelFormatSize = 32;
constexpr std::uint32_t kPixelFormatFlags = 0x41;  // DDPF_ALPHAPIXELS | DDPF_RGB
constexpr std::uint32_t kRgbBitCount = 32;
constexpr std::uint32_t kRedMask = 0x00FF0000;
constexpr std::uint32_t kGreenMask = 0x0000FF00;
constexpr std::uint32_t kBlueMask = 0x000000FF;
constexpr std::uint32_t kAlphaMask = 0xFF000000;
constexpr std::uint32_t kCaps = 0x00401008;  // COMPLEX | TEXTURE | MIPMAP

constexpr void PutLe32(std::array<std::uint8_t, kDdsHeaderSize>& h, std::size_t at,
                       std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) h[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

constexpr std::array<std::uint8_t, kDdsHeaderSize> MakeHeader() {
    std::array<std::uint8_t, kDdsHeaderSize> h{};  // every field not named here is zero
    PutLe32(h, kMagicAt, kMagic);
    PutLe32(h, kHeaderSizeAt, kHeaderSize);
    PutLe32(h, kFlagsAt, kFlags);
    PutLe32(h, kHeightAt, kTextureHeight);
    PutLe32(h, kWidthAt, kTextureWidth);
    PutLe32(h, kLinearSizeAt, kPixelBufferSize);
    PutLe32(h, kPfSizeAt, kPixelFormatSize);
    PutLe32(h, kPfFlagsAt, kPixelFormatFlags);
    PutLe32(h, kRgbBitCountAt, kRgbBitCount);
    PutLe32(h, kRedMaskAt, kRedMask);
    PutLe32(h, kGreenMaskAt, kGreenMask);
    PutLe32(h, kBlueMaskAt, kBlueMask);
    PutLe32(h, kAlphaMaskAt, kAlphaMask);
    PutLe32(h, kCapsAt, kCaps);
    return h;
}

constexpr std::array<std::uint8_t, kDdsHeaderSize> kHeader = MakeHeader();
static_assert(kDdsHeaderSize == 4 + kHeaderSize, "magic plus the 124-byte header");

}  // namespace

const std::array<std::uint8_t, kDdsHeaderSize>& CDdsMaker::Header() { return kHeader; }

std::span<std::uint8_t, kPixelBufferSize> CDdsMaker::StartImage(
    std::span<std::uint8_t, kDdsFileSize> image) {
    std::memcpy(image.data(), kHeader.data(), kDdsHeaderSize);
    return image.subspan<kDdsHeaderSize, kPixelBufferSize>();
}

void CDdsMaker::MakeInto(std::span<const std::uint8_t, kPixelBufferSize> pixels,
                         std::span<std::uint8_t, kDdsFileSize> image) {
    std::memcpy(StartImage(image).data(), pixels.data(), kPixelBufferSize);
}

ByteBuffer CDdsMaker::Make(std::span<const std::uint8_t, kPixelBufferSize> pixels) const {
    ByteBuffer image = ByteBuffer::Allocate(kDdsFileSize);
    if (!image.empty())
        MakeInto(pixels, std::span<std::uint8_t, kDdsFileSize>(image.data(), kDdsFileSize));
    return image;
}

}  // namespace rezirod
