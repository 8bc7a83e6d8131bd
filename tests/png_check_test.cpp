// The PNG reader of a build, judged through rezirod_png_check: every colour
// type and bit depth, and the damaged files. REZIROD_PNG_CHECK, when set, is
// the command that runs the program (as REZIROD_TOOL is for the tool), so that
// tools/test-windows.sh runs these same tests on the Windows reader under Wine.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/image_files.h"
#include "support/run_tool.h"

#ifndef REZIROD_PNG_CHECK_BINARY
#error "REZIROD_PNG_CHECK_BINARY names rezirod_png_check"
#endif

namespace rezirod::test {
namespace {

std::vector<std::string> CheckCommand() {
    if (const char* command = std::getenv("REZIROD_PNG_CHECK"); command && *command)
        return SplitCommand(command);
    return {REZIROD_PNG_CHECK_BINARY};
}

struct Checked {
    ToolResult run;
    Bytes pixels;
};

// The program run on `png` in a fresh folder.
Checked Check(const Bytes& png) {
    TempDir dir;
    EXPECT_TRUE(WriteBytes(dir / "in.png", png));
    std::vector<std::string> argv = CheckCommand();
    argv.insert(argv.end(), {"in.png", "out.bgra"});
    Checked c{RunProgram(argv, dir.path()), {}};
    if (c.run.status == 0) c.pixels = ReadBytes(dir / "out.bgra");
    return c;
}

std::size_t PixelsThatDiffer(const Bytes& got, const Bytes& want) {
    if (got.size() != want.size()) return want.size() / 4;
    std::size_t n = 0;
    for (std::size_t i = 0; i < got.size(); i += 4)
        n += !std::equal(&got[i], &got[i] + 4, &want[i]);
    return n;
}

TEST(PngCheck, SaysItReadsPng) {
    std::vector<std::string> argv = CheckCommand();
    argv.push_back("--supported");
    const ToolResult r = RunProgram(argv, TempDir().path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, 3), "yes");
}

class PngCheckForms : public ::testing::TestWithParam<PngForm> {};

TEST_P(PngCheckForms, DecodeToTheirPixels) {
    const PngForm& f = GetParam();
    const PngCase c = MakePngCase(f.colourType, f.bitDepth, f.transparency);
    const Checked r = Check(EncodePng(c.file));
    ASSERT_EQ(r.run.status, 0) << r.run.out << r.run.err;
    EXPECT_EQ(PixelsThatDiffer(r.pixels, c.bgra), 0u);
}

INSTANTIATE_TEST_SUITE_P(PngCheck, PngCheckForms, ::testing::ValuesIn(AllPngForms()),
                         [](const auto& p) { return std::string(p.param.name); });

// The pixels as stored, whatever the gamma chunk says.
TEST(PngCheck, IgnoresGamma) {
    PngCase c = MakePngCase(6, 8, false);
    c.file.extraChunks = {{"gAMA", {0, 0, 0x27, 0x10}}};
    const Checked r = Check(EncodePng(c.file));
    ASSERT_EQ(r.run.status, 0) << r.run.out << r.run.err;
    EXPECT_EQ(PixelsThatDiffer(r.pixels, c.bgra), 0u);
}

// A 16-bit sample is rounded to the nearest 8-bit value, v x 255 / 65535,
// on every build alike: 0x12FF (18.92 steps of 257) gives 0x13, not its
// high byte, and 51,466 (200.3 steps) gives 200, not 201.
TEST(PngCheck, SixteenBitSamplesAreRounded) {
    struct Sample {
        std::uint16_t wide;
        std::uint8_t narrow;
    };
    static constexpr Sample kSamples[] = {
        {0x0000, 0},   {0x0080, 0},   {0x0081, 1},   {0x12FF, 0x13}, {51466, 200},
        {51528, 200},  {51529, 201},  {0xFF7E, 254}, {0xFF80, 255},  {0xFFFF, 255},
    };
    constexpr std::size_t n = std::size(kSamples);
    // Red, green, blue and alpha each step through the table at its own
    // place, so that a channel swapped or a byte order turned cannot pass.
    PngFile rgba;
    rgba.colourType = 6;
    rgba.bitDepth = 16;
    Bytes want;
    for (std::size_t i = 0; i < 512 * 512; ++i) {
        const Sample s[4] = {kSamples[i % n], kSamples[(i / 3 + 1) % n], kSamples[(i / 7 + 2) % n],
                             kSamples[(i / 11 + 3) % n]};
        for (const Sample& c : s)
            rgba.rows.insert(rgba.rows.end(), {static_cast<std::uint8_t>(c.wide >> 8),
                                               static_cast<std::uint8_t>(c.wide & 0xFF)});
        want.insert(want.end(), {s[2].narrow, s[1].narrow, s[0].narrow, s[3].narrow});  // BGRA
    }
    const Checked r = Check(EncodePng(rgba));
    ASSERT_EQ(r.run.status, 0) << r.run.out << r.run.err;
    EXPECT_EQ(PixelsThatDiffer(r.pixels, want), 0u);
}

TEST(PngCheck, RefusesDamagedFiles) {
    for (const DamagedPng& d : DamagedPngs()) {
        SCOPED_TRACE(d.name);
        const Checked r = Check(d.file);
        EXPECT_EQ(r.run.status, 1) << r.run.err;
        EXPECT_EQ(r.run.out.substr(0, 9), "refused: ") << r.run.out;
        if (d.bySize) {
            EXPECT_NE(r.run.out.find(d.reason), std::string::npos) << r.run.out;
        }
    }
}

}  // namespace
}  // namespace rezirod::test
