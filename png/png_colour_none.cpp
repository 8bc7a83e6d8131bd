// Builds without Little CMS (the Windows programs): only sRGB is taken.
#include <cstdio>

#include "png/icc_srgb.h"
#include "png/png_colour.h"

namespace rezirod {

SrgbConversion::~SrgbConversion() = default;

bool SrgbConversion::Prepare(const PngColour& colour, bool, std::string& reason) {
    if (!CheckColourChunks(colour, reason)) return false;
    if (!colour.hasIcc && DescribesSrgb(colour)) return true;
    // A profile that is sRGB by what it does (an editor's own sRGB, or a
    // grey profile with sRGB's curve) is taken as it is.
    if (colour.hasIcc && IccProfileIsSrgb(colour.icc)) return true;
    if (colour.hasIcc) {
        reason = "it holds the colour profile '" + colour.iccName + "', which is not " +
                 (colour.grey ? "sRGB's grey" : "sRGB") +
                 " and which this build cannot convert to sRGB; save it as sRGB, or import it "
                 "with the Linux program";
    } else {
        char gamma[32] = "";
        if (colour.gamma != 0)
            std::snprintf(gamma, sizeof gamma, " (gamma %.2f)", 100000.0 / colour.gamma);
        reason = std::string("its gAMA or cHRM chunk describes colours other than sRGB") + gamma +
                 ", which this build cannot convert; save it as sRGB, or import it with the "
                 "Linux program";
    }
    return false;
}

void SrgbConversion::Apply(PixelBuffer) const {}
void SrgbConversion::Apply(std::uint16_t*, std::size_t) const {}

}  // namespace rezirod
