// The size a PNG file claims, read from its header alone.
//
// A PNG file opens with the 8-byte signature 89 50 4E 47 0D 0A 1A 0A, then
// its chunks, each a big-endian 32-bit length, a 4-byte type, the data and a
// CRC. The first chunk is IHDR, 13 bytes of data: width and height (big-endian
// 32-bit words), bit depth, colour type, compression, filter and interlace
// methods. Readers look at the size before they let a decoder near the rest.
#pragma once

#include <array>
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

// The CRC-32 of PNG chunks (the polynomial 0xEDB88320, reflected) over the
// chunk's type and data, bit by bit: it is taken of IHDR, and of the chunks
// of the page's palette images, where a table would gain little.
constexpr std::uint32_t PngCrc(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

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
