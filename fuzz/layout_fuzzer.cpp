// Fuzz target: the walk over a container described by its layout (layout.h):
// its size and the bytes that are not zero.
#include <cstdint>
#include <span>

#include "allocation_bound.h"
#include "layout.h"
#include "walk_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const rezirod::AllocationBound bound;
    std::size_t containerSize = 0;
    const rezirod::ByteBuffer container =
        rezirod::ContainerFromLayout(std::span<const std::uint8_t>(data, size), containerSize);
    // Exactly the container's bytes, so that a read past its end is one past
    // the end of its allocation.
    rezirod::MemorySource source(std::span<const std::uint8_t>(container.data(), containerSize));
    rezirod::CheckWalk(source);
    return 0;
}
