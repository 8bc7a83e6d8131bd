#include "png/zlib_stream.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace rezirod {
namespace {

// Deflate's lengths (codes 257 to 285) and distances (codes 0 to 29): a base
// and the extra bits read after the code.
constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                         4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                         9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a block with codes of its own gives the lengths of the
// code-length code.
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

constexpr unsigned kMaxBits = 15;
// Codes up to this long are looked up at once; longer ones, rare, are read
// a bit at a time.
constexpr unsigned kFastBits = 10;

// A canonical Huffman code: how many codes each length has, the symbols in
// code order, and a table of the codes of up to kFastBits bits by their
// first bits as read (symbol << 4 | length; 0 where the code is longer).
struct Huffman {
    std::array<std::uint16_t, kMaxBits + 1> count{};
    std::array<std::uint16_t, 288> symbol{};
    std::array<std::uint16_t, 1u << kFastBits> fast{};
};

enum class CodeOf { kCodeLengths, kLiterals, kDistances };

// False for lengths that make no code: too many codes of a length
// (over-subscribed), or too few to fill the code, which deflate allows only
// where codes of one bit are all there is (an unused second meaning), and
// never to the code-length code; an empty code is allowed to the distances
// alone (a block of literals only).
bool Build(Huffman& h, std::span<const std::uint8_t> lengths, CodeOf of) {
    h.count.fill(0);
    for (std::uint8_t len : lengths) ++h.count[len];
    if (h.count[0] == lengths.size()) {
        h.fast.fill(0);
        return of == CodeOf::kDistances;
    }
    int left = 1;
    unsigned longest = 0;
    for (unsigned len = 1; len <= kMaxBits; ++len) {
        left = left * 2 - h.count[len];
        if (left < 0) return false;
        if (h.count[len]) longest = len;
    }
    if (left > 0 && (of == CodeOf::kCodeLengths || longest != 1)) return false;
    std::array<std::uint16_t, kMaxBits + 2> offset{};
    for (unsigned len = 1; len <= kMaxBits; ++len)
        offset[len + 1] = static_cast<std::uint16_t>(offset[len] + h.count[len]);
    std::array<std::uint16_t, kMaxBits + 1> next{};
    unsigned code = 0;
    for (unsigned len = 1; len <= kMaxBits; ++len) {
        code = (code + (len > 1 ? h.count[len - 1] : 0u)) << 1;
        next[len] = static_cast<std::uint16_t>(code);
    }
    h.fast.fill(0);
    for (std::size_t sym = 0; sym < lengths.size(); ++sym) {
        const unsigned len = lengths[sym];
        if (len == 0) continue;
        h.symbol[offset[len]++] = static_cast<std::uint16_t>(sym);
        const unsigned c = next[len]++;
        if (len > kFastBits) continue;
        // Deflate sends a code's bits from its first (highest) on, and they
        // are read from the lowest bit of each byte up: the table is
        // indexed by the code reversed.
        unsigned reversed = 0;
        for (unsigned bit = 0; bit < len; ++bit) reversed |= ((c >> bit) & 1u) << (len - 1 - bit);
        for (unsigned at = reversed; at < (1u << kFastBits); at += 1u << len)
            h.fast[at] = static_cast<std::uint16_t>(sym << 4 | len);
    }
    return true;
}

class Inflater {
public:
    Inflater(ZlibInput& in, ZlibOutput& out) : m_in(in), m_out(out), m_window(kWindow) {}
    ZlibOutcome Run();

private:
    // Output is kept for 32 KiB back (the farthest a distance reaches) in a
    // window twice that, handed on whenever it fills.
    static constexpr std::size_t kReach = 32768;
    static constexpr std::size_t kWindow = 2 * kReach;
    static constexpr std::size_t kLongestMatch = 258;

    // At least `n` bits (up to 57) in hand where the input has them.
    void Fill(unsigned n) {
        while (m_count < n) {
            if (m_at == m_end && !Refill()) return;
            m_bits |= static_cast<std::uint64_t>(*m_at++) << m_count;
            m_count += 8;
        }
    }
    bool Refill() {
        if (m_ended) return false;
        const std::span<const std::uint8_t> piece = m_in.Next();
        if (piece.empty()) {
            m_ended = true;
            return false;
        }
        m_at = piece.data();
        m_end = piece.data() + piece.size();
        return true;
    }
    // `n` bits (up to 32), or false where the input ends first.
    bool Bits(unsigned n, std::uint32_t& value) {
        Fill(n);
        if (m_count < n) return false;
        value = static_cast<std::uint32_t>(m_bits & ((std::uint64_t{1} << n) - 1));
        m_bits >>= n;
        m_count -= n;
        return true;
    }
    // The next symbol of `h`: -1 where the input ends, -2 for bits that are
    // no code of it.
    int Decode(const Huffman& h);
    bool Flush();
    bool Room();
    void Put(std::uint8_t byte) { m_window[m_pos++] = byte; }

    bool Stored();
    bool FixedCodes(Huffman& lit, Huffman& dist);
    bool OwnCodes(Huffman& lit, Huffman& dist);
    bool Codes(const Huffman& lit, const Huffman& dist);
    bool Fail(ZlibResult result, const char* fault = "") {
        m_outcome.result = result;
        m_outcome.fault = fault;
        return false;
    }

    ZlibInput& m_in;
    ZlibOutput& m_out;
    std::vector<std::uint8_t> m_window;
    std::size_t m_pos = 0;      // where the next byte goes
    std::size_t m_handed = 0;   // the window's bytes before this are handed on
    std::uint64_t m_total = 0;  // bytes inflated, the window's included
    std::uint32_t m_adler = 1;
    std::size_t m_reach = kReach;
    const std::uint8_t* m_at = nullptr;
    const std::uint8_t* m_end = nullptr;
    bool m_ended = false;
    std::uint64_t m_bits = 0;
    unsigned m_count = 0;
    ZlibOutcome m_outcome;
};

int Inflater::Decode(const Huffman& h) {
    Fill(kMaxBits);
    const std::uint16_t entry = h.fast[m_bits & ((1u << kFastBits) - 1)];
    const unsigned len = entry & 15u;
    if (len != 0 && len <= m_count) {
        m_bits >>= len;
        m_count -= len;
        return entry >> 4;
    }
    // A bit at a time: the codes of each length are consecutive numbers,
    // after those of the shorter lengths doubled.
    int code = 0, first = 0, index = 0;
    for (unsigned bits = 1; bits <= kMaxBits; ++bits) {
        if (bits > m_count) return -1;
        code |= static_cast<int>((m_bits >> (bits - 1)) & 1u);
        const int count = h.count[bits];
        if (code - first < count) {
            m_bits >>= bits;
            m_count -= bits;
            return h.symbol[static_cast<std::size_t>(index + code - first)];
        }
        index += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    return -2;
}

// The window's new bytes handed on, and its last 32 KiB kept at its start.
bool Inflater::Flush() {
    const std::span<const std::uint8_t> fresh(m_window.data() + m_handed, m_pos - m_handed);
    m_adler = Adler32(m_adler, fresh);
    m_total += fresh.size();
    m_handed = m_pos;
    if (!fresh.empty() && !m_out.Take(fresh)) return Fail(ZlibResult::kStopped);
    return true;
}

// Room for a match in the window.
bool Inflater::Room() {
    if (m_pos + kLongestMatch <= kWindow) return true;
    if (!Flush()) return false;
    std::memmove(m_window.data(), m_window.data() + m_pos - kReach, kReach);
    m_pos = m_handed = kReach;
    return true;
}

bool Inflater::Stored() {
    m_bits >>= m_count % 8;  // to the byte
    m_count -= m_count % 8;
    std::uint32_t length = 0, complement = 0;
    if (!Bits(16, length) || !Bits(16, complement)) return Fail(ZlibResult::kCutOff);
    if (length != (~complement & 0xFFFF))
        return Fail(ZlibResult::kDamaged, "a stored block whose length and its check disagree");
    for (; length > 0 && m_count >= 8; --length) {
        if (!Room()) return false;
        Put(static_cast<std::uint8_t>(m_bits));
        m_bits >>= 8;
        m_count -= 8;
    }
    while (length > 0) {
        if (m_at == m_end && !Refill()) return Fail(ZlibResult::kCutOff);
        if (!Room()) return false;
        const std::size_t n = std::min({static_cast<std::size_t>(length),
                                        static_cast<std::size_t>(m_end - m_at), kWindow - m_pos});
        std::memcpy(m_window.data() + m_pos, m_at, n);
        m_pos += n;
        m_at += n;
        length -= static_cast<std::uint32_t>(n);
    }
    return true;
}

bool Inflater::FixedCodes(Huffman& lit, Huffman& dist) {
    std::array<std::uint8_t, 288> lengths{};
    std::fill(lengths.begin(), lengths.begin() + 144, std::uint8_t{8});
    std::fill(lengths.begin() + 144, lengths.begin() + 256, std::uint8_t{9});
    std::fill(lengths.begin() + 256, lengths.begin() + 280, std::uint8_t{7});
    std::fill(lengths.begin() + 280, lengths.end(), std::uint8_t{8});
    // 32 distance codes of 5 bits, of which the last two mean nothing.
    std::array<std::uint8_t, 32> distances{};
    distances.fill(5);
    return Build(lit, lengths, CodeOf::kLiterals) && Build(dist, distances, CodeOf::kDistances);
}

// The block's own codes, given as code lengths in a code of their own.
bool Inflater::OwnCodes(Huffman& lit, Huffman& dist) {
    std::uint32_t literals = 0, distances = 0, codeLengths = 0;
    if (!Bits(5, literals) || !Bits(5, distances) || !Bits(4, codeLengths))
        return Fail(ZlibResult::kCutOff);
    literals += 257;
    distances += 1;
    codeLengths += 4;
    if (literals > 286 || distances > 30)
        return Fail(ZlibResult::kDamaged, "more length or distance codes than deflate has");
    std::array<std::uint8_t, 19> order{};
    for (std::uint32_t i = 0; i < codeLengths; ++i) {
        std::uint32_t len = 0;
        if (!Bits(3, len)) return Fail(ZlibResult::kCutOff);
        order[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(len);
    }
    Huffman lengthCode;
    if (!Build(lengthCode, order, CodeOf::kCodeLengths))
        return Fail(ZlibResult::kDamaged, "a code-length code that is no code");
    std::array<std::uint8_t, 286 + 30> lengths{};
    for (std::size_t n = 0; n < literals + distances;) {
        const int sym = Decode(lengthCode);
        if (sym == -1) return Fail(ZlibResult::kCutOff);
        if (sym < 0) return Fail(ZlibResult::kDamaged, "a code length that is no code");
        if (sym < 16) {
            lengths[n++] = static_cast<std::uint8_t>(sym);
            continue;
        }
        std::uint8_t repeated = 0;
        std::uint32_t times = 0;
        bool got = false;
        if (sym == 16) {
            if (n == 0) return Fail(ZlibResult::kDamaged, "a repeat of no code length");
            repeated = lengths[n - 1];
            got = Bits(2, times);
            times += 3;
        } else if (sym == 17) {
            got = Bits(3, times);
            times += 3;
        } else {
            got = Bits(7, times);
            times += 11;
        }
        if (!got) return Fail(ZlibResult::kCutOff);
        if (n + times > literals + distances)
            return Fail(ZlibResult::kDamaged, "code lengths repeated past the last code");
        for (; times > 0; --times) lengths[n++] = repeated;
    }
    if (lengths[256] == 0) return Fail(ZlibResult::kDamaged, "a block with no end-of-block code");
    const std::span<const std::uint8_t> all(lengths);
    if (!Build(lit, all.first(literals), CodeOf::kLiterals) ||
        !Build(dist, all.subspan(literals, distances), CodeOf::kDistances))
        return Fail(ZlibResult::kDamaged, "code lengths that make no code");
    return true;
}

bool Inflater::Codes(const Huffman& lit, const Huffman& dist) {
    for (;;) {
        const int sym = Decode(lit);
        if (sym == -1) return Fail(ZlibResult::kCutOff);
        if (sym < 0) return Fail(ZlibResult::kDamaged, "bits that are no code");
        if (sym < 256) {
            if (!Room()) return false;
            Put(static_cast<std::uint8_t>(sym));
            continue;
        }
        if (sym == 256) return true;
        const std::size_t code = static_cast<std::size_t>(sym - 257);
        if (code >= kLengthBase.size())
            return Fail(ZlibResult::kDamaged, "a length code past deflate's last");
        std::uint32_t extra = 0;
        if (!Bits(kLengthExtra[code], extra)) return Fail(ZlibResult::kCutOff);
        const std::size_t length = kLengthBase[code] + extra;
        const int dsym = Decode(dist);
        if (dsym == -1) return Fail(ZlibResult::kCutOff);
        if (dsym < 0) return Fail(ZlibResult::kDamaged, "bits that are no distance code");
        const std::size_t dcode = static_cast<std::size_t>(dsym);
        if (dcode >= kDistanceBase.size())
            return Fail(ZlibResult::kDamaged, "a distance code past deflate's last");
        if (!Bits(kDistanceExtra[dcode], extra)) return Fail(ZlibResult::kCutOff);
        const std::size_t distance = kDistanceBase[dcode] + extra;
        if (distance > m_total + (m_pos - m_handed))
            return Fail(ZlibResult::kDamaged, "a distance back past the start of the data");
        if (distance > m_reach)
            return Fail(ZlibResult::kDamaged, "a distance back past the window its header gives");
        if (!Room()) return false;
        // Byte by byte: a match may overlap the bytes it makes.
        const std::uint8_t* from = m_window.data() + m_pos - distance;
        std::uint8_t* to = m_window.data() + m_pos;
        for (std::size_t i = 0; i < length; ++i) to[i] = from[i];
        m_pos += length;
    }
}

ZlibOutcome Inflater::Run() {
    std::uint32_t cmf = 0, flg = 0;
    if (!Bits(8, cmf) || !Bits(8, flg)) {
        Fail(ZlibResult::kCutOff);
        return m_outcome;
    }
    if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7 || (flg & 0x20) != 0 || (cmf * 256 + flg) % 31 != 0) {
        Fail(ZlibResult::kNotZlib);
        return m_outcome;
    }
    // The window the header gives, 2^(8 + its number): what a decoder may
    // keep of the bytes made, and so the farthest a distance may reach.
    m_reach = std::size_t{1} << (8 + (cmf >> 4));
    Huffman lit, dist;
    for (std::uint32_t last = 0; last == 0;) {
        std::uint32_t type = 0;
        if (!Bits(1, last) || !Bits(2, type)) {
            Fail(ZlibResult::kCutOff);
            break;
        }
        bool ok = false;
        if (type == 0)
            ok = Stored();
        else if (type == 1)
            ok = FixedCodes(lit, dist) && Codes(lit, dist);
        else if (type == 2)
            ok = OwnCodes(lit, dist) && Codes(lit, dist);
        else
            ok = Fail(ZlibResult::kDamaged, "a block of the reserved type 3");
        if (!ok) break;
    }
    // What was inflated is handed on, the checksum after it.
    if (m_outcome.result == ZlibResult::kStopped || !Flush()) {
        m_outcome.inflated = m_total;
        return m_outcome;
    }
    m_outcome.inflated = m_total;
    if (m_outcome.result != ZlibResult::kDone) return m_outcome;
    m_bits >>= m_count % 8;
    m_count -= m_count % 8;
    std::uint32_t adler = 0;
    for (int i = 0; i < 4; ++i) {
        std::uint32_t byte = 0;
        if (!Bits(8, byte)) {
            Fail(ZlibResult::kCutOff);
            return m_outcome;
        }
        adler = adler << 8 | byte;
    }
    if (adler != m_adler) Fail(ZlibResult::kBadChecksum);
    return m_outcome;
}

}  // namespace

ZlibOutcome InflateZlib(ZlibInput& in, ZlibOutput& out) { return Inflater(in, out).Run(); }

std::uint32_t Adler32(std::uint32_t adler, std::span<const std::uint8_t> bytes) {
    // Adler-32 is two sums mod 65,521: a, 1 plus the bytes, and b, the sum
    // of every a after each byte. Over a block of n bytes x[0..n), a grows
    // by the bytes' sum and b by n times a before the block and the sum of
    // (n - i) x[i], two plain sums that the compiler can take many bytes at
    // a time. 5,552 bytes is the most whose second sum stays below 2^32
    // (255 n (n + 1) / 2).
    std::uint64_t a = adler & 0xFFFF, b = adler >> 16;
    for (std::size_t at = 0; at < bytes.size(); at += 5552) {
        const std::size_t n = std::min<std::size_t>(5552, bytes.size() - at);
        const std::uint8_t* x = bytes.data() + at;
        std::uint32_t sum = 0, weighted = 0;
        for (std::size_t i = 0; i < n; ++i) {
            sum += x[i];
            weighted += static_cast<std::uint32_t>(n - i) * x[i];
        }
        b = (b + n * a + weighted) % 65521;
        a = (a + sum) % 65521;
    }
    return static_cast<std::uint32_t>(b << 16 | a);
}

}  // namespace rezirod
