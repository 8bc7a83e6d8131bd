// What the image fuzz target checks: the DDS reader and the PNG reader, each
// run over the same input held in memory.
//
// Each reader either gives 512 x 512 pixels or refuses with a reason; a
// reader that breaks one of these aborts like a crash:
//   - a refusal comes with a reason of one line, not ending in a period;
//   - a success leaves no reason behind;
//   - a DDS file taken is as long as its headers claim (its headers, the DX10
//     extension where its FourCC announces one, the first surface at its
//     pitch, then every further mipmap level, at 3 or 4 bytes a pixel), and
//     every pixel read is the file's own bytes at its place, in the order
//     its masks or DXGI format give, with alpha 255 in the forms without it
//     (the headers are read here apart from the reader);
//   - the same input read twice gives the same answer and the same pixels.
// Reads outside the input, overflows and leaks are for AddressSanitizer and
// UndefinedBehaviorSanitizer to find; allocations beyond what an input can
// justify for the targets' allocation bound (allocation_bound.h).
#pragma once

#include <cstdint>
#include <span>

namespace rezirod {

void CheckImageReaders(std::span<const std::uint8_t> file);

}  // namespace rezirod
