// Fuzz target: the reducer's policies over the input taken as a small
// texture and an edit of it (reduce_input.h).
#include <cstdint>
#include <span>

#include "allocation_bound.h"
#include "reduce_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const rezirod::AllocationBound bound(rezirod::kReduceAllocationBound);
    rezirod::CheckReductions(std::span<const std::uint8_t>(data, size));
    return 0;
}
