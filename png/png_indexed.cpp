#include "png/png_indexed.h"

#include <cstring>
#include <span>
#include <string>

#include "png/png_colour.h"
#include "png/png_header.h"

namespace rezirod {
namespace {

// IHDR: the signature (8 bytes), the chunk's length and type (8), its 13
// bytes of data, of which the colour type is the tenth, and its CRC.
constexpr std::size_t kIhdrEnd = 33;
constexpr std::size_t kColourTypeAt = 25;
constexpr std::uint8_t kPaletteColourType = 3;
// A chunk's length is below 2^31 (a larger one is damage).
constexpr std::uint32_t kChunkLengthLimit = 0x7FFFFFFF;

std::uint32_t Be32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16 |
           static_cast<std::uint32_t>(at[2]) << 8 | static_cast<std::uint32_t>(at[3]);
}

bool Read(ByteSource& file, std::uint64_t at, std::span<std::uint8_t> to) {
    std::string reason;
    return file.ReadAt(at, to, reason) == ReadStatus::kOk;
}

bool IsType(const std::uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

}  // namespace

PngPalette ReadPngPalette(ByteSource& file) {
    PngPalette palette;
    std::array<std::uint8_t, kIhdrEnd> opening{};
    if (file.Size() < kIhdrEnd || !Read(file, 0, opening)) return palette;
    const std::optional<PngSize> size = ReadPngSize(opening);
    if (!size || size->bitDepth != 8 || opening[kColourTypeAt] != kPaletteColourType)
        return palette;
    palette.indexed8 = true;
    std::uint64_t at = kIhdrEnd;
    std::size_t entries = 0;
    bool hasTrns = false;
    std::array<std::uint8_t, kPaletteEntries * 3> data{};
    // A palette chunk that breaks its rules: no entries to read by.
    const auto broken = [&palette] {
        palette.entries = 0;
        return palette;
    };
    for (std::size_t chunk = 0; chunk <= kPngChunkLimit; ++chunk) {
        std::array<std::uint8_t, 8> head{};
        if (!Read(file, at, head)) break;
        const std::uint32_t length = Be32(head.data());
        const std::uint8_t* const type = head.data() + 4;
        if (length > kChunkLengthLimit || IsType(type, "IDAT") || IsType(type, "IEND")) break;
        const std::uint64_t dataAt = at + head.size();
        const std::uint64_t next = dataAt + length + 4;  // the data and the CRC
        if (IsType(type, "PLTE")) {
            // One PLTE, of whole entries, at most 256 of them.
            if (palette.plteEnd != 0 || length == 0 || length % 3 != 0 || length > data.size())
                return broken();
            if (!Read(file, dataAt, std::span(data).first(length))) break;
            entries = length / 3;
            for (std::size_t k = 0; k < entries; ++k) {
                std::memcpy(&palette.colours[k * 4], &data[k * 3], 3);
                palette.colours[k * 4 + 3] = 255;
            }
            palette.plteAt = at;
            palette.plteEnd = next;
        } else if (IsType(type, "tRNS")) {
            // One tRNS, after PLTE, of no more entries than it.
            if (hasTrns || entries == 0 || length > entries) return broken();
            if (!Read(file, dataAt, std::span(data).first(length))) break;
            for (std::size_t k = 0; k < length; ++k) palette.colours[k * 4 + 3] = data[k];
            hasTrns = true;
        }
        at = next;
    }
    palette.entries = entries;
    return palette;
}

bool IndicesGivePixels(const PngPalette& palette, ConstIndexBlock indices,
                       ConstPixelBuffer pixels) {
    if (palette.entries == 0) return false;
    // Each entry as the pixel it gives: blue, green, red, alpha.
    std::array<std::uint32_t, kPaletteEntries> words{};
    for (std::size_t k = 0; k < palette.entries; ++k) {
        const std::uint8_t* c = &palette.colours[k * 4];
        const std::uint8_t px[4] = {c[2], c[1], c[0], c[3]};
        std::memcpy(&words[k], px, 4);
    }
    for (std::size_t i = 0; i < kTexelCount; ++i) {
        const std::uint8_t index = indices[i];
        if (index >= palette.entries) return false;
        std::uint32_t pixel;
        std::memcpy(&pixel, &pixels[i * 4], 4);
        if (pixel != words[index]) return false;
    }
    return true;
}

}  // namespace rezirod
