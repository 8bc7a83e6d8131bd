#include "png/icc_srgb.h"

#include <array>
#include <cmath>
#include <optional>

namespace rezirod {
namespace {

constexpr std::size_t kHeaderSize = 128;

std::uint32_t Be32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | static_cast<std::uint32_t>(b[at + 3]);
}

std::uint32_t Sig(const char (&s)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[3]));
}

double Fixed(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::int32_t>(Be32(b, at)) / 65536.0;
}

// The data of tag `sig`, checked to lie inside the profile.
std::optional<std::span<const std::uint8_t>> Tag(std::span<const std::uint8_t> p,
                                                 std::uint32_t sig) {
    if (p.size() < kHeaderSize + 4) return std::nullopt;
    const std::uint64_t count = Be32(p, kHeaderSize);
    if (count > (p.size() - kHeaderSize - 4) / 12) return std::nullopt;
    for (std::size_t t = 0; t < count; ++t) {
        const std::size_t at = kHeaderSize + 4 + t * 12;
        if (Be32(p, at) != sig) continue;
        const std::uint64_t offset = Be32(p, at + 4), size = Be32(p, at + 8);
        if (offset + size > p.size() || size < 12) return std::nullopt;
        return p.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
    }
    return std::nullopt;
}

double SrgbCurve(double x) {
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}

// The tone curve at x, or nothing for a form not read.
std::optional<double> Curve(std::span<const std::uint8_t> d, double x) {
    const std::uint32_t type = Be32(d, 0);
    if (type == Sig("curv")) {
        const std::uint64_t n = Be32(d, 8);
        if (12 + 2 * n > d.size()) return std::nullopt;
        if (n == 0) return x;
        if (n == 1) return std::pow(x, ((d[12] << 8) | d[13]) / 256.0);
        const double at = x * static_cast<double>(n - 1);
        const std::size_t i =
            std::min(static_cast<std::size_t>(at), static_cast<std::size_t>(n - 2));
        const auto sample = [&](std::size_t k) { return ((d[12 + 2 * k] << 8) | d[13 + 2 * k]) / 65535.0; };
        const double f = at - static_cast<double>(i);
        return sample(i) * (1 - f) + sample(i + 1) * f;
    }
    if (type == Sig("para") && d.size() >= 12) {
        static constexpr std::size_t kParams[5] = {1, 3, 4, 5, 7};
        const std::size_t function = static_cast<std::size_t>((d[8] << 8) | d[9]);
        if (function > 4 || d.size() < 12 + 4 * kParams[function]) return std::nullopt;
        std::array<double, 7> p{};
        for (std::size_t k = 0; k < kParams[function]; ++k) p[k] = Fixed(d, 12 + 4 * k);
        const double g = p[0], a = p[1], b = p[2], c = p[3];
        switch (function) {
            case 0: return std::pow(x, g);
            case 1: return x >= -b / a ? std::pow(a * x + b, g) : 0;
            case 2: return x >= -b / a ? std::pow(a * x + b, g) + c : c;
            case 3: return x >= p[4] ? std::pow(a * x + b, g) : c * x;
            default: return x >= p[4] ? std::pow(a * x + b, g) + p[5] : c * x + p[6];
        }
    }
    return std::nullopt;
}

}  // namespace

bool IccProfileIsSrgb(std::span<const std::uint8_t> profile) {
    // sRGB's primaries as ICC profiles hold them, adapted to D50.
    static constexpr double kPrimaries[3][3] = {
        {0.4361, 0.2225, 0.0139}, {0.3851, 0.7169, 0.0971}, {0.1431, 0.0606, 0.7141}};
    static const std::uint32_t kXyz[3] = {Sig("rXYZ"), Sig("gXYZ"), Sig("bXYZ")};
    static const std::uint32_t kTrc[3] = {Sig("rTRC"), Sig("gTRC"), Sig("bTRC")};
    for (std::size_t c = 0; c < 3; ++c) {
        const auto xyz = Tag(profile, kXyz[c]);
        if (!xyz || xyz->size() < 20 || Be32(*xyz, 0) != Sig("XYZ ")) return false;
        for (std::size_t k = 0; k < 3; ++k)
            if (std::fabs(Fixed(*xyz, 8 + 4 * k) - kPrimaries[c][k]) > 0.003) return false;
        const auto trc = Tag(profile, kTrc[c]);
        if (!trc) return false;
        for (int step = 0; step <= 32; ++step) {
            const double x = step / 32.0;
            const std::optional<double> y = Curve(*trc, x);
            if (!y || !(std::fabs(*y - SrgbCurve(x)) <= 0.002)) return false;
        }
    }
    return true;
}

}  // namespace rezirod
