// Fuzz target: the walk over the input taken as a container, byte for byte,
// after its first byte, which chooses the output form (WalkFuzzForm), so that
// the PNG forms are walked as the DDS one is. It reaches everything, but an
// input that holds one texture entry is over 256 KiB, nearly all of it
// texture bytes that no decision of the walk looks at; layout_fuzzer.cpp
// mutates the structure alone.
#include <cstdint>
#include <span>

#include "allocation_bound.h"
#include "walk_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const rezirod::AllocationBound bound;
    // The container ends where the input does, so that a read past its end
    // is one past the end of the input's allocation.
    rezirod::MemorySource source(std::span<const std::uint8_t>(data + 1, size - 1));
    rezirod::CheckWalk(source, rezirod::WalkFuzzForm(data[0]));
    return 0;
}
