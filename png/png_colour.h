// What a PNG file says of its colours, and their conversion to sRGB.
//
// The tool's pixels are sRGB, as extraction writes them. A PNG file may say
// otherwise in four ancillary chunks before its image data: sRGB (the image
// is sRGB; one byte, the rendering intent), iCCP (an ICC profile: a name, a
// compression byte, the profile deflated), gAMA (the encoding gamma times
// 100,000, a big-endian word; sRGB's is about 45,455) and cHRM (the white
// point and the red, green and blue primaries, x and y times 100,000, eight
// big-endian words). Read in that order of precedence: an image is taken
// as it is stored only where they describe sRGB (or say nothing); otherwise
// it is converted to sRGB, or refused with what the file says, never taken
// silently as sRGB.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "texture/palette.h"

namespace rezirod {

struct PngColour {
    bool srgb = false;                // an sRGB chunk
    bool hasIcc = false;              // an iCCP chunk
    std::span<const std::uint8_t> icc;  // its profile, inflated (where the reader has it)
    std::string iccName;              // the profile's name in the chunk
    std::span<const std::uint8_t> iccDeflated;  // the profile as the chunk holds it (zlib)
    std::uint32_t gamma = 0;          // gAMA's value, 0 without one
    bool hasChrm = false;
    std::array<std::uint32_t, 8> chrm{};  // white x, y, red x, y, green x, y, blue x, y
};

// The chunks of `file` up to its first IDAT, read from the bytes alone (the
// profile itself is not inflated: `icc` stays empty, `iccDeflated` holds
// it). Damaged or cut-off chunks end the look; the decoder reports them.
PngColour ReadPngColourChunks(std::span<const std::uint8_t> file);

// True where the chunks say sRGB without a profile to look at: an sRGB
// chunk, or no iCCP and either no gAMA or a gAMA of 1/2.2 (45,000 to
// 46,000) with no cHRM or sRGB's primaries (each within 0.01).
bool DescribesSrgb(const PngColour& colour);

// A conversion of an image's colours to sRGB; none is needed where they are
// sRGB already. Built from Little CMS where the build has it; a build
// without it takes a profile that holds sRGB's primaries and curves as sRGB
// (png/icc_srgb.h), and refuses every other image whose colours are not sRGB.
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
    // alpha in host order; alpha is left as it is.
    void Apply(PixelBuffer bgra) const;
    void Apply(std::uint16_t* rgba, std::size_t pixels) const;

private:
    void* m_transform = nullptr;
};

}  // namespace rezirod
