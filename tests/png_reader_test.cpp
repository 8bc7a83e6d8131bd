// The PNG reader: every colour type and bit depth, transparency included, and
// a table of damaged files, each refused with a reason.
#include <gtest/gtest.h>

#include <algorithm>

#include "png/png_colour.h"
#include "png/png_reader.h"
#include "support/icc_profiles.h"
#include "support/image_files.h"
#include "support/pixel_checks.h"

#ifndef REZIROD_PNG_DECODER
#error "REZIROD_PNG_DECODER says whether this build has a PNG decoder (1) or not (0)"
#endif

namespace rezirod::test {
namespace {

Read ReadPng(const Bytes& file) { return ReadWith(ReadPngImage, file); }

// PngSupported says what the reader does: a plain PNG file decodes exactly
// when it says so, in builds with a decoder and without.
TEST(PngReader, SaysWhetherItDecodes) {
    const PngCase c = MakePngCase(6, 8, false);
    const Read r = ReadPng(EncodePng(c.file));
    EXPECT_EQ(r.ok, PngSupported()) << r.reason;
}

#if REZIROD_PNG_DECODER

class PngForms : public ::testing::TestWithParam<PngForm> {};

TEST_P(PngForms, DecodeToTheirPixels) {
    const PngForm& f = GetParam();
    const PngCase c = MakePngCase(f.colourType, f.bitDepth, f.transparency);
    const Read r = ReadPng(EncodePng(c.file));
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_TRUE(SamePixels(r.pixels, c.bgra));
}

INSTANTIATE_TEST_SUITE_P(ColourTypes, PngForms, ::testing::ValuesIn(AllPngForms()),
                         [](const auto& p) { return std::string(p.param.name); });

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

// Ancillary chunks the decoder does not keep are read past as the file comes
// in, whatever their size, and the file is taken in pieces, never whole.
class LargestRead final : public ByteSource {
public:
    explicit LargestRead(const Bytes& bytes) : m_inner(bytes) {}
    std::uint64_t Size() const override { return m_inner.Size(); }
    ReadStatus ReadAt(std::uint64_t offset, std::span<std::uint8_t> dst,
                      std::string& reason) override {
        largest = std::max(largest, dst.size());
        return m_inner.ReadAt(offset, dst, reason);
    }
    std::size_t largest = 0;

private:
    MemorySource m_inner;
};

TEST(PngReader, ReadsPastLargeAncillaryChunksInPieces) {
    PngCase c = MakePngCase(6, 8, false);
    c.file.extraChunks = {{"prVt", Bytes(std::size_t{16} << 20, 0x55)}};
    Bytes file = EncodePng(c.file);
    const Bytes after = PngChunk("prVt", Bytes(std::size_t{16} << 20, 0xAA));
    file.insert(file.end() - 12, after.begin(), after.end());  // before IEND
    LargestRead source(file);
    ByteBuffer whole;
    Bytes pixels(kPixelBufferSize);
    std::string reason;
    ASSERT_TRUE(ReadPngSource(source, whole, PixelBuffer(pixels.data(), pixels.size()), reason))
        << reason;
    EXPECT_TRUE(SamePixels(pixels, c.bgra));
    EXPECT_LT(source.largest, std::size_t{1} << 20);
    EXPECT_TRUE(whole.empty());
}

// Text past what the decoder keeps is refused, saying which limit it passed.
TEST(PngReader, RefusesTextPastTheLimitsSayingSo) {
    PngFile wordy = MakePngCase(2, 8, false).file;
    Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
    text.resize(200000, 'x');
    wordy.extraChunks = {{"tEXt", text}, {"tEXt", text}};
    const Read r = ReadPng(EncodePng(wordy));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason,
              "its text and other ancillary chunks (tEXt, zTXt, iTXt, sPLT, eXIf) pass 256 KiB "
              "together, the most taken");
}

// Over 1,000 chunks besides the image data are refused, saying so, whether
// the decoder would keep them (text) or pass over them (private chunks);
// 1,000 are taken.
TEST(PngReader, RefusesAFileOfTooManyChunks) {
    for (const char* type : {"tEXt", "prVt"}) {
        for (int count : {998, 999}) {  // and IHDR and IEND
            PngFile many = MakePngCase(6, 8, false).file;
            for (int i = 0; i < count; ++i) many.extraChunks.push_back({type, {'k', 0, 'v'}});
            const Read r = ReadPng(EncodePng(many));
            SCOPED_TRACE(std::string(type) + " " + std::to_string(count));
            if (count == 998) {
                EXPECT_TRUE(r.ok) << r.reason;
            } else {
                EXPECT_FALSE(r.ok);
                EXPECT_EQ(r.reason,
                          "it has over 1,000 chunks besides its image data, the most taken");
            }
        }
    }
}

// A profile of real size (72 KB inflated, as printer profiles with tables
// are) is taken; one past the limit is refused, naming that limit.
TEST(PngReader, TakesProfilesUpToTheirLimit) {
    PngCase c = MakePngCase(6, 8, false);
    c.file.extraChunks = {{"iCCP", IccpData("Large sRGB", PaddedProfile(SrgbProfile(), 72000))}};
    Read r = ReadPng(EncodePng(c.file));
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_TRUE(SamePixels(r.pixels, c.bgra));
    c.file.extraChunks = {
        {"iCCP", IccpData("Near the limit", PaddedProfile(SrgbProfile(), kIccProfileLimit - 4096))},
        {"tEXt", Bytes(200000, 'x')}};
    c.file.extraChunks[1].second[7] = 0;
    r = ReadPng(EncodePng(c.file));
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_TRUE(SamePixels(r.pixels, c.bgra));
    c.file.extraChunks = {
        {"iCCP", IccpData("Huge", PaddedProfile(SrgbProfile(), kIccProfileLimit))}};
    r = ReadPng(EncodePng(c.file));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, "its ICC profile 'Huge' is over 1 MiB inflated, the most taken");
}

// Each damaged file is refused in the words every reader gives for it, read
// whole or in pieces.
TEST(PngReader, RefusesEachDamagedFileWithAReason) {
    for (const DamagedPng& c : DamagedPngs()) {
        SCOPED_TRACE(c.name);
        const Read r = ReadPng(c.file);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.reason, c.reason);
        MemorySource source(c.file);
        ByteBuffer whole;
        Bytes pixels(kPixelBufferSize);
        std::string reason;
        EXPECT_FALSE(
            ReadPngSource(source, whole, PixelBuffer(pixels.data(), pixels.size()), reason));
        EXPECT_EQ(reason, c.reason);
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
