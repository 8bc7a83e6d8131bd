/*
 * Builds the fixed DDS header at compile time and joins it to a texture's pixels. StartImage
 * copies the header to the front of the image and hands back the space behind it; MakeInto fills
 * that space from finished pixels, and Make does the same in a buffer it allocates itself. The
 * maker has no fields, so the calls share nothing but the constant header.
 */
#include "dds/dds_maker.h"

#include <cstring>

#include "dds/dds_layout.h"

namespace rezirod {
namespace {

using namespace dds;

// The values this tool writes (the other fields are zero).
constexpr std::uint32_t kFlags =
    kFlagCaps | kFlagHeight | kFlagWidth | kFlagPixelFormat | kFlagLinearSize;  // 0x00081007
// No FourCC flag is set, so a reader goes by the masks; without kPfAlphaPixels, ReadDdsPixels
// would take the image as opaque.
constexpr std::uint32_t kPixelFormatFlags = kPfAlphaPixels | kPfRgb;            // 0x41
constexpr std::uint32_t kRgbBitCount = 32;
// A pixel stored as bytes 10 20 30 FF reads as the word 0xFF302010, so red, 0x30, is byte 2.
constexpr std::uint32_t kRedMask = kByte2Mask;
constexpr std::uint32_t kGreenMask = kByte1Mask;
constexpr std::uint32_t kBlueMask = kByte0Mask;
constexpr std::uint32_t kAlphaMask = kByte3Mask;
constexpr std::uint32_t kCaps = kCapsComplex | kCapsTexture | kCapsMipMap;  // 0x00401008
static_assert(kFlags == 0x00081007 && kPixelFormatFlags == 0x41 && kCaps == 0x00401008,
              "the header of every file this tool has written");

constexpr std::array<std::uint8_t, kDdsHeaderSize> MakeHeader() {
    std::array<std::uint8_t, kDdsHeaderSize> h{};  // every field not named here is zero
    const std::span<std::uint8_t> b(h);
    PutWord(b, kMagicAt, kMagic);
    PutWord(b, kHeaderSizeAt, kHeaderSize);
    PutWord(b, kFlagsAt, kFlags);
    PutWord(b, kHeightAt, kTextureHeight);
    PutWord(b, kWidthAt, kTextureWidth);
    // 512 x 512 x 4 = 1,048,576 bytes, the meaning that kFlagLinearSize gives this field.
    PutWord(b, kPitchOrLinearSizeAt, kPixelBufferSize);
    PutWord(b, kPfSizeAt, kPixelFormatSize);
    PutWord(b, kPfFlagsAt, kPixelFormatFlags);
    PutWord(b, kRgbBitCountAt, kRgbBitCount);
    PutWord(b, kRedMaskAt, kRedMask);
    PutWord(b, kGreenMaskAt, kGreenMask);
    PutWord(b, kBlueMaskAt, kBlueMask);
    PutWord(b, kAlphaMaskAt, kAlphaMask);
    PutWord(b, kCapsAt, kCaps);
    return h;
}

constexpr std::array<std::uint8_t, kDdsHeaderSize> kHeader = MakeHeader();
// The size callers see and the layout's offsets are defined separately; this keeps them equal.
static_assert(kDdsHeaderSize == kHeadersEnd, "magic plus the 124-byte header");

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
    // A failed allocation is passed on as the empty buffer, and nothing is written through it.
    if (!image.empty())
        MakeInto(pixels, std::span<std::uint8_t, kDdsFileSize>(image.data(), kDdsFileSize));
    return image;
}

}  // namespace rezirod
