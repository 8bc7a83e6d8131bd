#include "sample/sample_images.h"

#include <algorithm>
#include <string>
#include <utility>

#include "container/layout.h"

namespace rezirod::sample {
namespace {

using test::Bytes;

// Opaque lime: where index 0 showed its colour instead of nothing, the
// images would get bright green dots and squares where they should be clear.
constexpr Rgba kDecoy{0, 255, 0, 255};

constexpr std::uint8_t U8(std::size_t v) { return static_cast<std::uint8_t>(v); }

SampleImage Blank(std::string stem, std::string title, std::int32_t chunk, std::int32_t entry) {
    SampleImage image;
    image.stem = std::move(stem);
    image.title = std::move(title);
    image.chunk = chunk;
    image.entry = entry;
    image.colours.fill(kDecoy);
    return image;
}

// Sets every texel to index(x, y).
template <typename IndexOf>
void Paint(SampleImage& image, IndexOf index) {
    for (std::size_t y = 0; y < kTextureHeight; ++y)
        for (std::size_t x = 0; x < kTextureWidth; ++x)
            image.indices[y * kTextureWidth + x] = U8(index(x, y));
}

// Eight bands of 64 rows: seven hues, then an opaque grey ramp. Across, 32
// steps of 16 columns: the hues' alpha runs from 0 to opaque, the grey runs
// from black to white. The grey band's first step is index 0, so it must
// come out clear, not lime.
SampleImage Chart() {
    SampleImage image = Blank("chart", "colour chart, alpha from 0 (left) to opaque (right)", 0, 0);
    constexpr Rgba kHues[7] = {{255, 0, 0, 0},   {255, 128, 0, 0}, {255, 255, 0, 0}, {0, 255, 0, 0},
                               {0, 255, 255, 0}, {0, 0, 255, 0},   {160, 0, 255, 0}};
    constexpr std::size_t kSteps = 32;
    for (std::size_t band = 0; band < 7; ++band)
        for (std::size_t k = 0; k < kSteps; ++k) {
            Rgba c = kHues[band];
            // Stored 0 to 127 (twice that on the full scale), then opaque.
            c.a = U8(k + 1 == kSteps ? 255 : k * 127 / (kSteps - 2) * 2);
            image.colours[1 + band * kSteps + k] = c;
        }
    for (std::size_t k = 1; k < kSteps; ++k) {
        const std::uint8_t grey = U8(k * 255 / (kSteps - 1));
        image.colours[7 * kSteps + k] = {grey, grey, grey, 255};
    }
    Paint(image, [](std::size_t x, std::size_t y) {
        const std::size_t band = y / 64, k = x / 16;
        if (band < 7) return 1 + band * kSteps + k;
        return k == 0 ? 0 : 7 * kSteps + k;
    });
    return image;
}

// A diagonal ramp through 255 colours: red at the top left, green across the
// middle, blue at the bottom right.
SampleImage Gradient() {
    SampleImage image =
        Blank("gradient", "gradient, red (top left) to green to blue (bottom right)", 0, 1);
    for (std::size_t i = 1; i < kPaletteEntries; ++i) {
        const std::size_t t = i - 1;  // 0 to 254
        const std::size_t fromMiddle = t > 127 ? t - 127 : 127 - t;
        image.colours[i] = {U8(255 - t * 255 / 254), U8(255 - fromMiddle * 255 / 127),
                            U8(t * 255 / 254), 255};
    }
    image.storedOpaque = 255;
    Paint(image, [](std::size_t x, std::size_t y) { return 1 + (x + y) * 255 / 1023; });
    return image;
}

// A grid of 16 x 16 blocks, the unit of the PSMT8 layout. Every block holds
// an 'F' (no symmetry, so a flip, a turn or an interleave fault shows) and a
// clear 2 x 2 dot at its lower right. Blocks alternate in green like a chess
// board; red grows to the right and blue downwards in steps of four blocks;
// the F turns from yellow to white to the right. Thin cyan lines run down to
// the right every 64 columns and one orange line runs the other diagonal, so
// every row and every column differs from the others.
SampleImage Pattern() {
    SampleImage image = Blank("pattern", "pattern: 16 x 16 blocks with an F, diagonal lines", 2, 0);
    for (std::size_t gy = 0; gy < 8; ++gy)
        for (std::size_t gx = 0; gx < 8; ++gx)
            for (std::size_t odd = 0; odd < 2; ++odd)
                image.colours[1 + (gy * 8 + gx) * 2 + odd] = {U8(40 + 30 * gx), U8(odd ? 96 : 24),
                                                              U8(40 + 30 * gy), 255};
    for (std::size_t bx = 0; bx < 32; ++bx)
        image.colours[129 + bx] = {255, 255, U8(100 + 4 * bx), 255};
    image.colours[161] = {0, 200, 255, 255};
    image.colours[162] = {255, 96, 0, 255};
    image.storedOpaque = 0xC0;
    Paint(image, [](std::size_t x, std::size_t y) -> std::size_t {
        if ((x + kTextureWidth - y) % 64 < 2) return 161;
        if (x + y == 511 || x + y == 512) return 162;
        const std::size_t bx = x / 16, by = y / 16, lx = x % 16, ly = y % 16;
        const bool stem = lx >= 3 && lx < 6 && ly >= 2 && ly < 14;
        const bool top = ly >= 2 && ly < 4 && lx >= 3 && lx < 13;
        const bool middle = ly >= 7 && ly < 9 && lx >= 3 && lx < 10;
        if (stem || top || middle) return 129 + bx;
        if (lx >= 12 && lx < 14 && ly >= 12 && ly < 14) return 0;
        return 1 + ((by / 4) * 8 + bx / 4) * 2 + ((bx + by) & 1);
    });
    return image;
}

// All 256 colours as 32 x 32 squares, sixteen to a row in colour order: red
// grows to the right, green downwards. The palette's stored order exchanges
// runs of eight, so a fault there shows as half rows out of place. Square 0
// is index 0 and comes out clear.
SampleImage Swatch() {
    SampleImage image =
        Blank("swatch", "the 256 palette colours in order, 0 (clear) at the top left", 2, 1);
    for (std::size_t i = 1; i < kPaletteEntries; ++i) {
        const std::size_t across = i % 16, down = i / 16;
        image.colours[i] = {U8(across * 17), U8(down * 17), U8(255 - (across + down) * 8), 255};
    }
    // The palette lies 64 KiB past where a plain entry has it, after filler.
    image.entryWord = 0x0005053C;
    Paint(image, [](std::size_t x, std::size_t y) { return (y / 32) * 16 + x / 32; });
    return image;
}

std::optional<std::uint8_t> ConsoleAlpha(std::uint8_t alpha, std::uint8_t storedOpaque) {
    if (storedOpaque < 128) return std::nullopt;
    if (alpha == 255) return storedOpaque;
    if (alpha % 2 != 0) return std::nullopt;
    return U8(alpha / 2u);
}

// An entry of `texture` whose word is `word`: the index block at its usual
// place, the palette where the word's upper half puts it, and every unused
// byte a filler that must not matter.
std::optional<Bytes> EncodeEntry(const test::Texture& texture, std::uint32_t word) {
    const std::size_t size = std::size_t{word} + kEntryLengthBias;
    const std::size_t paletteAt = kPaletteBias + (word & 0xFFFF0000u);
    if (paletteAt + kPaletteSize > size || kIndexBlockAt + kIndexBlockSize > paletteAt)
        return std::nullopt;
    Bytes entry = test::RawEntry(word, size);
    std::fill(entry.begin() + kEntryWordSize, entry.end(), std::uint8_t{0xA5});
    const Bytes block = test::Swizzle8(texture.indices);
    std::copy(block.begin(), block.end(), entry.begin() + kIndexBlockAt);
    const auto palette = test::ToCsm1(texture.palette);
    std::copy(palette.begin(), palette.end(),
              entry.begin() + static_cast<std::ptrdiff_t>(paletteAt));
    return entry;
}

}  // namespace

std::vector<SampleImage> SampleImages() {
    std::vector<SampleImage> images;
    images.push_back(Chart());
    images.push_back(Gradient());
    images.push_back(Pattern());
    images.push_back(Swatch());
    return images;
}

std::string DdsName(const SampleImage& image) {
    return "zorv_img_" + std::to_string(image.chunk) + "_" + std::to_string(image.entry) + ".dds";
}

std::vector<std::uint8_t> PlainRgba(const SampleImage& image) {
    std::vector<std::uint8_t> rgba(kPixelBufferSize, 0);
    for (std::size_t i = 0; i < kTexelCount; ++i) {
        if (image.indices[i] == 0) continue;
        const Rgba& c = image.colours[image.indices[i]];
        rgba[i * 4 + 0] = c.r;
        rgba[i * 4 + 1] = c.g;
        rgba[i * 4 + 2] = c.b;
        rgba[i * 4 + 3] = c.a;
    }
    return rgba;
}

std::optional<test::Texture> ToTexture(const SampleImage& image) {
    test::Texture texture;
    texture.indices = image.indices;
    for (std::size_t e = 0; e < kPaletteEntries; ++e) {
        const Rgba& c = image.colours[e];
        const auto alpha = ConsoleAlpha(c.a, image.storedOpaque);
        if (!alpha) return std::nullopt;
        texture.palette[e * 4 + 0] = c.r;
        texture.palette[e * 4 + 1] = c.g;
        texture.palette[e * 4 + 2] = c.b;
        texture.palette[e * 4 + 3] = *alpha;
    }
    return texture;
}

std::optional<Bytes> SampleContainer(const std::vector<SampleImage>& images) {
    std::int32_t chunks = 0;
    for (const SampleImage& image : images) chunks = std::max(chunks, image.chunk + 1);
    test::ContainerBuilder container;
    for (std::int32_t k = 0; k < chunks; ++k) {
        test::ChunkBuilder chunk;
        std::int32_t entries = 0;
        for (const SampleImage& image : images) {
            if (image.chunk != k) continue;
            const auto texture = ToTexture(image);
            if (!texture || image.entry != entries++) return std::nullopt;
            const auto entry = EncodeEntry(*texture, image.entryWord);
            if (!entry) return std::nullopt;
            chunk.Add(*entry);
        }
        container.AddChunk(chunk.Terminate().Build());
    }
    return container.bytes();
}

namespace {
const std::string kPamHeader = "P7\nWIDTH " + std::to_string(kTextureWidth) + "\nHEIGHT " +
                               std::to_string(kTextureHeight) +
                               "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
}  // namespace

Bytes ToPam(const std::vector<std::uint8_t>& rgba) {
    Bytes pam(kPamHeader.begin(), kPamHeader.end());
    pam.insert(pam.end(), rgba.begin(), rgba.end());
    return pam;
}

std::optional<std::vector<std::uint8_t>> FromPam(const Bytes& pam) {
    if (pam.size() != kPamHeader.size() + kPixelBufferSize ||
        !std::equal(kPamHeader.begin(), kPamHeader.end(), pam.begin()))
        return std::nullopt;
    return std::vector<std::uint8_t>(pam.begin() + static_cast<std::ptrdiff_t>(kPamHeader.size()),
                                     pam.end());
}

}  // namespace rezirod::sample
