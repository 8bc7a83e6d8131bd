// The colour chunks read from a PNG file's bytes alone (the file's own
// chunk scan, which every reader consults), which of them say sRGB, and
// which break a rule and refuse the image, naming the chunk and the fault.
#include "png/png_colour.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "png/icc_srgb.h"
#include "support/icc_profiles.h"
#include "support/image_files.h"

namespace rezirod::test {
namespace {

using Chunks = std::vector<std::pair<std::string, Bytes>>;

// A 1 x 1 file: `before` ahead of the image data, `after` behind it.
Bytes File(const Chunks& before, const Chunks& after = {}, std::uint8_t colourType = 6) {
    PngFile png;
    png.width = png.height = 1;
    png.colourType = colourType;
    png.rows = colourType == 6 ? Bytes{1, 2, 3, 4} : colourType == 3 ? Bytes{0} : Bytes{1};
    if (colourType == 3) png.palette = {1, 2, 3};
    png.extraChunks = before;
    Bytes file = EncodePng(png);
    for (const auto& [type, data] : after) {
        const Bytes chunk = PngChunk(type, data);
        file.insert(file.end() - 12, chunk.begin(), chunk.end());  // before IEND
    }
    return file;
}

TEST(PngColour, ChunksAreReadAndJudged) {
    const Bytes srgbChrm = ChrmData({31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000});
    const Bytes wideChrm = ChrmData({31270, 32900, 64000, 33000, 21000, 71000, 15000, 6000});
    struct Case {
        const char* what;
        Bytes file;
        bool srgb;
    };
    const Case cases[] = {
        {"nothing", File({}), true},
        {"sRGB", File({{"sRGB", {0}}}), true},
        {"gAMA 1/2.2", File({{"gAMA", Be32(45455)}}), true},
        {"gAMA 1/2.2, sRGB's cHRM", File({{"gAMA", Be32(45455)}, {"cHRM", srgbChrm}}), true},
        {"linear gAMA", File({{"gAMA", Be32(100000)}}), false},
        {"wide primaries", File({{"cHRM", wideChrm}}), false},
        {"sRGB over a linear gAMA", File({{"sRGB", {0}}, {"gAMA", Be32(100000)}}), true},
        {"a profile", File({{"iCCP", IccpData("Prof", SrgbProfile())}}), false},
    };
    for (const Case& c : cases) {
        const PngColour colour = ReadPngColourChunks(c.file);
        EXPECT_EQ(DescribesSrgb(colour), c.srgb) << c.what;
        EXPECT_EQ(colour.refusal, "") << c.what;
    }
    const PngColour profile = ReadPngColourChunks(cases[7].file);
    EXPECT_TRUE(profile.hasIcc);
    EXPECT_EQ(profile.iccName, "Prof");
    const Bytes data = IccpData("Prof", SrgbProfile());
    EXPECT_TRUE(std::equal(profile.iccDeflated.begin(), profile.iccDeflated.end(), data.begin() + 6,
                           data.end()));
    EXPECT_EQ(profile.iccDeflated.size(), data.size() - 6);
    // Cut inside the gAMA chunk, or with a length word far past the end:
    // the look ends there, and the decoder reports the damage.
    Bytes cut = cases[4].file;
    cut.resize(33 + 10);
    EXPECT_EQ(ReadPngColourChunks(cut).gamma, 0u);
    Bytes huge = cases[4].file;
    huge[33] = 0xFF;  // gAMA's length word
    EXPECT_EQ(ReadPngColourChunks(huge).gamma, 0u);
    EXPECT_TRUE(DescribesSrgb(ReadPngColourChunks({})));
    // The scan says which images are greyscale.
    EXPECT_TRUE(ReadPngColourChunks(File({}, {}, 0)).grey);
    EXPECT_FALSE(ReadPngColourChunks(File({}, {}, 3)).grey);
}

// Each colour chunk that is present but cannot be read, or that describes
// no real colours, and each limit on chunks: the reason names the chunk
// (or the limit) and what is wrong, whatever a decoder would make of it.
TEST(PngColour, ChunksThatCannotBeReadAreRefusedByName) {
    const Bytes adobe = RgbProfile(kAdobePrimaries, 2.2);
    Bytes cutStream = IccpData("Adobe RGB", adobe);
    cutStream.resize(cutStream.size() / 2);
    Chunks many;
    for (int i = 0; i < 999; ++i) many.push_back({"prVt", {}});  // with IHDR and IEND, 1,001
    Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
    text.resize(140000, 'x');
    struct Case {
        const char* what;
        Bytes file;
        const char* reason;  // in full, or nullptr: taken
    };
    const Case cases[] = {
        {"an empty name", File({{"iCCP", IccpData("", adobe)}}),
         "its iCCP chunk's profile name is empty"},
        {"compression method 1", File({{"iCCP", IccpData("Adobe RGB", adobe, 1)}}),
         "its iCCP chunk's compression method is 1, not 0 (deflate)"},
        {"a name of 80 characters", File({{"iCCP", IccpData(std::string(80, 'A'), adobe)}}),
         "its iCCP chunk's profile name is longer than 79 bytes, the most PNG allows"},
        {"a name of 79 characters", File({{"iCCP", IccpData(std::string(79, 'A'), adobe)}}),
         nullptr},
        {"a leading space", File({{"iCCP", IccpData(" Adobe RGB", adobe)}}),
         "its iCCP chunk's profile name begins with a space"},
        {"a trailing space", File({{"iCCP", IccpData("Adobe RGB ", adobe)}}),
         "its iCCP chunk's profile name ends with a space"},
        {"two spaces", File({{"iCCP", IccpData("Adobe  RGB", adobe)}}),
         "its iCCP chunk's profile name has two spaces in a row"},
        {"a control character", File({{"iCCP", IccpData("Adobe\nRGB", adobe)}}),
         "its iCCP chunk's profile name holds the byte 0x0A, which no name may"},
        {"no NUL", File({{"iCCP", {'A', 'd', 'o', 'b', 'e'}}}),
         "its iCCP chunk's profile name has no end (no NUL byte)"},
        {"no zlib stream", File({{"iCCP", {'A', 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}}}),
         "its iCCP chunk's profile is not a zlib stream"},
        {"a stream of 2 bytes", File({{"iCCP", {'A', 0, 0, 0x78, 0x9C}}}),
         "its iCCP chunk's profile is cut off"},
        {"iCCP after IDAT", File({}, {{"iCCP", IccpData("Adobe RGB", adobe)}}),
         "its iCCP chunk comes after the image data (IDAT), where PNG does not allow it"},
        {"gAMA after IDAT", File({}, {{"gAMA", Be32(45455)}}),
         "its gAMA chunk comes after the image data (IDAT), where PNG does not allow it"},
        {"cHRM after PLTE",  // (a palette image's PLTE comes first)
         File({{"cHRM", ChrmData({31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000})}}, {}, 3),
         "its cHRM chunk comes after the palette (PLTE), where PNG does not allow it"},
        {"two iCCP", File({{"iCCP", IccpData("A", adobe)}, {"iCCP", IccpData("B", adobe)}}),
         "it has more than one iCCP chunk"},
        {"two sRGB", File({{"sRGB", {0}}, {"sRGB", {0}}}), "it has more than one sRGB chunk"},
        {"an sRGB of 2 bytes", File({{"sRGB", {0, 0}}}), "its sRGB chunk is 2 bytes long, not 1"},
        {"rendering intent 4", File({{"sRGB", {4}}}),
         "its sRGB chunk's rendering intent is 4, not 0 to 3"},
        {"a gAMA of 3 bytes", File({{"gAMA", {0, 1, 2}}}), "its gAMA chunk is 3 bytes long, not 4"},
        {"gamma 0", File({{"gAMA", Be32(0)}}),
         "its gAMA chunk gives a gamma of 0, which describes no colours"},
        {"gamma past 2^31", File({{"gAMA", Be32(0x80000000u)}}),
         "its gAMA chunk's value 2147483648 is past PNG's largest number, 2^31 - 1"},
        {"gamma 0.00001", File({{"gAMA", Be32(1)}}),
         "its gAMA chunk gives a gamma of 0.00001, which describes no real colours (0.1 to 10 "
         "are taken)"},
        {"gamma 20", File({{"gAMA", Be32(2000000)}}),
         "its gAMA chunk gives a gamma of 20.00000, which describes no real colours (0.1 to 10 "
         "are taken)"},
        {"gamma 0.1", File({{"gAMA", Be32(10000)}}), nullptr},
        {"a cHRM of 31 bytes", File({{"cHRM", Bytes(31, 1)}}),
         "its cHRM chunk is 31 bytes long, not 32"},
        {"white y = 0",
         File({{"cHRM", ChrmData({31270, 0, 64000, 33000, 30000, 60000, 15000, 6000})}}),
         "its cHRM chunk's white point has y = 0, which is no colour"},
        {"blue x = 0",
         File({{"cHRM", ChrmData({31270, 32900, 64000, 33000, 30000, 60000, 0, 6000})}}),
         "its cHRM chunk's blue primary has x = 0, which is no colour"},
        {"all zeros", File({{"cHRM", Bytes(32, 0)}}),
         "its cHRM chunk's white point has x = 0, which is no colour"},
        {"red x + y over 1",
         File({{"cHRM", ChrmData({31270, 32900, 70000, 40000, 30000, 60000, 15000, 6000})}}),
         "its cHRM chunk's red primary has x + y = 1.10000, over 1, which is no colour"},
        {"a negative number",
         File({{"cHRM", ChrmData({31270, 32900, 64000, 33000, 0xFFFFFFFF, 60000, 15000, 6000})}}),
         "its cHRM chunk's green primary is past PNG's largest number, 2^31 - 1"},
        {"primaries on one line",
         File({{"cHRM", ChrmData({31270, 32900, 60000, 30000, 40000, 20000, 20000, 10000})}}),
         "its cHRM chunk's primaries lie on one line, so they mix to no colour space"},
        {"white outside the primaries",
         File({{"cHRM", ChrmData({70000, 25000, 64000, 33000, 30000, 60000, 15000, 6000})}}),
         "its cHRM chunk's white point lies outside its primaries, so they mix to no white"},
        {"1,001 chunks", File(many),
         "it has over 1,000 chunks besides its image data, the most taken"},
        {"1,000 chunks", File(Chunks(many.begin() + 1, many.end())), nullptr},
        {"text over 256 KiB", File({{"tEXt", text}, {"zTXt", text}}),
         "its text and other ancillary chunks (tEXt, zTXt, iTXt, sPLT, eXIf) pass 256 KiB "
         "together, the most taken"},
        {"a cut stream (which inflating finds)", File({{"iCCP", cutStream}}), nullptr},
    };
    for (const Case& c : cases) {
        const PngColour colour = ReadPngColourChunks(c.file);
        EXPECT_EQ(colour.refusal, c.reason ? c.reason : "") << c.what;
    }
}

// The profile as a reader inflated it, against what the scan found: none
// (the decoder dropped it), too large, not what its checksum says, cut off,
// or for colours other than the image's.
TEST(PngColour, ProfilesAreCheckedAsInflated) {
    const Bytes srgb = SrgbProfile(), grey = GreyProfile(0), cmyk = CmykProfile();
    const Bytes large = PaddedProfile(srgb, kIccProfileLimit);
    const auto adler = [](const Bytes& b) {
        return static_cast<std::uint32_t>(
            adler32(adler32(0, nullptr, 0), b.data(), static_cast<uInt>(b.size())));
    };
    const Bytes truncated(srgb.begin(), srgb.begin() + 300);
    const std::string cutOff = "its ICC profile 'P' is damaged: it is 300 bytes, its header says " +
                               std::to_string(srgb.size());
    struct Case {
        const char* what;
        const Bytes* profile;
        std::uint32_t checksum;
        bool greyImage;
        const char* reason;
    };
    const Bytes none;
    const Case cases[] = {
        {"sRGB", &srgb, adler(srgb), false, nullptr},
        {"grey on grey", &grey, adler(grey), true, nullptr},
        {"dropped", &none, 1, false,
         "its ICC profile 'P' cannot be read: the decoder gives none, so the iCCP chunk's "
         "compressed data is damaged or the profile is not for the image's colours"},
        {"over 1 MiB", &large, adler(large), false,
         "its ICC profile 'P' is over 1 MiB inflated, the most taken"},
        {"a bad checksum", &srgb, adler(srgb) ^ 1, false,
         "its ICC profile 'P' fails its checksum (Adler-32): the iCCP chunk's compressed data is "
         "damaged"},
        {"cut off", &truncated, adler(truncated), false, cutOff.c_str()},
        {"RGB on grey", &srgb, adler(srgb), true,
         "its ICC profile 'P' is for RGB colours, and the image is greyscale"},
        {"grey on colour", &grey, adler(grey), false,
         "its ICC profile 'P' is for grey, and the image is in colour"},
        {"CMYK", &cmyk, adler(cmyk), false,
         "its ICC profile 'P' is for CMYK colours; PNG takes an RGB profile for a colour image"},
    };
    for (const Case& c : cases) {
        PngColour colour;
        colour.hasIcc = true;
        colour.iccName = "P";
        colour.icc = *c.profile;
        colour.iccAdler = c.checksum;
        colour.grey = c.greyImage;
        std::string reason;
        EXPECT_EQ(CheckColourChunks(colour, reason), c.reason == nullptr) << c.what;
        EXPECT_EQ(reason, c.reason ? c.reason : "") << c.what;
    }
}

}  // namespace
}  // namespace rezirod::test
