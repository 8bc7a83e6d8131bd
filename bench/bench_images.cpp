#include "bench/bench_images.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rezirod::bench {

// The full texture: 8 families of 31 shades (248 colours) in 64 x 64 tiles
// of smooth ramps, the first six shades of the last family clear with their
// RGB kept, the seventh family half transparent; slots 249 to 255 repeat
// slots 1 to 7 and take some of their texels; the last row uses every index.
test::Texture FullTexture() {
    test::Texture t;
    static const std::size_t kHue[8][3] = {{200, 40, 40},  {40, 180, 60},  {50, 70, 210},
                                           {220, 200, 40}, {160, 60, 190}, {40, 190, 200},
                                           {230, 130, 30}, {120, 120, 120}};
    for (std::size_t f = 0; f < 8; ++f)
        for (std::size_t s = 0; s < 31; ++s) {
            std::uint8_t* c = &t.palette[(1 + f * 31 + s) * 4];
            for (std::size_t k = 0; k < 3; ++k)
                c[k] = static_cast<std::uint8_t>(kHue[f][k] * (s + 8) / 38);
            c[3] = f == 7 && s < 6 ? 0 : f == 6 ? 64 : 128;
        }
    for (std::size_t k = 249; k < 256; ++k)
        std::memcpy(&t.palette[k * 4], &t.palette[(k - 248) * 4], 4);
    for (std::size_t y = 0; y < 512; ++y)
        for (std::size_t x = 0; x < 512; ++x) {
            const std::size_t family = (x / 64 + 3 * (y / 64)) % 8;
            const std::size_t shade = ((x % 64) + (y % 64)) * 31 / 128;
            std::size_t k = 1 + family * 31 + shade;
            if (k >= 1 && k <= 7 && (x + y) % 3 == 0) k += 248;
            t.indices[y * 512 + x] = static_cast<std::uint8_t>(y == 511 ? x % 256 : k);
        }
    return t;
}

// `colour` (red, green, blue, alpha on 0 to 1) over the pixel at `px`.
void Over(std::uint8_t* px, const double colour[4]) {
    const double a = colour[3], b = px[3] / 255.0;
    const double out = a + b * (1 - a);
    if (out <= 0) return;
    const double bgr[3] = {colour[2], colour[1], colour[0]};
    for (std::size_t c = 0; c < 3; ++c)
        px[c] =
            static_cast<std::uint8_t>(std::lround((bgr[c] * 255 * a + px[c] * b * (1 - a)) / out));
    px[3] = static_cast<std::uint8_t>(std::lround(out * 255));
}

// Distance from (x, y) to the segment (x0, y0)-(x1, y1).
namespace {

double ToSegment(double x, double y, const double s[4]) {
    const double dx = s[2] - s[0], dy = s[3] - s[1];
    double t = ((x - s[0]) * dx + (y - s[1]) * dy) / (dx * dx + dy * dy);
    t = std::fmax(0, std::fmin(1, t));
    return std::hypot(x - s[0] - t * dx, y - s[1] - t * dy);
}

}  // namespace

// (a): strokes 5 pixels wide shaped as letters, their coverage taken on a
// 4 x 4 grid in each pixel.
test::Bytes Lettering(test::Bytes pixels) {
    // A letter a line.
    // clang-format off
    static const double kStrokes[][4] = {
        // R
        {60, 60, 60, 130}, {60, 60, 95, 60}, {95, 60, 100, 80}, {100, 80, 95, 95},
        {95, 95, 60, 95}, {75, 95, 102, 130},
        // E
        {125, 60, 125, 130}, {125, 60, 165, 60}, {125, 95, 158, 95}, {125, 130, 165, 130},
        // Z
        {185, 60, 230, 60}, {230, 60, 185, 130}, {185, 130, 230, 130},
        // I
        {255, 60, 255, 130},
        // R
        {280, 60, 280, 130}, {280, 60, 315, 60}, {315, 60, 320, 80}, {320, 80, 315, 95},
        {315, 95, 280, 95}, {295, 95, 322, 130},
        // O
        {345, 60, 385, 60}, {385, 60, 385, 130}, {385, 130, 345, 130}, {345, 130, 345, 60},
        // D
        {410, 60, 410, 130}, {410, 60, 440, 70}, {440, 70, 450, 95}, {450, 95, 440, 120},
        {440, 120, 410, 130},
    };
    // clang-format on
    for (std::size_t y = 50; y < 142; ++y)
        for (std::size_t x = 50; x < 462; ++x) {
            int covered = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    const double px = static_cast<double>(x) + (sx + 0.5) / 4;
                    const double py = static_cast<double>(y) + (sy + 0.5) / 4;
                    for (const auto& s : kStrokes)
                        if (ToSegment(px, py, s) <= 2.5) {
                            ++covered;
                            break;
                        }
                }
            if (covered == 0) continue;
            const double white[4] = {1, 1, 1, covered / 16.0};
            Over(&pixels[(y * 512 + x) * 4], white);
        }
    return pixels;
}

}  // namespace rezirod::bench
