#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "support/texture_encode.h"
#include "texture/unswizzle.h"

namespace rezirod {
namespace {

TEST(Psmt8Offset, KnownSourcePositions) {
    struct Case {
        std::size_t x, y, s;
    };
    const Case cases[] = {
        {0, 0, 0},    {1, 0, 4},    {2, 0, 8},    {4, 0, 16},    {8, 0, 2},
        {16, 0, 32},  {0, 1, 1024}, {0, 2, 17},   {4, 2, 1},     {0, 3, 1041},
        {0, 4, 2064}, {0, 6, 2049}, {0, 8, 4096}, {0, 16, 8192}, {511, 511, 262143},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Psmt8Offset(c.x, c.y), c.s) << "x=" << c.x << " y=" << c.y;
}

TEST(Psmt8Offset, RowsZeroAndTwo) {
    const std::size_t row0[] = {0, 4, 8, 12, 16, 20, 24, 28, 2, 6, 10, 14, 18, 22, 26, 30, 32, 36};
    const std::size_t row2[] = {17, 21, 25, 29, 1, 5, 9, 13, 19, 23, 27, 31, 3, 7, 11, 15, 49, 53};
    for (std::size_t x = 0; x < 18; ++x) {
        EXPECT_EQ(Psmt8Offset(x, 0), row0[x]) << "x=" << x;
        EXPECT_EQ(Psmt8Offset(x, 2), row2[x]) << "x=" << x;
    }
}

TEST(Psmt8Offset, IsOneToOne) {
    std::vector<bool> seen(kIndexBlockSize, false);
    for (std::size_t y = 0; y < kTextureHeight; ++y)
        for (std::size_t x = 0; x < kTextureWidth; ++x) {
            const std::size_t s = Psmt8Offset(x, y);
            ASSERT_LT(s, kIndexBlockSize);
            ASSERT_FALSE(seen[s]) << "x=" << x << " y=" << y << " repeats " << s;
            seen[s] = true;
        }
}

// The fast in-place forms (the one the tool uses and the plain C++ one used
// where no vector instructions can be relied on) against the texel-by-texel
// mapping.
struct Form {
    const char* name;
    void (*unswizzle)(IndexBlock);
};
// Unswizzle8Into as an in-place form: from a copy of the block into the block.
void UnswizzleIntoFromCopy(IndexBlock block) {
    const std::vector<std::uint8_t> from(block.begin(), block.end());
    Unswizzle8Into(std::span<const std::uint8_t, kIndexBlockSize>(from.data(), kIndexBlockSize),
                   block);
}

const Form kForms[] = {{"Unswizzle8", Unswizzle8},
                       {"Unswizzle8Portable", Unswizzle8Portable},
                       {"Unswizzle8Into", UnswizzleIntoFromCopy}};

TEST(Unswizzle8, MatchesTheMappingOnRandomAndStructuredBlocks) {
    std::vector<std::vector<std::uint8_t>> blocks;
    for (std::uint32_t seed : {1u, 2u, 3u}) blocks.push_back(test::RandomTexture(seed).indices);
    std::vector<std::uint8_t> ramp(kIndexBlockSize);
    std::iota(ramp.begin(), ramp.end(), std::uint8_t{0});
    blocks.push_back(ramp);
    for (const Form& form : kForms)
        for (const auto& psmt8 : blocks) {
            std::vector<std::uint8_t> block = psmt8;
            form.unswizzle(IndexBlock(block.data(), kIndexBlockSize));
            EXPECT_EQ(block, test::ReferenceUnswizzle8(psmt8)) << form.name;
        }
}

// Every byte holds a slice of its own position number (bits 0-7, 8-15, then
// 16-17): the three runs together name the source of every texel, and a
// wrong move names the texel.
TEST(Unswizzle8, MovesEveryTexelFromItsMappedPosition) {
    for (const Form& form : kForms)
        for (std::size_t shift : {0u, 8u, 16u}) {
            std::vector<std::uint8_t> block(kIndexBlockSize);
            for (std::size_t i = 0; i < kIndexBlockSize; ++i)
                block[i] = static_cast<std::uint8_t>(i >> shift);
            form.unswizzle(IndexBlock(block.data(), kIndexBlockSize));
            for (std::size_t y = 0; y < kTextureHeight; ++y)
                for (std::size_t x = 0; x < kTextureWidth; ++x)
                    ASSERT_EQ(block[y * kTextureWidth + x],
                              static_cast<std::uint8_t>(Psmt8Offset(x, y) >> shift))
                        << form.name << " x=" << x << " y=" << y << " shift=" << shift;
        }
}

TEST(Unswizzle8, UndoesTheSwizzleAndKeepsTheEnds) {
    const std::vector<std::uint8_t> image = test::RandomTexture(7).indices;
    for (const Form& form : kForms) {
        std::vector<std::uint8_t> block = test::Swizzle8(image);
        EXPECT_EQ(block.front(), image.front());
        EXPECT_EQ(block.back(), image.back());
        form.unswizzle(IndexBlock(block.data(), kIndexBlockSize));
        EXPECT_EQ(block, image) << form.name;
    }
}

}  // namespace
}  // namespace rezirod

namespace rezirod {
namespace {

// The way back: Swizzle8 (in both forms) puts texel (x, y) of a row-ordered
// block where the mapping says, and undoes Unswizzle8 exactly.
struct SwizzleForm {
    const char* name;
    void (*swizzle)(IndexBlock);
};
const SwizzleForm kSwizzleForms[] = {{"Swizzle8", Swizzle8},
                                     {"Swizzle8Portable", Swizzle8Portable}};

TEST(Swizzle8, PlacesEveryTexelWhereTheMappingSays) {
    std::vector<std::uint8_t> rows(kIndexBlockSize);
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    for (const SwizzleForm& form : kSwizzleForms) {
        std::vector<std::uint8_t> block = rows;
        form.swizzle(IndexBlock(block.data(), kIndexBlockSize));
        for (std::size_t y = 0; y < kTextureHeight; ++y)
            for (std::size_t x = 0; x < kTextureWidth; ++x)
                ASSERT_EQ(block[Psmt8Offset(x, y)], rows[y * kTextureWidth + x])
                    << form.name << " x=" << x << " y=" << y;
    }
}

TEST(Swizzle8, InvertsUnswizzle8OnRandomBlocks) {
    for (const SwizzleForm& form : kSwizzleForms)
        for (std::uint32_t seed : {1u, 2u, 99u}) {
            const std::vector<std::uint8_t> psmt8 = test::RandomTexture(seed).indices;
            std::vector<std::uint8_t> block = psmt8;
            Unswizzle8(IndexBlock(block.data(), kIndexBlockSize));
            ASSERT_NE(block, psmt8) << "seed " << seed;  // the test would prove nothing otherwise
            form.swizzle(IndexBlock(block.data(), kIndexBlockSize));
            EXPECT_EQ(block, psmt8) << form.name << " seed " << seed;
            // And the other way round, against the test support's own encoder.
            EXPECT_EQ(test::Swizzle8(test::ReferenceUnswizzle8(psmt8)), psmt8) << "seed " << seed;
        }
}

}  // namespace
}  // namespace rezirod
