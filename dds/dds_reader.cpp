/*
 * Turns the bytes of a DDS file into the tool's 512 x 512 pixel buffer, or refuses them with a
 * reason. ReadDdsPixels runs the steps in order: ReadFormat finds the channel places and where the
 * data begins, CheckShape admits one flat surface, ReadPitch and ClaimedBytes work out how many
 * bytes the header calls for, and that is compared with what the file holds. Then it either points
 * into the file or lets CopyPixels convert row by row. The later steps read header words without
 * bounds checks, because ReadFormat has already checked the length. ReadDdsImage adds the copy for
 * callers that need the pixels in their own buffer.
 */
#include "dds/dds_reader.h"

#include <array>
#include <cstring>

#include "dds/dds_layout.h"

namespace rezirod {
namespace {

using namespace dds;

// The row length of the tool's own buffer, at 4 bytes a pixel; rows in the file may be shorter
// (24-bit) or padded.
constexpr std::uint64_t kRowBytes = kTextureWidth * 4;  // 2,048
// A 512 x 512 surface has mipmap levels 512, 256, ... 1: ten in all.
constexpr std::uint32_t kMostMipMapLevels = 10;

// Where each channel lies within a pixel of 4 bytes (or 3, without alpha:
// the 24-bit forms); no alpha means opaque.
struct ChannelPlaces {
    std::size_t blue = 0;
    std::size_t green = 1;
    std::size_t red = 2;
    std::size_t alpha = 3;
    bool hasAlpha = true;
    // The step from one pixel to the next in the file, not in the output.
    std::size_t bytes = 4;
};

// The first four numbers are the byte places of blue, green, red and alpha, so kRgba finds blue at
// byte 2 and red at byte 0.
constexpr ChannelPlaces kBgra{0, 1, 2, 3, true, 4};
constexpr ChannelPlaces kRgba{2, 1, 0, 3, true, 4};

// What the headers say about the surface, once the pixel format is known.
struct Surface {
    ChannelPlaces channels;
    // Also the record of which header was found: ReadDdsPixels compares it with kDx10HeadersEnd to
    // know whether the extension is there.
    std::size_t dataAt = kHeadersEnd;  // where the pixels begin
};

std::string Hex(std::uint32_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s = "0x";
    // Takes four bits at a time from the top and keeps leading zeros, so 0x41 becomes "0x00000041"
    // and masks line up in a reason.
    for (int shift = 28; shift >= 0; shift -= 4) s += kDigits[(value >> shift) & 0xF];
    return s;
}

// The FourCC's four characters, or empty when they are not all printable
// (older files name a few formats by a number there instead).
std::string FourCcText(std::uint32_t fourCc) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((fourCc >> (8 * i)) & 0xFF);
        // Bytes from 0x80 up fail on either kind of char: negative where char is signed, above
        // 0x7E where it is not.
        if (c < 0x20 || c > 0x7E) return {};
        text += c;
    }
    return text;
}

// Decides the wording of the refusal alone: a FourCC other than DX10 is refused whether or not it
// is listed here.
bool IsCompressedFourCc(std::uint32_t fourCc) {
    static constexpr std::array kCompressed = {
        FourCc('D', 'X', 'T', '1'), FourCc('D', 'X', 'T', '2'), FourCc('D', 'X', 'T', '3'),
        FourCc('D', 'X', 'T', '4'), FourCc('D', 'X', 'T', '5'), FourCc('A', 'T', 'I', '1'),
        FourCc('A', 'T', 'I', '2'), FourCc('B', 'C', '4', 'U'), FourCc('B', 'C', '4', 'S'),
        FourCc('B', 'C', '5', 'U'), FourCc('B', 'C', '5', 'S'), FourCc('A', '2', 'X', 'Y'),
    };
    for (std::uint32_t c : kCompressed)
        if (c == fourCc) return true;
    return false;
}

// The block-compressed DXGI formats, typeless, UNORM and SRGB (or SNORM) of each.
const char* CompressedDxgiName(std::uint32_t format) {
    if (format >= 70 && format <= 72) return "BC1";
    if (format >= 73 && format <= 75) return "BC2";
    if (format >= 76 && format <= 78) return "BC3";
    if (format >= 79 && format <= 81) return "BC4";
    if (format >= 82 && format <= 84) return "BC5";
    if (format >= 94 && format <= 96) return "BC6H";
    if (format >= 97 && format <= 99) return "BC7";
    // Null means the format is not one of these, and ReadDx10Format then gives its general reason
    // with the number.
    return nullptr;
}

bool ReadLegacyFormat(std::span<const std::uint8_t> file, ChannelPlaces& channels,
                      std::string& reason) {
    const std::uint32_t flags = GetWord(file, kPfFlagsAt);
    // Without the RGB flag the masks are not consulted; the other flags serve to name the kind of
    // pixels in the reason.
    if (!(flags & kPfRgb)) {
        const char* kind = (flags & kPfLuminance) ? "luminance"
                           : (flags & kPfYuv)     ? "YUV"
                           : (flags & kPfAlpha)   ? "alpha-only"
                                                  : nullptr;
        reason =
            kind ? std::string(kind) + " pixels are not supported, 32-bit RGB is needed"
                 : "the pixel format (flags " + Hex(flags) + ") is not RGB, 32-bit RGB is needed";
        return false;
    }
    const std::uint32_t bits = GetWord(file, kRgbBitCountAt);
    if (bits != 32 && bits != 24) {
        reason = std::to_string(bits) + "-bit pixels are not supported, 32-bit or 24-bit is needed";
        return false;
    }
    const std::uint32_t r = GetWord(file, kRedMaskAt);
    const std::uint32_t g = GetWord(file, kGreenMaskAt);
    const std::uint32_t b = GetWord(file, kBlueMaskAt);
    const std::uint32_t a = GetWord(file, kAlphaMaskAt);
    // The masks are compared whole, so just the two byte orders pass; a layout such as 10 bits per
    // channel fails both tests.
    const bool bgr = r == kByte2Mask && g == kByte1Mask && b == kByte0Mask;
    const bool rgb = r == kByte0Mask && g == kByte1Mask && b == kByte2Mask;
    // An alpha mask must be absent or the top byte, and at 24 bits it must be absent, since a
    // 3-byte pixel has no fourth byte to select.
    if ((!bgr && !rgb) || (a != 0 && a != kByte3Mask) || (bits == 24 && a != 0)) {
        reason = "channel masks R " + Hex(r) + " G " + Hex(g) + " B " + Hex(b) + " A " + Hex(a) +
                 " are not supported, B8G8R8A8, R8G8B8A8, B8G8R8 or R8G8B8 is needed";
        return false;
    }
    // The colour places hold for 24-bit pixels too; what changes below is the step between pixels
    // and the missing alpha.
    channels = bgr ? kBgra : kRgba;
    if (bits == 24) {
        // Three bytes a pixel and no alpha (what an editor writes for a
        // flattened image): read as opaque.
        channels.bytes = 3;
        channels.hasAlpha = false;
        return true;
    }
    // The X8 forms: without the flag or without the mask the fourth byte means nothing.
    channels.hasAlpha = (flags & kPfAlphaPixels) && a == kByte3Mask;
    return true;
}

bool ReadDx10Format(std::span<const std::uint8_t> file, ChannelPlaces& channels,
                    std::string& reason) {
    // ReadFormat has made sure that the file reaches the end of the extension before this word is
    // read.
    const std::uint32_t format = GetWord(file, kDxgiFormatAt);
    switch (format) {
        case kDxgiB8G8R8A8Unorm:
        case kDxgiB8G8R8A8UnormSrgb:
            channels = kBgra;
            // The UNORM and SRGB variants store their bytes alike, so both are taken as they are,
            // with no colour conversion.
            return true;
        case kDxgiR8G8B8A8Unorm:
        case kDxgiR8G8B8A8UnormSrgb:
            channels = kRgba;
            return true;
        default:
            break;
    }
    if (const char* name = CompressedDxgiName(format))
        reason = "compressed " + std::string(name) + " data (DXGI format " +
                 std::to_string(format) + ") is not supported";
    else
        reason = "DXGI format " + std::to_string(format) +
                 " is not supported, B8G8R8A8 or R8G8B8A8 (87, 91, 28, 29) is needed";
    return false;
}

// The magic and the fixed sizes, then the pixel format, from the legacy
// header or from the DX10 extension that its FourCC announces.
bool ReadFormat(std::span<const std::uint8_t> file, Surface& surface, std::string& reason) {
    // The length is tested first so that GetWord stays inside the file; an empty file gets this
    // reason, while one of 4 to 127 bytes with the right magic gets the next.
    if (file.size() < 4 || GetWord(file, kMagicAt) != kMagic) {
        reason = "not a DDS file (it does not begin with \"DDS \")";
        return false;
    }
    if (file.size() < kHeadersEnd) {
        reason = "the DDS header is cut off: the file has " + std::to_string(file.size()) +
                 " bytes, the header needs " + std::to_string(kHeadersEnd);
        return false;
    }
    if (const std::uint32_t size = GetWord(file, kHeaderSizeAt); size != kHeaderSize) {
        reason = "the header size is " + std::to_string(size) + ", a DDS header has 124";
        return false;
    }
    if (const std::uint32_t size = GetWord(file, kPfSizeAt); size != kPixelFormatSize) {
        reason = "the pixel-format size is " + std::to_string(size) + ", a DDS pixel format has 32";
        return false;
    }
    // The FourCC counts only when its flag is set; otherwise the field is ignored, whatever it
    // holds, and the masks decide.
    const bool hasFourCc = GetWord(file, kPfFlagsAt) & kPfFourCc;
    const std::uint32_t fourCc = GetWord(file, kFourCcAt);
    if (!hasFourCc) return ReadLegacyFormat(file, surface.channels, reason);
    if (fourCc != kFourCcDx10) {
        const std::string text = FourCcText(fourCc);
        if (IsCompressedFourCc(fourCc))
            reason = "compressed " + text + " data is not supported";
        else if (!text.empty())
            reason = "the FourCC format '" + text +
                     "' is not supported, uncompressed 32-bit RGB is needed";
        else
            reason = "the FourCC format code " + std::to_string(fourCc) +
                     " is not supported, uncompressed 32-bit RGB is needed";
        return false;
    }
    if (file.size() < kDx10HeadersEnd) {
        reason = "the DX10 header is cut off: the file has " + std::to_string(file.size()) +
                 " bytes, the headers need " + std::to_string(kDx10HeadersEnd);
        return false;
    }
    // Set after the length check, so dataAt never lies beyond the end of the file, which the
    // subtraction in ReadDdsPixels relies on.
    surface.dataAt = kDx10HeadersEnd;
    return ReadDx10Format(file, surface.channels, reason);
}

// One flat 2D surface: no cube map, volume or array, of the tool's size.
bool CheckShape(std::span<const std::uint8_t> file, bool dx10, std::string& reason) {
    const std::uint32_t flags = GetWord(file, kFlagsAt);
    const std::uint32_t caps2 = GetWord(file, kCaps2At);
    if (caps2 & kCaps2CubeMap) {
        reason = "cube maps are not supported";
        return false;
    }
    // A depth of 0 or 1 passes even with the depth flag set, as that is still a single flat
    // surface.
    if ((caps2 & kCaps2Volume) || ((flags & kFlagDepth) && GetWord(file, kDepthAt) > 1)) {
        reason = "volume textures are not supported";
        return false;
    }
    // These words belong to the extension; in a file with the legacy header the same offsets are
    // pixels, so they must not be read there.
    if (dx10) {
        if (GetWord(file, kMiscFlagAt) & kMiscTextureCube) {
            reason = "cube maps are not supported";
            return false;
        }
        switch (const std::uint32_t dimension = GetWord(file, kResourceDimensionAt)) {
            case kDimensionTexture2D:
                break;
            case kDimensionTexture3D:
                reason = "volume textures are not supported";
                return false;
            case kDimensionTexture1D:
                reason = "1D textures are not supported";
                return false;
            default:
                reason = "resource dimension " + std::to_string(dimension) +
                         " is not supported, a 2D texture is needed";
                return false;
        }
        // An array size of 0 is refused as well, not read as one.
        if (const std::uint32_t count = GetWord(file, kArraySizeAt); count != 1) {
            reason = "texture arrays are not supported (array size " + std::to_string(count) + ")";
            return false;
        }
    }
    const std::uint32_t width = GetWord(file, kWidthAt);
    const std::uint32_t height = GetWord(file, kHeightAt);
    // The copy loops and the size sums use the tool's constants rather than the header's numbers,
    // so they depend on this exact match.
    if (width != kTextureWidth || height != kTextureHeight) {
        reason = "512 x 512 needed, the image is " + std::to_string(width) + " x " +
                 std::to_string(height);
        return false;
    }
    return true;
}

// The row stride of the first surface: the header's pitch where its flag says
// the field holds one, else rows packed (2,048 bytes, 1,536 at 24 bits).
bool ReadPitch(std::span<const std::uint8_t> file, std::size_t pixelBytes, std::uint64_t& pitch,
               std::string& reason) {
    // 512 x 4 = 2,048 bytes, or 512 x 3 = 1,536 for 24-bit pixels.
    const std::uint64_t rowBytes = kTextureWidth * pixelBytes;
    pitch = rowBytes;
    if (!(GetWord(file, kFlagsAt) & kFlagPitch)) return true;
    // A pitch above the row length is accepted: the rows are padded, and CopyPixels steps over the
    // padding. Without the flag the field may hold the linear size, such as 1,048,576, which would
    // be a wildly wrong stride.
    pitch = GetWord(file, kPitchOrLinearSizeAt);
    if (pitch < rowBytes) {
        reason = "the pitch is " + std::to_string(pitch) + " bytes, shorter than a row of 512 " +
                 "pixels (" + std::to_string(rowBytes) + " bytes)";
        return false;
    }
    return true;
}

// The bytes the header claims after its end: the first surface at its pitch,
// then each further mipmap level, rows packed (a count is trusted only with
// its flag; 0 there means one level as well).
bool ClaimedBytes(std::span<const std::uint8_t> file, std::size_t pixelBytes, std::uint64_t pitch,
                  std::uint64_t& bytes, std::string& reason) {
    std::uint32_t levels = 1;
    if (GetWord(file, kFlagsAt) & kFlagMipMapCount) levels = GetWord(file, kMipMapCountAt);
    // The limit also bounds the shift below: at 10 levels the last one is 512 >> 9 = 1 pixel wide.
    if (levels > kMostMipMapLevels) {
        reason = "the mipmap count is " + std::to_string(levels) +
                 ", a 512 x 512 image has at most 10 levels";
        return false;
    }
    // In 64 bits even the largest 32-bit pitch times 512 rows cannot overflow.
    bytes = pitch * kTextureHeight;
    for (std::uint32_t level = 1; level < levels; ++level) {
        const std::uint64_t side = kTextureWidth >> level;
        // With 4-byte pixels, packed rows and all ten levels the sum is 1,048,576 + 349,524 =
        // 1,398,100 bytes. A count of 0 or 1 skips the loop.
        bytes += side * side * pixelBytes;
    }
    return true;
}

// Every pixel of the first surface into the tool's order blue, green, red, alpha.
void CopyPixels(const std::uint8_t* data, std::uint64_t pitch, const ChannelPlaces& channels,
                PixelBuffer pixels) {
    // Alpha is left out of this test: an opaque surface in blue, green, red order still goes by
    // whole rows, and its fourth bytes are set afterwards.
    const bool asStored =
        channels.bytes == 4 && channels.blue == 0 && channels.green == 1 && channels.red == 2;
    for (std::size_t y = 0; y < kTextureHeight; ++y) {
        // The source advances by the file's pitch and the target by the packed row, which is how
        // padding gets dropped.
        const std::uint8_t* from = data + y * pitch;
        std::uint8_t* to = pixels.data() + y * kRowBytes;
        if (asStored) {
            std::memcpy(to, from, kRowBytes);
        } else {
            const std::uint8_t* px = from;
            // x counts output bytes in fours while px moves by the file's pixel size, so pixel 2
            // of a 24-bit row goes from byte 6 to byte 8.
            for (std::size_t x = 0; x < kRowBytes; x += 4, px += channels.bytes) {
                to[x] = px[channels.blue];
                to[x + 1] = px[channels.green];
                to[x + 2] = px[channels.red];
                to[x + 3] = channels.hasAlpha ? px[channels.alpha] : 255;
            }
        }
        // A row copied whole brings along the file's unused fourth bytes; they are made 255 so
        // that they don't act as transparency.
        if (!channels.hasAlpha)
            for (std::size_t x = 3; x < kRowBytes; x += 4) to[x] = 255;
    }
}

}  // namespace

bool ReadDdsPixels(std::span<const std::uint8_t> file, PixelBuffer pixels, const std::uint8_t*& at,
                   std::string& reason) {
    Surface surface;
    if (!ReadFormat(file, surface, reason)) return false;
    // Must follow ReadFormat, which proves that the headers are all there and sets dataAt.
    if (!CheckShape(file, surface.dataAt == kDx10HeadersEnd, reason)) return false;
    std::uint64_t pitch = 0;
    std::uint64_t claimed = 0;
    const std::size_t pixelBytes = surface.channels.bytes;
    if (!ReadPitch(file, pixelBytes, pitch, reason) ||
        !ClaimedBytes(file, pixelBytes, pitch, claimed, reason))
        return false;
    const std::uint64_t held = file.size() - surface.dataAt;
    // Mipmap levels that are claimed but missing refuse the file, although just the first surface
    // is used. Bytes beyond the claim are allowed and ignored.
    if (claimed > held) {
        reason = "the file is cut off: its header claims " + std::to_string(claimed) +
                 " bytes of pixels, " + std::to_string(held) + " are there";
        return false;
    }
    const std::uint8_t* const data = file.data() + surface.dataAt;
    const ChannelPlaces& c = surface.channels;
    // All of these must hold for the file's bytes to serve unchanged. An opaque surface fails the
    // test even in the right order, because its alpha has to be written as 255.
    if (pitch == kRowBytes && c.bytes == 4 && c.hasAlpha && c.blue == 0 && c.green == 1 &&
        c.red == 2) {
        // The pointer is good only as long as the caller keeps the file's bytes.
        at = data;  // the file's own bytes are the pixel buffer
        return true;
    }
    CopyPixels(data, pitch, c, pixels);
    at = pixels.data();
    return true;
}

bool ReadDdsImage(std::span<const std::uint8_t> file, PixelBuffer pixels, std::string& reason) {
    const std::uint8_t* at = nullptr;
    if (!ReadDdsPixels(file, pixels, at, reason)) return false;
    // Equal pointers mean that the pixels were decoded in place; otherwise they still lie in the
    // file, as one packed block of 2,048 x 512 bytes that a single copy moves.
    if (at != pixels.data()) std::memcpy(pixels.data(), at, kPixelBufferSize);
    return true;
}

}  // namespace rezirod
