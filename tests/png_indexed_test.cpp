// The PNG reader's indices and palette of 8-bit palette images: given with
// the file's own palette, exactly where they are the pixels decoded, and
// never for another form.
#include <gtest/gtest.h>

#include "png/png_indexed.h"
#include "png/png_reader.h"
#include "support/image_files.h"

#ifndef REZIROD_PNG_DECODER
#error "REZIROD_PNG_DECODER says whether this build has a PNG decoder (1) or not (0)"
#endif

namespace rezirod::test {
namespace {

// Indices that vary with position, all below `entries`.
Bytes SomeIndices(std::size_t entries) {
    Bytes indices(kIndexBlockSize);
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<std::uint8_t>((i * 7 + i / 512 * 13) % entries);
    return indices;
}

// A palette image of `entries` colours, the first `translucent` given an alpha.
PngFile PaletteImage(std::size_t entries, std::size_t translucent) {
    PngFile png;
    png.colourType = 3;
    png.rows = SomeIndices(entries);
    for (std::size_t k = 0; k < entries; ++k)
        png.palette.insert(png.palette.end(), {static_cast<std::uint8_t>(k * 37 + 11),
                                               static_cast<std::uint8_t>(k * 91 + 5),
                                               static_cast<std::uint8_t>(k * 53 + 200)});
    for (std::size_t k = 0; k < translucent; ++k)
        png.transparency.push_back(static_cast<std::uint8_t>(k * 29 + 3));
    return png;
}

struct Indexed {
    bool ok = false;
    std::string reason;
    PngIndices indexed;
};

Indexed ReadIndexed(const Bytes& file) {
    Indexed r;
    MemorySource source(file);
    ByteBuffer whole;
    Bytes pixels(kPixelBufferSize);
    r.ok = ReadPngSource(source, whole, PixelBuffer(pixels.data(), pixels.size()), r.indexed,
                         r.reason);
    return r;
}

#if REZIROD_PNG_DECODER

// The palette as PLTE and tRNS say, alpha 255 past tRNS, and the indices as stored.
TEST(PngIndices, AnEightBitPaletteImageGivesItsIndicesAndPalette) {
    const struct {
        const char* name;
        std::size_t entries;
        std::size_t translucent;
    } cases[] = {{"256 entries, all translucent", 256, 256},
                 {"256 entries, 200 translucent", 256, 200},
                 {"16 entries, none translucent", 16, 0},
                 {"1 entry", 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PngFile png = PaletteImage(c.entries, c.translucent);
        const Indexed r = ReadIndexed(EncodePng(png));
        ASSERT_TRUE(r.ok) << r.reason;
        ASSERT_TRUE(r.indexed.given);
        EXPECT_EQ(r.indexed.palette.entries, c.entries);
        for (std::size_t k = 0; k < c.entries; ++k) {
            const std::uint8_t* got = &r.indexed.palette.colours[k * 4];
            const Bytes want = {png.palette[k * 3], png.palette[k * 3 + 1], png.palette[k * 3 + 2],
                                k < c.translucent ? png.transparency[k] : std::uint8_t{255}};
            ASSERT_EQ(Bytes(got, got + 4), want) << "entry " << k;
        }
        ASSERT_EQ(r.indexed.indices.size(), kIndexBlockSize);
        EXPECT_EQ(Bytes(r.indexed.indices.data(), r.indexed.indices.data() + kIndexBlockSize),
                  png.rows);
    }
}

// Decoded to pixels as ever, but with no indices: other palette depths, other
// colour types, and palettes that break PLTE's and tRNS's rules.
TEST(PngIndices, NoneForAnyOtherImage) {
    PngFile fourBit = PaletteImage(16, 0);
    fourBit.bitDepth = 4;
    Bytes packed(kIndexBlockSize / 2);
    for (std::size_t i = 0; i < packed.size(); ++i)
        packed[i] = static_cast<std::uint8_t>(fourBit.rows[i * 2] << 4 | fourBit.rows[i * 2 + 1]);
    fourBit.rows = packed;
    PngFile rgba;
    rgba.rows = Bytes(kPixelBufferSize, 0x40);
    PngFile longTrns = PaletteImage(16, 16);
    longTrns.transparency.push_back(7);  // one more alpha than entries
    PngFile twoPlte = PaletteImage(16, 0);
    twoPlte.extraChunks = {{"PLTE", Bytes(48, 1)}};  // a second PLTE before the image data
    const struct {
        const char* name;
        PngFile file;
    } cases[] = {{"4-bit palette", fourBit},
                 {"RGBA", rgba},
                 {"tRNS longer than PLTE", longTrns},
                 {"two PLTE chunks", twoPlte}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Indexed r = ReadIndexed(EncodePng(c.file));
        EXPECT_FALSE(r.indexed.given) << (r.ok ? "decoded" : r.reason);
    }
}

// An index past the palette's entries: the file may be refused or decoded,
// but its indices are never given.
TEST(PngIndices, NoneWhereAnIndexIsPastThePalette) {
    PngFile png = PaletteImage(16, 16);
    png.rows[1000] = 200;
    const Indexed r = ReadIndexed(EncodePng(png));
    EXPECT_FALSE(r.indexed.given) << (r.ok ? "decoded" : r.reason);
}

#endif

// The check itself: every index an entry, every entry's colour the pixel.
TEST(PngIndices, IndicesGivePixelsOnlyWhereEachIsThePixel) {
    PngPalette palette;
    palette.entries = 2;
    palette.colours[0] = 10, palette.colours[1] = 20, palette.colours[2] = 30,
    palette.colours[3] = 40;
    palette.colours[4] = 1, palette.colours[5] = 2, palette.colours[6] = 3,
    palette.colours[7] = 255;
    Bytes indices(kIndexBlockSize);
    Bytes pixels(kPixelBufferSize);
    for (std::size_t i = 0; i < kTexelCount; ++i) {
        indices[i] = static_cast<std::uint8_t>(i % 2);
        const std::uint8_t* c = &palette.colours[indices[i] * 4];
        pixels[i * 4] = c[2], pixels[i * 4 + 1] = c[1], pixels[i * 4 + 2] = c[0],
                   pixels[i * 4 + 3] = c[3];
    }
    const auto check = [&] {
        return IndicesGivePixels(palette, ConstIndexBlock(indices.data(), kIndexBlockSize),
                                 ConstPixelBuffer(pixels.data(), kPixelBufferSize));
    };
    EXPECT_TRUE(check());
    pixels[4 * 777 + 3] ^= 1;  // one alpha off
    EXPECT_FALSE(check());
    pixels[4 * 777 + 3] ^= 1;
    indices[9] = 2;  // past the entries
    EXPECT_FALSE(check());
    indices[9] = 1;
    palette.entries = 0;
    EXPECT_FALSE(check());
}

}  // namespace
}  // namespace rezirod::test
