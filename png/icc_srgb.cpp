/*
 * Decides whether an ICC profile acts as sRGB by running colours through it and measuring how far
 * each one lands from itself. The entry point picks a grey or an RGB path by the header's colour
 * space. Both paths find their data with Tag, evaluate tone curves with Curve, encode the light
 * with SrgbEncode and judge it with Within. The byte readers check no bounds, so the size checks
 * in the entry point, Tag and Curve must come before the reads they cover. A form that is not read
 * ends in false.
 */
#include "png/icc_srgb.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace rezirod {
namespace {

constexpr std::size_t kHeaderSize = 128;

// Needs at + 4 <= b.size(). Each byte is widened to unsigned first, since a promoted int would
// overflow when a byte of 128 or more is shifted by 24.
std::uint32_t Be32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | static_cast<std::uint32_t>(b[at + 3]);
}

// The array type takes only four characters and the NUL, so leaving the space out of "RGB " does
// not compile.
std::uint32_t Sig(const char (&s)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[3]));
}

// The cast to signed comes before the division, so 0xFFFF0000 reads as -1.0 and not as 65535.
double Fixed(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::int32_t>(Be32(b, at)) / 65536.0;
}

// The data of tag `sig`, checked to lie inside the profile.
std::optional<std::span<const std::uint8_t>> Tag(std::span<const std::uint8_t> p,
                                                 std::uint32_t sig) {
    // Also keeps the subtraction below from wrapping round.
    if (p.size() < kHeaderSize + 4) return std::nullopt;
    const std::uint64_t count = Be32(p, kHeaderSize);
    // The whole table must fit: a profile of 156 bytes has room for (156 - 132) / 12 = 2 entries.
    if (count > (p.size() - kHeaderSize - 4) / 12) return std::nullopt;
    for (std::size_t t = 0; t < count; ++t) {
        const std::size_t at = kHeaderSize + 4 + t * 12;
        if (Be32(p, at) != sig) continue;
        // Held in 64 bits, so that the sum of two 32-bit numbers cannot wrap past the size check.
        const std::uint64_t offset = Be32(p, at + 4), size = Be32(p, at + 8);
        // At least 12 bytes lets Curve read the type and the word at byte 8 unchecked. The first
        // entry with the signature decides, even if a later one would fit.
        if (offset + size > p.size() || size < 12) return std::nullopt;
        return p.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
    }
    return std::nullopt;
}

// sRGB's encoding of linear light, clipped to 0 to 1 as an output is.
double SrgbEncode(double y) {
    y = std::clamp(y, 0.0, 1.0);
    return y <= 0.0031308 ? y * 12.92 : 1.055 * std::pow(y, 1 / 2.4) - 0.055;
}

// The tone curve at x, or nothing for a form not read.
std::optional<double> Curve(std::span<const std::uint8_t> d, double x) {
    const std::uint32_t type = Be32(d, 0);
    if (type == Sig("curv")) {
        const std::uint64_t n = Be32(d, 8);
        if (12 + 2 * n > d.size()) return std::nullopt;
        if (n == 0) return x;
        // Bytes 0x02 0x33 give 563 / 256, a gamma of about 2.2. Taking one entry here also keeps n
        // - 2 below from wrapping.
        if (n == 1) return std::pow(x, ((d[12] << 8) | d[13]) / 256.0);
        const double at = x * static_cast<double>(n - 1);
        // At x = 1 the last pair is used with f = 1: with 1024 samples, at is 1023 and i is held
        // at 1022. Otherwise sample(i + 1) would read past the table.
        const std::size_t i =
            std::min(static_cast<std::size_t>(at), static_cast<std::size_t>(n - 2));
        const auto sample = [&](std::size_t k) {
            return ((d[12 + 2 * k] << 8) | d[13 + 2 * k]) / 65535.0;
        };
        const double f = at - static_cast<double>(i);
        return sample(i) * (1 - f) + sample(i + 1) * f;
    }
    if (type == Sig("para") && d.size() >= 12) {
        static constexpr std::size_t kParams[5] = {1, 3, 4, 5, 7};
        const std::size_t function = static_cast<std::size_t>((d[8] << 8) | d[9]);
        // The type is checked first, as it indexes kParams.
        if (function > 4 || d.size() < 12 + 4 * kParams[function]) return std::nullopt;
        std::array<double, 7> p{};
        for (std::size_t k = 0; k < kParams[function]; ++k) p[k] = Fixed(d, 12 + 4 * k);
        const double g = p[0], a = p[1], b = p[2], c = p[3];
        // Types 1 and 2 divide by a to find where the power part starts.
        if (function > 0 && a == 0) return std::nullopt;
        switch (function) {
            case 0:
                return std::pow(x, g);
            case 1:
                return x >= -b / a ? std::pow(a * x + b, g) : 0;
            case 2:
                return x >= -b / a ? std::pow(a * x + b, g) + c : c;
            case 3:
                // sRGB's own curve has this form: a line of slope c = 1 / 12.92 up to p[4] =
                // 0.04045, then the power 2.4.
                return x >= p[4] ? std::pow(a * x + b, g) : c * x;
            default:
                return x >= p[4] ? std::pow(a * x + b, g) + p[5] : c * x + p[6];
        }
    }
    return std::nullopt;
}

// Compares before rounding: with a tolerance of about 0.55, 128 accepts 127.45 to 128.55. A NaN
// compares false and so fails.
bool Within(double encoded, std::uint8_t want) {
    return std::fabs(encoded * 255 - want) <= kSrgbTolerance;
}

// A grey profile: its curve gives each grey's light (Y, white at 1), which
// sRGB shows as that grey's light on each channel.
bool GreyIsSrgb(std::span<const std::uint8_t> profile) {
    const auto trc = Tag(profile, Sig("kTRC"));
    if (!trc) return false;
    // An identity curve already fails at v = 1, as 1 / 255 encodes to about 12.7.
    for (int v = 0; v < 256; ++v) {
        const std::optional<double> y = Curve(*trc, v / 255.0);
        if (!y || !Within(SrgbEncode(*y), static_cast<std::uint8_t>(v))) return false;
    }
    return true;
}

// A matrix/shaper profile: each probe through its curves and primaries to
// D50 XYZ, and back through sRGB's.
bool RgbIsSrgb(std::span<const std::uint8_t> profile) {
    // sRGB's primaries adapted to D50, as columns, as Little CMS builds sRGB
    // (so that this build judges as the converting one does; profiles that
    // hold other roundings of them differ by up to 0.0001): the inverse of
    // this matrix takes XYZ to sRGB's linear red, green and blue.
    static constexpr double kSrgb[3][3] = {{0.4360413, 0.3851129, 0.1430458},
                                           {0.2224845, 0.7169051, 0.0606104},
                                           {0.0139202, 0.0970672, 0.7139126}};
    // Red, green, blue: the same order as the columns of m and the channels of a probe.
    static const std::uint32_t kXyz[3] = {Sig("rXYZ"), Sig("gXYZ"), Sig("bXYZ")};
    static const std::uint32_t kTrc[3] = {Sig("rTRC"), Sig("gTRC"), Sig("bTRC")};
    double m[3][3];
    std::array<std::span<const std::uint8_t>, 3> trc;
    for (std::size_t c = 0; c < 3; ++c) {
        const auto xyz = Tag(profile, kXyz[c]);
        const auto curve = Tag(profile, kTrc[c]);
        // An XYZ tag needs 20 bytes: 8 before the numbers, then three of 4 bytes.
        if (!xyz || !curve || xyz->size() < 20 || Be32(*xyz, 0) != Sig("XYZ ")) return false;
        for (std::size_t k = 0; k < 3; ++k) m[k][c] = Fixed(*xyz, 8 + 4 * k);
        trc[c] = *curve;
    }
    const auto& s = kSrgb;
    const double det = s[0][0] * (s[1][1] * s[2][2] - s[1][2] * s[2][1]) -
                       s[0][1] * (s[1][0] * s[2][2] - s[1][2] * s[2][0]) +
                       s[0][2] * (s[1][0] * s[2][1] - s[1][1] * s[2][0]);
    // The transposed cofactors over the determinant, which is about 0.161 for these constants, so
    // the division is defined.
    const double inverse[3][3] = {{(s[1][1] * s[2][2] - s[1][2] * s[2][1]) / det,
                                   (s[0][2] * s[2][1] - s[0][1] * s[2][2]) / det,
                                   (s[0][1] * s[1][2] - s[0][2] * s[1][1]) / det},
                                  {(s[1][2] * s[2][0] - s[1][0] * s[2][2]) / det,
                                   (s[0][0] * s[2][2] - s[0][2] * s[2][0]) / det,
                                   (s[0][2] * s[1][0] - s[0][0] * s[1][2]) / det},
                                  {(s[1][0] * s[2][1] - s[1][1] * s[2][0]) / det,
                                   (s[0][1] * s[2][0] - s[0][0] * s[2][1]) / det,
                                   (s[0][0] * s[1][1] - s[0][1] * s[1][0]) / det}};
    // The three curves at every 8-bit value, once.
    std::array<std::array<double, 256>, 3> linear{};
    // 768 evaluations serve all 1,240 probes, which then only look values up.
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t v = 0; v < 256; ++v) {
            const std::optional<double> y = Curve(trc[c], static_cast<double>(v) / 255.0);
            // std::pow can give NaN (a negative base with a fractional exponent) or infinity (0 to
            // a negative power), which must not enter the sums below.
            if (!y || !std::isfinite(*y)) return false;
            linear[c][v] = *y;
        }
    for (std::size_t i = 0; i < kSrgbProbeCount; ++i) {
        const std::array<std::uint8_t, 3> rgb = SrgbProbe(i);
        double xyz[3] = {};
        for (std::size_t k = 0; k < 3; ++k)
            for (std::size_t c = 0; c < 3; ++c) xyz[k] += m[k][c] * linear[c][rgb[c]];
        for (std::size_t c = 0; c < 3; ++c) {
            const double out =
                inverse[c][0] * xyz[0] + inverse[c][1] * xyz[1] + inverse[c][2] * xyz[2];
            // A saturated probe may come back slightly below 0 or above 1; the encoding clips it
            // before it is judged.
            if (!Within(SrgbEncode(out), rgb[c])) return false;
        }
    }
    return true;
}

}  // namespace

bool IccProfileIsSrgb(std::span<const std::uint8_t> profile) {
    // Covers the read of the colour space at byte 16; Tag checks the rest.
    if (profile.size() < kHeaderSize) return false;
    const std::uint32_t space = Be32(profile, 16);
    if (space == Sig("GRAY")) return GreyIsSrgb(profile);
    if (space == Sig("RGB ")) return RgbIsSrgb(profile);
    return false;
}

}  // namespace rezirod
