#include "png/png_colour.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "png/png_header.h"
#include "png/zlib_stream.h"

namespace rezirod {
namespace {

bool Near(std::uint32_t a, std::uint32_t b, std::uint32_t by) {
    return (a > b ? a - b : b - a) <= by;
}

// sRGB's white point (D65) and primaries, times 100,000.
constexpr std::array<std::uint32_t, 8> kSrgbChrm = {31270, 32900, 64000, 33000,
                                                    30000, 60000, 15000, 6000};
// PNG's four-byte numbers go up to 2^31 - 1.
constexpr std::uint32_t kPngNumberMax = 0x7FFFFFFF;

void Refuse(PngColour& colour, std::string reason) {
    if (colour.refusal.empty()) colour.refusal = std::move(reason);
}

// The gamma of gAMA as a number, at five decimals.
std::string Decimal(std::uint32_t times100000) {
    char text[32];
    std::snprintf(text, sizeof text, "%.5f", times100000 / 100000.0);
    return text;
}

// A gAMA that a display could have: its decoding exponent, 100,000 / value,
// from 0.1 to 10 (sRGB's is about 2.2, a linear image's 1).
void JudgeGamma(std::uint32_t gamma, PngColour& colour) {
    if (gamma == 0)
        Refuse(colour, "its gAMA chunk gives a gamma of 0, which describes no colours");
    else if (gamma > kPngNumberMax)
        Refuse(colour, "its gAMA chunk's value " + std::to_string(gamma) +
                           " is past PNG's largest number, 2^31 - 1");
    else if (gamma < 10000 || gamma > 1000000)
        Refuse(colour, "its gAMA chunk gives a gamma of " + Decimal(gamma) +
                           ", which describes no real colours (0.1 to 10 are taken)");
}

// A cHRM whose primaries and white point make a colour space: each x and y
// above 0 with x + y at most 1, the primaries not on one line, and the white
// point a mixture of them (inside their triangle, so that white has some of
// each).
void JudgeChrm(const std::array<std::uint32_t, 8>& c, PngColour& colour) {
    static constexpr const char* kPoint[4] = {"white point", "red primary", "green primary",
                                              "blue primary"};
    for (std::size_t p = 0; p < 4; ++p) {
        const std::uint32_t x = c[p * 2], y = c[p * 2 + 1];
        const std::string what = std::string("its cHRM chunk's ") + kPoint[p];
        if (x > kPngNumberMax || y > kPngNumberMax)
            return Refuse(colour, what + " is past PNG's largest number, 2^31 - 1");
        if (x == 0 || y == 0)
            return Refuse(colour,
                          what + " has " + (x == 0 ? "x" : "y") + " = 0, which is no colour");
        if (std::uint64_t{x} + y > 100000)
            return Refuse(colour,
                          what + " has x + y = " + Decimal(x + y) + ", over 1, which is no colour");
    }
    // Each primary's XYZ for Y = 1 (x / y, 1, z / y) as a column; the white
    // point's weights solve m w = white by Cramer's rule.
    double m[3][3];
    for (std::size_t p = 0; p < 3; ++p) {
        const double x = c[2 + p * 2] / 100000.0, y = c[3 + p * 2] / 100000.0;
        m[0][p] = x / y;
        m[1][p] = 1;
        m[2][p] = (1 - x - y) / y;
    }
    const double wx = c[0] / 100000.0, wy = c[1] / 100000.0;
    const double white[3] = {wx / wy, 1, (1 - wx - wy) / wy};
    const auto det = [](const double(&a)[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
               a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double d = det(m);
    // The area of the primaries' triangle in xy, below which they are taken
    // as one line: 1e-6 is a millionth of the whole diagram.
    const double area = std::fabs((c[4] / 1e5 - c[2] / 1e5) * (c[7] / 1e5 - c[3] / 1e5) -
                                  (c[6] / 1e5 - c[2] / 1e5) * (c[5] / 1e5 - c[3] / 1e5)) /
                        2;
    if (area < 1e-6 || d == 0)
        return Refuse(colour,
                      "its cHRM chunk's primaries lie on one line, so they mix to no "
                      "colour space");
    for (std::size_t p = 0; p < 3; ++p) {
        double a[3][3];
        for (std::size_t r = 0; r < 3; ++r)
            for (std::size_t k = 0; k < 3; ++k) a[r][k] = k == p ? white[r] : m[r][k];
        if (!(det(a) / d > 0))
            return Refuse(colour,
                          "its cHRM chunk's white point lies outside its primaries, so "
                          "they mix to no white");
    }
}

// PNG's rule for names (Latin-1): 1 to 79 bytes of 32 to 126 and 161 to 255,
// no space first or last or after another. Empty where the name keeps it.
std::string NameFault(std::span<const std::uint8_t> name) {
    if (name.empty()) return "is empty";
    if (name.front() == ' ') return "begins with a space";
    if (name.back() == ' ') return "ends with a space";
    for (std::size_t i = 0; i < name.size(); ++i) {
        const std::uint8_t b = name[i];
        if (b < 32 || (b > 126 && b < 161)) {
            char text[48];
            std::snprintf(text, sizeof text, "holds the byte 0x%02X, which no name may", b);
            return text;
        }
        if (b == ' ' && i > 0 && name[i - 1] == ' ') return "has two spaces in a row";
    }
    return {};
}

// A name as it can be printed on one line: bytes outside printable ASCII
// as '?'.
std::string Printable(std::span<const std::uint8_t> bytes) {
    std::string s;
    for (std::uint8_t b : bytes) s.push_back(b >= 32 && b < 127 ? static_cast<char>(b) : '?');
    return s;
}

bool ReadBytes(ByteSource& file, std::uint64_t at, std::span<std::uint8_t> to) {
    std::string unused;
    return file.ReadAt(at, to, unused) == ReadStatus::kOk;
}

// iCCP: the name, the compression method, the zlib stream's two-byte header
// (deflate, a window of at most 32 KiB, no preset dictionary, its check
// bits) and, in its last four bytes, the checksum of the profile.
void ReadIccp(ByteSource& file, std::uint64_t at, std::uint32_t length, PngColour& colour) {
    colour.hasIcc = true;
    colour.iccOffset = at;
    colour.iccLength = length;
    std::array<std::uint8_t, 83> head{};  // 79 + NUL, method, zlib header
    const std::size_t n = std::min<std::size_t>(length, head.size());
    if (!ReadBytes(file, at, std::span(head).first(n))) return;
    std::size_t end = 0;
    while (end < n && head[end] != 0) ++end;
    if (end == n && n < head.size())
        return Refuse(colour, "its iCCP chunk's profile name has no end (no NUL byte)");
    if (end == n || end > 79)
        return Refuse(colour,
                      "its iCCP chunk's profile name is longer than 79 bytes, the most "
                      "PNG allows");
    const std::span<const std::uint8_t> name = std::span(head).first(end);
    colour.iccName = Printable(name);
    if (const std::string fault = NameFault(name); !fault.empty())
        return Refuse(colour, "its iCCP chunk's profile name " + fault);
    if (end + 1 >= n) return Refuse(colour, "its iCCP chunk ends after the profile's name");
    if (head[end + 1] != 0)
        return Refuse(colour, "its iCCP chunk's compression method is " +
                                  std::to_string(head[end + 1]) + ", not 0 (deflate)");
    // The zlib header, a deflate block of at least a byte and the checksum.
    if (length - end - 2 < 7) return Refuse(colour, "its iCCP chunk's profile is cut off");
    const std::uint8_t cmf = head[end + 2], flg = head[end + 3];
    if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7 || (flg & 0x20) != 0 || (cmf * 256 + flg) % 31 != 0)
        return Refuse(colour, "its iCCP chunk's profile is not a zlib stream");
    std::array<std::uint8_t, 4> adler{};
    if (!ReadBytes(file, at + length - 4, adler)) return;
    colour.iccAdler = PngWord(adler, 0);
}

// One colour chunk at `at`: it must come before PLTE and IDAT, once.
void ReadColourChunk(ByteSource& file, std::uint64_t at, std::uint32_t length, std::uint32_t type,
                     bool afterPlte, bool afterIdat, bool seen, PngColour& colour) {
    const char name[5] = {static_cast<char>(type >> 24), static_cast<char>(type >> 16),
                          static_cast<char>(type >> 8), static_cast<char>(type), 0};
    const std::string chunk = std::string("its ") + name + " chunk";
    if (seen) return Refuse(colour, std::string("it has more than one ") + name + " chunk");
    if (afterIdat)
        Refuse(colour, chunk + " comes after the image data (IDAT), where PNG does not allow it");
    else if (afterPlte)
        Refuse(colour, chunk + " comes after the palette (PLTE), where PNG does not allow it");
    if (type == PngChunkType("iCCP")) return ReadIccp(file, at, length, colour);
    const std::uint32_t expected = type == PngChunkType("sRGB")   ? 1
                                   : type == PngChunkType("gAMA") ? 4
                                                                  : 32;
    if (length != expected)
        return Refuse(colour, chunk + " is " + std::to_string(length) + " bytes long, not " +
                                  std::to_string(expected));
    std::array<std::uint8_t, 32> data{};
    if (!ReadBytes(file, at, std::span(data).first(length))) return;
    if (type == PngChunkType("sRGB")) {
        colour.srgb = true;
        if (data[0] > 3)
            Refuse(colour, "its sRGB chunk's rendering intent is " + std::to_string(data[0]) +
                               ", not 0 to 3");
    } else if (type == PngChunkType("gAMA")) {
        colour.gamma = PngWord(data, 0);
        JudgeGamma(colour.gamma, colour);
    } else {
        colour.hasChrm = true;
        for (std::size_t i = 0; i < 8; ++i) colour.chrm[i] = PngWord(data, i * 4);
        JudgeChrm(colour.chrm, colour);
    }
}

bool IsKeptText(std::uint32_t type) {
    return type == PngChunkType("tEXt") || type == PngChunkType("zTXt") ||
           type == PngChunkType("iTXt") || type == PngChunkType("sPLT") ||
           type == PngChunkType("eXIf");
}

}  // namespace

PngColour ReadPngColourChunks(ByteSource& file) {
    PngColour colour;
    const std::uint64_t size = file.Size();
    std::uint64_t at = 8;  // past the signature
    std::size_t chunks = 0;
    std::uint64_t text = 0;
    static_assert(kPngTextLimit == 256 * 1024, "the reason names the limit");
    bool afterPlte = false, afterIdat = false;
    std::array<bool, 4> seen{};  // sRGB, iCCP, gAMA, cHRM
    static constexpr std::uint32_t kColourTypes[4] = {PngChunkType("sRGB"), PngChunkType("iCCP"),
                                                      PngChunkType("gAMA"), PngChunkType("cHRM")};
    while (at <= size && size - at >= 12) {
        std::array<std::uint8_t, 8> head{};
        if (!ReadBytes(file, at, head)) break;
        const std::uint32_t length = PngWord(head, 0), type = PngWord(head, 4);
        if (length > kPngNumberMax || length > size - at - 12) break;
        const std::uint64_t data = at + 8;
        at = data + length + 4;
        if (type == PngChunkType("IDAT")) {
            afterIdat = true;
            continue;
        }
        if (++chunks > kPngChunkLimit) {
            static_assert(kPngChunkLimit == 1000, "the reason names the limit");
            Refuse(colour, "it has over 1,000 chunks besides its image data, the most taken");
            break;
        }
        if (type == PngChunkType("IEND")) break;
        if (type == PngChunkType("IHDR") && length == 13) {
            std::array<std::uint8_t, 1> colourType{};
            if (ReadBytes(file, data + 9, colourType))
                colour.grey = colourType[0] == 0 || colourType[0] == 4;
        }
        if (type == PngChunkType("PLTE")) afterPlte = true;
        if (IsKeptText(type) && (text += length) > kPngTextLimit)
            Refuse(colour,
                   "its text and other ancillary chunks (tEXt, zTXt, iTXt, sPLT, eXIf) "
                   "pass 256 KiB together, the most taken");
        for (std::size_t k = 0; k < 4; ++k)
            if (type == kColourTypes[k]) {
                ReadColourChunk(file, data, length, type, afterPlte, afterIdat, seen[k], colour);
                seen[k] = true;
            }
    }
    return colour;
}

PngColour ReadPngColourChunks(std::span<const std::uint8_t> file) {
    MemorySource source(file);
    PngColour colour = ReadPngColourChunks(source);
    if (colour.hasIcc && colour.refusal.empty()) {
        // Past the name's terminator and the compression method.
        const std::size_t skip = colour.iccName.size() + 2;
        colour.iccDeflated = file.subspan(static_cast<std::size_t>(colour.iccOffset) + skip,
                                          colour.iccLength - skip);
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

bool CheckColourChunks(const PngColour& colour, std::string& reason) {
    if (!colour.refusal.empty()) {
        reason = colour.refusal;
        return false;
    }
    if (!colour.hasIcc) return true;
    const std::string profile = "its ICC profile '" + colour.iccName + "'";
    if (colour.icc.empty()) {
        reason = profile +
                 " cannot be read: the decoder gives none, so the iCCP chunk's "
                 "compressed data is damaged or the profile is not for the image's "
                 "colours";
        return false;
    }
    if (colour.icc.size() > kIccProfileLimit) {
        reason = profile + " is over " + std::to_string(kIccProfileLimit / (1024 * 1024)) +
                 " MiB inflated, the most taken";
        return false;
    }
    if (Adler32(1, colour.icc) != colour.iccAdler) {
        reason = profile +
                 " fails its checksum (Adler-32): the iCCP chunk's compressed data "
                 "is damaged";
        return false;
    }
    // An ICC profile opens with a 128-byte header: its size (a big-endian
    // word) first, the colour space of its data at byte 16.
    if (colour.icc.size() < 132 || PngWord(colour.icc, 0) != colour.icc.size()) {
        reason =
            profile + " is damaged: it is " + std::to_string(colour.icc.size()) + " bytes, " +
            (colour.icc.size() < 4 ? std::string("too few for its header")
                                   : "its header says " + std::to_string(PngWord(colour.icc, 0)));
        return false;
    }
    const std::uint32_t space = PngWord(colour.icc, 16);
    if (space == PngChunkType("RGB ") && !colour.grey) return true;
    if (space == PngChunkType("GRAY") && colour.grey) return true;
    if (space == PngChunkType("RGB ") || space == PngChunkType("GRAY")) {
        reason = profile + (colour.grey ? " is for RGB colours, and the image is greyscale"
                                        : " is for grey, and the image is in colour");
        return false;
    }
    std::string name = Printable(colour.icc.subspan(16, 4));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    reason = profile + " is for " + name + " colours; PNG takes " +
             (colour.grey ? "a grey profile for a greyscale image"
                          : "an RGB profile for a colour image");
    return false;
}

}  // namespace rezirod
