// Pixels back to indices: the inverse of the expansion, keeping a palette or
// building a new one.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "texture/palette.h"
#include "texture/palette_forms.h"
#include "texture/unswizzle.h"

namespace rezirod {
namespace {

using Pixels = std::vector<std::uint8_t>;
using Rows = std::vector<std::uint8_t>;
using LinearPalette = std::array<std::uint8_t, kPaletteSize>;

void SetColour(LinearPalette& p, std::size_t k, std::uint8_t r, std::uint8_t g, std::uint8_t b,
               std::uint8_t a) {
    p[k * 4] = r;
    p[k * 4 + 1] = g;
    p[k * 4 + 2] = b;
    p[k * 4 + 3] = a;
}

Pixels Expand(const LinearPalette& palette, const Rows& rows) {
    Pixels pixels(kPixelBufferSize);
    ExpandPaletteInto(ConstPalette(palette), ConstIndexBlock(rows.data(), kIndexBlockSize),
                      PixelBuffer(pixels.data(), kPixelBufferSize));
    return pixels;
}

void SetPixel(Pixels& pixels, std::size_t x, std::size_t y, std::array<std::uint8_t, 4> bgra) {
    for (std::size_t b = 0; b < 4; ++b) pixels[(y * kTextureWidth + x) * 4 + b] = bgra[b];
}

TEST(CompressAlpha, InvertsTheExpansionAndRoundsOddValuesUp) {
    struct Case {
        std::uint8_t full, stored;
    };
    const Case cases[] = {{0, 0}, {2, 1},    {128, 64},  {254, 127}, {255, 128},
                          {1, 1}, {127, 64}, {253, 127}, {129, 65},  {3, 2}};
    for (const Case& c : cases) EXPECT_EQ(CompressAlpha(c.full), c.stored) << int(c.full);
    for (unsigned s = 0; s <= 128; ++s)
        EXPECT_EQ(CompressAlpha(ExpandAlpha(static_cast<std::uint8_t>(s))), s) << s;
    for (unsigned a = 0; a < 256; ++a) {
        const int back = ExpandAlpha(CompressAlpha(static_cast<std::uint8_t>(a)));
        EXPECT_LE(std::abs(back - static_cast<int>(a)), 1) << a;
        EXPECT_EQ(back == static_cast<int>(a), a % 2 == 0 || a == 255) << a;
    }
}

// Colours 5 and 9 are the same; 20 and 21 differ only in stored alpha above
// 128, so both expand to the same opaque pixel.
LinearPalette LookAlikePalette() {
    LinearPalette p{};
    for (std::size_t k = 1; k < kPaletteEntries; ++k)
        SetColour(p, k, static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(255 - k),
                  static_cast<std::uint8_t>(k * 7), static_cast<std::uint8_t>(k % 129));
    SetColour(p, 5, 10, 20, 30, 128);
    SetColour(p, 9, 10, 20, 30, 128);
    SetColour(p, 20, 1, 2, 3, 128);
    SetColour(p, 21, 1, 2, 3, 200);
    SetColour(p, 0, 9, 9, 9, 9);  // index 0 reads as clear whatever it holds
    return p;
}

TEST(MatchPixels, UneditedPixelsKeepTheirIndicesEvenWhereColoursLookAlike) {
    const LinearPalette palette = LookAlikePalette();
    Rows rows(kIndexBlockSize);
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint8_t>(i * 31);
    rows[100] = 9;
    rows[101] = 21;
    const Rows before = rows;
    const Pixels pixels = Expand(palette, rows);
    PixelMiss miss;
    ASSERT_TRUE(MatchPixels(ConstPalette(palette),
                            ConstPixelBuffer(pixels.data(), kPixelBufferSize),
                            RowIndices(rows.data(), kIndexBlockSize), miss));
    EXPECT_EQ(rows, before);
    EXPECT_EQ(miss.count, 0u);
}

TEST(MatchPixels, EditedPixelsTakeTheLowestIndexThatGivesThem) {
    const LinearPalette palette = LookAlikePalette();
    Rows rows(kIndexBlockSize, 3);
    Pixels pixels = Expand(palette, rows);
    struct Case {
        std::size_t x, y;
        std::array<std::uint8_t, 4> pixel;  // blue, green, red, alpha
        std::uint8_t index;
    };
    const Case cases[] = {
        {0, 0, {30, 20, 10, 255}, 5},  // colours 5 and 9: the lower one
        {1, 0, {3, 2, 1, 255}, 20},    // colours 20 and 21: the lower one
        {2, 0, {0, 0, 0, 0}, 0},       // clear
        {511, 511, {static_cast<std::uint8_t>(7 * 7), 255 - 7, 7, 14}, 7},
    };
    for (const Case& c : cases) SetPixel(pixels, c.x, c.y, c.pixel);
    PixelMiss miss;
    ASSERT_TRUE(MatchPixels(ConstPalette(palette),
                            ConstPixelBuffer(pixels.data(), kPixelBufferSize),
                            RowIndices(rows.data(), kIndexBlockSize), miss));
    for (const Case& c : cases)
        EXPECT_EQ(rows[c.y * kTextureWidth + c.x], c.index) << c.x << "," << c.y;
    EXPECT_EQ(rows[3], 3);
    EXPECT_EQ(Expand(palette, rows), pixels);
}

TEST(MatchPixels, PixelsNoColourGivesAreCountedWithTheFirstOne) {
    const LinearPalette palette = LookAlikePalette();
    Rows rows(kIndexBlockSize, 3);
    Pixels pixels = Expand(palette, rows);
    SetPixel(pixels, 2, 7, {1, 1, 1, 255});
    SetPixel(pixels, 10, 3, {200, 100, 50, 255});  // first in reading order
    SetPixel(pixels, 11, 3, {30, 20, 10, 253});    // an odd alpha no stored value gives
    PixelMiss miss;
    EXPECT_FALSE(MatchPixels(ConstPalette(palette),
                             ConstPixelBuffer(pixels.data(), kPixelBufferSize),
                             RowIndices(rows.data(), kIndexBlockSize), miss));
    EXPECT_EQ(miss.count, 3u);
    EXPECT_EQ(miss.x, 10u);
    EXPECT_EQ(miss.y, 3u);
    EXPECT_EQ(miss.pixel, (std::array<std::uint8_t, 4>{200, 100, 50, 255}));
}

// An image of `colours` distinct colours besides clear, each an even alpha.
Pixels ImageOfColours(std::size_t colours) {
    Pixels pixels(kPixelBufferSize, 0);
    for (std::size_t i = 0; i < kTexelCount; ++i) {
        if (i % 3 == 0) continue;  // clear
        const std::size_t c = (i / 3) % colours;
        SetPixel(pixels, i % kTextureWidth, i / kTextureWidth,
                 {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8), 77,
                  static_cast<std::uint8_t>((c % 100) * 2 + 2)});
    }
    return pixels;
}

TEST(BuildPalette, UpTo255ColoursBesidesClearComeBackExactly) {
    for (std::size_t colours : {1u, 2u, 254u, 255u}) {
        const Pixels pixels = ImageOfColours(colours);
        LinearPalette palette{};
        SetColour(palette, 0, 1, 2, 3, 4);
        for (std::size_t k = 1; k < kPaletteEntries; ++k) SetColour(palette, k, 250, 0, 0, 9);
        Rows rows(kIndexBlockSize, 0xEE);
        PaletteBuildResult result;
        ASSERT_EQ(BuildPalette(ConstPixelBuffer(pixels.data(), kPixelBufferSize), Palette(palette),
                               RowIndices(rows.data(), kIndexBlockSize), result),
                  PaletteBuild::kOk)
            << colours;
        EXPECT_EQ(result.colours, colours);
        EXPECT_EQ(result.rounded, 0u);
        EXPECT_EQ(Expand(palette, rows), pixels) << colours;
        EXPECT_EQ(palette[0], 1);  // colour 0's stored bytes stay
        EXPECT_EQ(palette[3], 4);
        if (colours < 255) {
            EXPECT_EQ(palette[255 * 4], 250);  // colours past the last one stay
        }
    }
}

TEST(BuildPalette, MoreThan255ColoursAreRefusedWithTheirCount) {
    for (std::size_t colours : {256u, 1000u}) {
        const Pixels pixels = ImageOfColours(colours);
        LinearPalette palette{};
        const LinearPalette before = palette;
        Rows rows(kIndexBlockSize, 0);
        PaletteBuildResult result;
        EXPECT_EQ(BuildPalette(ConstPixelBuffer(pixels.data(), kPixelBufferSize), Palette(palette),
                               RowIndices(rows.data(), kIndexBlockSize), result),
                  PaletteBuild::kTooManyColours);
        EXPECT_EQ(result.colours, colours);
        EXPECT_EQ(palette, before);
    }
}

TEST(BuildPalette, OddAlphasAreRoundedUpAndCounted) {
    Pixels pixels(kPixelBufferSize, 0);
    SetPixel(pixels, 0, 0, {1, 2, 3, 101});  // rounded to 102
    SetPixel(pixels, 1, 0, {1, 2, 3, 101});
    SetPixel(pixels, 2, 0, {1, 2, 3, 102});  // the same stored colour as the two before
    SetPixel(pixels, 3, 0, {4, 5, 6, 255});
    SetPixel(pixels, 4, 0, {4, 5, 6, 253});  // rounded to 254: a colour of its own
    SetPixel(pixels, 5, 0, {7, 8, 9, 0});    // alpha 0 with a colour: not clear
    LinearPalette palette{};
    Rows rows(kIndexBlockSize, 0);
    PaletteBuildResult result;
    ASSERT_EQ(BuildPalette(ConstPixelBuffer(pixels.data(), kPixelBufferSize), Palette(palette),
                           RowIndices(rows.data(), kIndexBlockSize), result),
              PaletteBuild::kOk);
    EXPECT_EQ(result.rounded, 3u);
    EXPECT_EQ(result.colours, 4u);
    Pixels expected = pixels;
    SetPixel(expected, 0, 0, {1, 2, 3, 102});
    SetPixel(expected, 1, 0, {1, 2, 3, 102});
    SetPixel(expected, 4, 0, {4, 5, 6, 254});
    EXPECT_EQ(Expand(palette, rows), expected);
    EXPECT_EQ(rows[0], rows[2]);
    EXPECT_NE(rows[3], rows[4]);
}

}  // namespace
}  // namespace rezirod

namespace rezirod {
namespace {

// SwizzledPixelsMatch on the same texels, handed over in PSMT8 order.
bool SwizzledForm(ConstPalette palette, ConstIndexBlock rows, ConstPixelBuffer pixels) {
    std::vector<std::uint8_t> block(rows.begin(), rows.end());
    Swizzle8(IndexBlock(block.data(), kIndexBlockSize));
    return SwizzledPixelsMatch(palette, ConstIndexBlock(block.data(), kIndexBlockSize), pixels);
}

using Match = std::function<bool(ConstPalette, ConstIndexBlock, ConstPixelBuffer)>;

void ExpectTrueExactlyForTheExpansion(const Match& form) {
    const LinearPalette palette = LookAlikePalette();
    Rows rows(kIndexBlockSize);
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint8_t>(i * 13);
    const Pixels pixels = Expand(palette, rows);
    const auto match = [&](const Pixels& p) {
        return form(ConstPalette(palette), ConstIndexBlock(rows.data(), kIndexBlockSize),
                    ConstPixelBuffer(p.data(), kPixelBufferSize));
    };
    EXPECT_TRUE(match(pixels));
    struct Case {
        std::size_t byte;  // the byte changed
        const char* where;
    };
    const Case cases[] = {{0, "first texel (index 0: clear, not colour 0)"},
                          {kPixelBufferSize - 1, "last texel's alpha"},
                          {4 * 513 + 2, "a red byte inside"}};
    for (const Case& c : cases) {
        Pixels changed = pixels;
        changed[c.byte] ^= 1;
        EXPECT_FALSE(match(changed)) << c.where;
    }
    Pixels colourZero = pixels;  // what colour 0 holds, where index 0 stands
    SetPixel(colourZero, 0, 0, {9, 9, 9, 18});
    EXPECT_FALSE(match(colourZero));
}

// The two the import uses, on row order and on PSMT8 order, each with the
// fastest form this processor has.
TEST(PixelsMatch, IsTrueExactlyForTheExpansion) { ExpectTrueExactlyForTheExpansion(PixelsMatch); }
TEST(SwizzledPixelsMatch, IsTrueExactlyForTheExpansion) {
    ExpectTrueExactlyForTheExpansion(SwizzledForm);
}

// Every form of the comparison on its own, skipped where the processor
// lacks its instructions.
class PixelsMatchForm : public testing::TestWithParam<MatchForm> {
protected:
    void SetUp() override {
        if (!GetParam().available()) GTEST_SKIP() << GetParam().name << ": not on this processor";
    }
};

TEST_P(PixelsMatchForm, IsTrueExactlyForTheExpansion) {
    const MatchForm& form = GetParam();
    ExpectTrueExactlyForTheExpansion(
        [&form](ConstPalette palette, ConstIndexBlock rows, ConstPixelBuffer pixels) {
            return form.match(PaletteLookup(palette), rows.data(), pixels.data(), kTexelCount);
        });
}

// SwizzledPixelsMatch compares a group of rows at a time: the texels past
// the count are not looked at, the last one counted is.
TEST_P(PixelsMatchForm, LooksAtTheCountedTexelsAlone) {
    const MatchForm& form = GetParam();
    const LinearPalette palette = LookAlikePalette();
    Rows rows(kIndexBlockSize);
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint8_t>(i * 7 + 1);
    Pixels pixels = Expand(palette, rows);
    const PaletteLookup colours{ConstPalette(palette)};
    constexpr std::size_t kCount = 2 * kMatchRun;
    pixels[kCount * 4] ^= 1;  // the first texel past the count
    EXPECT_TRUE(form.match(colours, rows.data(), pixels.data(), kCount));
    pixels[kCount * 4 - 1] ^= 1;  // the last one counted
    EXPECT_FALSE(form.match(colours, rows.data(), pixels.data(), kCount));
}

INSTANTIATE_TEST_SUITE_P(EachForm, PixelsMatchForm,
                         testing::ValuesIn(MatchForms().begin(), MatchForms().end()),
                         [](const testing::TestParamInfo<MatchForm>& form) {
                             return std::string(form.param.name);
                         });

}  // namespace
}  // namespace rezirod

namespace rezirod {

// A form as a test's parameter: by its name, not its bytes.
void PrintTo(const MatchForm& form, std::ostream* out) { *out << form.name; }

}  // namespace rezirod
