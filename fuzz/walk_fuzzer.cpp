// Fuzz target: the walk over the input taken as a container, byte for byte.
// It reaches everything, but an input that holds one texture entry is over
// 256 KiB, nearly all of it texture bytes that no decision of the walk looks
// at; layout_fuzzer.cpp mutates the structure alone.
#include <cstdint>
#include <span>

#include "allocation_bound.h"
#include "walk_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const rezirod::AllocationBound bound;
    rezirod::MemorySource source(std::span<const std::uint8_t>(data, size));
    rezirod::CheckWalk(source);
    return 0;
}
