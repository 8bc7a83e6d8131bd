// Whether an ICC profile is sRGB by what it does, for a build that cannot
// convert colours (the Windows programs) and so must tell an editor's own
// sRGB profile (GIMP embeds one, named "ICC profile") from any other; and
// the tolerance and test colours by which every build decides it.
//
// An ICC profile is a 128-byte header (its colour space, 'RGB ' or 'GRAY',
// at byte 16), a big-endian count of tags, then 12 bytes a tag (signature,
// offset, size) pointing at each tag's data. An RGB matrix/shaper profile
// holds its primaries as XYZ tags (rXYZ, gXYZ, bXYZ: 'XYZ ', 4 reserved
// bytes, three s15Fixed16 numbers, adapted to D50) and its tone curves as
// TRC tags (rTRC, gTRC, bTRC); a grey profile holds one tone curve (kTRC).
// A curve is 'curv' (a count, then that many 16-bit samples; 0 is the
// identity, 1 a gamma in u8Fixed8) or 'para' (a function type and its
// s15Fixed16 parameters).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace rezirod {

// How far from sRGB, in 8-bit steps, a profile may take any colour and
// still change nothing: half a step, so that each 8-bit value converted
// would round back to itself, and the twentieth of a step that one 16-bit
// unit of linear light (the precision profiles store their numbers at)
// makes near black, where sRGB's curve rises at 12.92. Profiles made by
// rounding sRGB's numbers come within it (Ghostscript's sRGB profile, whose
// D50 primaries are sRGB's to four decimals, within 0.51 of a step).
inline constexpr double kSrgbTolerance = 0.5 + 12.92 * 255.0 / 65535.0;

// The colours a profile is tried on: every value of red, green and blue
// alone and of grey (4 x 256), then a grid of 6 levels a channel (216).
inline constexpr std::size_t kSrgbProbeCount = 4 * 256 + 6 * 6 * 6;
constexpr std::array<std::uint8_t, 3> SrgbProbe(std::size_t i) {
    if (i < 4 * 256) {
        const std::uint8_t v = static_cast<std::uint8_t>(i % 256);
        const std::size_t ramp = i / 256;  // red, green, blue, grey
        return {ramp == 0 || ramp == 3 ? v : std::uint8_t{0},
                ramp == 1 || ramp == 3 ? v : std::uint8_t{0},
                ramp == 2 || ramp == 3 ? v : std::uint8_t{0}};
    }
    const std::size_t g = i - 4 * 256;
    return {static_cast<std::uint8_t>(g / 36 * 51), static_cast<std::uint8_t>(g / 6 % 6 * 51),
            static_cast<std::uint8_t>(g % 6 * 51)};
}

// True when the profile, read as a matrix/shaper RGB profile or a grey one,
// takes every probe (for grey, every grey) to within kSrgbTolerance of
// itself in sRGB; false for any other profile, or one that cannot be read.
bool IccProfileIsSrgb(std::span<const std::uint8_t> profile);

}  // namespace rezirod
