// The fuzz targets' allocation bound (fuzz/allocation_bound.h), in a build
// with AddressSanitizer: while it holds, one allocation past 2 MiB (or the
// bound it is given) ends the program naming its size; up to that, or once it
// is let go, nothing happens.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "allocation_bound.h"

namespace rezirod::test {
namespace {

volatile std::uint8_t g_sink = 0;

void Allocate(std::size_t size) {
    std::vector<std::uint8_t> bytes(size, 1);
    g_sink = bytes[size - 1];
}

TEST(AllocationBound, EndsTheProgramPastTheBound) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            const AllocationBound bound;
            Allocate(kFuzzAllocationBound + 1);
        },
        "allocation bound: 2097153 bytes allocated at once, past the bound of 2097152");
    // On another thread than the one that holds it, as the walk's workers.
    EXPECT_DEATH(
        {
            const AllocationBound bound;
            std::thread([] { Allocate(kFuzzAllocationBound + 4096); }).join();
        },
        "allocation bound: 2101248 bytes");
}

// The reducer's target holds a larger bound, the same way.
TEST(AllocationBound, HoldsTheBoundItIsGiven) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    {
        const AllocationBound bound(kReduceAllocationBound);
        Allocate(kReduceAllocationBound);
    }
    EXPECT_DEATH(
        {
            const AllocationBound bound(kReduceAllocationBound);
            Allocate(kReduceAllocationBound + 1);
        },
        "allocation bound: 6291457 bytes allocated at once, past the bound of 6291456");
    // A bound held after it is the default again.
    EXPECT_DEATH(
        {
            { const AllocationBound larger(kReduceAllocationBound); }
            const AllocationBound bound;
            Allocate(kFuzzAllocationBound + 1);
        },
        "past the bound of 2097152");
    EXPECT_EQ(g_sink, 1);
}

TEST(AllocationBound, LetsAllocationsUpToItAndLaterOnesBe) {
    {
        const AllocationBound bound;
        Allocate(kFuzzAllocationBound);
    }
    Allocate(2 * kFuzzAllocationBound);
    EXPECT_EQ(g_sink, 1);
}

}  // namespace
}  // namespace rezirod::test
