/*
 * Makes ICC profiles in memory with Little CMS and wraps them as the data of PNG colour chunks.
 * Each maker builds a profile handle and passes it to Save, which turns it into bytes and closes
 * it, so no handle outlives its maker. Tone curves are the makers' own to free, after the profile
 * has been saved.
 */
#include "support/icc_profiles.h"

#include <lcms2.h>
#include <zlib.h>

#include <cmath>
#include <fstream>
#include <iterator>

namespace rezirod::test {
namespace {

// Takes over the handle and closes it. The first call, given no buffer, only reports the size; the
// second fills the buffer.
Bytes Save(cmsHPROFILE p) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    Bytes b(size);
    cmsSaveProfileToMem(p, b.data(), &size);
    cmsCloseProfile(p);
    return b;
}

// A gamma, or sRGB's curve sampled.
cmsToneCurve* Curve(double gamma, std::size_t samples) {
    // A gamma of 0 asks for the sampled curve, which needs at least two samples because positions
    // are divided by samples - 1.
    if (gamma != 0) return cmsBuildGamma(nullptr, gamma);
    std::vector<cmsUInt16Number> table(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        const double x = static_cast<double>(i) / static_cast<double>(samples - 1);
        // sRGB's decoding from stored to linear light: with 1,024 samples, i = 41 (x = 0.0401) is
        // still on the straight part and i = 42 (x = 0.0411) is on the power curve.
        const double y = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        table[i] = static_cast<cmsUInt16Number>(std::lround(y * 65535));
    }
    return cmsBuildTabulatedToneCurve16(nullptr, static_cast<cmsUInt32Number>(samples),
                                        table.data());
}

const cmsCIExyY kD65{0.3127, 0.3290, 1.0};

}  // namespace

Bytes SrgbProfile() { return Save(cmsCreate_sRGBProfile()); }

Bytes RgbProfile(const Primaries& p, double gamma, std::size_t samples) {
    const cmsCIExyYTRIPLE primaries{{p.rx, p.ry, 1.0}, {p.gx, p.gy, 1.0}, {p.bx, p.by, 1.0}};
    cmsToneCurve* curve = Curve(gamma, samples);
    // One curve stands in all three places, so it is freed once, not three times.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const Bytes b = Save(cmsCreateRGBProfile(&kD65, &primaries, curves));
    cmsFreeToneCurve(curve);
    return b;
}

Bytes GreyProfile(double gamma) {
    cmsToneCurve* curve = Curve(gamma, 1024);
    const Bytes b = Save(cmsCreateGrayProfile(&kD65, curve));
    cmsFreeToneCurve(curve);
    return b;
}

Bytes CmykProfile() { return Save(cmsCreateInkLimitingDeviceLink(cmsSigCmykData, 300)); }

Bytes PaddedProfile(const Bytes& profile, std::size_t bytes) {
    cmsHPROFILE p =
        cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
    const Bytes zeros(bytes, 0);
    cmsWriteRawTag(p, static_cast<cmsTagSignature>(0x7A65726F), zeros.data(),  // 'zero'
                   static_cast<cmsUInt32Number>(zeros.size()));
    return Save(p);
}

Bytes DebianProfile(const std::string& name) {
    std::ifstream in("/usr/share/color/icc/" + name, std::ios::binary);
    if (!in) return {};
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes IccpData(const std::string& name, const Bytes& profile, std::uint8_t method) {
    Bytes data(name.begin(), name.end());
    data.push_back(0);
    data.push_back(method);
    uLongf packed = compressBound(static_cast<uLong>(profile.size()));
    Bytes deflated(packed);
    // On input `packed` is the room in the buffer, on return the size of the stream, so only that
    // many bytes are copied below. The profile is deflated whatever `method` says, which lets a
    // test give a wrong method byte alone.
    compress2(deflated.data(), &packed, profile.data(), static_cast<uLong>(profile.size()), 9);
    data.insert(data.end(), deflated.begin(),
                deflated.begin() + static_cast<std::ptrdiff_t>(packed));
    return data;
}

Bytes Be32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

Bytes ChrmData(std::initializer_list<std::uint32_t> values) {
    Bytes b;
    // A white x of 0.3127 is passed as 31270 and stored as 00 00 7A 26.
    for (std::uint32_t v : values) {
        const Bytes w = Be32(v);
        b.insert(b.end(), w.begin(), w.end());
    }
    return b;
}

}  // namespace rezirod::test
