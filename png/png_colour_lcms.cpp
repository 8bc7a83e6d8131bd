// The conversion to sRGB by Little CMS (Debian's liblcms2-dev).
#include <lcms2.h>

#include <cstring>
#include <memory>

#include "png/png_colour.h"

namespace rezirod {
namespace {

struct CloseProfile {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
using Profile = std::unique_ptr<void, CloseProfile>;

struct DeleteTransform {
    void operator()(void* t) const { cmsDeleteTransform(t); }
};
using Transform = std::unique_ptr<void, DeleteTransform>;

// The profile the chunks describe: the ICC profile itself, else one made of
// gAMA (an encoding gamma, so the curve is its inverse; 2.2 without one) and
// cHRM (sRGB's primaries without one).
Profile SourceProfile(const PngColour& colour, std::string& reason) {
    if (colour.hasIcc) {
        if (colour.icc.empty()) {
            reason = "its ICC profile '" + colour.iccName + "' cannot be read";
            return nullptr;
        }
        Profile p(cmsOpenProfileFromMem(colour.icc.data(),
                                        static_cast<cmsUInt32Number>(colour.icc.size())));
        if (!p) {
            reason = "its ICC profile '" + colour.iccName + "' is damaged";
            return nullptr;
        }
        if (cmsGetColorSpace(p.get()) != cmsSigRgbData) {
            reason = "its ICC profile '" + colour.iccName +
                     "' is not for RGB colours, which is not supported";
            return nullptr;
        }
        return p;
    }
    static constexpr std::array<std::uint32_t, 8> kSrgb = {31270, 32900, 64000, 33000,
                                                           30000, 60000, 15000, 6000};
    const std::array<std::uint32_t, 8>& c = colour.hasChrm ? colour.chrm : kSrgb;
    const auto xyY = [&](std::size_t i) {
        return cmsCIExyY{c[i] / 100000.0, c[i + 1] / 100000.0, 1.0};
    };
    const cmsCIExyY white = xyY(0);
    const cmsCIExyYTRIPLE primaries{xyY(2), xyY(4), xyY(6)};
    cmsToneCurve* curve =
        cmsBuildGamma(nullptr, colour.gamma != 0 ? 100000.0 / colour.gamma : 2.2);
    if (!curve) {
        reason = "its gAMA chunk cannot be used";
        return nullptr;
    }
    cmsToneCurve* curves[3] = {curve, curve, curve};
    Profile p(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(curve);
    if (!p) reason = "its gAMA and cHRM chunks do not describe colours that can be converted";
    return p;
}

Transform Make(const Profile& from, cmsUInt32Number format) {
    Profile srgb(cmsCreate_sRGBProfile());
    if (!srgb) return nullptr;
    return Transform(cmsCreateTransform(from.get(), format, srgb.get(), format,
                                        INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_COPY_ALPHA));
}

// True when the transform leaves every 8-bit grey and every step of each
// primary as it was: a profile that is sRGB in all but name (an editor's
// own sRGB profile), which then changes nothing.
bool LeavesEightBitsAlone(void* transform) {
    std::array<std::uint8_t, 4 * 256 * 4> in{};
    for (std::size_t v = 0; v < 256; ++v)
        for (std::size_t ramp = 0; ramp < 4; ++ramp) {
            std::uint8_t* px = &in[(ramp * 256 + v) * 4];
            for (std::size_t c = 0; c < 3; ++c)
                px[c] = ramp == 3 || ramp == c ? static_cast<std::uint8_t>(v) : 0;
            px[3] = 255;
        }
    std::array<std::uint8_t, 4 * 256 * 4> out{};
    cmsDoTransform(transform, in.data(), out.data(), 4 * 256);
    return in == out;
}

}  // namespace

SrgbConversion::~SrgbConversion() {
    if (m_transform) cmsDeleteTransform(m_transform);
}

bool SrgbConversion::Prepare(const PngColour& colour, bool sixteen, std::string& reason) {
    // iCCP first: where it is present the other chunks are to be ignored.
    if (!colour.hasIcc && DescribesSrgb(colour)) return true;
    const Profile from = SourceProfile(colour, reason);
    if (!from) return false;
    if (colour.hasIcc) {
        const Transform eight = Make(from, TYPE_BGRA_8);
        if (!eight) {
            reason = "its ICC profile '" + colour.iccName + "' cannot be converted to sRGB";
            return false;
        }
        if (LeavesEightBitsAlone(eight.get())) return true;
    }
    Transform t = Make(from, sixteen ? TYPE_RGBA_16 : TYPE_BGRA_8);
    if (!t) {
        reason = "its colours cannot be converted to sRGB";
        return false;
    }
    m_transform = t.release();
    return true;
}

void SrgbConversion::Apply(PixelBuffer bgra) const {
    cmsDoTransform(m_transform, bgra.data(), bgra.data(),
                   static_cast<cmsUInt32Number>(kTexelCount));
}

void SrgbConversion::Apply(std::uint16_t* rgba, std::size_t pixels) const {
    cmsDoTransform(m_transform, rgba, rgba, static_cast<cmsUInt32Number>(pixels));
}

}  // namespace rezirod
