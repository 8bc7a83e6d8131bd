#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/byte_buffer.h"

namespace rezirod {
namespace {

// A zeroed buffer holds zeros in every byte, whether its memory is fresh
// from the system or a block given back after use (filled here with ones
// first, so that a buffer that skipped the zeroing would show them): sizes
// on either side of a page, and tables as large as a reduction's.
TEST(ByteBuffer, AZeroedBufferIsZeroInEveryByte) {
    const std::size_t sizes[] = {1, 4095, 4096, 4097, (std::size_t{2} << 20) + 3};
    for (const std::size_t size : sizes) {
        for (int use = 0; use < 2; ++use) {
            ByteBuffer zeroed = ByteBuffer::AllocateZeroed(size);
            ASSERT_FALSE(zeroed.empty()) << size;
            ASSERT_EQ(zeroed.size(), size);
            EXPECT_TRUE(std::all_of(zeroed.data(), zeroed.data() + size,
                                    [](std::uint8_t b) { return b == 0; }))
                << size << " bytes, use " << use;
            std::memset(zeroed.data(), 0xff, size);
        }
    }
}

}  // namespace
}  // namespace rezirod
