/*
 * Repairs the CRCs in a private copy of the input, reads the colour chunks from that copy, and
 * inflates an embedded profile when the scan left it compressed. A conversion is then prepared
 * twice at each sample depth and the answers compared; one that is needed is also applied to
 * patterned buffers between guards. The copy and the inflated profile stay alive in the entry
 * function until the last conversion is done. The first broken promise ends the process.
 */
#include "colour_check.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/byte_buffer.h"
#include "png/png_colour.h"

namespace rezirod {
namespace {

[[noreturn]] void Broken(const char* what, const std::string& reason) {
    std::fprintf(stderr, "colour check: %s (reason \"%s\")\n", what, reason.c_str());
    std::abort();
}

// The largest profile inflated here: larger than any the seeds hold or a
// mutation makes of them, well within the targets' allocation bound.
constexpr std::size_t kMostProfile = 256 * 1024;
// The bytes of pattern kept on either side of a buffer given to Apply.
constexpr std::size_t kGuard = 64;
constexpr std::uint8_t kGuardByte = 0xA7;

// Reads a big-endian word, so 00 00 01 00 gives 256; the caller makes sure that four bytes remain
// at `at`.
std::uint32_t Be32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | static_cast<std::uint32_t>(b[at + 3]);
}

// Every whole chunk after the signature gets the CRC of its type and data.
void RightCrcs(std::span<std::uint8_t> file) {
    std::size_t at = 8;
    // Twelve bytes are the smallest chunk: length, type and CRC around no data.
    while (at + 12 <= file.size()) {
        const std::uint64_t length = Be32(file, at);
        // Subtracting from the size, which the loop condition keeps from going below zero, avoids
        // a sum that could wrap. A chunk cut short ends the walk and keeps its CRC.
        if (length > file.size() - at - 12) return;
        const std::size_t end = at + 8 + static_cast<std::size_t>(length);
        // The CRC leaves out the length field: for a chunk at 8 with 4 bytes of data it covers
        // bytes 12 to 19, is stored at 20, and the next chunk begins at 24.
        const uLong crc =
            crc32(crc32(0, nullptr, 0), file.data() + at + 4, static_cast<uInt>(length + 4));
        for (std::size_t i = 0; i < 4; ++i)
            file[end + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        at = end + 4;
    }
}

// The profile as a decoder has it: the zlib stream past its two-byte header
// inflated, up to kMostProfile. Empty when it cannot be inflated.
ByteBuffer Inflate(std::span<const std::uint8_t> deflated) {
    if (deflated.size() < 2) return {};
    ByteBuffer out = ByteBuffer::Allocate(kMostProfile);
    if (out.empty()) return {};
    z_stream z{};
    // Negative window bits select raw deflate, so zlib expects no header and compares no Adler-32
    // at the end.
    if (inflateInit2(&z, -15) != Z_OK) return {};
    z.next_in = const_cast<Bytef*>(deflated.data() + 2);
    z.avail_in = static_cast<uInt>(deflated.size() - 2);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(kMostProfile);
    // One call must finish the stream, so a profile larger than the output buffer does not reach
    // Z_STREAM_END and counts as not inflated.
    const int status = inflate(&z, Z_FINISH);
    const std::size_t size = kMostProfile - z.avail_out;
    inflateEnd(&z);
    if (status != Z_STREAM_END || size == 0) return {};
    // Copied to a buffer of its own size, since a read past the profile's end would otherwise land
    // unnoticed in the rest of the 256 KiB.
    ByteBuffer profile = ByteBuffer::Allocate(size);
    if (profile.empty()) return {};
    std::memcpy(profile.data(), out.data(), size);
    return profile;
}

bool HasControl(const std::string& text) {
    // Without the cast, a signed char would make bytes from 0x80 up negative and so count UTF-8
    // text as control characters.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

struct Answer {
    bool taken = false;
    bool needed = false;
    std::string reason;
};

// Asks for one answer and checks its reason at once; `needed` can be true only when the colours
// were taken.
Answer Prepare(const PngColour& colour, bool sixteen, SrgbConversion& conversion) {
    Answer a;
    a.taken = conversion.Prepare(colour, sixteen, a.reason);
    a.needed = a.taken && conversion.Needed();
    if (a.taken && !a.reason.empty()) Broken("a reason for a success", a.reason);
    if (!a.taken) {
        // The test for empty comes first because back() needs at least one character.
        if (a.reason.empty() || a.reason.back() == '.')
            Broken("a refusal without a reason of one line", a.reason);
        // A reason may quote the profile's name, so control characters are held against it only
        // when the name has none.
        if (!HasControl(colour.iccName) && HasControl(a.reason))
            Broken("a refusal without a reason of one line", a.reason);
    }
    return a;
}

// `inside` must be the length given to Guarded, as it locates the second guard: with 24 bytes
// inside, the guards are bytes 0 to 63 and 88 to 151.
void CheckGuards(const ByteBuffer& buffer, std::size_t inside) {
    for (std::size_t i = 0; i < kGuard; ++i)
        if (buffer.data()[i] != kGuardByte || buffer.data()[kGuard + inside + i] != kGuardByte)
            Broken("a conversion that writes outside its buffer", {});
}

// A buffer of `inside` bytes between two guards, the inside from `fill`.
template <class Fill>
ByteBuffer Guarded(std::size_t inside, Fill fill) {
    ByteBuffer b = ByteBuffer::Allocate(inside + 2 * kGuard);
    if (b.empty()) Broken("no memory for a buffer", {});
    std::memset(b.data(), kGuardByte, b.size());
    fill(b.data() + kGuard);
    return b;
}

// Samples of many values, alpha of every value among them.
void FillEight(std::uint8_t* bgra) {
    for (std::size_t i = 0; i < kTexelCount; ++i) {
        std::uint8_t* px = bgra + i * 4;
        px[0] = static_cast<std::uint8_t>(i);
        px[1] = static_cast<std::uint8_t>(i >> 8);
        // Blue and green hold the low 16 bits of the index and the bits above move red by 64, so
        // no two texels share a colour: texel 65,536 differs from texel 0 only in red, 64 against
        // 0.
        px[2] = static_cast<std::uint8_t>((i >> 16) * 64 + i * 37);
        // 151 is odd, so any 256 neighbouring texels within a run of 512 take every alpha value
        // once.
        px[3] = static_cast<std::uint8_t>(i * 151 + (i >> 9));
    }
}

void FillSixteen(std::uint8_t* bytes, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels * 4; ++i) {
        const auto v = static_cast<std::uint16_t>(i * 40503u + (i >> 2) * 977u);
        std::memcpy(bytes + i * 2, &v, 2);
    }
}

void CheckEightBitApply(const SrgbConversion& conversion) {
    ByteBuffer first = Guarded(kPixelBufferSize, FillEight);
    ByteBuffer second = Guarded(kPixelBufferSize, FillEight);
    conversion.Apply(PixelBuffer(first.data() + kGuard, kPixelBufferSize));
    conversion.Apply(PixelBuffer(second.data() + kGuard, kPixelBufferSize));
    // Guards are checked before the comparison, which spans them too, so that a stray write is
    // reported as one.
    CheckGuards(first, kPixelBufferSize);
    CheckGuards(second, kPixelBufferSize);
    if (std::memcmp(first.data(), second.data(), first.size()) != 0)
        Broken("a conversion that gives other pixels the second time", {});
    ByteBuffer before = Guarded(kPixelBufferSize, FillEight);
    for (std::size_t i = 3; i < kPixelBufferSize; i += 4)
        if (first.data()[kGuard + i] != before.data()[kGuard + i])
            Broken("a conversion that changes alpha", {});
}

void CheckSixteenBitApply(const SrgbConversion& conversion, std::size_t pixels) {
    const std::size_t bytes = pixels * 8;
    const auto fill = [pixels](std::uint8_t* at) { FillSixteen(at, pixels); };
    ByteBuffer first = Guarded(bytes, fill);
    ByteBuffer second = Guarded(bytes, fill);
    // (malloc's alignment and the guard's length keep the words aligned.)
    for (ByteBuffer* b : {&first, &second})
        conversion.Apply(reinterpret_cast<std::uint16_t*>(b->data() + kGuard), pixels);
    CheckGuards(first, bytes);
    CheckGuards(second, bytes);
    if (std::memcmp(first.data(), second.data(), first.size()) != 0)
        Broken("a 16-bit conversion that gives other samples the second time", {});
    ByteBuffer before = Guarded(bytes, fill);
    // A pixel is four 2-byte samples with alpha last, so alpha lies at bytes 6, 14, 22 and so on.
    for (std::size_t i = 6; i < bytes; i += 8)
        if (std::memcmp(first.data() + kGuard + i, before.data() + kGuard + i, 2) != 0)
            Broken("a 16-bit conversion that changes alpha", {});
}

}  // namespace

void CheckSrgbConversion(std::span<const std::uint8_t> input) {
    ByteBuffer file = ByteBuffer::Allocate(input.size());
    if (file.empty()) Broken("no memory for the input", {});
    if (!input.empty()) std::memcpy(file.data(), input.data(), input.size());
    RightCrcs(file.span());
    PngColour colour = ReadPngColourChunks(file.span());
    // Declared outside the branch because colour.icc refers to its bytes in every preparation
    // below.
    ByteBuffer profile;
    if (colour.hasIcc && colour.icc.empty()) {
        profile = Inflate(colour.iccDeflated);
        colour.icc = profile.span();
        // Its checksum made right, as the CRCs are, so that a mutated
        // profile reaches the conversion instead of the checksum's refusal.
        if (!profile.empty())
            colour.iccAdler = static_cast<std::uint32_t>(
                adler32(adler32(0, nullptr, 0), profile.data(), static_cast<uInt>(profile.size())));
    }

    const bool describesSrgb = colour.refusal.empty() && !colour.hasIcc && DescribesSrgb(colour);
    Answer answers[2];
    for (const bool sixteen : {false, true}) {
        // Two fresh objects, so that the second answer cannot lean on state left by the first.
        SrgbConversion conversion;
        SrgbConversion again;
        const Answer a = Prepare(colour, sixteen, conversion);
        const Answer b = Prepare(colour, sixteen, again);
        if (a.taken != b.taken || a.needed != b.needed || a.reason != b.reason)
            Broken("a second preparation answers otherwise", b.reason);
        if (describesSrgb && (!a.taken || a.needed))
            Broken("chunks that describe sRGB not taken as they are", a.reason);
        answers[sixteen ? 1 : 0] = a;
        if (!a.needed) continue;
        if (sixteen)
            CheckSixteenBitApply(conversion, 1 + input.size() % kTextureWidth);
        else
            CheckEightBitApply(conversion);
    }
    // Only the decisions must agree between the depths; the wording of the reasons may differ.
    if (answers[0].taken != answers[1].taken || answers[0].needed != answers[1].needed)
        Broken("8-bit and 16-bit samples answered otherwise",
               answers[0].reason + " / " + answers[1].reason);
}

}  // namespace rezirod
