// The PNG reader of the page, on top of stb_image (Debian's libstb-dev).
//
// stb_image decodes every colour type and bit depth to red, green, blue,
// alpha; it applies the transparency chunk and no gamma: the pixels as
// stored, as the programs' reader gives them. A 16-bit image is decoded at
// 16 bits and each sample rounded to 8 (Round16), as the programs do. The
// page converts no colours: an image whose colour chunks describe anything
// other than sRGB is refused with what they say, as by the Windows programs
// (png/png_colour.h); a profile is judged by what it does, inflated here.
// Before the decoder sees the file, its build is checked as by every reader
// (png/png_structure.h): the header, the image 512 x 512, every chunk's CRC
// and order, and the image data's zlib stream, its checksum (which stb_image
// does not check) and its rows, so that a damaged file is refused in the
// programs' words. What stb_image refuses past that check is refused in its
// own words after "damaged PNG file: ".
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_ASSERT(x) ((void)0)
#include <stb_image.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "platform/read_whole.h"
#include "png/png_colour.h"
#include "png/png_header.h"
#include "png/png_reader.h"
#include "png/png_structure.h"

namespace rezirod {
namespace {

struct ImageFree {
    void operator()(void* p) const { stbi_image_free(p); }
};

// The colour chunks say sRGB, or the image is refused with what they say.
bool ColoursAreSrgb(std::span<const std::uint8_t> file, bool sixteen, std::string& reason) {
    PngColour colour = ReadPngColourChunks(file);
    if (!colour.refusal.empty()) {
        reason = colour.refusal;
        return false;
    }
    // Inflated into a buffer of the profile limit and one byte more, never
    // further: a stream that would inflate past it leaves the profile
    // missing, and the check refuses the file, as a profile over the limit.
    std::vector<char> profile;
    if (colour.hasIcc && !colour.iccDeflated.empty() &&
        colour.iccDeflated.size() <= static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        profile.resize(kIccProfileLimit + 1);
        const int length =
            stbi_zlib_decode_buffer(profile.data(), static_cast<int>(profile.size()),
                                    reinterpret_cast<const char*>(colour.iccDeflated.data()),
                                    static_cast<int>(colour.iccDeflated.size()));
        if (length > 0)
            colour.icc =
                std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(profile.data()),
                                              static_cast<std::size_t>(length));
    }
    SrgbConversion conversion;
    return conversion.Prepare(colour, sixteen, reason);
}

// stb_image expands every palette into colours and gives no indices, so
// they come from a second decode, of a copy of the file whose PLTE is 256
// grey entries, entry k red, green and blue k: decoded to one grey channel
// (stb_image's grey of equal red, green and blue is that value), each pixel
// is its index. They are given only where they agree with the pixels
// (png/png_indexed.h).
void DecodeIndices(std::span<const std::uint8_t> file, ConstPixelBuffer pixels,
                   PngIndices& indexed) {
    MemorySource source(file);
    indexed.palette = ReadPngPalette(source);
    const PngPalette& palette = indexed.palette;
    if (!palette.indexed8 || palette.entries == 0 || palette.plteEnd > file.size() ||
        !indexed.indices.Reserve(kIndexBlockSize))
        return;
    // The chunk: its length (768, big-endian), its type, its data, its CRC.
    std::vector<std::uint8_t> plte = {0, 0, 3, 0, 'P', 'L', 'T', 'E'};
    for (std::size_t k = 0; k < kPaletteEntries; ++k)
        plte.insert(plte.end(), 3, static_cast<std::uint8_t>(k));
    const std::uint32_t crc = PngCrc(std::span(plte).subspan(4));
    for (const int shift : {24, 16, 8, 0}) plte.push_back(static_cast<std::uint8_t>(crc >> shift));
    std::vector<std::uint8_t> grey(file.begin(),
                                   file.begin() + static_cast<std::ptrdiff_t>(palette.plteAt));
    grey.insert(grey.end(), plte.begin(), plte.end());
    grey.insert(grey.end(), file.begin() + static_cast<std::ptrdiff_t>(palette.plteEnd),
                file.end());
    if (grey.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return;
    int width = 0, height = 0, channels = 0;
    const std::unique_ptr<stbi_uc, ImageFree> decoded(stbi_load_from_memory(
        grey.data(), static_cast<int>(grey.size()), &width, &height, &channels, 1));
    if (!decoded || width != static_cast<int>(kTextureWidth) ||
        height != static_cast<int>(kTextureHeight))
        return;
    std::memcpy(indexed.indices.data(), decoded.get(), kIndexBlockSize);
    const ConstIndexBlock indices(indexed.indices.data(), kIndexBlockSize);
    indexed.given = IndicesGivePixels(palette, indices, pixels);
}

bool Read(std::span<const std::uint8_t> file, PixelBuffer pixels, PngIndices* indexed,
          std::string& reason) {
    // The file's build first (png/png_structure.h), as every reader checks
    // it: stb_image takes image data whose checksum is wrong.
    if (!CheckPngFile(file, reason)) return false;
    const std::optional<PngSize> size = ReadPngSize(file);
    if (!size) {
        reason = "not a readable PNG file: no PNG signature and header";
        return false;
    }
    if (file.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        reason = "damaged PNG file: too large";
        return false;
    }
    const bool sixteen = size->bitDepth == 16;
    if (!ColoursAreSrgb(file, sixteen, reason)) return false;
    int width = 0, height = 0, channels = 0;
    const int length = static_cast<int>(file.size());
    const std::unique_ptr<void, ImageFree> decoded(
        sixteen ? static_cast<void*>(
                      stbi_load_16_from_memory(file.data(), length, &width, &height, &channels, 4))
                : static_cast<void*>(
                      stbi_load_from_memory(file.data(), length, &width, &height, &channels, 4)));
    if (!decoded) {
        reason = std::string("damaged PNG file: ") + stbi_failure_reason();
        return false;
    }
    if (width != static_cast<int>(kTextureWidth) || height != static_cast<int>(kTextureHeight)) {
        reason = "the PNG decoder gives another size than 512 x 512";
        return false;
    }
    // Red, green, blue, alpha as decoded into blue, green, red, alpha.
    const auto reorder = [&pixels](const auto* in, auto sample) {
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = sample(in[i + 2]);
            pixels[i + 1] = sample(in[i + 1]);
            pixels[i + 2] = sample(in[i]);
            pixels[i + 3] = sample(in[i + 3]);
        }
    };
    if (sixteen)
        reorder(static_cast<const stbi_us*>(decoded.get()), [](stbi_us v) { return Round16(v); });
    else
        reorder(static_cast<const stbi_uc*>(decoded.get()), [](stbi_uc v) { return v; });
    if (!sixteen && indexed != nullptr) DecodeIndices(file, pixels, *indexed);
    return true;
}

}  // namespace

bool PngSupported() { return true; }

bool ReadPngImage(std::span<const std::uint8_t> file, PixelBuffer pixels, std::string& reason) {
    return Read(file, pixels, nullptr, reason);
}

// stb_image takes the file whole, read into `whole` first.
bool ReadPngSource(ByteSource& file, ByteBuffer& whole, PixelBuffer pixels, std::string& reason) {
    return ReadWhole(file, whole, reason) && ReadPngImage(whole.span(), pixels, reason);
}

bool ReadPngSource(ByteSource& file, ByteBuffer& whole, PixelBuffer pixels, PngIndices& indexed,
                   std::string& reason) {
    indexed.given = false;
    return ReadWhole(file, whole, reason) && Read(whole.span(), pixels, &indexed, reason);
}

}  // namespace rezirod
