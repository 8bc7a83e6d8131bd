// The PNG reader: every colour type and bit depth, transparency included, and
// a table of damaged files, each refused with a reason.
#include <gtest/gtest.h>

#include <algorithm>

#include "png/png_reader.h"
#include "support/image_files.h"

#ifndef REZIROD_PNG_DECODER
#error "REZIROD_PNG_DECODER says whether this build has a PNG decoder (1) or not (0)"
#endif

namespace rezirod::test {
namespace {

struct Read {
    bool ok = false;
    Bytes pixels;
    std::string reason;
};

Read ReadPng(const Bytes& file) {
    Read r;
    r.pixels.assign(kPixelBufferSize, 0);
    r.ok = ReadPngImage(file, PixelBuffer(r.pixels.data(), kPixelBufferSize), r.reason);
    return r;
}

::testing::AssertionResult SamePixels(const Bytes& got, const Bytes& want) {
    if (got == want) return ::testing::AssertionSuccess();
    if (got.size() != want.size())
        return ::testing::AssertionFailure()
               << got.size() << " bytes, " << want.size() << " expected";
    const std::size_t at = static_cast<std::size_t>(
        std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin());
    return ::testing::AssertionFailure()
           << "first difference at pixel (" << at / 4 % 512 << ", " << at / 4 / 512 << ") byte "
           << at % 4 << ": " << int{got[at]} << " read, " << int{want[at]} << " expected";
}

#if REZIROD_PNG_DECODER

struct Form {
    const char* name;
    std::uint8_t colourType;
    std::uint8_t bitDepth;
    bool transparency;
};

class PngForms : public ::testing::TestWithParam<Form> {};

TEST_P(PngForms, DecodeToTheirPixels) {
    const Form& f = GetParam();
    const PngCase c = MakePngCase(f.colourType, f.bitDepth, f.transparency);
    const Read r = ReadPng(EncodePng(c.file));
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_TRUE(SamePixels(r.pixels, c.bgra));
}

INSTANTIATE_TEST_SUITE_P(
    ColourTypes, PngForms,
    ::testing::Values(Form{"Gray1", 0, 1, false}, Form{"Gray2", 0, 2, false},
                      Form{"Gray4", 0, 4, false}, Form{"Gray8", 0, 8, false},
                      Form{"Gray16", 0, 16, false}, Form{"Gray8Transparent", 0, 8, true},
                      Form{"Gray16Transparent", 0, 16, true}, Form{"GrayAlpha8", 4, 8, false},
                      Form{"GrayAlpha16", 4, 16, false}, Form{"Palette1", 3, 1, true},
                      Form{"Palette2", 3, 2, false}, Form{"Palette4", 3, 4, true},
                      Form{"Palette8", 3, 8, false}, Form{"Palette8Transparent", 3, 8, true},
                      Form{"Rgb8", 2, 8, false}, Form{"Rgb16", 2, 16, false},
                      Form{"Rgb8Transparent", 2, 8, true}, Form{"Rgb16Transparent", 2, 16, true},
                      Form{"Rgba8", 6, 8, false}, Form{"Rgba16", 6, 16, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(PngReader, IsSupported) { EXPECT_TRUE(PngSupported()); }

// The cases show what they are for: transparency and channel order matter.
TEST(PngReader, CasesShowTheirFaults) {
    const PngCase rgba = MakePngCase(6, 8, false);
    bool redIsNotBlue = false;
    for (std::size_t i = 0; i < rgba.bgra.size() && !redIsNotBlue; i += 4)
        redIsNotBlue = rgba.bgra[i] != rgba.bgra[i + 2];
    EXPECT_TRUE(redIsNotBlue);
    for (auto [type, depth] : {std::pair{0, 8}, {2, 16}, {3, 8}}) {
        const PngCase c =
            MakePngCase(static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(depth), true);
        bool translucent = false;
        for (std::size_t i = 3; i < c.bgra.size() && !translucent; i += 4)
            translucent = c.bgra[i] != 255;
        EXPECT_TRUE(translucent) << "colour type " << type;
    }
}

// Image data in one chunk of 1 MiB or in 100-byte pieces decodes alike.
TEST(PngReader, TakesImageDataInChunksOfAnySize) {
    for (std::size_t chunk : {std::size_t{100}, std::size_t{1} << 20}) {
        PngCase c = MakePngCase(6, 16, false);
        c.file.idatChunk = chunk;
        const Read r = ReadPng(EncodePng(c.file));
        ASSERT_TRUE(r.ok) << chunk << ": " << r.reason;
        EXPECT_TRUE(SamePixels(r.pixels, c.bgra)) << chunk;
    }
}

// Gamma and colour chunks change nothing: the pixels come out as stored.
// Text chunks past the decoder's limits are dropped, not kept.
TEST(PngReader, IgnoresGammaAndTextChunks) {
    PngCase c = MakePngCase(2, 8, false);
    Bytes bigText = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
    bigText.resize(200000, 'x');
    c.file.extraChunks = {{"gAMA", {0, 0, 0x27, 0x10}},  // 0.1
                          {"sRGB", {0}},
                          {"tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'x'}},
                          {"tEXt", bigText}};
    const Read r = ReadPng(EncodePng(c.file));
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_TRUE(SamePixels(r.pixels, c.bgra));
}

Bytes Cut(Bytes file, std::size_t size) {
    file.resize(size);
    return file;
}

Bytes WithIhdr(std::uint32_t width, std::uint32_t height, std::uint8_t depth = 8,
               std::uint8_t type = 6) {
    PngFile f;
    f.width = width;
    f.height = height;
    f.bitDepth = depth;
    f.colourType = type;
    return EncodePng(f);
}

struct Refused {
    const char* name;
    Bytes file;
    const char* reason;
};

std::vector<Refused> RefusedCases() {
    const PngCase base = MakePngCase(6, 8, false);
    const Bytes good = EncodePng(base.file);
    Bytes badSignature = good;
    badSignature[1] = 'Q';
    Bytes badIhdrCrc = good;
    badIhdrCrc[29] ^= 1;
    Bytes badIdatCrc = good;
    badIdatCrc[33 + 8 + 100] ^= 1;  // inside the first IDAT's data
    PngFile garbage = base.file;
    garbage.rows.clear();
    garbage.extraChunks = {{"IDAT", Bytes(5000, 0x77)}};
    PngFile shortData = base.file;
    shortData.rows.resize(shortData.rows.size() / 2);  // 256 rows of 512
    PngFile paletteWithout = MakePngCase(3, 8, false).file;
    paletteWithout.palette.clear();
    PngFile manyChunks = base.file;
    for (int i = 0; i < 1100; ++i) manyChunks.extraChunks.push_back({"tEXt", {'k', 0, 'v'}});
    return {
        {"Empty", {}, "not a PNG file"},
        {"SignatureAlone", Cut(good, 8), "not a readable PNG file"},
        {"BadSignature", badSignature, "not a readable PNG file"},
        {"CutInIhdr", Cut(good, 20), "not a readable PNG file"},
        {"CutAfterIhdr", Cut(good, 33), "damaged PNG file"},
        {"CutInImageData", Cut(good, good.size() / 2), "damaged PNG file"},
        {"BadIhdrCrc", badIhdrCrc, "damaged PNG file: invalid chunk checksum"},
        {"BadIdatCrc", badIdatCrc, "damaged PNG file"},
        {"GarbageImageData", EncodePng(garbage), "damaged PNG file"},
        {"HalfTheRows", EncodePng(shortData), "damaged PNG file"},
        {"PaletteMissing", EncodePng(paletteWithout), "damaged PNG file"},
        {"Size256", WithIhdr(256, 256), "512 x 512 needed, the image is 256 x 256"},
        {"Size512x1024", WithIhdr(512, 1024), "512 x 512 needed, the image is 512 x 1024"},
        {"Size1024x512", WithIhdr(1024, 512), "512 x 512 needed, the image is 1024 x 512"},
        {"HugeClaimedSize", WithIhdr(0x7FFFFFFF, 0x7FFFFFFF),
         "512 x 512 needed, the image is 2147483647 x 2147483647"},
        {"Width0", WithIhdr(0, 512), "not a readable PNG file"},
        {"WidthPast2Pow31", WithIhdr(0x80000000, 512), "not a readable PNG file"},
        {"BitDepth3", WithIhdr(512, 512, 3, 0), "not a readable PNG file"},
        {"ColourType5", WithIhdr(512, 512, 8, 5), "not a readable PNG file"},
        {"Palette16Bit", WithIhdr(512, 512, 16, 3), "not a readable PNG file"},
        {"TooManyChunks", EncodePng(manyChunks), "damaged PNG file"},
    };
}

TEST(PngReader, RefusesEachDamagedFileWithAReason) {
    for (const Refused& c : RefusedCases()) {
        SCOPED_TRACE(c.name);
        const Read r = ReadPng(c.file);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.reason.empty());
        EXPECT_NE(r.reason.find(c.reason), std::string::npos) << "reason: " << r.reason;
        EXPECT_EQ(r.reason.find('\n'), std::string::npos);
    }
}

#else

TEST(PngReader, ThisBuildRefusesEveryPng) {
    EXPECT_FALSE(PngSupported());
    const PngCase c = MakePngCase(6, 8, false);
    const Read r = ReadPng(EncodePng(c.file));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, "this build of the program reads no PNG files");
}

#endif

}  // namespace
}  // namespace rezirod::test
