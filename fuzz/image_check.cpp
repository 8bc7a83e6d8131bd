#include "image_check.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dds/dds_layout.h"
#include "dds/dds_reader.h"
#include "png/png_reader.h"

namespace rezirod {
namespace {

[[noreturn]] void Broken(const char* reader, const char* what, const std::string& reason) {
    std::fprintf(stderr, "image check: %s reader: %s (reason \"%s\")\n", reader, what,
                 reason.c_str());
    std::abort();
}

// Two pixel buffers held for the whole run, so that no run allocates one.
std::array<std::uint8_t, kPixelBufferSize> g_first;
std::array<std::uint8_t, kPixelBufferSize> g_second;

using Reader = bool (*)(std::span<const std::uint8_t>, PixelBuffer, std::string&);

// True when the reader took the file.
bool Check(const char* name, Reader read, std::span<const std::uint8_t> file) {
    std::string reason;
    const bool ok = read(file, PixelBuffer(g_first), reason);
    if (ok && !reason.empty()) Broken(name, "a reason for a success", reason);
    if (!ok && (reason.empty() || reason.find('\n') != std::string::npos || reason.back() == '.'))
        Broken(name, "a refusal without a one-line reason", reason);
    std::string again;
    if (read(file, PixelBuffer(g_second), again) != ok || again != reason)
        Broken(name, "a second read answers otherwise", again);
    if (ok && std::memcmp(g_first.data(), g_second.data(), kPixelBufferSize) != 0)
        Broken(name, "a second read gives other pixels", reason);
    return ok;
}

// A DDS file the reader took, as its headers describe it, read here from
// the headers alone and apart from the reader: where the pixels begin, the
// bytes of a pixel and of a row, the levels, and where each channel lies
// (the byte of a pixel it takes; none for alpha in the opaque forms).
struct DdsForm {
    std::size_t dataAt = dds::kHeadersEnd;
    std::uint64_t pixelBytes = 4;
    std::uint64_t pitch = 0;
    std::uint32_t levels = 1;
    std::array<int, 4> byteOf{};  // blue, green, red, alpha: the byte, or -1
};

// The byte of a pixel that a channel mask selects, or -1 for none; -2 for a
// mask that is not one whole byte, which no form the reader takes has.
int MaskByte(std::uint32_t mask) {
    if (mask == 0) return -1;
    for (int k = 0; k < 4; ++k)
        if (mask == std::uint32_t{0xFF} << (8 * k)) return k;
    return -2;
}

DdsForm DescribeDds(std::span<const std::uint8_t> file) {
    using namespace dds;
    DdsForm form;
    const std::uint32_t pfFlags = GetWord(file, kPfFlagsAt);
    if ((pfFlags & kPfFourCc) != 0) {
        // The DX10 extension: the format's number says the byte order.
        if (file.size() < kDx10HeadersEnd) Broken("DDS", "a DX10 file without its extension", {});
        form.dataAt = kDx10HeadersEnd;
        switch (GetWord(file, kDxgiFormatAt)) {
            case kDxgiB8G8R8A8Unorm:
            case kDxgiB8G8R8A8UnormSrgb:
                form.byteOf = {0, 1, 2, 3};
                break;
            case kDxgiR8G8B8A8Unorm:
            case kDxgiR8G8B8A8UnormSrgb:
                form.byteOf = {2, 1, 0, 3};
                break;
            default:
                Broken("DDS", "a DXGI format taken that is not 8-bit BGRA or RGBA", {});
        }
    } else {
        const std::uint32_t bits = GetWord(file, kRgbBitCountAt);
        if (bits != 24 && bits != 32)
            Broken("DDS", "a pixel size taken that is not 3 or 4 bytes", {});
        form.pixelBytes = bits / 8;
        form.byteOf = {MaskByte(GetWord(file, kBlueMaskAt)), MaskByte(GetWord(file, kGreenMaskAt)),
                       MaskByte(GetWord(file, kRedMaskAt)), MaskByte(GetWord(file, kAlphaMaskAt))};
        // The alpha mask means something only with its flag and a fourth byte.
        if ((pfFlags & kPfAlphaPixels) == 0 || bits == 24) form.byteOf[3] = -1;
        for (const int b : form.byteOf)
            if (b < -1 || b >= static_cast<int>(form.pixelBytes))
                Broken("DDS", "channel masks taken that select no byte of a pixel", {});
        for (std::size_t c = 0; c < 3; ++c)
            if (form.byteOf[c] < 0) Broken("DDS", "a colour channel taken without its mask", {});
    }
    const std::uint32_t flags = GetWord(file, kFlagsAt);
    form.pitch = (flags & kFlagPitch) != 0 ? GetWord(file, kPitchOrLinearSizeAt)
                                           : kTextureWidth * form.pixelBytes;
    if ((flags & kFlagMipMapCount) != 0) form.levels = GetWord(file, kMipMapCountAt);
    return form;
}

// What the headers claim the file holds: the headers, the first surface at
// its pitch, and each further level with its rows packed (1 x 1 the last).
std::uint64_t ClaimedSize(const DdsForm& form) {
    std::uint64_t size = form.dataAt + form.pitch * kTextureHeight;
    for (std::uint32_t level = 1; level < form.levels; ++level) {
        const std::uint64_t side = kTextureWidth >> level;
        if (side == 0) Broken("DDS", "more levels taken than a 512 x 512 image has", {});
        size += side * side * form.pixelBytes;
    }
    return size;
}

// A DDS file taken: as long as its headers claim, and every pixel the
// file's own bytes at its place, alpha 255 where the form has none.
void CheckDdsTaken(std::span<const std::uint8_t> file) {
    if (file.size() < dds::kHeadersEnd) Broken("DDS", "a file shorter than its header taken", {});
    const DdsForm form = DescribeDds(file);
    if (file.size() < ClaimedSize(form))
        Broken("DDS", "a file shorter than its header claims taken", {});
    for (std::size_t y = 0; y < kTextureHeight; ++y)
        for (std::size_t x = 0; x < kTextureWidth; ++x) {
            const std::uint8_t* stored =
                file.data() + form.dataAt + y * form.pitch + x * form.pixelBytes;
            const std::uint8_t* read = &g_first[(y * kTextureWidth + x) * 4];
            for (std::size_t c = 0; c < 4; ++c) {
                const int b = form.byteOf[c];
                const std::uint8_t want = b < 0 ? std::uint8_t{255} : stored[b];
                if (read[c] != want) Broken("DDS", "a pixel that is not the file's", {});
            }
        }
}

// The PNG read that gives an 8-bit palette image's indices answers as the
// read without them, with the same pixels (those of g_first), and indices
// it gives are of an 8-bit palette image and expand to exactly its pixels.
void CheckIndexedRead(std::span<const std::uint8_t> file, bool ok) {
    MemorySource source(file);
    ByteBuffer whole;
    PngIndices indexed;
    std::string reason;
    if (ReadPngSource(source, whole, PixelBuffer(g_second), indexed, reason) != ok)
        Broken("PNG", "the read with indices answers otherwise", reason);
    if (!ok) {
        if (indexed.given) Broken("PNG", "indices given for a file refused", reason);
        return;
    }
    if (std::memcmp(g_first.data(), g_second.data(), kPixelBufferSize) != 0)
        Broken("PNG", "the read with indices gives other pixels", reason);
    if (!indexed.given) return;
    if (!indexed.palette.indexed8 || indexed.palette.entries == 0 ||
        indexed.palette.entries > kPaletteEntries || indexed.indices.size() != kIndexBlockSize ||
        !IndicesGivePixels(indexed.palette,
                           ConstIndexBlock(indexed.indices.data(), kIndexBlockSize),
                           ConstPixelBuffer(g_second)))
        Broken("PNG", "indices that are not the image's", reason);
}

}  // namespace

void CheckImageReaders(std::span<const std::uint8_t> file) {
    if (Check("DDS", ReadDdsImage, file)) CheckDdsTaken(file);
    CheckIndexedRead(file, Check("PNG", ReadPngImage, file));
}

}  // namespace rezirod
