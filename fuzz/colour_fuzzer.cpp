// Fuzz target: the conversion of a PNG file's colours to sRGB over the input
// taken as the opening of a PNG file, its colour chunks.
#include <cstdint>
#include <span>

#include "allocation_bound.h"
#include "colour_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const rezirod::AllocationBound bound;
    rezirod::CheckSrgbConversion(std::span<const std::uint8_t>(data, size));
    return 0;
}
