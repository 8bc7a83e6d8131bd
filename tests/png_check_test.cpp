// The PNG reader of a build, judged through rezirod_png_check: every colour
// type and bit depth, and the damaged files. REZIROD_PNG_CHECK, when set, is
// the command that runs the program (as REZIROD_TOOL is for the tool), so that
// tools/test-windows.sh runs these same tests on the Windows reader under Wine.
#include <gtest/gtest.h>

#include <lcms2.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>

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

// An ICC profile as an iCCP chunk's data: its name, compression 0, the
// profile deflated. Made by Little CMS: sRGB itself, or sRGB's primaries
// with a linear curve (what an editor at linear precision embeds).
Bytes IccpChunk(const char* name, bool linear) {
    cmsHPROFILE p = nullptr;
    if (linear) {
        cmsToneCurve* one = cmsBuildGamma(nullptr, 1.0);
        cmsToneCurve* curves[3] = {one, one, one};
        cmsCIExyY white{0.3127, 0.3290, 1.0};
        const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
        p = cmsCreateRGBProfile(&white, &primaries, curves);
        cmsFreeToneCurve(one);
    } else {
        p = cmsCreate_sRGBProfile();
    }
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    Bytes profile(size);
    cmsSaveProfileToMem(p, profile.data(), &size);
    cmsCloseProfile(p);
    Bytes data(name, name + std::strlen(name) + 1);
    data.push_back(0);
    uLongf packed = compressBound(static_cast<uLong>(profile.size()));
    Bytes deflated(packed);
    compress2(deflated.data(), &packed, profile.data(), static_cast<uLong>(profile.size()), 9);
    data.insert(data.end(), deflated.begin(), deflated.begin() + static_cast<std::ptrdiff_t>(packed));
    return data;
}

Bytes Be32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

// The colour chunks: sRGB, or what says sRGB, is taken as stored; anything
// else is converted to sRGB (Linux) or refused with what it says (Windows,
// which has no conversion), never taken silently as sRGB.
TEST(PngCheck, ColourChunksOtherThanSrgbAreConvertedOrRefused) {
    const bool converts = std::getenv("REZIROD_PNG_CHECK") == nullptr;  // the Linux reader
    enum Outcome { kAsStored, kConverted };
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, Bytes>> chunks;
        Outcome outcome;
        const char* refusal;  // the Windows reader's reason, in part
    };
    const Bytes srgbChrm = [] {
        Bytes b;
        for (std::uint32_t v : {31270u, 32900u, 64000u, 33000u, 30000u, 60000u, 15000u, 6000u}) {
            const Bytes w = Be32(v);
            b.insert(b.end(), w.begin(), w.end());
        }
        return b;
    }();
    const Case cases[] = {
        {"no chunk", {}, kAsStored, nullptr},
        {"sRGB", {{"sRGB", {0}}}, kAsStored, nullptr},
        {"gAMA of 1/2.2", {{"gAMA", Be32(45455)}}, kAsStored, nullptr},
        {"gAMA of 1/2.2 and sRGB's cHRM", {{"gAMA", Be32(45455)}, {"cHRM", srgbChrm}}, kAsStored,
         nullptr},
        {"sRGB before a linear gAMA", {{"sRGB", {0}}, {"gAMA", Be32(100000)}}, kAsStored, nullptr},
        {"linear gAMA", {{"gAMA", Be32(100000)}}, kConverted, "gAMA or cHRM chunk"},
        // (The Windows reader goes by the profile's name.)
        {"an sRGB profile", {{"iCCP", IccpChunk("sRGB built-in", false)}}, kAsStored, nullptr},
        {"a linear profile", {{"iCCP", IccpChunk("Linear RGB", true)}}, kConverted,
         "colour profile 'Linear RGB'"},
    };
    // A mid grey, half transparent: linear 64 / 255 is about 137 in sRGB.
    PngFile png;
    png.rows.resize(512 * 512 * 4);
    for (std::size_t i = 0; i < png.rows.size(); i += 4) {
        png.rows[i] = png.rows[i + 1] = png.rows[i + 2] = 64;
        png.rows[i + 3] = 100;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        png.extraChunks = c.chunks;
        const Checked r = Check(EncodePng(png));
        if (!converts && c.refusal) {
            EXPECT_EQ(r.run.status, 1) << r.run.out;
            EXPECT_NE(r.run.out.find(c.refusal), std::string::npos) << r.run.out;
            continue;
        }
        ASSERT_EQ(r.run.status, 0) << r.run.out << r.run.err;
        ASSERT_EQ(r.pixels.size(), png.rows.size());
        for (std::size_t i = 0; i < r.pixels.size(); i += 4) {
            const int grey = r.pixels[i];
            if (c.outcome == kAsStored) {
                ASSERT_EQ(grey, 64) << i;
            } else {
                ASSERT_GE(grey, 136) << i;
                ASSERT_LE(grey, 138) << i;
            }
            ASSERT_EQ(r.pixels[i + 1], r.pixels[i]) << i;
            ASSERT_EQ(r.pixels[i + 2], r.pixels[i]) << i;
            ASSERT_EQ(r.pixels[i + 3], 100) << i;  // alpha as it was
        }
    }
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
