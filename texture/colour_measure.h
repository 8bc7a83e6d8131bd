// The colour reduction's measure: how far apart two colours look, and the
// colour a palette can hold that comes nearest a set of colours. Every stage
// of the reducer (texture/reduce.h) judges by it.
//
// Colours are compared as the eye sees them over any background: red, green
// and blue premultiplied by alpha, and alpha itself, each on 0 to 255. The
// error of a pixel is the sum of the squares of those four differences; an
// image's error is their mean over its pixels and four channels, given as a
// PSNR (10 log10(255 x 255 / mean), in dB). All of it is integer arithmetic
// (64-bit sums), so every build of every system reduces an image to the same
// bytes; only the PSNR shown is a floating-point number.
//
// A colour is chosen only among those a palette can hold: red, green and
// blue of 0 to 255, alpha on the console's scale (0 to 128), expanded as
// extraction expands it (ExpandAlpha). So the error reported is the error of
// what extraction will give.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "texture/palette.h"

namespace rezirod::reduce {

// A colour as the measure sees it: red, green and blue times alpha, and
// alpha times 255, all of 0 to 255 x 255 = 65,025.
using Vec = std::array<std::int32_t, 4>;

inline constexpr std::int32_t kFull = 255 * 255;
inline constexpr std::int64_t kFar = std::numeric_limits<std::int64_t>::max();

inline Vec OfPixel(const std::uint8_t* px) {  // blue, green, red, alpha
    const std::int32_t a = px[3];
    return {px[2] * a, px[1] * a, px[0] * a, a * 255};
}

inline Vec OfStored(const std::array<std::uint8_t, 4>& c) {  // red, green, blue, stored alpha
    const std::int32_t a = ExpandAlpha(c[3]);
    return {c[0] * a, c[1] * a, c[2] * a, a * 255};
}

inline std::int64_t Distance(const Vec& x, const Vec& y) {
    std::int64_t d = 0;
    for (std::size_t c = 0; c < 4; ++c) {
        const std::int64_t e = x[c] - y[c];
        d += e * e;
    }
    return d;
}

// A pixel's four bytes as one word: two pixels are one colour when their
// words are equal.
inline std::uint32_t WordAt(const std::uint8_t* px) {
    std::uint32_t w;
    std::memcpy(&w, px, 4);
    return w;
}

// The weighted sums of a set of colours.
struct Sums {
    std::int64_t weight = 0;
    std::array<std::int64_t, 4> s{};
    void Add(const Vec& p, std::int64_t w) {
        weight += w;
        for (std::size_t c = 0; c < 4; ++c) s[c] += w * p[c];
    }
};

// The sum of the errors of the set's colours against `p`, less a constant of
// the set: W |p|^2 - 2 p . S.
inline std::int64_t Cost(const Sums& sums, const Vec& p) {
    std::int64_t square = 0, dot = 0;
    for (std::size_t c = 0; c < 4; ++c) {
        square += std::int64_t{p[c]} * p[c];
        dot += std::int64_t{p[c]} * sums.s[c];
    }
    return sums.weight * square - 2 * dot;
}

// A colour a palette can hold: its stored bytes and how the measure sees it.
struct StorableColour {
    std::array<std::uint8_t, 4> stored{};  // red, green, blue, alpha on the console's scale
    Vec p{};
};

// The colour a palette can hold that is nearest the set's mean (the set
// weighs something): for each of the three alphas on the console's scale
// around the mean alpha, the red, green and blue that come nearest with it,
// and of those the best.
inline StorableColour BestStorable(const Sums& sums) {
    const std::int64_t w = sums.weight;
    const std::int64_t meanAlpha = (2 * sums.s[3] + w * 255) / (2 * w * 255);  // 0 to 255
    const std::int32_t s0 = CompressAlpha(static_cast<std::uint8_t>(meanAlpha));
    StorableColour best;
    std::int64_t bestCost = kFar;
    for (const std::int32_t s : {s0, s0 - 1, s0 + 1}) {
        if (s < 0 || s > 128) continue;
        StorableColour c;
        c.stored[3] = static_cast<std::uint8_t>(s);
        const std::int64_t a = ExpandAlpha(c.stored[3]);
        for (std::size_t k = 0; k < 3 && a > 0; ++k)
            c.stored[k] = static_cast<std::uint8_t>(
                std::clamp<std::int64_t>((2 * sums.s[k] + w * a) / (2 * w * a), 0, 255));
        c.p = OfStored(c.stored);
        const std::int64_t cost = Cost(sums, c.p);
        if (cost < bestCost) {
            bestCost = cost;
            best = c;
        }
    }
    return best;
}

}  // namespace rezirod::reduce
