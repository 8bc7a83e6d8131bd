#include <gtest/gtest.h>

#include <vector>

#include "container/layout.h"
#include "dds/dds_maker.h"

namespace rezirod {
namespace {

TEST(CDdsMaker, HeaderFieldByField) {
    std::vector<std::uint8_t> pixels(kPixelBufferSize);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i * 7 + 3);
    ByteBuffer image = CDdsMaker().Make(
        std::span<const std::uint8_t, kPixelBufferSize>(pixels.data(), kPixelBufferSize));
    ASSERT_EQ(image.size(), 1048704u);
    const std::uint8_t* d = image.data();

    const std::uint8_t opening[] = {0x44, 0x44, 0x53, 0x20, 0x7C, 0x00, 0x00, 0x00};
    EXPECT_TRUE(std::equal(std::begin(opening), std::end(opening), d));

    const std::pair<std::size_t, std::uint32_t> fields[] = {
        {0, 0x20534444},  {4, 124},         {8, 0x00081007},   {12, 512},         {16, 512},
        {20, 0x100000},   {76, 32},         {80, 0x41},        {84, 0},           {88, 32},
        {92, 0x00FF0000}, {96, 0x0000FF00}, {100, 0x000000FF}, {104, 0xFF000000}, {108, 0x00401008},
    };
    std::vector<bool> named(128, false);
    for (auto [at, value] : fields) {
        EXPECT_EQ(ReadLe32(d + at), value) << "offset " << at;
        for (std::size_t i = 0; i < 4; ++i) named[at + i] = true;
    }
    for (std::size_t i = 0; i < 128; ++i) {
        EXPECT_TRUE(named[i] || d[i] == 0) << "unnamed header byte " << i;
    }

    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), d + 128));
}

TEST(CDdsMaker, ZeroPixelsGiveZeroBytesAfterTheHeader) {
    const std::vector<std::uint8_t> pixels(kPixelBufferSize, 0);
    ByteBuffer image = CDdsMaker().Make(
        std::span<const std::uint8_t, kPixelBufferSize>(pixels.data(), kPixelBufferSize));
    ASSERT_EQ(image.size(), kDdsFileSize);
    EXPECT_TRUE(std::all_of(image.data() + 128, image.data() + image.size(),
                            [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::equal(CDdsMaker::Header().begin(), CDdsMaker::Header().end(), image.data()));
}

}  // namespace
}  // namespace rezirod
