// Fuzz target: the image readers (DDS and PNG) over the input taken as a file.
#include <cstdint>
#include <span>

#include "allocation_bound.h"
#include "image_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const rezirod::AllocationBound bound;
    rezirod::CheckImageReaders(std::span<const std::uint8_t>(data, size));
    return 0;
}
