// The PNG writer's compressor (png/png_deflate.h), whichever library this
// build takes: every input, the longest it can be given among them, comes
// back whole through zlib's own decoder from a buffer of exactly its bound,
// and its CRC-32 is PNG's.
#include <gtest/gtest.h>

#include <zlib.h>

#include <random>
#include <string>

#include "png/png_deflate.h"
#include "png/png_header.h"
#include "support/container_builder.h"

namespace rezirod::test {
namespace {

enum class Fill { kRandom, kRepeated, kPixels };

// `length` bytes: random ones (which no compressor shortens, so the bound
// is what holds them), one byte repeated, or four-byte pixels of 16 colours.
Bytes Input(std::size_t length, Fill fill) {
    std::mt19937 random(static_cast<std::uint32_t>(length) * 7 + static_cast<std::uint32_t>(fill));
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        switch (fill) {
            case Fill::kRandom:
                bytes[i] = static_cast<std::uint8_t>(random());
                break;
            case Fill::kRepeated:
                bytes[i] = 0x5A;
                break;
            case Fill::kPixels:
                bytes[i] = static_cast<std::uint8_t>((i % 4 == 0 ? random() % 16 : i % 4) * 17);
                break;
        }
    }
    return bytes;
}

TEST(PngDeflate, EveryInputComesBackWholeWithinTheBound) {
    const std::size_t lengths[] = {0, 1, 5, 4096, 65535, 65536, 200003, 512 * (1 + 512 * 4)};
    PngDeflate deflate;
    for (const Fill fill : {Fill::kRandom, Fill::kRepeated, Fill::kPixels}) {
        for (const std::size_t length : lengths) {
            SCOPED_TRACE(std::to_string(length) + " bytes, fill " +
                         std::to_string(static_cast<int>(fill)));
            const Bytes in = Input(length, fill);
            Bytes out(deflate.Bound(length));
            const std::size_t n = deflate.Compress(in, out);
            ASSERT_GT(n, 0u);
            ASSERT_LE(n, out.size());
            Bytes back(length + 1);
            uLongf backLength = static_cast<uLongf>(back.size());
            ASSERT_EQ(uncompress(back.data(), &backLength, out.data(), static_cast<uLong>(n)),
                      Z_OK);
            back.resize(backLength);
            EXPECT_TRUE(back == in);
            if (fill == Fill::kRepeated && length >= 4096) {
                EXPECT_LT(n, length / 20);
            }
        }
    }
}

TEST(PngDeflate, TheCrcIsPngs) {
    const std::size_t lengths[] = {0, 1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 255, 4101, 300001};
    for (const std::size_t length : lengths) {
        SCOPED_TRACE(length);
        const Bytes bytes = Input(length, Fill::kRandom);
        EXPECT_EQ(PngDeflate::Crc(bytes), PngCrc(bytes));
    }
}

}  // namespace
}  // namespace rezirod::test
