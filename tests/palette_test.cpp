/*
 * Tests the reordering of a palette's colours and the expansion of palette indices to four-byte
 * pixels. Small palettes with known contents come first, so the expected bytes can be worked out
 * by hand. Random textures are then compared with the pixels that a separate reference in the test
 * support gives. Each form of the expansion goes through that comparison on its own, and the last
 * test covers rows written at a stride wider than their pixels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "support/texture_encode.h"
#include "texture/palette.h"
#include "texture/palette_forms.h"

namespace rezirod {
namespace {

// All four bytes of entry e hold e, so after a reordering the value at a place tells which entry
// was moved there.
std::array<std::uint8_t, kPaletteSize> IdentityPalette() {
    std::array<std::uint8_t, kPaletteSize> p{};
    for (std::size_t e = 0; e < kPaletteEntries; ++e)
        for (std::size_t b = 0; b < 4; ++b) p[e * 4 + b] = static_cast<std::uint8_t>(e);
    return p;
}

TEST(ReorderClut, ExchangesTheMiddleRunsOfEveryGroup) {
    auto p = IdentityPalette();
    ReorderClut(Palette(p));
    // Returns the entry now at this place, first checking that its four bytes agree, which shows
    // that the colour moved whole.
    auto holds = [&](std::size_t entry) {
        for (std::size_t b = 1; b < 4; ++b) EXPECT_EQ(p[entry * 4 + b], p[entry * 4]);
        return p[entry * 4];
    };
    EXPECT_EQ(holds(8), 16);
    EXPECT_EQ(holds(16), 8);
    EXPECT_EQ(holds(15), 23);
    EXPECT_EQ(holds(23), 15);
    EXPECT_EQ(holds(40), 48);
    EXPECT_EQ(holds(48), 40);
    // In each group of 32 the runs of eight at 0 and 24 stay, while those at 8 and 16 change
    // places. In the group at 32, place 40 holds entry 48 and place 48 holds entry 40.
    for (std::size_t group = 0; group < 256; group += 32) {
        for (std::size_t e = 0; e < 8; ++e) {
            EXPECT_EQ(holds(group + e), group + e);
            EXPECT_EQ(holds(group + 24 + e), group + 24 + e);
            EXPECT_EQ(holds(group + 8 + e), group + 16 + e);
            EXPECT_EQ(holds(group + 16 + e), group + 8 + e);
        }
    }
}

TEST(ReorderClut, UndoesTheCsm1Encoder) {
    const auto linear = test::RandomTexture(11).palette;
    auto p = test::ToCsm1(linear);
    ReorderClut(Palette(p));
    EXPECT_EQ(p, linear);
}

TEST(ReorderClut, IntoAnotherPaletteLeavesTheSourceAsItWas) {
    const auto linear = test::RandomTexture(12).palette;
    const auto csm1 = test::ToCsm1(linear);
    std::array<std::uint8_t, kPaletteSize> out{};
    ReorderClutInto(ConstPalette(csm1), Palette(out));
    EXPECT_EQ(out, linear);
    // No copy of the source was kept, so it is compared with a second encoding of the same
    // colours.
    EXPECT_EQ(csm1, test::ToCsm1(linear));
}

// One texel of index 1 whose colour has the given alpha.
std::array<std::uint8_t, 4> PixelFor(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                     std::uint8_t alpha, std::size_t index = 1) {
    // The other colours stay zero, so a lookup at the wrong index would not give the expected
    // colour. The index must not be 0, which expands to zeros whatever its colour holds.
    std::array<std::uint8_t, kPaletteSize> palette{};
    palette[index * 4 + 0] = red;
    palette[index * 4 + 1] = green;
    palette[index * 4 + 2] = blue;
    palette[index * 4 + 3] = alpha;
    std::vector<std::uint8_t> indices(kIndexBlockSize, 0);
    indices[0] = static_cast<std::uint8_t>(index);
    ByteBuffer pixels =
        ExpandPalette(ConstPalette(palette), ConstIndexBlock(indices.data(), kIndexBlockSize));
    EXPECT_FALSE(pixels.empty());
    // ASSERT macros need a function returning void, so an empty buffer is reported above and left
    // here by hand, before its bytes are read.
    if (pixels.empty()) return {};
    return {pixels.data()[0], pixels.data()[1], pixels.data()[2], pixels.data()[3]};
}

TEST(ExpandPalette, AlphaScale) {
    // Stored alphas up to 127 double, so 64 gives 128 and 127 gives 254. From 128 on the result
    // stays at 255, since 256 would not fit a byte.
    const std::pair<int, int> table[] = {{0, 0},     {1, 2},     {64, 128},  {127, 254},
                                         {128, 255}, {129, 255}, {200, 255}, {255, 255}};
    for (auto [stored, full] : table)
        EXPECT_EQ(PixelFor(1, 2, 3, static_cast<std::uint8_t>(stored))[3], full)
            << "alpha " << stored;
}

TEST(ExpandPalette, BlueGreenRedAlphaOrder) {
    // Red 0x10 and blue 0x30 change ends in the pixel, and the stored alpha 0x40 doubles to 0x80.
    const std::array<std::uint8_t, 4> expected = {0x30, 0x20, 0x10, 0x80};
    EXPECT_EQ(PixelFor(0x10, 0x20, 0x30, 0x40, 5), expected);
}

TEST(ExpandPalette, IndexZeroIsAlwaysZero) {
    std::array<std::uint8_t, kPaletteSize> palette{};
    palette.fill(0xFF);  // colour 0 opaque white
    const std::vector<std::uint8_t> indices(kIndexBlockSize, 0);
    ByteBuffer pixels =
        ExpandPalette(ConstPalette(palette), ConstIndexBlock(indices.data(), kIndexBlockSize));
    // Stops the test on a wrong size, since the loop below reads this many bytes.
    ASSERT_EQ(pixels.size(), kPixelBufferSize);
    for (std::size_t i = 0; i < kPixelBufferSize; ++i)
        ASSERT_EQ(pixels.data()[i], 0) << "byte " << i;
}

TEST(ExpandPalette, MatchesTheReferenceOnRandomTextures) {
    for (std::uint32_t seed : {21u, 22u}) {
        const test::Texture t = test::RandomTexture(seed);
        ByteBuffer pixels = ExpandPalette(ConstPalette(t.palette),
                                          ConstIndexBlock(t.indices.data(), kIndexBlockSize));
        ASSERT_EQ(pixels.size(), kPixelBufferSize);
        EXPECT_EQ(std::vector<std::uint8_t>(pixels.data(), pixels.data() + kPixelBufferSize),
                  test::ReferencePixels(t));
    }
}

// Every form of the expansion on its own, skipped where the processor lacks
// its instructions: on every index in every position of a group of four
// texels, and on random textures.
class ExpandPaletteForm : public testing::TestWithParam<ExpandForm> {};

TEST_P(ExpandPaletteForm, MatchesTheReference) {
    const ExpandForm& form = GetParam();
    // The skip returns from the test body, so the form's instructions are not run here.
    if (!form.available()) GTEST_SKIP() << form.name << ": not on this processor";
    std::vector<test::Texture> textures{test::RandomTexture(23), test::RandomTexture(24)};
    test::Texture every = test::RandomTexture(25);
    for (std::size_t i = 0; i < kTexelCount; ++i)
        every.indices[i] = static_cast<std::uint8_t>(i / 3);
    textures.push_back(every);
    for (const test::Texture& t : textures) {
        // Filled with a value other than zero, because a clear texel that was never written would
        // otherwise pass as correct.
        std::vector<std::uint8_t> pixels(kPixelBufferSize, 0xEE);
        form.expand(PaletteLookup(ConstPalette(t.palette)), t.indices.data(), pixels.data(),
                    kTexelCount);
        EXPECT_EQ(pixels, test::ReferencePixels(t));
    }
}

// Rows framed apart, as a PNG file's are: every row's pixels land at its
// stride, the bytes between them stay as they were, and a buffer too short
// for the last row gets nothing.
TEST(ExpandWordsInto, EachRowLandsAtItsStrideAndNothingBetween) {
    const test::Texture t = test::RandomTexture(26);
    const std::array<std::uint8_t, kPaletteSize> colours = ExpandedColours(t.palette);
    std::array<std::uint32_t, kPaletteEntries> words;
    // Copying bytes keeps each colour's order in memory, whatever the processor's byte order.
    std::memcpy(words.data(), colours.data(), kPaletteSize);
    const std::vector<std::uint8_t> want = test::ReferencePixels(t);
    const ConstIndexBlock indices(t.indices.data(), kTexelCount);
    // With three bytes between rows, row 1 starts at kRow + 3, which is not a multiple of four.
    constexpr std::size_t kRow = kTextureWidth * 4, kStride = kRow + 3;
    std::vector<std::uint8_t> rows(kTextureHeight * kStride, 0xEE);
    // The span ends with the last row's pixels, the shortest length that holds every row. The
    // three bytes after it stay outside.
    ExpandWordsInto(words, indices, {rows.data(), rows.size() - 3}, kStride);
    bool between = true, same = true;
    for (std::size_t y = 0; y < kTextureHeight; ++y) {
        same = same && std::equal(want.begin() + static_cast<std::ptrdiff_t>(y * kRow),
                                  want.begin() + static_cast<std::ptrdiff_t>((y + 1) * kRow),
                                  rows.begin() + static_cast<std::ptrdiff_t>(y * kStride));
        // After the last row these are the bytes past the end of the span, so a write beyond it
        // shows here too.
        for (std::size_t g = y * kStride + kRow; g < (y + 1) * kStride; ++g)
            between = between && rows[g] == 0xEE;
    }
    EXPECT_TRUE(same);
    EXPECT_TRUE(between);
    // One byte less than the length that sufficed above. Every byte must stay as it was, so
    // earlier rows may not be written before the length is found too short.
    std::vector<std::uint8_t> shorter(kTextureHeight * kStride - 4, 0xEE);
    ExpandWordsInto(words, indices, shorter, kStride);
    EXPECT_TRUE(
        std::all_of(shorter.begin(), shorter.end(), [](std::uint8_t b) { return b == 0xEE; }));
}

INSTANTIATE_TEST_SUITE_P(EachForm, ExpandPaletteForm,
                         testing::ValuesIn(ExpandForms().begin(), ExpandForms().end()),
                         [](const testing::TestParamInfo<ExpandForm>& form) {
                             // The name becomes part of the test's name, so GoogleTest needs it to
                             // be unique, not empty, and without spaces or dashes.
                             return std::string(form.param.name);
                         });

}  // namespace
}  // namespace rezirod

namespace rezirod {

// A form as a test's parameter: by its name, not its bytes.
void PrintTo(const ExpandForm& form, std::ostream* out) { *out << form.name; }

}  // namespace rezirod
