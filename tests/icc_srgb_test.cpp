// The judgement of an ICC profile as sRGB by what it holds, on profiles made
// by Little CMS: sRGB itself, and profiles that differ from it in one way.
#include "png/icc_srgb.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <vector>

namespace rezirod::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Save(cmsHPROFILE p) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    Bytes b(size);
    cmsSaveProfileToMem(p, b.data(), &size);
    cmsCloseProfile(p);
    return b;
}

// sRGB's white point and primaries, with the tone curve given.
Bytes RgbProfile(cmsToneCurve* curve, const cmsCIExyYTRIPLE& primaries) {
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const Bytes b = Save(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(curve);
    return b;
}

TEST(IccSrgb, TellsSrgbFromEveryOtherProfile) {
    const cmsCIExyYTRIPLE srgb{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    const cmsCIExyYTRIPLE adobe{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    const double srgbCurve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    // The sRGB curve sampled, as some editors store it.
    std::vector<cmsUInt16Number> samples(1024);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double x = static_cast<double>(i) / 1023.0;
        const double y = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        samples[i] = static_cast<cmsUInt16Number>(std::lround(y * 65535));
    }
    struct Case {
        const char* what;
        Bytes profile;
        bool srgb;
    };
    const Bytes lcmsSrgb = Save(cmsCreate_sRGBProfile());
    const Case cases[] = {
        {"sRGB", lcmsSrgb, true},
        {"sRGB's curve as a function",
         RgbProfile(cmsBuildParametricToneCurve(nullptr, 4, srgbCurve), srgb), true},
        {"sRGB's curve sampled",
         RgbProfile(cmsBuildTabulatedToneCurve16(nullptr, 1024, samples.data()), srgb), true},
        {"linear", RgbProfile(cmsBuildGamma(nullptr, 1.0), srgb), false},
        {"gamma 2.2", RgbProfile(cmsBuildGamma(nullptr, 2.2), srgb), false},
        {"wide-gamut primaries",
         RgbProfile(cmsBuildParametricToneCurve(nullptr, 4, srgbCurve), adobe), false},
        {"cut off in its tags", Bytes(lcmsSrgb.begin(), lcmsSrgb.begin() + 200), false},
        {"empty", {}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IccProfileIsSrgb(c.profile), c.srgb) << c.what;
}

}  // namespace
}  // namespace rezirod::test
