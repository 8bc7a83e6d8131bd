// Whether an ICC profile is sRGB by what it holds, for a build that cannot
// convert colours (the Windows programs) and so must tell an editor's own
// sRGB profile (GIMP embeds one, named "ICC profile") from any other.
//
// An ICC profile is a 128-byte header, a big-endian count of tags, then 12
// bytes a tag (signature, offset, size) pointing at each tag's data. An RGB
// matrix/shaper profile holds its primaries as XYZ tags (rXYZ, gXYZ, bXYZ:
// 'XYZ ', 4 reserved bytes, three s15Fixed16 numbers, adapted to D50) and
// its tone curves as TRC tags (rTRC, gTRC, bTRC): 'curv' (a count, then
// that many 16-bit samples; 0 is the identity, 1 a gamma in u8Fixed8) or
// 'para' (a function type and its s15Fixed16 parameters).
#pragma once

#include <cstdint>
#include <span>

namespace rezirod {

// True when the profile's primaries are sRGB's (within 0.003) and each of
// its three tone curves follows sRGB's within 0.002 at 33 points.
bool IccProfileIsSrgb(std::span<const std::uint8_t> profile);

}  // namespace rezirod
