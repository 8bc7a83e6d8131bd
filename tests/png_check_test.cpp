// The PNG reader of a build, judged through rezirod_png_check: every colour
// type and bit depth, and the damaged files. REZIROD_PNG_CHECK, when set, is
// the command that runs the program (as REZIROD_TOOL is for the tool), so that
// tools/test-windows.sh runs these same tests on the Windows reader under Wine.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "support/icc_profiles.h"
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

// Every pixel of `pixels` a grey of `alpha`: 64 as stored, or, converted,
// linear 64 / 255 in sRGB (about 137).
void ExpectGreys(const Bytes& pixels, bool asStored, int alpha) {
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        const int grey = pixels[i];
        if (asStored) {
            ASSERT_EQ(grey, 64) << i;
        } else {
            ASSERT_GE(grey, 136) << i;
            ASSERT_LE(grey, 138) << i;
        }
        ASSERT_EQ(pixels[i + 1], grey) << i;
        ASSERT_EQ(pixels[i + 2], grey) << i;
        ASSERT_EQ(pixels[i + 3], alpha) << i;  // alpha as it was
    }
}

// An ICC profile as an iCCP chunk's data, made by Little CMS: sRGB itself,
// or sRGB's primaries with a linear curve (what an editor at linear
// precision embeds).
Bytes IccpChunk(const char* name, bool linear) {
    return IccpData(name, linear ? RgbProfile(kSrgbPrimaries, 1.0) : SrgbProfile());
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
    const Bytes srgbChrm = ChrmData({31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000});
    const Case cases[] = {
        {"no chunk", {}, kAsStored, nullptr},
        {"sRGB", {{"sRGB", {0}}}, kAsStored, nullptr},
        {"gAMA of 1/2.2", {{"gAMA", Be32(45455)}}, kAsStored, nullptr},
        {"gAMA of 1/2.2 and sRGB's cHRM",
         {{"gAMA", Be32(45455)}, {"cHRM", srgbChrm}},
         kAsStored,
         nullptr},
        {"sRGB before a linear gAMA", {{"sRGB", {0}}, {"gAMA", Be32(100000)}}, kAsStored, nullptr},
        {"linear gAMA", {{"gAMA", Be32(100000)}}, kConverted, "gAMA or cHRM chunk"},
        // (The Windows reader goes by the profile's name.)
        {"an sRGB profile", {{"iCCP", IccpChunk("sRGB built-in", false)}}, kAsStored, nullptr},
        {"a linear profile",
         {{"iCCP", IccpChunk("Linear RGB", true)}},
         kConverted,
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
        ExpectGreys(r.pixels, c.outcome == kAsStored, 100);
    }
}

// The Linux reader converts colours; the Windows one (run through
// REZIROD_PNG_CHECK under Wine) refuses what is not sRGB.
bool Converts() { return std::getenv("REZIROD_PNG_CHECK") == nullptr; }

// 8-bit RGB, every pixel one of the colours a profile is judged on: each
// value of red, green, blue alone and of grey, then a grid of 6 levels.
struct Probes {
    PngFile png;
    Bytes bgra;
};
Probes ProbeImage() {
    std::vector<std::array<std::uint8_t, 3>> colours;
    for (int ramp = 0; ramp < 4; ++ramp)
        for (int v = 0; v < 256; ++v) {
            const auto on = [&](int c) {
                return static_cast<std::uint8_t>(ramp == c || ramp == 3 ? v : 0);
            };
            colours.push_back({on(0), on(1), on(2)});
        }
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                colours.push_back({static_cast<std::uint8_t>(r * 51),
                                   static_cast<std::uint8_t>(g * 51),
                                   static_cast<std::uint8_t>(b * 51)});
    Probes p;
    p.png.colourType = 2;
    for (std::size_t i = 0; i < 512 * 512; ++i) {
        const auto& c = colours[i % colours.size()];
        p.png.rows.insert(p.png.rows.end(), c.begin(), c.end());
        p.bgra.insert(p.bgra.end(), {c[2], c[1], c[0], 255});
    }
    return p;
}

// A profile that is sRGB by what it does changes nothing on any reader,
// whatever its name or bytes: Debian's sRGB profiles (Ghostscript's, 0.51 of
// a step from sRGB at its worst, whose conversion at 8 bits would put 20 of
// these values 1 off), and sRGB's curve sampled with its primaries rounded.
TEST(PngCheck, SrgbProfilesChangeNothing) {
    struct Case {
        std::string what;
        Bytes profile;
    };
    std::vector<Case> cases = {
        {"Little CMS's sRGB", SrgbProfile()},
        {"sRGB's curve sampled, primaries to four decimals",
         RgbProfile({0.6400, 0.3300, 0.3000, 0.6000, 0.1500, 0.0600}, 0, 4096)},
    };
    for (const char* name : {"ghostscript/srgb.icc", "ghostscript/default_rgb.icc"}) {
        Bytes p = DebianProfile(name);
        if (p.empty()) {
            ADD_FAILURE() << "/usr/share/color/icc/" << name
                          << " is not installed (Debian's ghostscript package)";
            continue;
        }
        cases.push_back({name, p});
    }
    Probes probes = ProbeImage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        probes.png.extraChunks = {
            {"iCCP", IccpData("Artifex Software sRGB ICC Profile", c.profile)}};
        const Checked r = Check(EncodePng(probes.png));
        ASSERT_EQ(r.run.status, 0) << r.run.out << r.run.err;
        EXPECT_EQ(PixelsThatDiffer(r.pixels, probes.bgra), 0u);
    }
}

// A greyscale image takes a grey profile, and a colour image an RGB one:
// a grey profile with sRGB's curve changes nothing; another is converted
// (Linux; grey 64 through a linear profile is about 137) or refused
// (Windows); the wrong kind for the image is refused on every reader.
TEST(PngCheck, GreyProfilesAreConvertedOrRefused) {
    enum Outcome { kAsStored, kConverted, kRefused };
    struct Case {
        std::string what;
        std::uint8_t colourType;
        std::uint8_t bitDepth;
        Bytes profile;
        Outcome outcome;
        const char* reason;  // where refused (kConverted: by the Windows reader), in part
    };
    std::vector<Case> cases = {
        {"grey, sRGB's curve", 0, 8, GreyProfile(0), kAsStored, nullptr},
        {"grey and alpha at 16 bits, sRGB's curve", 4, 16, GreyProfile(0), kAsStored, nullptr},
        {"grey, linear", 0, 8, GreyProfile(1.0), kConverted,
         "holds the colour profile 'P', which is not sRGB's grey"},
        {"grey at 16 bits, linear", 0, 16, GreyProfile(1.0), kConverted,
         "holds the colour profile 'P', which is not sRGB's grey"},
        {"grey, an RGB profile", 0, 8, SrgbProfile(), kRefused,
         "its ICC profile 'P' is for RGB colours, and the image is greyscale"},
        {"RGB, a grey profile", 2, 8, GreyProfile(0), kRefused,
         "its ICC profile 'P' is for grey, and the image is in colour"},
        {"RGB, a CMYK profile", 2, 8, CmykProfile(), kRefused,
         "its ICC profile 'P' is for CMYK colours; PNG takes an RGB profile for a colour image"},
    };
    if (Bytes p = DebianProfile("ghostscript/default_gray.icc"); !p.empty())
        cases.push_back({"grey, Debian's sGray", 0, 8, p, kAsStored, nullptr});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PngFile png;
        png.colourType = c.colourType;
        png.bitDepth = c.bitDepth;
        const std::size_t samples = c.colourType == 0 ? 1 : c.colourType == 4 ? 2 : 3;
        const std::size_t width = c.bitDepth / 8;
        // Grey 64 (or 64 x 257), alpha 100.
        for (std::size_t i = 0; i < 512 * 512 * samples; ++i) {
            const bool alpha = c.colourType == 4 && i % 2 == 1;
            const std::uint16_t v =
                static_cast<std::uint16_t>((alpha ? 100 : 64) * (width == 2 ? 257 : 1));
            if (width == 2) png.rows.push_back(static_cast<std::uint8_t>(v >> 8));
            png.rows.push_back(static_cast<std::uint8_t>(v));
        }
        png.extraChunks = {{"iCCP", IccpData("P", c.profile)}};
        const Checked r = Check(EncodePng(png));
        if (c.outcome == kRefused || (c.outcome == kConverted && !Converts())) {
            EXPECT_EQ(r.run.status, 1) << r.run.out;
            // The system's decoder (WIC) gives no profile that does not fit
            // the image, and so the reason cannot say what it holds.
            const bool unread =
                !Converts() &&
                r.run.out.find("cannot be read: the decoder gives none") != std::string::npos;
            if (c.outcome == kRefused && unread) continue;
            EXPECT_NE(r.run.out.find(c.reason), std::string::npos) << r.run.out;
            continue;
        }
        ASSERT_EQ(r.run.status, 0) << r.run.out << r.run.err;
        ASSERT_EQ(r.pixels.size(), std::size_t{512 * 512 * 4});
        ExpectGreys(r.pixels, c.outcome == kAsStored, c.colourType == 4 ? 100 : 255);
    }
}

// A colour chunk that is present but cannot be read, or that describes no
// real colours, is refused by name on every reader, never skipped as if it
// were not there, and so is a file past the limits on chunks. The same
// Adobe RGB profile stored correctly is converted (Linux) or refused as not
// sRGB (Windows).
TEST(PngCheck, ColourChunksThatCannotBeReadAreRefused) {
    const Bytes adobe = RgbProfile(kAdobePrimaries, 2.2);
    const Bytes intact = IccpData("Adobe RGB", adobe);
    Bytes cut = intact;
    cut.resize(intact.size() / 2);
    Bytes badChecksum = intact;
    badChecksum.back() ^= 0x55;
    // A cut or corrupt stream is dropped by one decoder (then the profile is
    // missing), inflated by another (then its checksum fails): either way
    // the reason says the compressed data is damaged.
    const char* damaged = "the iCCP chunk's compressed data is damaged";
    std::vector<std::pair<std::string, Bytes>> many;
    for (int i = 0; i < 1001; ++i) many.push_back({"prVt", {}});
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, Bytes>> before, after;  // the image data
        const char* reason;
    };
    const Case cases[] = {
        {"an empty name",
         {{"iCCP", IccpData("", adobe)}},
         {},
         "its iCCP chunk's profile name is empty"},
        {"compression method 1",
         {{"iCCP", IccpData("Adobe RGB", adobe, 1)}},
         {},
         "its iCCP chunk's compression method is 1, not 0 (deflate)"},
        {"a deflate stream cut in half", {{"iCCP", cut}}, {}, damaged},
        {"a name of 80 characters",
         {{"iCCP", IccpData(std::string(80, 'N'), adobe)}},
         {},
         "its iCCP chunk's profile name is longer than 79 bytes"},
        {"a leading space",
         {{"iCCP", IccpData(" Adobe RGB", adobe)}},
         {},
         "its iCCP chunk's profile name begins with a space"},
        {"a bad Adler checksum", {{"iCCP", badChecksum}}, {}, damaged},
        {"iCCP after IDAT",
         {},
         {{"iCCP", intact}},
         "its iCCP chunk comes after the image data (IDAT)"},
        {"white point y = 0",
         {{"cHRM", ChrmData({31270, 0, 64000, 33000, 30000, 60000, 15000, 6000})}},
         {},
         "its cHRM chunk's white point has y = 0, which is no colour"},
        {"collinear primaries",
         {{"cHRM", ChrmData({31270, 32900, 60000, 30000, 40000, 20000, 20000, 10000})}},
         {},
         "its cHRM chunk's primaries lie on one line"},
        {"gamma 0", {{"gAMA", Be32(0)}}, {}, "its gAMA chunk gives a gamma of 0"},
        {"1,001 private chunks",
         many,
         {},
         "it has over 1,000 chunks besides its image data, the most taken"},
        {"the profile stored correctly", {{"iCCP", intact}}, {}, nullptr},
    };
    PngFile png;
    png.rows.resize(512 * 512 * 4, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        png.extraChunks = c.before;
        Bytes file = EncodePng(png);
        for (const auto& [type, data] : c.after) {
            const Bytes chunk = PngChunk(type, data);
            file.insert(file.end() - 12, chunk.begin(), chunk.end());  // before IEND
        }
        const Checked r = Check(file);
        if (c.reason == nullptr) {
            if (Converts()) {
                EXPECT_EQ(r.run.status, 0) << r.run.out << r.run.err;
            } else {
                EXPECT_EQ(r.run.status, 1);
                EXPECT_NE(r.run.out.find("colour profile 'Adobe RGB', which is not sRGB"),
                          std::string::npos)
                    << r.run.out;
            }
            continue;
        }
        EXPECT_EQ(r.run.status, 1) << r.run.out << r.run.err;
        EXPECT_NE(r.run.out.find(c.reason), std::string::npos) << r.run.out;
        EXPECT_EQ(std::count(r.run.out.begin(), r.run.out.end(), '\n'), 1) << r.run.out;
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
        {0x0000, 0},  {0x0080, 0},  {0x0081, 1},   {0x12FF, 0x13}, {51466, 200},
        {51528, 200}, {51529, 201}, {0xFF7E, 254}, {0xFF80, 255},  {0xFFFF, 255},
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

// Every reader this machine runs: the one named by REZIROD_PNG_CHECK (the
// Windows reader under Wine), else this build's and, where built, the
// page's (stb_image).
std::vector<std::vector<std::string>> EveryReader() {
    if (std::getenv("REZIROD_PNG_CHECK")) return {CheckCommand()};
    std::vector<std::vector<std::string>> readers = {{REZIROD_PNG_CHECK_BINARY}};
#ifdef REZIROD_PNG_CHECK_STB_BINARY
    readers.push_back({REZIROD_PNG_CHECK_STB_BINARY});
#endif
    return readers;
}

// Each damaged file is refused by every reader in the same words, which
// are the importer's; the file they were made from is taken by each.
TEST(PngCheck, EveryReaderRefusesEachDamageInTheSameWords) {
    const std::vector<DamagedPng> damaged = DamagedPngs();
    TempDir dir;
    for (const DamagedPng& d : damaged)
        ASSERT_TRUE(WriteBytes(dir / (std::string(d.name) + ".png"), d.file));
    ASSERT_TRUE(WriteBytes(dir / "intact.png", EncodePng(MakePngCase(6, 8, false).file)));
    for (const std::vector<std::string>& reader : EveryReader()) {
        SCOPED_TRACE(reader.back());
        std::vector<std::string> argv = reader;
        argv.insert(argv.end(), {"intact.png", "out.bgra"});
        const ToolResult intact = RunProgram(argv, dir.path());
        EXPECT_EQ(intact.status, 0) << intact.out << intact.err;
        for (const DamagedPng& d : damaged) {
            SCOPED_TRACE(d.name);
            argv = reader;
            argv.insert(argv.end(), {std::string(d.name) + ".png", "out.bgra"});
            const ToolResult r = RunProgram(argv, dir.path());
            EXPECT_EQ(r.status, 1) << r.err;
            // (The Windows program's line ends in CR LF.)
            std::string line = r.out;
            std::erase(line, '\r');
            EXPECT_EQ(line, "refused: " + d.reason + "\n");
        }
    }
}

}  // namespace
}  // namespace rezirod::test
