// What a PNG file says of its colours, and their conversion to sRGB.
//
// The tool's pixels are sRGB, as extraction writes them. A PNG file may say
// otherwise in four ancillary chunks, each at most once and before its
// palette (PLTE) and image data (IDAT): sRGB (the image is sRGB; one byte,
// the rendering intent, 0 to 3), iCCP (an ICC profile: a name of 1 to 79
// printable Latin-1 characters without leading, trailing or doubled spaces,
// a NUL, a compression byte that is 0, the profile as a zlib stream), gAMA
// (the encoding gamma times 100,000, a big-endian word; sRGB's is about
// 45,455) and cHRM (the white point and the red, green and blue primaries, x
// and y times 100,000, eight big-endian words). A greyscale image (colour
// types 0 and 4) takes a grey profile, every other image an RGB one. Read in
// that order of precedence: an image is taken as it is stored only where
// they describe sRGB (or say nothing); otherwise it is converted to sRGB, or
// refused with what the file says, never taken silently as sRGB.
//
// A colour chunk that is present is read by the file's own chunk scan here,
// whatever the decoder does with it: one that breaks a rule above, or whose
// values describe no real colours, refuses the image by name, and so does a
// profile the decoder dropped or inflated to other bytes than its checksum
// says. The scan also holds every file to the limits on chunks below.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/byte_source.h"
#include "texture/palette.h"

namespace rezirod {

// A file of more chunks than this besides its image data (IDAT) is refused.
inline constexpr std::size_t kPngChunkLimit = 1000;
// The text and other ancillary chunks a decoder keeps (tEXt, zTXt, iTXt,
// sPLT, eXIf) may hold this much together, as stored.
inline constexpr std::size_t kPngTextLimit = 256 * 1024;
// The largest ICC profile taken, inflated: real ones reach a few hundred
// KiB (printer profiles with large tables); this stays within the 2 MiB a
// single allocation of the readers may take.
inline constexpr std::size_t kIccProfileLimit = 1024 * 1024;

struct PngColour {
    bool grey = false;                          // IHDR's colour type is greyscale (0 or 4)
    bool srgb = false;                          // an sRGB chunk
    bool hasIcc = false;                        // an iCCP chunk
    std::span<const std::uint8_t> icc;          // its profile, inflated (where the reader has it)
    std::string iccName;                        // the profile's name in the chunk
    std::span<const std::uint8_t> iccDeflated;  // the profile as the chunk holds it (zlib)
    std::uint32_t iccAdler = 0;   // the zlib stream's checksum of the inflated profile
    std::uint64_t iccOffset = 0;  // where the iCCP chunk's data lies in the file
    std::uint32_t iccLength = 0;
    std::uint32_t gamma = 0;  // gAMA's value, 0 without one
    bool hasChrm = false;
    std::array<std::uint32_t, 8> chrm{};  // white x, y, red x, y, green x, y, blue x, y
    std::string refusal;  // the first rule the chunks break, one line; empty if none
};

// The chunks of `file`, read from the bytes alone: the colour chunks
// wherever they are (the profile itself is not inflated: `icc` stays empty,
// `iccDeflated` holds it), and the limits on chunks. Damaged or cut-off
// chunks end the look; the decoder reports them.
PngColour ReadPngColourChunks(std::span<const std::uint8_t> file);
// The same for a file read in pieces (a few bytes a chunk; `iccDeflated`
// stays empty). A failed read ends the look, as a cut-off file does.
PngColour ReadPngColourChunks(ByteSource& file);

// True where the chunks say sRGB without a profile to look at: an sRGB
// chunk, or no iCCP and either no gAMA or a gAMA of 1/2.2 (45,000 to
// 46,000) with no cHRM or sRGB's primaries (each within 0.01).
bool DescribesSrgb(const PngColour& colour);

// False, with the reason, when the chunks break a rule (`refusal`), or the
// profile found by the scan is missing from `icc`, over kIccProfileLimit,
// fails its checksum, is cut off, or is not for the image's colours (RGB,
// or grey for a greyscale image). Both conversions below begin with it.
bool CheckColourChunks(const PngColour& colour, std::string& reason);

// A conversion of an image's colours to sRGB; none is needed where they are
// sRGB already, or where the profile is sRGB by what it does (within
// kSrgbTolerance, png/icc_srgb.h), whatever its name. Built from Little CMS
// where the build has it; a build without it takes a profile that holds
// sRGB's primaries and curves as sRGB (png/icc_srgb.h), and refuses every
// other image whose colours are not sRGB.
class SrgbConversion {
public:
    SrgbConversion() = default;
    ~SrgbConversion();
    SrgbConversion(const SrgbConversion&) = delete;
    SrgbConversion& operator=(const SrgbConversion&) = delete;

    // False, with a reason that says what the file describes, when its
    // colours cannot be converted. `sixteen`: the samples come at 16 bits.
    bool Prepare(const PngColour& colour, bool sixteen, std::string& reason);
    bool Needed() const { return m_transform != nullptr; }
    // In place: 8-bit blue, green, red, alpha, or 16-bit red, green, blue,
    // alpha in host order; alpha is left as it is. A greyscale image comes
    // with red, green and blue alike and is converted from its grey.
    void Apply(PixelBuffer bgra) const;
    void Apply(std::uint16_t* rgba, std::size_t pixels) const;

private:
    void* m_transform = nullptr;
    [[maybe_unused]] bool m_grey = false;  // used by the Little CMS build alone
};

}  // namespace rezirod
