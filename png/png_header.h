// The size a PNG file claims, read from its header alone.
//
// A PNG file opens with the 8-byte signature 89 50 4E 47 0D 0A 1A 0A, then
// its chunks, each a big-endian 32-bit length, a 4-byte type, the data and a
// CRC. The first chunk is IHDR, 13 bytes of data: width and height (big-endian
// 32-bit words), bit depth, colour type, compression, filter and interlace
// methods. Readers look at the size before they let a decoder near the rest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace rezirod {

struct PngSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t bitDepth = 0;  // of each sample (or palette index): 1 to 16
};

// The 8-bit sample nearest a 16-bit one: v x 255 / 65535, rounded, so that a
// 16-bit copy of an 8-bit image whose samples drifted by less than half a
// step reads as the 8-bit image. (The high byte alone is v / 256 rounded
// down, not v / 257 rounded: 51,466, which is 200.3 steps of 257, has the
// high byte 201.) Both readers use it, so every build reads alike.
constexpr std::uint8_t Round16(std::uint32_t v) {
    return static_cast<std::uint8_t>((v * 255 + 32767) / 65535);
}
static_assert(Round16(0) == 0 && Round16(65535) == 255 && Round16(51466) == 200 &&
              Round16(128) == 0 && Round16(129) == 1);

// PNG's numbers are big-endian: the 32-bit word at `at` of `bytes`.
constexpr std::uint32_t PngWord(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) << 24 |
           static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 3]);
}

// A chunk's type as the word its four letters make where it is stored.
constexpr std::uint32_t PngChunkType(const char (&t)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(t[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(t[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(t[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(t[3]));
}

// The CRC-32 of PNG chunks (the polynomial 0xEDB88320, reflected) over a
// chunk's type and data. Taken eight bytes at a time from eight tables of
// the remainders of the 256 bytes at each of the eight places (table k: a
// byte followed by k zero bytes), since every chunk of every file is
// checked, the image data among them. `crc` carries a CRC taken in pieces,
// from kPngCrcStart; PngCrcEnd gives the chunk's CRC.
inline constexpr std::uint32_t kPngCrcStart = 0xFFFFFFFF;
inline constexpr std::array<std::array<std::uint32_t, 256>, 8> kPngCrcTables = [] {
    std::array<std::array<std::uint32_t, 256>, 8> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        t[0][n] = c;
    }
    for (std::size_t k = 1; k < 8; ++k)
        for (std::size_t n = 0; n < 256; ++n)
            t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    return t;
}();

constexpr std::uint32_t PngCrcUpdate(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
    const auto& t = kPngCrcTables;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        crc ^= static_cast<std::uint32_t>(bytes[i]) |
               static_cast<std::uint32_t>(bytes[i + 1]) << 8 |
               static_cast<std::uint32_t>(bytes[i + 2]) << 16 |
               static_cast<std::uint32_t>(bytes[i + 3]) << 24;
        crc = t[7][crc & 0xFF] ^ t[6][(crc >> 8) & 0xFF] ^ t[5][(crc >> 16) & 0xFF] ^
              t[4][crc >> 24] ^ t[3][bytes[i + 4]] ^ t[2][bytes[i + 5]] ^ t[1][bytes[i + 6]] ^
              t[0][bytes[i + 7]];
    }
    for (; i < bytes.size(); ++i) crc = (crc >> 8) ^ t[0][(crc ^ bytes[i]) & 0xFF];
    return crc;
}

constexpr std::uint32_t PngCrcEnd(std::uint32_t crc) { return ~crc; }

constexpr std::uint32_t PngCrc(std::span<const std::uint8_t> bytes) {
    return PngCrcEnd(PngCrcUpdate(kPngCrcStart, bytes));
}
// IEND's CRC, which every file ends with, and the check value of CRC-32
// (the CRC of "123456789").
static_assert(PngCrc(std::array<std::uint8_t, 4>{'I', 'E', 'N', 'D'}) == 0xAE426082);
static_assert(PngCrc(std::array<std::uint8_t, 9>{'1', '2', '3', '4', '5', '6', '7', '8', '9'}) ==
              0xCBF43926);

// The width and height of IHDR, or nothing when the file does not open with
// the signature and an intact IHDR chunk of 13 bytes.
inline std::optional<PngSize> ReadPngSize(std::span<const std::uint8_t> file) {
    static constexpr std::array<std::uint8_t, 16> kOpening = {
        0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    if (file.size() < 33) return std::nullopt;  // the opening, 13 bytes of data and the CRC
    for (std::size_t i = 0; i < kOpening.size(); ++i)
        if (file[i] != kOpening[i]) return std::nullopt;
    auto word = [&](std::size_t at) {
        return static_cast<std::uint32_t>(file[at]) << 24 |
               static_cast<std::uint32_t>(file[at + 1]) << 16 |
               static_cast<std::uint32_t>(file[at + 2]) << 8 |
               static_cast<std::uint32_t>(file[at + 3]);
    };
    if (PngCrc(file.subspan(12, 17)) != word(29)) return std::nullopt;
    return PngSize{word(16), word(20), file[24]};
}

}  // namespace rezirod
