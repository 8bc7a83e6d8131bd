// The judgement of an ICC profile as sRGB by what it does: on profiles made
// by Little CMS (sRGB itself, and profiles that differ from it in one way)
// and on those Debian ships; and the same judgement by the conversion of
// the Linux programs, which tries the profile through Little CMS itself.
#include "png/icc_srgb.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <vector>

#include "png/png_colour.h"
#include "support/icc_profiles.h"

namespace rezirod::test {
namespace {

struct Case {
    std::string what;
    Bytes profile;
    bool srgb;
};

std::vector<Case> Profiles() {
    // sRGB's primaries to four decimals, as Ghostscript's sRGB profile and
    // others hold them.
    const Primaries rounded{0.6400, 0.3300, 0.3000, 0.6000, 0.1500, 0.0600};
    const Primaries nudged{0.6400, 0.3300, 0.3000, 0.6000, 0.1500, 0.0650};
    const Bytes lcmsSrgb = SrgbProfile();
    std::vector<Case> cases = {
        {"sRGB", lcmsSrgb, true},
        {"sRGB's curve sampled at 1,024 points", RgbProfile(kSrgbPrimaries, 0, 1024), true},
        {"sRGB's curve sampled at 4,096 points", RgbProfile(rounded, 0, 4096), true},
        {"linear", RgbProfile(kSrgbPrimaries, 1.0), false},
        {"gamma 2.2", RgbProfile(kSrgbPrimaries, 2.2), false},
        {"wide-gamut primaries", RgbProfile(kAdobePrimaries, 0), false},
        {"blue's y off by 0.005", RgbProfile(nudged, 0), false},
        {"grey with sRGB's curve", GreyProfile(0), true},
        {"linear grey", GreyProfile(1.0), false},
        {"grey of gamma 2.2", GreyProfile(2.2), false},
        {"CMYK", CmykProfile(), false},
        {"cut off in its tags", Bytes(lcmsSrgb.begin(), lcmsSrgb.begin() + 200), false},
        {"empty", {}, false},
    };
    // Debian's: Ghostscript's sRGB (0.51 of a step from sRGB at its worst)
    // and sGray-named profiles, its Adobe RGB and others.
    const std::pair<const char*, bool> debian[] = {
        {"ghostscript/srgb.icc", true},         {"ghostscript/default_rgb.icc", true},
        {"ghostscript/default_gray.icc", true}, {"ghostscript/sgray.icc", false},
        {"ghostscript/a98.icc", false},         {"ghostscript/esrgb.icc", false},
        {"ghostscript/rommrgb.icc", false},     {"ghostscript/ps_gray.icc", false},
    };
    for (const auto& [name, srgb] : debian)
        if (Bytes p = DebianProfile(name); !p.empty()) cases.push_back({name, p, srgb});
    return cases;
}

TEST(IccSrgb, TellsSrgbFromEveryOtherProfile) {
    for (const Case& c : Profiles()) EXPECT_EQ(IccProfileIsSrgb(c.profile), c.srgb) << c.what;
}

// The conversion of this build needs none for exactly the profiles judged
// sRGB above (the Linux programs: through Little CMS), and converts the
// others of RGB or grey.
TEST(IccSrgb, TheConversionAgrees) {
    for (const Case& c : Profiles()) {
        if (c.profile.size() < 20) continue;
        const std::string space(c.profile.begin() + 16, c.profile.begin() + 20);
        if (space != "RGB " && space != "GRAY") continue;
        if (c.what == "cut off in its tags") continue;
        PngColour colour;
        colour.hasIcc = true;
        colour.iccName = c.what;
        colour.icc = c.profile;
        colour.iccAdler = static_cast<std::uint32_t>(
            adler32(adler32(0, nullptr, 0), c.profile.data(), static_cast<uInt>(c.profile.size())));
        colour.grey = space == "GRAY";
        for (bool sixteen : {false, true}) {
            SrgbConversion conversion;
            std::string reason;
            ASSERT_TRUE(conversion.Prepare(colour, sixteen, reason)) << c.what << ": " << reason;
            EXPECT_EQ(conversion.Needed(), !c.srgb) << c.what;
        }
    }
}

}  // namespace
}  // namespace rezirod::test
