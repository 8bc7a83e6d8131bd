// Images read by their indices: which palettes are the texture's, which are
// palette edits, and what a palette edit stores.
#include "import/indexed_image.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/container_builder.h"

namespace rezirod::test {
namespace {

// A texture palette (linear order, alpha on the console's scale) with alpha
// above 128 in places, hidden RGB under alpha 0 and a colour in entry 0.
std::array<std::uint8_t, kPaletteSize> TexturePalette() {
    std::array<std::uint8_t, kPaletteSize> p{};
    for (std::size_t k = 0; k < kPaletteEntries; ++k) {
        p[k * 4] = static_cast<std::uint8_t>(k * 7 + 1);
        p[k * 4 + 1] = static_cast<std::uint8_t>(k * 13 + 2);
        p[k * 4 + 2] = static_cast<std::uint8_t>(k * 29 + 3);
        p[k * 4 + 3] = static_cast<std::uint8_t>(k % 31 == 0 ? 0 : k % 5 == 0 ? 200 : k % 129);
    }
    return p;
}

// The image palette extraction's indexed image has: the texture's, expanded.
PngIndices ImageOf(const std::array<std::uint8_t, kPaletteSize>& texture, std::size_t entries) {
    PngIndices image;
    image.given = true;
    image.palette.indexed8 = true;
    image.palette.entries = entries;
    for (std::size_t k = 1; k < entries; ++k) {
        for (std::size_t c = 0; c < 3; ++c) image.palette.colours[k * 4 + c] = texture[k * 4 + c];
        image.palette.colours[k * 4 + 3] = ExpandAlpha(texture[k * 4 + 3]);
    }
    EXPECT_TRUE(image.indices.Reserve(kIndexBlockSize));
    for (std::size_t i = 0; i < kIndexBlockSize; ++i)
        image.indices.data()[i] = static_cast<std::uint8_t>(i * 11 % entries);
    return image;
}

void SetEntry(PngIndices& image, std::size_t k, std::array<std::uint8_t, 4> rgba) {
    std::copy(rgba.begin(), rgba.end(), image.palette.colours.begin() + k * 4);
}

TEST(IndexedImage, PalettesAreTheTexturesEntryForEntryOrEditsOfAll256) {
    const auto texture = TexturePalette();
    const ConstPalette palette(texture);
    using R = IndexedReading;
    const struct {
        const char* name;
        std::size_t entries;
        std::function<void(PngIndices&)> change;
        R without, with;         // the reading without --palette and with it
        std::uint32_t editable;  // without --palette: the entries --palette would store
    } cases[] = {
        {"the texture's palette", 256, [](PngIndices&) {}, R::kIndices, R::kIndices, 0},
        {"its first 100 entries", 100, [](PngIndices&) {}, R::kIndices, R::kIndices, 0},
        {"another RGB under alpha 0 (entry 31)", 256,
         [](PngIndices& i) {
             SetEntry(i, 31, {9, 9, 9, 0});
         },
         R::kIndices, R::kIndices, 0},
        {"entry 0 clear with RGB", 256,
         [](PngIndices& i) {
             SetEntry(i, 0, {5, 6, 7, 0});
         },
         R::kIndices, R::kIndices, 0},
        {"11 entries recoloured", 256,
         [](PngIndices& i) {
             for (std::size_t k = 40; k < 51; ++k) SetEntry(i, k, {255, 0, 0, 255});
         },
         R::kPixels, R::kPaletteEdit, 11},
        {"one alpha off by one", 256, [](PngIndices& i) { ++i.palette.colours[7 * 4 + 3]; },
         R::kPixels, R::kPaletteEdit, 1},
        {"an entry changed in a palette of 100", 100,
         [](PngIndices& i) {
             SetEntry(i, 50, {1, 2, 3, 4});
         },
         R::kPixels, R::kPixels, 0},
        {"entry 0 made visible", 256,
         [](PngIndices& i) {
             SetEntry(i, 0, {1, 2, 3, 4});
             SetEntry(i, 9, {1, 2, 3, 4});
         },
         R::kPixels, R::kVisibleZero, 0},
        {"not given", 256, [](PngIndices& i) { i.given = false; }, R::kPixels, R::kPixels, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PngIndices image = ImageOf(texture, c.entries);
        c.change(image);
        const IndexedVerdict without = ReadIndexed(image, palette, false);
        EXPECT_EQ(without.reading, c.without);
        EXPECT_EQ(without.editable, c.editable);
        const IndexedVerdict with = ReadIndexed(image, palette, true);
        EXPECT_EQ(with.reading, c.with);
        EXPECT_EQ(with.editable, 0u);
    }
}

// A palette edit stores exactly the entries that differ, alpha on the
// console's scale (odd values rounded up), and the image's indices as they
// stand; every other byte stays, hidden RGB and alpha above 128 included.
TEST(IndexedImage, APaletteEditStoresTheEntriesThatDifferAndTheIndices) {
    const auto texture = TexturePalette();
    PngIndices image = ImageOf(texture, 256);
    SetEntry(image, 3, {200, 100, 50, 255});  // opaque
    SetEntry(image, 4, {200, 100, 50, 101});  // odd alpha: rounded
    SetEntry(image, 5, {0, 0, 0, 0});         // alpha 200 made clear
    SetEntry(image, 62, {8, 8, 8, 0});        // clear stays clear: the same entry
    SetEntry(image, 0, {7, 7, 7, 0});         // entry 0 clear: the same entry
    std::array<std::uint8_t, kPaletteSize> stored = texture;
    Bytes indices(kIndexBlockSize, 0xEE);
    const PaletteEditCounts counts =
        TakeIndexed(image, IndexedReading::kPaletteEdit,
                    RowIndices(indices.data(), kIndexBlockSize), Palette(stored));
    EXPECT_EQ(counts.changed, 3u);
    EXPECT_EQ(counts.rounded, 1u);
    std::array<std::uint8_t, kPaletteSize> want = texture;
    const std::array<std::uint8_t, 12> changed = {200, 100, 50, 128, 200, 100, 50, 51, 0, 0, 0, 0};
    std::copy(changed.begin(), changed.end(), want.begin() + 3 * 4);
    EXPECT_EQ(stored, want);
    EXPECT_EQ(Bytes(image.indices.data(), image.indices.data() + kIndexBlockSize), indices);

    // Read by its indices alone, the palette is not touched.
    stored = texture;
    EXPECT_EQ(TakeIndexed(image, IndexedReading::kIndices,
                          RowIndices(indices.data(), kIndexBlockSize), Palette(stored))
                  .changed,
              0u);
    EXPECT_EQ(stored, texture);
}

// Compared by index, in either order of the texture's block; an edit that
// moves a texel to another entry of the same colour is still an edit.
TEST(IndexedImage, IndicesAreComparedInRowOrderOrPsmt8Order) {
    const auto texture = TexturePalette();
    PngIndices image = ImageOf(texture, 256);
    const Bytes rows(image.indices.data(), image.indices.data() + kIndexBlockSize);
    const Bytes psmt8 = Swizzle8(rows);
    for (const bool swizzled : {false, true}) {
        SCOPED_TRACE(swizzled ? "PSMT8" : "row order");
        const Bytes& block = swizzled ? psmt8 : rows;
        const ConstIndexBlock b(block.data(), kIndexBlockSize);
        EXPECT_FALSE(IndexedEdit(image, IndexedReading::kIndices, b, swizzled));
        EXPECT_TRUE(IndexedEdit(image, IndexedReading::kPaletteEdit, b, swizzled));
        for (const std::size_t at : {std::size_t{0}, std::size_t{513 * 7}, kIndexBlockSize - 1}) {
            image.indices.data()[at] ^= 0x80;
            EXPECT_TRUE(IndexedEdit(image, IndexedReading::kIndices, b, swizzled)) << at;
            image.indices.data()[at] ^= 0x80;
        }
    }
}

// Visible texels are those whose index is not 0 and whose entry is not
// clear; kept ones keep their index.
TEST(IndexedImage, KeptTexelsAreCountedByIndex) {
    const auto texture = TexturePalette();
    Bytes indices(kIndexBlockSize, 1);
    indices[0] = 0;   // clear: index 0
    indices[1] = 31;  // clear: alpha 0
    Bytes image = indices;
    image[2] = 2;
    image[1] = 5;  // a clear texel changed counts for nothing
    const KeptPixels k =
        CountKeptIndices(ConstPalette(texture), ConstIndexBlock(indices.data(), kIndexBlockSize),
                         ConstIndexBlock(image.data(), kIndexBlockSize));
    EXPECT_EQ(k.visible, kTexelCount - 2);
    EXPECT_EQ(k.kept, kTexelCount - 3);
}

}  // namespace
}  // namespace rezirod::test
