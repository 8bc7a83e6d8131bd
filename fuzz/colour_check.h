// What the colour fuzz target checks: the conversion of a PNG file's colours
// to sRGB (png/png_colour.h), prepared from the colour chunks of the input
// taken as the opening of a PNG file.
//
// The input's chunks are read by ReadPngColourChunks, as the importer's own
// scan reads them, with every chunk's CRC made right first (so that no
// mutation is lost to a checksum) and the profile of an iCCP chunk inflated
// here, its check value not looked at, where the scan leaves that to the
// decoder. The conversion is prepared for 8-bit and for 16-bit samples; one
// that breaks one of these promises aborts like a crash:
//   - it takes the colours or refuses them with a reason of one line, not
//     ending in a period (the profile's name, the file's own text, aside:
//     the diagnostics escape it), and leaves no reason for a success;
//   - the answer is the same when asked twice, and the same for 8-bit and
//     16-bit samples;
//   - chunks that describe sRGB (DescribesSrgb, without a profile) are taken
//     and need no conversion;
//   - a conversion, applied to a whole pixel buffer and to a row of 16-bit
//     samples of a length the input chooses, writes nothing outside either,
//     leaves every alpha as it was, and gives the same samples twice.
// Reads outside the input, overflows and leaks are for AddressSanitizer and
// UndefinedBehaviorSanitizer to find (Little CMS, a system library, is not
// instrumented: its reads and writes of the buffers are checked by the
// guards around them); allocations for the targets' allocation bound
// (allocation_bound.h).
#pragma once

#include <cstdint>
#include <span>

namespace rezirod {

void CheckSrgbConversion(std::span<const std::uint8_t> file);

}  // namespace rezirod
