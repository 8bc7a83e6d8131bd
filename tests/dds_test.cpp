/*
 * Checks the DDS file image byte by byte against a header written out here, so that a changed
 * header byte or a moved pixel part fails a test. Pixels go through Make, which returns the whole
 * file, or StartImage writes the header into the caller's buffer and hands back the part after it.
 * The header from Make, from StartImage and from Header is held against the same 128 bytes, and
 * the pixels must follow it unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <span>
#include <vector>

#include "container/layout.h"
#include "dds/dds_maker.h"

namespace rezirod {
namespace {

// The 128 bytes that open every file the tool has written, 16 to a row: the
// magic "DDS ", the header's size 124, flags 0x00081007, height and width
// 512, the linear size 0x100000; at 76 the pixel format (32, flags 0x41, no
// FourCC, 32 bits, the red, green, blue and alpha masks); caps 0x00401008.
constexpr std::uint8_t kWrittenHeader[kDdsHeaderSize] = {
    0x44, 0x44, 0x53, 0x20, 0x7C, 0x00, 0x00, 0x00, 0x07, 0x10, 0x08, 0x00, 0x00, 0x02, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00,
    0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00,
    0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x08, 0x10, 0x40, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

// Reads 128 bytes from the pointer without knowing how many there are, so the caller must have at
// least that many.
bool HeaderIsTheWrittenOne(const std::uint8_t* image) {
    return std::equal(std::begin(kWrittenHeader), std::end(kWrittenHeader), image);
}

TEST(CDdsMaker, HeaderFieldByField) {
    // As 7 is odd, i * 7 + 3 takes all 256 byte values before it repeats, and pixels copied 128
    // bytes out of place would differ at each byte.
    std::vector<std::uint8_t> pixels(kPixelBufferSize);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i * 7 + 3);
    ByteBuffer image = CDdsMaker().Make(
        std::span<const std::uint8_t, kPixelBufferSize>(pixels.data(), kPixelBufferSize));
    ASSERT_EQ(image.size(), 1048704u);
    const std::uint8_t* d = image.data();

    // Compared as plain bytes, because the table below is read through ReadLe32 and would not by
    // itself pin the byte order in the file.
    const std::uint8_t opening[] = {0x44, 0x44, 0x53, 0x20, 0x7C, 0x00, 0x00, 0x00};
    EXPECT_TRUE(std::equal(std::begin(opening), std::end(opening), d));

    const std::pair<std::size_t, std::uint32_t> fields[] = {
        {0, 0x20534444},  {4, 124},         {8, 0x00081007},   {12, 512},         {16, 512},
        {20, 0x100000},   {76, 32},         {80, 0x41},        {84, 0},           {88, 32},
        {92, 0x00FF0000}, {96, 0x0000FF00}, {100, 0x000000FF}, {104, 0xFF000000}, {108, 0x00401008},
    };
    // Marks the bytes the table covers: 15 fields of 4 bytes make 60, and the loop further down
    // wants the other 68 to be zero.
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

// Alpha is zero here too, so a value that Make put in for it, or any other filler, would show.
TEST(CDdsMaker, ZeroPixelsGiveZeroBytesAfterTheHeader) {
    const std::vector<std::uint8_t> pixels(kPixelBufferSize, 0);
    ByteBuffer image = CDdsMaker().Make(
        std::span<const std::uint8_t, kPixelBufferSize>(pixels.data(), kPixelBufferSize));
    ASSERT_EQ(image.size(), kDdsFileSize);
    EXPECT_TRUE(std::all_of(image.data() + 128, image.data() + image.size(),
                            [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(HeaderIsTheWrittenOne(image.data()));
}

// The header as the other ways to it give it: on its own, and written
// before the pixels go in after it.
TEST(CDdsMaker, EveryWayToTheHeaderGivesTheBytesWritten) {
    EXPECT_TRUE(HeaderIsTheWrittenOne(CDdsMaker::Header().data()));
    // With 0xEE beforehand, a header zero that StartImage left unwritten shows up, and so does a
    // zero written past the header.
    std::vector<std::uint8_t> image(kDdsFileSize, 0xEE);
    const auto pixels =
        CDdsMaker::StartImage(std::span<std::uint8_t, kDdsFileSize>(image.data(), kDdsFileSize));
    EXPECT_TRUE(HeaderIsTheWrittenOne(image.data()));
    EXPECT_EQ(pixels.data(), image.data() + kDdsHeaderSize);
    EXPECT_TRUE(std::all_of(image.begin() + kDdsHeaderSize, image.end(),
                            [](std::uint8_t b) { return b == 0xEE; }));
}

}  // namespace
}  // namespace rezirod
