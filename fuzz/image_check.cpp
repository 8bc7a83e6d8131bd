#include "image_check.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "dds/dds_layout.h"
#include "dds/dds_reader.h"
#include "platform/byte_buffer.h"
#include "png/png_header.h"
#include "png/png_reader.h"
#include "png/zlib_stream.h"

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

std::uint32_t Be32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | static_cast<std::uint32_t>(b[at + 3]);
}

// Every whole chunk after the signature gets the CRC of its type and data,
// so that a mutation reaches what lies past the CRC check; the data of the
// IDAT chunks are gathered into `idat` as one stream.
void RightCrcs(std::span<std::uint8_t> file, ByteBuffer& idat) {
    std::size_t at = 8, size = 0;
    std::vector<std::pair<std::size_t, std::size_t>> pieces;
    while (at + 12 <= file.size()) {
        const std::size_t length = Be32(file, at);
        if (length > file.size() - at - 12) break;
        const std::size_t end = at + 8 + length;
        const std::uint32_t crc = PngCrc(file.subspan(at + 4, length + 4));
        for (std::size_t i = 0; i < 4; ++i)
            file[end + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        if (Be32(file, at + 4) == 0x49444154) {  // IDAT
            pieces.push_back({at + 8, length});
            size += length;
        }
        at = end + 4;
    }
    idat = ByteBuffer::Allocate(size);
    std::size_t to = 0;
    for (const auto& [from, length] : pieces) {
        if (length) std::memcpy(idat.data() + to, file.data() + from, length);
        to += length;
    }
}

// The most inflated here of one stream: more than any 512 x 512 image's rows.
constexpr std::size_t kMostInflated = 4u << 20;

class Whole final : public ZlibInput {
public:
    explicit Whole(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    std::span<const std::uint8_t> Next() override {
        const std::span<const std::uint8_t> all = m_bytes;
        m_bytes = {};
        return all;
    }

private:
    std::span<const std::uint8_t> m_bytes;
};

// The check's inflate beside zlib's, piece by piece: the same bytes.
class BesideZlib final : public ZlibOutput {
public:
    explicit BesideZlib(std::span<const std::uint8_t> stream) {
        if (inflateInit(&m_z) != Z_OK) Broken("PNG", "zlib cannot be set up", {});
        m_z.next_in = const_cast<Bytef*>(stream.data());
        m_z.avail_in = static_cast<uInt>(stream.size());
    }
    ~BesideZlib() override { inflateEnd(&m_z); }
    BesideZlib(const BesideZlib&) = delete;
    BesideZlib& operator=(const BesideZlib&) = delete;
    bool Take(std::span<const std::uint8_t> bytes) override {
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t n = std::min(bytes.size() - at, m_out.size());
            m_z.next_out = m_out.data();
            m_z.avail_out = static_cast<uInt>(n);
            m_status = inflate(&m_z, Z_NO_FLUSH);
            const std::size_t got = n - m_z.avail_out;
            if (got == 0 || std::memcmp(m_out.data(), bytes.data() + at, got) != 0)
                Broken("PNG", "the check inflates other bytes than zlib", {});
            at += got;
            if (m_status != Z_OK && at < bytes.size())
                Broken("PNG", "the check inflates more than zlib", {});
        }
        m_taken += bytes.size();
        return m_taken <= kMostInflated;
    }
    // zlib's word on the rest of the stream: Z_STREAM_END where it ends well.
    int Finish() {
        while (m_status == Z_OK) {
            m_z.next_out = m_out.data();
            m_z.avail_out = static_cast<uInt>(m_out.size());
            m_status = inflate(&m_z, Z_NO_FLUSH);
            if (m_status == Z_OK && m_z.avail_out == m_out.size()) m_status = Z_BUF_ERROR;
            if (m_z.avail_out != m_out.size())
                Broken("PNG", "zlib inflates more than the check", {});
        }
        return m_status;
    }

private:
    z_stream m_z{};
    std::array<std::uint8_t, 4096> m_out{};
    int m_status = Z_OK;
    std::size_t m_taken = 0;
};

// The check's zlib stream against zlib itself: where zlib takes the stream
// whole, its checksum right, the check takes it and inflates the same
// bytes; where the check takes it, so does zlib. (zlib may take a distance
// past the header's window where it reaches into the bytes of the same call,
// which the check refuses alike for every reader.)
void CheckZlibStream(std::span<const std::uint8_t> stream) {
    if (stream.size() > std::numeric_limits<uInt>::max()) return;
    Whole in(stream);
    BesideZlib zlib(stream);
    const ZlibOutcome outcome = InflateZlib(in, zlib);
    if (outcome.result == ZlibResult::kStopped) return;
    const int status = zlib.Finish();
    const bool window = outcome.result == ZlibResult::kDamaged &&
                        std::strstr(outcome.fault, "window its header gives") != nullptr;
    if ((outcome.result == ZlibResult::kDone) != (status == Z_STREAM_END) && !window)
        Broken("PNG",
               outcome.result == ZlibResult::kDone ? "the check takes a stream zlib refuses"
                                                   : "the check refuses a stream zlib takes",
               outcome.fault);
}

}  // namespace

void CheckImageReaders(std::span<const std::uint8_t> file) {
    if (Check("DDS", ReadDdsImage, file)) CheckDdsTaken(file);
    CheckIndexedRead(file, Check("PNG", ReadPngImage, file));
    // A PNG file again with its CRCs made right, so that mutations reach its
    // image data, and its image data's zlib stream beside zlib's.
    static constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P',  'N',  'G',
                                                               '\r', '\n', 0x1A, '\n'};
    if (file.size() < 8 || !std::equal(kSignature.begin(), kSignature.end(), file.begin())) return;
    ByteBuffer copy = ByteBuffer::Allocate(file.size());
    if (copy.empty()) Broken("PNG", "no memory for the input", {});
    std::memcpy(copy.data(), file.data(), file.size());
    ByteBuffer idat;
    RightCrcs(copy.span(), idat);
    CheckIndexedRead(copy.span(), Check("PNG", ReadPngImage, copy.span()));
    CheckZlibStream(idat.span());
}

}  // namespace rezirod
