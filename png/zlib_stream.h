// A zlib stream (RFC 1950) inflated a piece at a time, to check it.
//
// A PNG file's image data is one zlib stream cut into its IDAT chunks: a
// two-byte header (method 8, deflate; a window of at most 32 KiB; no preset
// dictionary; check bits that make the pair a multiple of 31), deflate blocks
// (RFC 1951: stored, with fixed codes, or with codes of their own) whose
// distances reach no farther back than the header's window, and the
// Adler-32 checksum of the inflated bytes, big-endian. Not every decoder
// checks all of it (some take the checksum on trust), so every reader checks
// it here, in one place, with the same words. The input comes in pieces as
// the chunks are read and the output goes on in pieces as it is made, so
// that its memory is a window of 64 KiB whatever the stream holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace rezirod {

// Where the compressed bytes come from, in order.
class ZlibInput {
public:
    virtual ~ZlibInput() = default;
    // The next piece of the stream; empty at its end.
    virtual std::span<const std::uint8_t> Next() = 0;
};

// Where the inflated bytes go, in order; false stops the inflate.
class ZlibOutput {
public:
    virtual ~ZlibOutput() = default;
    virtual bool Take(std::span<const std::uint8_t> bytes) = 0;
};

enum class ZlibResult {
    kDone,         // the stream ended, its checksum right
    kNotZlib,      // the header is not that of a zlib stream a PNG file may hold
    kDamaged,      // the deflate data break a rule (`fault` says which)
    kCutOff,       // the input ended before the stream did
    kBadChecksum,  // the Adler-32 checksum is not that of the bytes inflated
    kStopped,      // the output stopped it
};

struct ZlibOutcome {
    ZlibResult result = ZlibResult::kDone;
    const char* fault = "";      // for kDamaged: what is wrong, in a few words
    std::uint64_t inflated = 0;  // the bytes handed to the output
};

ZlibOutcome InflateZlib(ZlibInput& in, ZlibOutput& out);

// The Adler-32 checksum of `bytes` continued from `adler` (1 to begin).
std::uint32_t Adler32(std::uint32_t adler, std::span<const std::uint8_t> bytes);

}  // namespace rezirod
