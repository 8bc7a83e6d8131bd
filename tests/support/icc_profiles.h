// ICC profiles for the colour tests, made by Little CMS as editors embed
// them (small, and built at test time rather than kept as files), the
// profiles Debian ships read from /usr/share/color/icc, and iCCP chunks
// that hold them, intact or damaged in one way; the data of the other
// colour chunks.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/container_builder.h"

namespace rezirod::test {

// Little CMS's own sRGB.
Bytes SrgbProfile();
// An RGB matrix/shaper profile: D65 white, the primaries (x, y of red,
// green, blue) and one tone curve for all three channels: a gamma, or (0)
// sRGB's curve sampled at `samples` points.
struct Primaries {
    double rx, ry, gx, gy, bx, by;
};
inline constexpr Primaries kSrgbPrimaries{0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
inline constexpr Primaries kAdobePrimaries{0.64, 0.33, 0.21, 0.71, 0.15, 0.06};
Bytes RgbProfile(const Primaries& primaries, double gamma, std::size_t samples = 1024);
// A grey profile: D65 white and a gamma, or (0) sRGB's curve.
Bytes GreyProfile(double gamma);
// A CMYK profile (Little CMS's ink-limiting one), which no PNG may hold.
Bytes CmykProfile();
// `profile` with a private tag of `bytes` zeros added, so that it reaches
// a size while it does what it did.
Bytes PaddedProfile(const Bytes& profile, std::size_t bytes);
// A profile Debian ships (e.g. "ghostscript/srgb.icc"), or nothing where it
// is not installed.
Bytes DebianProfile(const std::string& name);

// The data of an iCCP chunk: the name, a NUL, the compression method and
// the profile as a zlib stream.
Bytes IccpData(const std::string& name, const Bytes& profile, std::uint8_t method = 0);

// A big-endian word, as gAMA's data is one.
Bytes Be32(std::uint32_t v);
// The data of a cHRM chunk: its eight words (white x, y, red x, y, green
// x, y, blue x, y, each times 100,000).
Bytes ChrmData(std::initializer_list<std::uint32_t> values);

}  // namespace rezirod::test
