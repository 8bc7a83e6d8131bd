// The conversion to sRGB by Little CMS (Debian's liblcms2-dev).
#include <lcms2.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "png/icc_srgb.h"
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

// The profile the chunks describe: the ICC profile itself (its colour space
// already checked against the image's), else one made of gAMA (an encoding
// gamma, so the curve is its inverse; 2.2 without one) and cHRM (sRGB's
// primaries without one).
Profile SourceProfile(const PngColour& colour, std::string& reason) {
    if (colour.hasIcc) {
        Profile p(cmsOpenProfileFromMem(colour.icc.data(),
                                        static_cast<cmsUInt32Number>(colour.icc.size())));
        if (!p) reason = "its ICC profile '" + colour.iccName + "' is damaged";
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
    cmsToneCurve* curve = cmsBuildGamma(nullptr, colour.gamma != 0 ? 100000.0 / colour.gamma : 2.2);
    if (!curve) {
        reason = "its gAMA chunk cannot be used";
        return nullptr;
    }
    Profile p;
    if (colour.grey) {
        // A grey image's gAMA: its curve, white as D65.
        p.reset(cmsCreateGrayProfile(&white, curve));
    } else {
        cmsToneCurve* curves[3] = {curve, curve, curve};
        p.reset(cmsCreateRGBProfile(&white, &primaries, curves));
    }
    cmsFreeToneCurve(curve);
    if (!p) reason = "its gAMA and cHRM chunks do not describe colours that can be converted";
    return p;
}

Transform Make(const Profile& from, cmsUInt32Number in, cmsUInt32Number out,
               cmsUInt32Number flags) {
    Profile srgb(cmsCreate_sRGBProfile());
    if (!srgb) return nullptr;
    return Transform(
        cmsCreateTransform(from.get(), in, srgb.get(), out, INTENT_RELATIVE_COLORIMETRIC, flags));
}

// True when the profile takes every probe colour (png/icc_srgb.h; every
// grey, for a grey profile) to within kSrgbTolerance of itself in sRGB:
// sRGB in what it does, whatever its name or bytes, so that it changes
// nothing. Judged on the profile's own numbers, not the faster transform's
// tables, which add errors of their own.
bool LeavesColoursAlone(const Profile& from, bool grey) {
    const Transform exact = Make(from, grey ? TYPE_GRAY_8 : TYPE_RGB_8, TYPE_RGB_DBL,
                                 cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    if (!exact) return false;
    const std::size_t count = grey ? 256 : kSrgbProbeCount;
    std::array<std::uint8_t, kSrgbProbeCount * 3> in{};
    for (std::size_t i = 0; i < count; ++i) {
        const std::array<std::uint8_t, 3> probe = SrgbProbe(grey ? 3 * 256 + i : i);
        if (grey)
            in[i] = probe[0];
        else
            std::memcpy(&in[i * 3], probe.data(), 3);
    }
    std::array<double, kSrgbProbeCount * 3> out{};
    cmsDoTransform(exact.get(), in.data(), out.data(), static_cast<cmsUInt32Number>(count));
    for (std::size_t i = 0; i < count * 3; ++i) {
        const double want = grey ? in[i / 3] : in[i];
        if (!(std::fabs(out[i] * 255 - want) <= kSrgbTolerance)) return false;
    }
    return true;
}

// The layouts a transform works on. An RGB image's pixels as they are; a
// greyscale image's grey alone (the pixels' red) into red, green and blue,
// done in blocks (Apply).
cmsUInt32Number InFormat(bool grey, bool sixteen) {
    if (grey) return sixteen ? TYPE_GRAY_16 : TYPE_GRAY_8;
    return sixteen ? TYPE_RGBA_16 : TYPE_BGRA_8;
}
cmsUInt32Number OutFormat(bool grey, bool sixteen) {
    if (grey) return sixteen ? TYPE_RGB_16 : TYPE_BGR_8;
    return sixteen ? TYPE_RGBA_16 : TYPE_BGRA_8;
}

constexpr std::size_t kBlock = 512;

}  // namespace

SrgbConversion::~SrgbConversion() {
    if (m_transform) cmsDeleteTransform(m_transform);
}

bool SrgbConversion::Prepare(const PngColour& colour, bool sixteen, std::string& reason) {
    if (!CheckColourChunks(colour, reason)) return false;
    // iCCP first: where it is present the other chunks are to be ignored.
    if (!colour.hasIcc && DescribesSrgb(colour)) return true;
    const Profile from = SourceProfile(colour, reason);
    if (!from) return false;
    if (LeavesColoursAlone(from, colour.grey)) return true;
    const cmsUInt32Number flags = colour.grey ? 0 : cmsFLAGS_COPY_ALPHA;
    Transform t =
        Make(from, InFormat(colour.grey, sixteen), OutFormat(colour.grey, sixteen), flags);
    if (!t) {
        reason = colour.hasIcc
                     ? "its ICC profile '" + colour.iccName + "' cannot be converted to sRGB"
                     : "its colours cannot be converted to sRGB";
        return false;
    }
    m_transform = t.release();
    m_grey = colour.grey;
    return true;
}

void SrgbConversion::Apply(PixelBuffer bgra) const {
    if (!m_grey) {
        cmsDoTransform(m_transform, bgra.data(), bgra.data(),
                       static_cast<cmsUInt32Number>(kTexelCount));
        return;
    }
    std::array<std::uint8_t, kBlock> grey{};
    std::array<std::uint8_t, kBlock * 3> bgr{};
    for (std::size_t first = 0; first < kTexelCount; first += kBlock) {
        const std::size_t n = std::min(kBlock, kTexelCount - first);
        std::uint8_t* const px = bgra.data() + first * 4;
        for (std::size_t i = 0; i < n; ++i) grey[i] = px[i * 4 + 2];
        cmsDoTransform(m_transform, grey.data(), bgr.data(), static_cast<cmsUInt32Number>(n));
        for (std::size_t i = 0; i < n; ++i) std::memcpy(px + i * 4, &bgr[i * 3], 3);
    }
}

void SrgbConversion::Apply(std::uint16_t* rgba, std::size_t pixels) const {
    if (!m_grey) {
        cmsDoTransform(m_transform, rgba, rgba, static_cast<cmsUInt32Number>(pixels));
        return;
    }
    std::array<std::uint16_t, kBlock> grey{};
    std::array<std::uint16_t, kBlock * 3> rgb{};
    for (std::size_t first = 0; first < pixels; first += kBlock) {
        const std::size_t n = std::min(kBlock, pixels - first);
        std::uint16_t* const px = rgba + first * 4;
        for (std::size_t i = 0; i < n; ++i) grey[i] = px[i * 4];
        cmsDoTransform(m_transform, grey.data(), rgb.data(), static_cast<cmsUInt32Number>(n));
        for (std::size_t i = 0; i < n; ++i) std::memcpy(px + i * 4, &rgb[i * 3], 3 * sizeof *px);
    }
}

}  // namespace rezirod
