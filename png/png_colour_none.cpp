// Builds without Little CMS (the Windows programs): only sRGB is taken.
#include <cstdio>

#include "png/png_colour.h"

namespace rezirod {

SrgbConversion::~SrgbConversion() = default;

bool SrgbConversion::Prepare(const PngColour& colour, bool, std::string& reason) {
    if (!colour.hasIcc && DescribesSrgb(colour)) return true;
    // Without a way to read the profile, its name is all there is: editors
    // name the sRGB profile they embed so ("GIMP built-in sRGB").
    if (colour.hasIcc && colour.iccName.find("sRGB") != std::string::npos) return true;
    if (colour.hasIcc) {
        reason = "it holds the colour profile '" + colour.iccName +
                 "', which this build cannot convert to sRGB; save it without a colour profile "
                 "(as sRGB), or import it with the Linux program";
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
