// The file an entry becomes in each output form: the same texture in all
// three, read back by libspng as stored and by the importer's own reader,
// and PNG files laid out chunk by chunk as the format asks.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "container/entry_image.h"
#include "png/png_header.h"
#include "png/png_reader.h"
#include "png/png_writer.h"
#include "support/container_builder.h"
#include "support/png_output.h"
#include "support/texture_encode.h"
#include "texture/palette.h"

namespace rezirod::test {
namespace {

// A random texture whose palette is full, with colours that repeat (slots
// 248 to 255 give colours 1 to 8 again) and clear ones hiding their RGB.
Texture RepeatingTexture() {
    Texture texture = RandomTexture(41);
    FillFullPalette(texture.palette);
    return texture;
}

// The file the maker makes of the only entry of a chunk holding `texture`.
Bytes MakeFile(EntryImageMaker& maker, const Texture& texture) {
    Bytes chunk = ChunkBuilder().AddTexture(texture).Build();
    const EntryPlace place = PlaceEntry(0, ReadLe32(chunk.data() + EntryWordAt(0)));
    Bytes image(kDdsFileSize);
    const std::span<const std::uint8_t> file =
        maker.Make(chunk, place, std::span<std::uint8_t, kDdsFileSize>(image.data(), kDdsFileSize));
    return Bytes(file.begin(), file.end());
}

std::uint32_t Be32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | static_cast<std::uint32_t>(b[at + 3]);
}

// The chunk types of a PNG file in order, each checked against its CRC and
// the file's end; "bad" where the file is not so laid out.
std::vector<std::string> ChunkTypes(const Bytes& file) {
    std::vector<std::string> types;
    std::size_t at = 8;
    while (at + 12 <= file.size()) {
        const std::size_t length = Be32(file, at);
        if (at + 12 + length > file.size()) return {"bad"};
        const std::span<const std::uint8_t> typed(file.data() + at + 4, length + 4);
        if (PngCrc(typed) != Be32(file, at + 8 + length)) return {"bad CRC"};
        types.emplace_back(reinterpret_cast<const char*>(file.data() + at + 4), 4);
        at += 12 + length;
    }
    if (at != file.size()) types.push_back("bad end");
    return types;
}

TEST(EntryImageMaker, EveryFormHoldsTheTexture) {
    for (const Texture& texture : {RandomTexture(40), RepeatingTexture()}) {
        for (const OutputForm form : kOutputForms) {
            SCOPED_TRACE(FormShown(form));
            EntryImageMaker maker(form);
            EXPECT_EQ(maker.Form(), form);
            const Bytes file = MakeFile(maker, texture);
            EXPECT_TRUE(HoldsTexture(file, form, texture));
            // Again with the same maker: its buffers are reused whole.
            EXPECT_EQ(MakeFile(maker, texture), file);
        }
    }
}

TEST(EntryImageMaker, ThePngFilesReadBackToTheDdsPixels) {
    if (!PngSupported()) GTEST_SKIP() << "this build reads no PNG files";
    const Texture texture = RepeatingTexture();
    const Bytes want = ReferencePixels(texture);
    for (const OutputForm form : {OutputForm::kPng, OutputForm::kIndexedPng}) {
        SCOPED_TRACE(FormShown(form));
        EntryImageMaker maker(form);
        const Bytes file = MakeFile(maker, texture);
        Bytes pixels(kPixelBufferSize);
        std::string reason;
        ASSERT_TRUE(ReadPngImage(file, PixelBuffer(pixels.data(), kPixelBufferSize), reason))
            << reason;
        EXPECT_TRUE(pixels == want);
    }
}

// The page's PNG file, made from the pixels, is extraction's, made from the
// indices and colours, byte for byte.
TEST(CPngMaker, TheRgbaFileOfThePixelsIsTheFileOfTheIndices) {
    const Texture texture = RepeatingTexture();
    const Bytes pixels = ReferencePixels(texture);
    const std::array<std::uint8_t, kPaletteSize> colours = ExpandedColours(texture.palette);
    CPngMaker maker;
    const std::span<const std::uint8_t> fromIndices = maker.MakeRgba(
        std::span<const std::uint8_t, kTexelCount>(texture.indices.data(), kTexelCount), colours);
    const Bytes first(fromIndices.begin(), fromIndices.end());
    const std::span<const std::uint8_t> fromPixels = maker.MakeRgba(
        std::span<const std::uint8_t, kPixelBufferSize>(pixels.data(), kPixelBufferSize));
    EXPECT_FALSE(first.empty());
    EXPECT_TRUE(Bytes(fromPixels.begin(), fromPixels.end()) == first);
}

// The filter type of every row of an RGBA file's image data, inflated by
// zlib; empty where the file holds no such image data.
std::vector<std::uint8_t> RowFilters(const Bytes& file) {
    std::size_t at = 8;
    while (at + 12 <= file.size()) {
        const std::size_t length = Be32(file, at);
        if (at + 12 + length > file.size()) return {};
        if (std::memcmp(file.data() + at + 4, "IDAT", 4) == 0) {
            Bytes rows(kPngRgbaRowBytes * kTextureHeight);
            uLongf n = static_cast<uLongf>(rows.size());
            if (uncompress(rows.data(), &n, file.data() + at + 8, static_cast<uLong>(length)) !=
                    Z_OK ||
                n != rows.size())
                return {};
            std::vector<std::uint8_t> filters;
            for (std::size_t y = 0; y < kTextureHeight; ++y)
                filters.push_back(rows[y * kPngRgbaRowBytes]);
            return filters;
        }
        at += 12 + length;
    }
    return {};
}

// A row takes the Up filter where its differences from the row above cost
// less than the row as it stands: never in a texture of random indices,
// every row but the first in one whose rows are the row above shifted by a
// texel every four rows. Either way the pixels read back as they are.
TEST(CPngMaker, TheRgbaRowsTakeUpWhereTheRowAboveIsNear) {
    Texture diagonal = RandomTexture(43);
    for (std::size_t y = 0; y < kTextureHeight; ++y)
        for (std::size_t x = 0; x < kTextureWidth; ++x)
            diagonal.indices[y * kTextureWidth + x] = static_cast<std::uint8_t>((x + y) / 4);
    const struct {
        const char* shown;
        Texture texture;
        std::size_t upRows;
    } cases[] = {{"random", RandomTexture(44), 0}, {"diagonal", diagonal, kTextureHeight - 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EntryImageMaker maker(OutputForm::kPng);
        const Bytes file = MakeFile(maker, c.texture);
        EXPECT_TRUE(HoldsTexture(file, OutputForm::kPng, c.texture));
        const std::vector<std::uint8_t> filters = RowFilters(file);
        ASSERT_EQ(filters.size(), kTextureHeight);
        EXPECT_EQ(filters[0], 0);
        EXPECT_EQ(static_cast<std::size_t>(std::count(filters.begin(), filters.end(), 2)),
                  c.upRows);
        EXPECT_EQ(static_cast<std::size_t>(std::count(filters.begin(), filters.end(), 0)),
                  kTextureHeight - c.upRows);
    }
}

TEST(EntryImageMaker, ThePngFilesAreLaidOutChunkByChunk) {
    const Texture texture = RandomTexture(42);
    const std::vector<std::string> rgba = {"IHDR", "sRGB", "IDAT", "IEND"};
    const std::vector<std::string> indexed = {"IHDR", "sRGB", "PLTE", "tRNS", "IDAT", "IEND"};
    for (const OutputForm form : {OutputForm::kPng, OutputForm::kIndexedPng}) {
        SCOPED_TRACE(FormShown(form));
        EntryImageMaker maker(form);
        const Bytes file = MakeFile(maker, texture);
        ASSERT_TRUE(ReadPngSize(file).has_value());
        EXPECT_EQ(ChunkTypes(file), form == OutputForm::kPng ? rgba : indexed);
        // Random indices hold eight bits in every four bytes of RGBA, so
        // even this compresses: to well under half the DDS file.
        if (form == OutputForm::kPng) {
            EXPECT_LT(file.size(), kDdsFileSize / 2);
        }
    }
}

}  // namespace
}  // namespace rezirod::test
