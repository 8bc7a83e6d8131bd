#include "png/png_colour.h"

namespace rezirod {
namespace {

std::uint32_t Be32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | static_cast<std::uint32_t>(b[at + 3]);
}

bool Near(std::uint32_t a, std::uint32_t b, std::uint32_t by) {
    return (a > b ? a - b : b - a) <= by;
}

// sRGB's white point (D65) and primaries, times 100,000.
constexpr std::array<std::uint32_t, 8> kSrgbChrm = {31270, 32900, 64000, 33000,
                                                    30000, 60000, 15000, 6000};

}  // namespace

PngColour ReadPngColourChunks(std::span<const std::uint8_t> file) {
    PngColour colour;
    std::size_t at = 8;  // past the signature
    while (at + 8 <= file.size()) {
        const std::uint32_t word = Be32(file, at);
        if (word > file.size() || at + 12 + std::uint64_t{word} > file.size()) break;
        const std::size_t length = word;
        const std::span<const std::uint8_t> data = file.subspan(at + 8, length);
        const std::uint32_t type = Be32(file, at + 4);
        auto is = [type](const char* t) {
            return type == (static_cast<std::uint32_t>(t[0]) << 24 |
                            static_cast<std::uint32_t>(t[1]) << 16 |
                            static_cast<std::uint32_t>(t[2]) << 8 | static_cast<std::uint32_t>(t[3]));
        };
        if (is("IDAT")) break;
        if (is("sRGB")) colour.srgb = true;
        if (is("gAMA") && length == 4) colour.gamma = Be32(data, 0);
        if (is("cHRM") && length == 32) {
            colour.hasChrm = true;
            for (std::size_t i = 0; i < 8; ++i) colour.chrm[i] = Be32(data, i * 4);
        }
        if (is("iCCP")) {
            colour.hasIcc = true;
            std::size_t n = 0;
            while (n < data.size() && n < 79 && data[n] != 0) ++n;
            colour.iccName.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
            // After the name's terminator, the compression method (0), then the profile.
            if (n + 2 <= data.size()) colour.iccDeflated = data.subspan(n + 2);
        }
        at += 12 + length;
    }
    return colour;
}

bool DescribesSrgb(const PngColour& colour) {
    if (colour.srgb) return true;
    if (colour.hasIcc) return false;
    if (colour.gamma != 0 && !Near(colour.gamma, 45500, 500)) return false;
    if (colour.hasChrm)
        for (std::size_t i = 0; i < 8; ++i)
            if (!Near(colour.chrm[i], kSrgbChrm[i], 1000)) return false;
    return true;
}

}  // namespace rezirod
