// The colour chunks read from a PNG file's bytes alone (the Windows and the
// page's readers), and which of them say sRGB.
#include "png/png_colour.h"

#include <gtest/gtest.h>

#include "support/image_files.h"

namespace rezirod::test {
namespace {

Bytes Be32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

Bytes Chrm(std::initializer_list<std::uint32_t> values) {
    Bytes b;
    for (std::uint32_t v : values) {
        const Bytes w = Be32(v);
        b.insert(b.end(), w.begin(), w.end());
    }
    return b;
}

Bytes File(const std::vector<std::pair<std::string, Bytes>>& chunks) {
    PngFile png;
    png.width = png.height = 1;
    png.rows = {1, 2, 3, 4};
    png.extraChunks = chunks;
    return EncodePng(png);
}

TEST(PngColour, ChunksAreReadAndJudged) {
    const Bytes srgbChrm = Chrm({31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000});
    const Bytes wideChrm = Chrm({31270, 32900, 64000, 33000, 21000, 71000, 15000, 6000});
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
        {"a profile", File({{"iCCP", {'P', 'r', 'o', 'f', 0, 0, 0x78, 0x9C}}}), false},
        // A gAMA of the wrong length is no gAMA; a chunk that runs past the
        // file ends the look.
        {"gAMA of 3 bytes", File({{"gAMA", {0, 1, 2}}}), true},
    };
    for (const Case& c : cases) {
        const PngColour colour = ReadPngColourChunks(c.file);
        EXPECT_EQ(DescribesSrgb(colour), c.srgb) << c.what;
    }
    const PngColour profile = ReadPngColourChunks(cases[7].file);
    EXPECT_TRUE(profile.hasIcc);
    EXPECT_EQ(profile.iccName, "Prof");
    EXPECT_EQ(profile.iccDeflated.size(), 2u);
    // Cut inside the gAMA chunk, or with a length word far past the end.
    Bytes cut = cases[4].file;
    cut.resize(33 + 10);
    EXPECT_EQ(ReadPngColourChunks(cut).gamma, 0u);
    Bytes huge = cases[4].file;
    huge[33] = 0xFF;  // gAMA's length word
    EXPECT_EQ(ReadPngColourChunks(huge).gamma, 0u);
    EXPECT_TRUE(DescribesSrgb(ReadPngColourChunks({})));
}

}  // namespace
}  // namespace rezirod::test
