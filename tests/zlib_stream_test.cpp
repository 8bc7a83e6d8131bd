// The zlib stream check (png/zlib_stream.h) against streams that zlib
// itself writes, at every level and strategy, fed whole or a byte at a time,
// and against streams damaged in each way it tells apart.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>

#include "png/zlib_stream.h"
#include "support/container_builder.h"

namespace rezirod::test {
namespace {

// The stream in pieces of `piece` bytes.
class Pieces final : public ZlibInput {
public:
    Pieces(const Bytes& bytes, std::size_t piece) : m_bytes(bytes), m_piece(piece) {}
    std::span<const std::uint8_t> Next() override {
        const std::size_t n = std::min(m_piece, m_bytes.size() - m_at);
        const std::span<const std::uint8_t> s(m_bytes.data() + m_at, n);
        m_at += n;
        return s;
    }

private:
    const Bytes& m_bytes;
    std::size_t m_piece;
    std::size_t m_at = 0;
};

class Collect final : public ZlibOutput {
public:
    bool Take(std::span<const std::uint8_t> bytes) override {
        got.insert(got.end(), bytes.begin(), bytes.end());
        return got.size() <= limit;
    }
    Bytes got;
    std::size_t limit = SIZE_MAX;
};

struct Inflated {
    ZlibOutcome outcome;
    Bytes bytes;
};

Inflated Inflate(const Bytes& stream, std::size_t piece = 1 << 16) {
    Pieces in(stream, piece);
    Collect out;
    Inflated r;
    r.outcome = InflateZlib(in, out);
    r.bytes = std::move(out.got);
    return r;
}

Bytes Deflate(const Bytes& data, int level, int strategy) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15, 9, strategy), Z_OK);
    Bytes out(deflateBound(&z, static_cast<uLong>(data.size())) + 1024);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Data of three kinds: noise (no match to find), runs (matches that overlap
// what they make, a distance of 1), and text-like repeats at every distance
// up to the window's 32 KiB.
std::vector<std::pair<const char*, Bytes>> Samples() {
    Bytes noise(300000), runs(300000), text(300000);
    std::uint32_t h = 12345;
    for (std::size_t i = 0; i < noise.size(); ++i) {
        h = h * 1103515245u + 12345u;
        noise[i] = static_cast<std::uint8_t>(h >> 24);
        runs[i] = static_cast<std::uint8_t>((i / 1000) % 7);
        text[i] = i < 40000 ? static_cast<std::uint8_t>('a' + (h >> 28))
                            : text[i - 1 - (h >> 17) % 32768];
    }
    return {{"noise", noise}, {"runs", runs}, {"text", text}, {"empty", {}}};
}

TEST(ZlibStream, InflatesWhatZlibWritesAtEveryLevelAndStrategy) {
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    for (const auto& [what, data] : Samples())
        for (int level : {0, 1, 6, 9})
            for (int strategy : strategies) {
                SCOPED_TRACE(std::string(what) + " level " + std::to_string(level) + " strategy " +
                             std::to_string(strategy));
                const Bytes stream = Deflate(data, level, strategy);
                const Inflated whole = Inflate(stream);
                EXPECT_EQ(whole.outcome.result, ZlibResult::kDone) << whole.outcome.fault;
                EXPECT_EQ(whole.outcome.inflated, data.size());
                EXPECT_TRUE(whole.bytes == data);
                if (level == 6) {
                    const Inflated bytewise = Inflate(stream, 1);
                    EXPECT_EQ(bytewise.outcome.result, ZlibResult::kDone);
                    EXPECT_TRUE(bytewise.bytes == data);
                }
            }
}

TEST(ZlibStream, AdlerAgreesWithZlibs) {
    for (const auto& [what, data] : Samples()) {
        SCOPED_TRACE(what);
        EXPECT_EQ(Adler32(1, data), adler32(1, data.data(), static_cast<uInt>(data.size())));
    }
}

// A stream of fixed codes written bit by bit: deflate's fields go from the
// lowest bit of a byte up, a Huffman code from its first (highest) bit.
class Bits {
public:
    // After the zlib header: deflate, a 32 KiB window (78 01) by default.
    explicit Bits(std::uint8_t cmf = 0x78, std::uint8_t flg = 0x01) {
        m_bytes.push_back(cmf);
        m_bytes.push_back(flg);
    }
    Bits& Field(std::uint32_t value, unsigned n) {
        for (unsigned i = 0; i < n; ++i) Bit((value >> i) & 1u);
        return *this;
    }
    Bits& Code(std::uint32_t code, unsigned n) {
        for (unsigned i = n; i-- > 0;) Bit((code >> i) & 1u);
        return *this;
    }
    Bytes Done() const { return m_bytes; }

private:
    void Bit(std::uint32_t b) {
        if (m_count % 8 == 0) m_bytes.push_back(0);
        m_bytes.back() = static_cast<std::uint8_t>(m_bytes.back() | b << (m_count % 8));
        ++m_count;
    }
    Bytes m_bytes;
    unsigned m_count = 0;
};

TEST(ZlibStream, TellsEachDamageApart) {
    const Bytes data = Samples()[2].second;
    const Bytes good = Deflate(data, 6, Z_DEFAULT_STRATEGY);
    Bytes checksum = good;
    checksum.at(good.size() - 1) ^= 1;
    Bytes cut = good;
    cut.resize(good.size() / 2);
    Bytes noTrailer = good;
    noTrailer.resize(good.size() - 2);
    Bytes dictionary = good;
    dictionary[1] = 0x20;  // FDICT, check bits that make 78 20 a multiple of 31
    Bytes window64k = {0x88, 0x1C};
    // Fixed codes: the length code 257 (a match of 3), distance code 0,
    // before any byte has been made.
    const Bytes tooFarBack = Bits().Field(1, 1).Field(1, 2).Code(1, 7).Code(0, 5).Code(0, 7).Done();
    // Fixed codes: the length code 286, which means nothing.
    const Bytes length286 =
        Bits().Field(1, 1).Field(1, 2).Code(0xC0 + 286 - 280, 8).Code(0, 7).Done();
    const Bytes type3 = Bits().Field(1, 1).Field(3, 2).Done();
    // A header of a 256-byte window (08 1D), 300 literals, then a match 300
    // back (distance code 16: 257 and 7 extra bits).
    Bits farBits(0x08, 0x1D);
    farBits.Field(1, 1).Field(1, 2);
    for (int i = 0; i < 300; ++i) farBits.Code(0x30 + 'a', 8);
    const Bytes pastWindow = farBits.Code(1, 7).Code(16, 5).Field(300 - 257, 7).Code(0, 7).Done();
    struct Case {
        const char* what;
        Bytes stream;
        ZlibResult result;
        const char* fault;
    };
    const Case cases[] = {
        {"a checksum changed", checksum, ZlibResult::kBadChecksum, ""},
        {"cut in half", cut, ZlibResult::kCutOff, ""},
        {"cut in its checksum", noTrailer, ZlibResult::kCutOff, ""},
        {"a preset dictionary", dictionary, ZlibResult::kNotZlib, ""},
        {"a window of 64 KiB", window64k, ZlibResult::kNotZlib, ""},
        {"nothing", {}, ZlibResult::kCutOff, ""},
        {"a distance before the start", tooFarBack, ZlibResult::kDamaged,
         "a distance back past the start of the data"},
        {"length code 286", length286, ZlibResult::kDamaged, "a length code past deflate's last"},
        {"block type 3", type3, ZlibResult::kDamaged, "a block of the reserved type 3"},
        {"a distance past the header's window", pastWindow, ZlibResult::kDamaged,
         "a distance back past the window its header gives"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Inflated r = Inflate(c.stream);
        EXPECT_EQ(r.outcome.result, c.result);
        EXPECT_STREQ(r.outcome.fault, c.fault);
    }
    // A cut stream hands on what it made before the cut, as the good one did.
    const Inflated r = Inflate(cut);
    ASSERT_GT(r.bytes.size(), 0u);
    EXPECT_TRUE(std::equal(r.bytes.begin(), r.bytes.end(), data.begin()));
}

// The output can stop the inflate, and nothing past the point it stopped is
// handed on.
TEST(ZlibStream, StopsWhenTheOutputSaysSo) {
    const Bytes data = Samples()[1].second;
    const Bytes stream = Deflate(data, 6, Z_DEFAULT_STRATEGY);
    Pieces in(stream, 4096);
    Collect out;
    out.limit = 100000;
    const ZlibOutcome outcome = InflateZlib(in, out);
    EXPECT_EQ(outcome.result, ZlibResult::kStopped);
    EXPECT_GT(out.got.size(), out.limit);
    EXPECT_LE(out.got.size(), out.limit + 65536);
}

}  // namespace
}  // namespace rezirod::test
