// The DDS reader against every form it takes, and a table of files it must
// refuse, each for its own reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "dds/dds_maker.h"
#include "dds/dds_reader.h"
#include "support/image_files.h"
#include "support/pixel_checks.h"

namespace rezirod::test {
namespace {

// Builds DDS files in memory from a known 512 x 512 picture and checks how the reader takes them.
// DdsFile patches header fields by byte offset, while its storage settings decide how the pixel
// bytes are laid out, so a case must keep the two in step unless their disagreement is what it
// tests. Accepted cases run through both ReadDdsImage, which fills a buffer, and ReadDdsPixels,
// which may point into the file instead. Refused cases pair a damaged or unsupported file with a
// fragment of the expected reason. Further tests cover the maker's round trip, the fixture itself
// and the untouched buffer after a refusal.
Read ReadDds(const Bytes& file) { return ReadWith(ReadDdsImage, file); }

constexpr std::uint32_t kBgraMasks[] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
// Bits of the header's flags word at file offset 8. They say whether the field at 20 holds the
// bytes of one row or of the whole surface, and whether the count at 28 is meant to be used at
// all.
constexpr std::uint32_t kFlagPitch = 0x8, kFlagMipMaps = 0x20000, kFlagLinearSize = 0x80000;

// The masks go in as red, green, blue, alpha, so red in the lowest byte means red comes first in
// the file. Store must say the same about the bytes, or the header would describe an order the
// data does not have.
DdsFile Rgba() {
    return DdsFile()
        .Masks(0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000)
        .Store({.rgbaOrder = true});
}
// Sets the pitch in the header and in the stored rows alike. A row is 512 * 4 = 2048 bytes, so a
// pitch of 2051 leaves 3 padding bytes after it, and the next row starts at an address that is not
// a multiple of 4.
DdsFile Pitch(std::uint32_t pitch) { return DdsFile().Set(20, pitch).Store({.pitch = pitch}); }
// The count includes the full-size level, so 10 levels store 9 extra ones; a count of 0 would wrap
// around, which is why MipMapCountZero builds with 1 and then overwrites the field. The storage
// passed here goes to Store, so a file that is not in the default layout has to state its layout
// again, as TwoMipMapLevels does after Rgba().
DdsFile MipMaps(DdsFile file, std::uint32_t count, DdsStorage storage = {}) {
    storage.extraLevels = count - 1;
    return file.Add(8, kFlagMipMaps).Set(28, count).Add(108, 0x400008).Store(storage);
}

// One file the reader must take. The name serves twice: as the gtest case name, so it must be
// unique and hold letters and digits, and as the key StoredAsPixelBuffer looks up.
struct Accepted {
    const char* name;
    DdsFile file;
    // Set for forms that carry no usable alpha: a missing mask, a missing flag or 24-bit pixels.
    // The expected picture is then Opaque(pixels) and not the pixels that went in.
    bool opaque = false;
    std::size_t trailing = 0;  // bytes after the data
};

class DdsAccepted : public ::testing::TestWithParam<Accepted> {};

TEST_P(DdsAccepted, ReadsThePixels) {
    const Bytes pixels = DistinctPixels();
    Bytes file = GetParam().file.Build(pixels);
    // With a trailing count of 0 this changes nothing; otherwise the filler stands behind the
    // data, and the reader must accept a file longer than its header claims.
    file.resize(file.size() + GetParam().trailing, 0x5C);
    const Read r = ReadDds(file);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_TRUE(SamePixels(r.pixels, GetParam().opaque ? Opaque(pixels) : pixels));
}

// Several cases hold a field that must be ignored because its flag is missing: a pitch of 7, a
// mipmap count of 10 and a depth of 6 would each spoil the read if taken at face value. The 24-bit
// rows are 512 * 3 = 1536 bytes, and a pitch of 1540 adds 4 bytes of padding to each. The linear
// size 1048576 is 512 * 512 * 4, the whole surface and not a row.
INSTANTIATE_TEST_SUITE_P(
    Forms, DdsAccepted,
    ::testing::Values(
        Accepted{"B8G8R8A8", DdsFile()},
        Accepted{"B8G8R8A8LinearSize",
                 DdsFile().Remove(8, kFlagPitch).Add(8, kFlagLinearSize).Set(20, 1048576)},
        Accepted{"PitchFieldWithoutItsFlag", DdsFile().Remove(8, kFlagPitch).Set(20, 7)},
        Accepted{"R8G8B8A8", Rgba()},
        Accepted{"B8G8R8X8NoMaskNoFlag",
                 DdsFile()
                     .Set(80, 0x40)
                     .Masks(0x00FF0000, 0x0000FF00, 0x000000FF, 0)
                     .Store({.alphaUnused = true}),
                 true},
        Accepted{"B8G8R8X8MaskWithoutFlag", DdsFile().Set(80, 0x40).Store({.alphaUnused = true}),
                 true},
        Accepted{
            "B8G8R8X8FlagWithoutMask",
            DdsFile().Masks(0x00FF0000, 0x0000FF00, 0x000000FF, 0).Store({.alphaUnused = true}),
            true},
        Accepted{"R8G8B8X8",
                 DdsFile()
                     .Set(80, 0x40)
                     .Masks(0x000000FF, 0x0000FF00, 0x00FF0000, 0)
                     .Store({.rgbaOrder = true, .alphaUnused = true}),
                 true},
        // 24-bit RGB without alpha, as an editor writes a flattened image: opaque.
        Accepted{"B8G8R8",
                 DdsFile()
                     .Set(80, 0x40)
                     .Set(88, 24)
                     .Set(20, 1536)
                     .Masks(0x00FF0000, 0x0000FF00, 0x000000FF, 0)
                     .Store({.pitch = 1536, .pixelBytes = 3}),
                 true},
        Accepted{
            "R8G8B8Pitch1540MipMaps",
            MipMaps(DdsFile().Set(80, 0x40).Set(88, 24).Set(20, 1540).Masks(0x000000FF, 0x0000FF00,
                                                                            0x00FF0000, 0),
                    3, {.rgbaOrder = true, .pitch = 1540, .pixelBytes = 3}),
            true},
        Accepted{"Pitch2052", Pitch(2052)}, Accepted{"Pitch2051", Pitch(2051)},
        Accepted{"Pitch4096", Pitch(4096)},
        Accepted{"R8G8B8A8Pitch2560",
                 Rgba().Set(20, 2560).Store({.rgbaOrder = true, .pitch = 2560})},
        Accepted{"TenMipMapLevels", MipMaps(DdsFile(), 10)},
        Accepted{"TwoMipMapLevels", MipMaps(Rgba(), 2, {.rgbaOrder = true})},
        Accepted{"MipMapCountZero", MipMaps(DdsFile(), 1).Set(28, 0)},
        Accepted{"MipMapCountWithoutItsFlag", DdsFile().Set(28, 10)},
        Accepted{"DepthWithoutItsFlag", DdsFile().Set(24, 6)},
        Accepted{"TrailingBytes", DdsFile(), false, 1000},
        Accepted{"Dx10B8G8R8A8Unorm", DdsFile().Dx10(87)},
        Accepted{"Dx10B8G8R8A8UnormSrgb", DdsFile().Dx10(91)},
        Accepted{"Dx10R8G8B8A8Unorm", DdsFile().Dx10(28).Store({.rgbaOrder = true})},
        Accepted{"Dx10R8G8B8A8UnormSrgb", DdsFile().Dx10(29).Store({.rgbaOrder = true})},
        Accepted{"Dx10Pitch2560", DdsFile().Dx10(87).Set(20, 2560).Store({.pitch = 2560})},
        Accepted{"Dx10MipMaps", MipMaps(DdsFile().Dx10(28), 10, {.rgbaOrder = true})}),
    [](const auto& p) { return std::string(p.param.name); });

// The forms whose first surface lies as a pixel buffer does: ReadDdsPixels
// points into the file for these, and decodes every other one.
bool StoredAsPixelBuffer(const std::string& name) {
    // These forms store blue, green, red and real alpha in rows of 2048 bytes without gaps.
    // Smaller mipmap levels or trailing bytes do no harm, as they come after the first surface. A
    // new accepted case of this kind must be added here too, or the test below fails on it; padded
    // rows, red-first order and unused alpha stay out.
    static const char* const kNames[] = {"B8G8R8A8",
                                         "B8G8R8A8LinearSize",
                                         "PitchFieldWithoutItsFlag",
                                         "TenMipMapLevels",
                                         "MipMapCountZero",
                                         "MipMapCountWithoutItsFlag",
                                         "DepthWithoutItsFlag",
                                         "TrailingBytes",
                                         "Dx10B8G8R8A8Unorm",
                                         "Dx10B8G8R8A8UnormSrgb"};
    for (const char* n : kNames)
        if (name == n) return true;
    return false;
}

TEST_P(DdsAccepted, GivesThePixelsInTheFileWhereTheyLieAsAPixelBuffer) {
    const Bytes pixels = DistinctPixels();
    Bytes file = GetParam().file.Build(pixels);
    file.resize(file.size() + GetParam().trailing, 0x5C);
    // Zeroed so that a write can be seen later: when the pixels are taken from the file, this
    // buffer must still be all zeros.
    Bytes buffer(kPixelBufferSize, 0);
    const std::uint8_t* at = nullptr;
    std::string reason;
    ASSERT_TRUE(ReadDdsPixels(file, PixelBuffer(buffer.data(), kPixelBufferSize), at, reason))
        << reason;
    // The returned pointer tells which way was taken: the start of the buffer means decoded,
    // anything else must lie inside the file, which the bounds below confirm for the full picture
    // size.
    const bool inFile = at != buffer.data();
    EXPECT_EQ(inFile, StoredAsPixelBuffer(GetParam().name));
    if (inFile) {
        EXPECT_GE(at, file.data());
        EXPECT_LE(at + kPixelBufferSize, file.data() + file.size());
        EXPECT_EQ(buffer, Bytes(kPixelBufferSize, 0)) << "the buffer was written";
    }
    // Either way the pointer must give one whole picture of kPixelBufferSize bytes. The file and
    // the buffer both have to stay alive until this copy is made.
    EXPECT_TRUE(
        SamePixels(Bytes(at, at + kPixelBufferSize), GetParam().opaque ? Opaque(pixels) : pixels));
}

// Every file the tool writes reads back to exactly its pixels.
TEST(DdsReader, ReadsBackWhatTheMakerWrites) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    Bytes random(kPixelBufferSize);
    for (auto& b : random) b = static_cast<std::uint8_t>(rng());
    // The all-zero picture has alpha 0 throughout, so it shows whether a fully transparent image
    // comes back as it was and is not turned opaque.
    for (const Bytes& pixels : {DistinctPixels(), random, Bytes(kPixelBufferSize, 0)}) {
        // The span has a fixed extent, so the vector must hold exactly kPixelBufferSize bytes; all
        // three pictures do.
        const ByteBuffer file = CDdsMaker().Make(
            std::span<const std::uint8_t, kPixelBufferSize>(pixels.data(), kPixelBufferSize));
        ASSERT_FALSE(file.empty());
        const Read r = ReadDds(Bytes(file.data(), file.data() + file.size()));
        ASSERT_TRUE(r.ok) << r.reason;
        EXPECT_TRUE(SamePixels(r.pixels, pixels));
    }
}

// The fixtures must show the faults they are for.
TEST(DdsReader, FixturePixelsShowSwaps) {
    const Bytes pixels = DistinctPixels();
    // Takes the six pairs of channels. If two channels were equal in every pixel, a reader that
    // swapped them would still pass the other tests; one differing pixel is enough to rule that
    // out.
    for (std::size_t a = 0; a < 4; ++a)
        for (std::size_t b = a + 1; b < 4; ++b) {
            bool differ = false;
            for (std::size_t i = 0; i < pixels.size() && !differ; i += 4)
                differ = pixels[i + a] != pixels[i + b];
            EXPECT_TRUE(differ) << "channels " << a << " and " << b;
        }
    // Each pixel becomes one 32-bit word, and sorting puts equal words side by side, so
    // adjacent_find finds any repeat. With no two pixels alike, a shifted or misplaced row cannot
    // pass for the right one. Byte order does not matter, since the words are only compared with
    // one another.
    std::vector<std::uint32_t> words(pixels.size() / 4);
    std::memcpy(words.data(), pixels.data(), pixels.size());
    std::sort(words.begin(), words.end());
    EXPECT_EQ(std::adjacent_find(words.begin(), words.end()), words.end()) << "two pixels alike";
}

struct Refused {
    const char* name;
    Bytes file;
    const char* reason;  // what the reason must contain
};

// Works on its own copy, so one built file can serve several cases. A size above the present one
// would append zeros instead of cutting.
Bytes Cut(Bytes file, std::size_t size) {
    file.resize(size);
    return file;
}

std::vector<Refused> RefusedCases() {
    const Bytes pixels = DistinctPixels();
    auto build = [&](const DdsFile& f) { return f.Build(pixels); };
    const Bytes plain = build(DdsFile());
    // The codes are stored low byte first: 0x31545844 lies in the file as 44 58 54 31, which reads
    // "DXT1".
    const std::uint32_t dxt1 = 0x31545844, dxt5 = 0x35545844, ati2 = 0x32495441, rgbg = 0x47424752;
    // Each file starts from a valid one and is spoiled in one respect, so the reason shows which
    // check stopped it. The sizes in the reasons follow from the header: ten levels take 4 * (512
    // * 512 + 256 * 256 + ... + 1) = 1398100 bytes, and a pitch of 0xFFFFFFFF times 512 rows gives
    // 2199023255040, which does not fit in 32 bits. HugeClaimedSize expects the complaint about
    // dimensions, so that check has to come before the one on file length. Eleven levels are too
    // many because 512 halves down to 1 in ten.
    return {
        {"Empty", {}, "not a DDS file"},
        {"ThreeBytes", Cut(plain, 3), "not a DDS file"},
        {"BadMagic", build(DdsFile().Set(0, 0x54534444)), "not a DDS file"},
        {"MagicAlone", Cut(plain, 4), "the DDS header is cut off: the file has 4 bytes"},
        {"HeaderCutAt127", Cut(plain, 127), "the DDS header is cut off: the file has 127 bytes"},
        {"HeaderSize0", build(DdsFile().Set(4, 0)), "the header size is 0, a DDS header has 124"},
        {"HeaderSize128", build(DdsFile().Set(4, 128)), "the header size is 128"},
        {"PixelFormatSize24", build(DdsFile().Set(76, 24)), "the pixel-format size is 24"},
        {"Dx10HeaderCut", Cut(DdsFile().Dx10(87).Headers(), 140), "the DX10 header is cut off"},
        {"Dxt1", build(DdsFile().Set(80, 0x4).Set(84, dxt1)),
         "compressed DXT1 data is not supported"},
        {"Dxt5", build(DdsFile().Set(80, 0x4).Set(84, dxt5)),
         "compressed DXT5 data is not supported"},
        {"Ati2", build(DdsFile().Set(80, 0x4).Set(84, ati2)),
         "compressed ATI2 data is not supported"},
        {"FourCcRgbg", build(DdsFile().Set(80, 0x4).Set(84, rgbg)),
         "the FourCC format 'RGBG' is not supported"},
        {"FourCcCode113", build(DdsFile().Set(80, 0x4).Set(84, 113)), "the FourCC format code 113"},
        {"Dx10Bc7", build(DdsFile().Dx10(98)),
         "compressed BC7 data (DXGI format 98) is not supported"},
        {"Dx10Bc1", build(DdsFile().Dx10(71)), "compressed BC1 data (DXGI format 71)"},
        {"Dx10Float", build(DdsFile().Dx10(2)), "DXGI format 2 is not supported"},
        {"Dx10B8G8R8X8", build(DdsFile().Dx10(88)), "DXGI format 88 is not supported"},
        {"Bits24WithAlphaMask", build(DdsFile().Set(88, 24)), "channel masks"},
        {"Bits24CutShort",
         Cut(DdsFile()
                 .Set(80, 0x40)
                 .Set(88, 24)
                 .Set(20, 1536)
                 .Masks(0x00FF0000, 0x0000FF00, 0x000000FF, 0)
                 .Store({.pitch = 1536, .pixelBytes = 3})
                 .Build(pixels),
             128 + 1536 * 512 - 1),
         "the file is cut off: its header claims 786432 bytes of pixels, 786431 are there"},
        {"Bits48", build(DdsFile().Set(88, 48)), "48-bit pixels are not supported"},
        {"Bits16", build(DdsFile().Set(88, 16).Masks(0xF800, 0x07E0, 0x001F, 0)), "16-bit pixels"},
        {"A2R10G10B10", build(DdsFile().Masks(0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000)),
         "channel masks R 0x3FF00000 G 0x000FFC00 B 0x000003FF A 0xC0000000 are not supported"},
        {"AlphaMaskOnRed", build(DdsFile().Masks(0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FF0000)),
         "channel masks"},
        {"G8R8B8A8", build(DdsFile().Masks(0x0000FF00, 0x00FF0000, 0x000000FF, 0xFF000000)),
         "channel masks"},
        {"Luminance", build(DdsFile().Set(80, 0x20001)), "luminance pixels are not supported"},
        {"NoPixelFormatFlags", build(DdsFile().Set(80, 0)), "is not RGB"},
        {"Size256", build(DdsFile().Set(12, 256).Set(16, 256)),
         "512 x 512 needed, the image is 256 x 256"},
        {"Size512x1024", build(DdsFile().Set(12, 1024)),
         "512 x 512 needed, the image is 512 x 1024"},
        {"HugeClaimedSize",
         build(DdsFile().Set(12, 0xFFFFFFFF).Set(16, 0xFFFFFFFF).Set(20, 0xFFFFFFFC)),
         "512 x 512 needed, the image is 4294967295 x 4294967295"},
        {"CubeMap", build(DdsFile().Set(112, 0xFE00)), "cube maps are not supported"},
        {"Dx10CubeMap", build(DdsFile().Dx10(87).Set(136, 0x4).Set(140, 1)),
         "cube maps are not supported"},
        {"Volume", build(DdsFile().Set(112, 0x200000)), "volume textures are not supported"},
        {"DepthFour", build(DdsFile().Add(8, 0x800000).Set(24, 4)),
         "volume textures are not supported"},
        {"Dx10Volume", build(DdsFile().Dx10(87).Set(132, 4)), "volume textures are not supported"},
        {"Dx10Texture1D", build(DdsFile().Dx10(87).Set(132, 2)), "1D textures are not supported"},
        {"Dx10Dimension0", build(DdsFile().Dx10(87).Set(132, 0)),
         "resource dimension 0 is not supported"},
        {"Dx10Array6", build(DdsFile().Dx10(87).Set(140, 6)),
         "texture arrays are not supported (array size 6)"},
        {"Dx10Array0", build(DdsFile().Dx10(87).Set(140, 0)), "(array size 0)"},
        {"Pitch2044", build(DdsFile().Set(20, 2044)),
         "the pitch is 2044 bytes, shorter than a row"},
        {"Pitch0", build(DdsFile().Set(20, 0)), "the pitch is 0 bytes"},
        {"PitchHuge", build(DdsFile().Set(20, 0xFFFFFFFF)),
         "the file is cut off: its header claims 2199023255040 bytes of pixels, 1048576 are there"},
        {"Pitch4096RowsPacked", build(DdsFile().Set(20, 4096)), "claims 2097152 bytes"},
        {"MipMapCount11", build(DdsFile().Add(8, kFlagMipMaps).Set(28, 11)),
         "the mipmap count is 11"},
        {"MipMapCountHuge", build(DdsFile().Add(8, kFlagMipMaps).Set(28, 0xFFFFFFFF)),
         "the mipmap count is 4294967295"},
        {"MipMapsMissing", build(DdsFile().Add(8, kFlagMipMaps).Set(28, 10)),
         "claims 1398100 bytes of pixels, 1048576 are there"},
        {"HeadersAlone", Cut(plain, 128), "claims 1048576 bytes of pixels, 0 are there"},
        {"OneByteShort", Cut(plain, plain.size() - 1), "1048575 are there"},
        {"CutInTheLastRow", Cut(plain, 128 + 2048 * 511 + 100), "the file is cut off"},
        {"Dx10HeadersAlone", DdsFile().Dx10(87).Headers(),
         "claims 1048576 bytes of pixels, 0 are there"},
        {"Dx10OneByteShort", Cut(build(DdsFile().Dx10(87)), 148 + 1048575), "1048575 are there"},
        {"LastMipMapLevelShort", Cut(build(MipMaps(DdsFile(), 10)), 128 + 1398100 - 1),
         "1398099 are there"},
    };
}

// Checks with EXPECT inside one loop, so a failing case does not hide the ones after it, and the
// trace adds the case name to each failure. Besides the fragment, a reason must be a single line
// and must not end in a full stop.
TEST(DdsReader, RefusesEachDamagedOrUnsupportedFileWithItsReason) {
    for (const Refused& c : RefusedCases()) {
        SCOPED_TRACE(c.name);
        const Read r = ReadDds(c.file);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.reason.find(c.reason), std::string::npos) << "reason: " << r.reason;
        EXPECT_EQ(r.reason.find('\n'), std::string::npos);
        EXPECT_NE(r.reason.back(), '.');
    }
}

// A refused file touches no pixel: the reader checks everything first.
TEST(DdsReader, RefusalLeavesThePixelsAlone) {
    Bytes pixels(kPixelBufferSize, 0x3C);
    std::string reason;
    // Cutting the whole file, header included, to the size of the pixels leaves it 128 bytes
    // short. Of the 1048576 bytes claimed, 1048448 are there, which is 511 full rows and most of
    // the last, so a reader that copied rows before checking the length would overwrite the 0x3C
    // filler.
    const Bytes file = Cut(DdsFile().Build(DistinctPixels()), kPixelBufferSize);
    EXPECT_FALSE(ReadDdsImage(file, PixelBuffer(pixels.data(), kPixelBufferSize), reason));
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0x3C),
              static_cast<std::ptrdiff_t>(kPixelBufferSize));
}

}  // namespace
}  // namespace rezirod::test
