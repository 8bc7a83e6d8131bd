/*
 * Checks a PNG file from its signature to its IEND chunk and, at the first fault, returns false
 * with a sentence saying what is wrong and, for most faults, where. Three steps run in a fixed
 * order, each leaning on the one before: the header gives the image's form, the walk over the
 * chunks proves their bounds, checksums and order and finds the palette's size and the first IDAT,
 * and the image data are then inflated and counted against the rows the header calls for. The
 * steps share one Pieces reader, whose failure text tells a failed read from a damaged file.
 */
#include "png/png_structure.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "png/png_header.h"
#include "png/zlib_stream.h"
#include "texture/palette.h"

namespace rezirod {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// PNG's four-byte numbers go up to 2^31 - 1.
constexpr std::uint32_t kPngNumberMax = 0x7FFFFFFF;
// A chunk: its length and type, its data, its CRC.
constexpr std::uint64_t kChunkHead = 8;
// Four bytes each of length, type and CRC: what a chunk takes in the file beyond its data.
constexpr std::uint64_t kChunkFrame = 12;
// IHDR's 25 bytes are the 12 of a chunk's frame and 13 of data, so the next chunk begins at 8 + 25
// = 33.
constexpr std::uint64_t kIhdrEnd = 33;  // the signature and IHDR's 25 bytes

// Opens the reasons for a file that is cut off, fails a checksum or breaks the rules for its
// chunks or image data. The other one is for a signature or an IHDR that does not describe a PNG
// image. A failed read and a size other than 512 x 512 take neither.
const std::string kDamaged = "damaged PNG file: ";
const std::string kUnreadable = "not a readable PNG file: ";

bool IsLetter(std::uint32_t byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

// The type is held with its first letter in the highest byte, so shifting by 24 gives the first
// letter and the low byte is the last.
bool IsType(std::uint32_t type) {
    return IsLetter(type >> 24) && IsLetter((type >> 16) & 0xFF) && IsLetter((type >> 8) & 0xFF) &&
           IsLetter(type & 0xFF);
}

// A type of four letters as it reads; another as its four bytes in hex.
std::string TypeName(std::uint32_t type) {
    if (IsType(type))
        return {static_cast<char>(type >> 24), static_cast<char>((type >> 16) & 0xFF),
                static_cast<char>((type >> 8) & 0xFF), static_cast<char>(type & 0xFF)};
    // The longest text is 11 characters, such as "FF FF FF FF", and its ending zero, so 16 bytes
    // hold it.
    char text[16];
    std::snprintf(text, sizeof text, "%02X %02X %02X %02X", type >> 24, (type >> 16) & 0xFF,
                  (type >> 8) & 0xFF, type & 0xFF);
    return text;
}

// "its IDAT chunk at byte 57"
std::string Chunk(std::uint32_t type, std::uint64_t at) {
    return "its " + TypeName(type) + " chunk at byte " + std::to_string(at);
}

// The file read in order, a piece of up to 64 KiB at a time, so that the
// check's memory does not follow the file's size or its number of chunks;
// a file held in memory is read where it is.
class Pieces {
public:
    static constexpr std::size_t kPiece = 64 * 1024;
    // Only this form has a buffer. The other leaves m_file null, which is how Size and At tell the
    // two apart.
    explicit Pieces(ByteSource& file) : m_file(&file), m_buffer(kPiece) {}
    explicit Pieces(std::span<const std::uint8_t> whole) : m_whole(whole) {}
    std::uint64_t Size() const { return m_file ? m_file->Size() : m_whole.size(); }
    // The `n` bytes (at most kPiece) at `at`, which the file holds; empty
    // where the read fails, `failure` saying why.
    std::span<const std::uint8_t> At(std::uint64_t at, std::size_t n) {
        if (!m_file) return m_whole.subspan(static_cast<std::size_t>(at), n);
        // A request is served from the buffer only when it lies wholly inside; one that runs over
        // the end refills it from the request's own start. With bytes 0 to 65535 held, 8 bytes at
        // 65530 load a new piece beginning at 65530. At the start nothing is held, so the first
        // request reads.
        if (at < m_start || at + n > m_start + m_held) {
            m_start = at;
            // Near the end of the file less than a full piece is asked for. As the caller's range
            // lies in the file and is at most kPiece long, the held bytes cover it.
            m_held = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, m_file->Size() - at));
            std::string reason;
            switch (m_file->ReadAt(at, std::span(m_buffer).first(m_held), reason)) {
                case ReadStatus::kOk:
                    break;
                case ReadStatus::kShort:
                    failure = "the file got shorter while it was read";
                    // Nothing counts as held after a failed read, so a later request cannot be
                    // answered from a buffer that was only partly filled.
                    m_held = 0;
                    return {};
                case ReadStatus::kError:
                    failure = reason;
                    m_held = 0;
                    return {};
            }
        }
        // The span points into m_buffer, and the next call may overwrite it. Callers must take the
        // numbers they need from one span before they ask for another.
        return std::span(m_buffer).subspan(static_cast<std::size_t>(at - m_start), n);
    }
    // Stays empty until a read fails. CheckImageData looks at it after inflating, because the
    // inflater sees a failed read only as the end of its input.
    std::string failure;

private:
    ByteSource* m_file = nullptr;
    std::span<const std::uint8_t> m_whole;
    std::vector<std::uint8_t> m_buffer;
    std::uint64_t m_start = 0;
    std::size_t m_held = 0;
};

// Filled by CheckHeader, whose success means the depth fits the colour type and the size is 512 x
// 512. The palette's entries stay 0 until CheckChunks has walked the whole file.
struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t depth = 0;
    std::uint8_t colourType = 0;
    std::uint8_t interlace = 0;
    std::uint32_t entries = 0;  // of PLTE, where there is one
};

// Samples to a pixel. Greyscale (0) and palette (3) both fall to the default of one; types PNG
// lacks are refused in CheckHeader before this is used.
std::size_t Samples(std::uint8_t colourType) {
    switch (colourType) {
        case 2:
            return 3;
        case 4:
            return 2;
        case 6:
            return 4;
        default:
            return 1;
    }
}

// The bit depths each colour type has; empty for a type PNG does not have.
std::string DepthsOf(std::uint8_t colourType) {
    switch (colourType) {
        case 0:
            return "1, 2, 4, 8 or 16";
        case 3:
            return "1, 2, 4 or 8";
        case 2:
        case 4:
        case 6:
            return "8 or 16";
        default:
            return {};
    }
}

bool HasDepth(std::uint8_t colourType, std::uint8_t depth) {
    const bool low = depth == 1 || depth == 2 || depth == 4;
    switch (colourType) {
        case 0:
            return low || depth == 8 || depth == 16;
        case 3:
            return low || depth == 8;
        case 2:
        case 4:
        case 6:
            return depth == 8 || depth == 16;
        default:
            return false;
    }
}

// The signature and IHDR, and the size the tool takes.
bool CheckHeader(Pieces& pieces, std::uint64_t size, Header& h, std::string& reason) {
    // An empty file must be caught first: a request for no bytes gives an empty span, which below
    // means that the read failed.
    if (size == 0) {
        reason = "not a PNG file (it is empty)";
        return false;
    }
    const std::span<const std::uint8_t> head =
        pieces.At(0, static_cast<std::size_t>(std::min(size, kIhdrEnd)));
    if (head.empty()) {
        reason = pieces.failure;
        return false;
    }
    // Only the bytes the file has are compared, so a short file that begins rightly is reported as
    // cut off and not as some other format. Five correct bytes pass this loop and the next, then
    // give "cut off at byte 5, inside its signature".
    for (std::size_t i = 0; i < std::min(head.size(), kSignature.size()); ++i)
        if (head[i] != kSignature[i]) {
            reason = kUnreadable + "it does not begin with the PNG signature";
            return false;
        }
    static constexpr std::array<std::uint8_t, 8> kIhdrHead = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (std::size_t i = 8; i < std::min<std::size_t>(head.size(), 16); ++i)
        if (head[i] != kIhdrHead[i - 8]) {
            reason = kUnreadable + "its first chunk is not a header (IHDR) of 13 bytes";
            return false;
        }
    if (head.size() < kIhdrEnd) {
        reason = kDamaged + "it is cut off at byte " + std::to_string(size) +
                 (size < 8    ? std::string(", inside its signature")
                  : size == 8 ? std::string(", after its signature")
                              : ", inside " + Chunk(PngChunkType("IHDR"), 8));
        return false;
    }
    // The CRC covers the type and the data but not the length: 4 + 13 = 17 bytes from byte 12,
    // with the stored value right after them at byte 29.
    if (PngCrc(head.subspan(12, 17)) != PngWord(head, 29)) {
        reason = kDamaged + Chunk(PngChunkType("IHDR"), 8) + " fails its CRC";
        return false;
    }
    h.width = PngWord(head, 16);
    h.height = PngWord(head, 20);
    h.depth = head[24];
    h.colourType = head[25];
    h.interlace = head[28];
    const std::string ihdr = kUnreadable + "its IHDR chunk gives ";
    // The fields are judged in order and the first fault is the one reported. The tool's own size
    // comes last, so a width of 0 is called unreadable, while a sound image of 256 x 256 is told
    // only that 512 x 512 is needed.
    if (h.width == 0 || h.width > kPngNumberMax || h.height == 0 || h.height > kPngNumberMax) {
        const bool width = h.width == 0 || h.width > kPngNumberMax;
        reason = ihdr +
                 (width ? "a width of " + std::to_string(h.width)
                        : "a height of " + std::to_string(h.height)) +
                 ", not 1 to 2^31 - 1";
    } else if (DepthsOf(h.colourType).empty()) {
        reason = ihdr + "colour type " + std::to_string(h.colourType) +
                 ", which PNG does not have (0, 2, 3, 4 or 6)";
    } else if (!HasDepth(h.colourType, h.depth)) {
        reason = ihdr + "a bit depth of " + std::to_string(h.depth) + " for colour type " +
                 std::to_string(h.colourType) + ", which has " + DepthsOf(h.colourType);
    } else if (head[26] != 0) {
        reason = ihdr + "compression method " + std::to_string(head[26]) + ", not 0 (deflate)";
    } else if (head[27] != 0) {
        reason = ihdr + "filter method " + std::to_string(head[27]) + ", not 0";
    } else if (h.interlace > 1) {
        reason = ihdr + "interlace method " + std::to_string(h.interlace) + ", not 0 or 1 (Adam7)";
    } else if (h.width != kTextureWidth || h.height != kTextureHeight) {
        reason = "512 x 512 needed, the image is " + std::to_string(h.width) + " x " +
                 std::to_string(h.height);
    } else {
        return true;
    }
    return false;
}

// The chunks' order, as PNG gives it for those that decoding takes.
class Order {
public:
    // Keeps a reference to the header, which must outlive it, and reads only the colour type and
    // depth from it.
    explicit Order(const Header& h) : m_header(h) {}
    // The chunk `type` of `length` bytes at `at`: empty where it may be
    // there, else what is wrong.
    std::string Take(std::uint32_t type, std::uint32_t length, std::uint64_t at);
    // The first IDAT chunk, where one has been met.
    std::uint64_t firstIdat = 0;
    std::uint32_t Entries() const { return m_entries; }

private:
    const Header& m_header;
    bool m_inIdat = false, m_afterIdat = false;
    std::uint32_t m_entries = 0;  // PLTE's
    bool m_trns = false;
};

std::string Order::Take(std::uint32_t type, std::uint32_t length, std::uint64_t at) {
    const std::string chunk = Chunk(type, at);
    const bool idat = type == PngChunkType("IDAT");
    // The first other chunk after an IDAT closes the run for good. In the order IDAT, IDAT, tEXt,
    // IDAT, the tEXt sets m_afterIdat and the last IDAT is refused.
    if (m_inIdat && !idat) m_afterIdat = true;
    m_inIdat = idat;
    if (idat) {
        if (m_afterIdat)
            return chunk + " comes after other chunks that follow the image data: IDAT chunks " +
                   "must follow one another";
        // PLTE must have passed through here already; a palette of no entries is refused below, so
        // a count of 0 can only mean that there was none.
        if (m_header.colourType == 3 && m_entries == 0)
            return "it has no palette (PLTE) before its image data, which colour type 3 needs";
        if (firstIdat == 0) firstIdat = at;
        return {};
    }
    const bool early = firstIdat == 0;  // before the image data
    if (type == PngChunkType("IHDR")) return chunk + " is a second header (IHDR)";
    if (type == PngChunkType("IEND"))
        return length == 0 ? std::string()
                           : chunk + " is " + std::to_string(length) + " bytes long, not 0";
    if (type == PngChunkType("PLTE")) {
        if (m_entries != 0) return "it has more than one PLTE chunk";
        if (!early)
            return chunk + " comes after the image data (IDAT), where PNG does not allow it";
        if (m_header.colourType == 0 || m_header.colourType == 4)
            return chunk + " is in a greyscale image, where PNG does not allow a palette";
        // This can be reached only for colour type 2: greyscale types are refused just above, type
        // 6 may have no tRNS, and type 3 has its early tRNS refused when that chunk is met.
        if (m_trns) return chunk + " comes after its tRNS chunk, which must follow it";
        if (length == 0 || length > 768 || length % 3 != 0)
            return chunk + " is " + std::to_string(length) +
                   " bytes long, not 1 to 256 entries of 3 bytes";
        m_entries = length / 3;
        // A palette image may have fewer entries than its depth can index but not more: at depth 4
        // the limit is 1 << 4 = 16, so a PLTE of 51 bytes, 17 entries, is refused. For the other
        // colour types only the 256 above applies.
        if (m_header.colourType == 3 && m_entries > (1u << m_header.depth))
            return chunk + " has " + std::to_string(m_entries) +
                   " entries, more than a bit depth of " + std::to_string(m_header.depth) +
                   " can index (" + std::to_string(1u << m_header.depth) + ")";
        return {};
    }
    if (type == PngChunkType("tRNS")) {
        if (m_trns) return "it has more than one tRNS chunk";
        m_trns = true;
        if (!early)
            return chunk + " comes after the image data (IDAT), where PNG does not allow it";
        const std::uint8_t t = m_header.colourType;
        if (t == 4 || t == 6)
            return chunk + " is in an image with alpha (colour type " + std::to_string(t) +
                   "), where PNG does not allow it";
        if (t == 3 && m_entries == 0) return chunk + " comes before the palette (PLTE)";
        // For a palette, tRNS holds one alpha byte an entry and may stop early, so its length has
        // an upper limit only. Greyscale needs exactly one 2-byte sample, and colour type 2
        // exactly three, 6 bytes.
        const std::uint32_t most = t == 3 ? m_entries : t == 0 ? 2 : 6;
        if (t == 3 ? length > most : length != most)
            return chunk + " is " + std::to_string(length) + " bytes long, " +
                   (t == 3 ? "more than its palette's " + std::to_string(most) + " entries"
                           : "not " + std::to_string(most));
        return {};
    }
    // A critical chunk (the first letter a capital) that a decoder does not
    // know cannot be passed over.
    if ((type >> 24) >= 'A' && (type >> 24) <= 'Z')
        return chunk + " is critical (its type begins with a capital) and unknown";
    // What is left is ancillary, such as tEXt, and may stand anywhere. Between two IDAT chunks it
    // has still ended their run, through the flags set at the top.
    return {};
}

// Every chunk from IHDR on to IEND: whole, of a type, its CRC right, in its
// order.
bool CheckChunks(Pieces& pieces, std::uint64_t size, Header& h, std::uint64_t& firstIdat,
                 std::string& reason) {
    // Refers to h, so the palette's entries are collected in the Order and copied into h only once
    // the walk has succeeded.
    Order order(h);
    std::uint64_t at = kIhdrEnd;
    std::uint32_t last = PngChunkType("IHDR");
    std::uint64_t lastAt = 8;
    for (;;) {
        // Here `at` is at most `size`, because a chunk is stepped over only after it was found to
        // lie whole in the file; the subtraction cannot wrap.
        if (size - at < kChunkHead) {
            reason = kDamaged + "it is cut off at byte " + std::to_string(size) + ", " +
                     (at == size
                          ? "after " + Chunk(last, lastAt) + ", before its IEND chunk"
                          : "inside the length and type of a chunk at byte " + std::to_string(at));
            return false;
        }
        const std::span<const std::uint8_t> head = pieces.At(at, kChunkHead);
        if (head.empty()) {
            reason = pieces.failure;
            return false;
        }
        const std::uint32_t length = PngWord(head, 0), type = PngWord(head, 4);
        if (!IsType(type)) {
            reason = kDamaged + "its chunk at byte " + std::to_string(at) + " has the type " +
                     TypeName(type) + ", not four letters";
            return false;
        }
        if (length > kPngNumberMax) {
            reason = kDamaged + Chunk(type, at) + " gives a length of " + std::to_string(length) +
                     ", past 2^31 - 1";
            return false;
        }
        // The first test keeps the second's subtraction from wrapping below zero. With 20 bytes
        // left from `at`, 12 remain after the length and type, so the data may be at most 8 bytes
        // long and leave 4 for the CRC.
        if (length > size - at - kChunkHead || size - at - kChunkHead - length < 4) {
            reason = kDamaged + "it is cut off at byte " + std::to_string(size) + ", inside " +
                     Chunk(type, at);
            return false;
        }
        // The type goes into the CRC now, before the next read can replace the bytes behind
        // `head`.
        std::uint32_t crc = PngCrcUpdate(kPngCrcStart, head.subspan(4, 4));
        // The data go through the CRC in pieces, so a long chunk needs no more than the one
        // buffer: 150000 bytes are taken as 65536, 65536 and 18928. A chunk without data skips the
        // loop, and its CRC is that of its type alone.
        for (std::uint64_t done = 0; done < length;) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(Pieces::kPiece, length - done));
            const std::span<const std::uint8_t> data = pieces.At(at + kChunkHead + done, n);
            if (data.empty()) {
                reason = pieces.failure;
                return false;
            }
            crc = PngCrcUpdate(crc, data);
            done += n;
        }
        const std::span<const std::uint8_t> stored = pieces.At(at + kChunkHead + length, 4);
        if (stored.empty()) {
            reason = pieces.failure;
            return false;
        }
        if (PngCrcEnd(crc) != PngWord(stored, 0)) {
            reason = kDamaged + Chunk(type, at) + " fails its CRC";
            return false;
        }
        // Order is asked only once the CRC is right, so a type or length changed by damage is
        // reported as a failed CRC and not as a chunk out of place.
        if (const std::string fault = order.Take(type, length, at); !fault.empty()) {
            reason = kDamaged + fault;
            return false;
        }
        // The only way out of the loop that is not a failure. A file that ends after any other
        // chunk comes back to the test at the top and is reported as cut off before IEND.
        if (type == PngChunkType("IEND")) break;
        last = type;
        lastAt = at;
        at += kChunkFrame + length;
    }
    if (order.firstIdat == 0) {
        reason = kDamaged + "it has no image data (IDAT)";
        return false;
    }
    firstIdat = order.firstIdat;
    h.entries = order.Entries();
    return true;
}

// The data of the IDAT chunks from the first on, as one stream.
class IdatStream final : public ZlibInput {
public:
    IdatStream(Pieces& pieces, std::uint64_t first) : m_pieces(pieces), m_at(first) {}
    std::span<const std::uint8_t> Next() override {
        // A loop and not a single test, since an IDAT chunk may have no data. An empty piece would
        // tell the inflater that the input is over, so such chunks are passed by.
        while (m_left == 0) {
            if (m_chunkEnd != 0) m_at = m_chunkEnd + 4;  // past the CRC
            const std::span<const std::uint8_t> head = m_pieces.At(m_at, kChunkHead);
            // The first chunk of another type ends the stream. The position is worked out afresh
            // from m_chunkEnd, so a further call finds the same chunk and gives the same empty
            // answer.
            if (head.empty() || PngWord(head, 4) != PngChunkType("IDAT")) return {};
            m_left = PngWord(head, 0);
            m_at += kChunkHead;
            m_chunkEnd = m_at + m_left;
        }
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(Pieces::kPiece, m_left));
        // The piece holds until the next call of Next. Where the read fails it is empty, nothing
        // is advanced, and the reason is left in Pieces.
        const std::span<const std::uint8_t> piece = m_pieces.At(m_at, n);
        m_at += piece.size();
        m_left -= piece.size();
        return piece;
    }

private:
    Pieces& m_pieces;
    std::uint64_t m_at;
    std::uint64_t m_left = 0;
    std::uint64_t m_chunkEnd = 0;
};

// The rows the inflated data must make: each a filter-type byte and the
// row's bytes; an interlaced image's seven passes one after the other
// (Adam7: pass p takes every kStepX[p]-th column from kFirstX[p] of every
// kStepY[p]-th row from kFirstY[p]), a pass without pixels taking no rows.
// A palette image's rows are unfiltered too, so that every index is seen to
// be within the palette: decoders differ on an index past it (one gives
// black, another whatever its memory held).
class Rows final : public ZlibOutput {
public:
    // The passes and the expected total are laid out here once, and Take then only counts against
    // them. The header is kept by reference and must outlive this object.
    explicit Rows(const Header& h) : m_header(h) {
        static constexpr std::uint32_t kFirstX[7] = {0, 4, 0, 2, 0, 1, 0};
        static constexpr std::uint32_t kFirstY[7] = {0, 0, 4, 0, 2, 0, 1};
        static constexpr std::uint32_t kStepX[7] = {8, 8, 4, 4, 2, 2, 1};
        static constexpr std::uint32_t kStepY[7] = {8, 8, 8, 4, 4, 2, 2};
        const auto add = [&](std::uint64_t width, std::uint64_t rows, int pass) {
            if (width == 0 || rows == 0) return;
            // A row's bits are rounded up to whole bytes, with one more for the filter type. 512
            // pixels of colour type 6 at depth 8 give 1 + 2048 = 2049 bytes, and 512 such rows
            // 1049088.
            const std::uint64_t bytes = 1 + (width * Samples(h.colourType) * h.depth + 7) / 8;
            m_passes.push_back({rows, bytes, width, pass});
            expected += rows * bytes;
        };
        if (h.interlace == 0) {
            add(h.width, h.height, -1);
        } else {
            for (int p = 0; p < 7; ++p) {
                // How many of the positions first, first + step and so on lie below the size,
                // rounded up: 512 columns from 4 by 8 give (508 + 7) / 8 = 64. The test against
                // `first` keeps the unsigned subtraction from wrapping.
                const auto count = [](std::uint32_t size, std::uint32_t first, std::uint32_t step) {
                    return size > first ? (std::uint64_t{size} - first + step - 1) / step : 0;
                };
                add(count(h.width, kFirstX[p], kStepX[p]), count(h.height, kFirstY[p], kStepY[p]),
                    p);
            }
        }
        // (The image is 512 x 512 here: a row of indices is at most 512 bytes.)
        if (h.colourType == 3) {
            // Passes differ in row length, so one buffer is made for the longest. For other colour
            // types both buffers stay empty, which is what Take tests to see whether rows are kept
            // at all.
            std::uint64_t longest = 0;
            for (const Pass& pass : m_passes) longest = std::max(longest, pass.bytes - 1);
            m_rowBytes.resize(static_cast<std::size_t>(longest));
            m_previous.resize(m_rowBytes.size());
        }
    }

    // The inflater may hand over bytes split at any point, so the place in the image (pass, row,
    // byte in the row, filter) is kept in members from one call to the next. Returning false stops
    // the inflating, and CheckImageData then reports `fault`.
    bool Take(std::span<const std::uint8_t> bytes) override {
        for (std::size_t i = 0; i < bytes.size();) {
            // Tested only while bytes are left, so data that end exactly with the last row pass,
            // and a single byte more is a fault.
            if (m_pass == m_passes.size()) {
                fault = "its image data (IDAT) inflate to more than the " +
                        std::to_string(expected) + " bytes of its rows";
                return false;
            }
            const Pass& pass = m_passes[m_pass];
            // 0 means that the row's filter byte comes next. That byte is counted in m_inRow but
            // not stored, hence the - 1 where the row is copied below.
            if (m_inRow == 0) {
                m_filter = bytes[i];
                if (m_filter > 4) {
                    fault = Row(pass) + " of its image data has the filter type " +
                            std::to_string(m_filter) + ", not 0 to 4";
                    return false;
                }
                ++i;
                m_inRow = 1;
                continue;
            }
            // At least 1, so the loop moves on: a pass that was kept has pixels, so its rows are 2
            // bytes or longer, and m_inRow is below that length here.
            const std::size_t n = static_cast<std::size_t>(
                std::min<std::uint64_t>(pass.bytes - m_inRow, bytes.size() - i));
            if (!m_rowBytes.empty())
                std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(i),
                          bytes.begin() + static_cast<std::ptrdiff_t>(i + n),
                          m_rowBytes.begin() + static_cast<std::ptrdiff_t>(m_inRow - 1));
            i += n;
            m_inRow += n;
            if (m_inRow < pass.bytes) continue;
            // Must come before m_row is raised and the pass left, so that a fault names the row it
            // was found in.
            if (!m_rowBytes.empty() && !Indices(pass)) return false;
            m_inRow = 0;
            if (++m_row == pass.rows) {
                m_row = 0;
                ++m_pass;
                // Each interlace pass is filtered as an image of its own, so its first row has
                // zeros above it and not the last row of the pass before.
                std::fill(m_previous.begin(), m_previous.end(), std::uint8_t{0});
            }
        }
        return true;
    }

    std::uint64_t expected = 0;
    std::string fault;

private:
    struct Pass {
        std::uint64_t rows;
        std::uint64_t bytes;  // of a row, its filter type's included
        std::uint64_t width;  // its pixels in a row
        int number;           // 0 to 6; -1 without interlacing
    };

    // Rows are counted from 0 but passes from 1, so pass number 6 reads as "interlace pass 7".
    std::string Row(const Pass& pass) const {
        return "row " + std::to_string(m_row) +
               (pass.number < 0 ? "" : " of interlace pass " + std::to_string(pass.number + 1));
    }

    // The row's filter undone (a palette's pixels take at most a byte, so
    // each byte's left neighbour is the byte before it), then each index
    // read from the highest bits of its byte down.
    bool Indices(const Pass& pass) {
        const std::size_t length = static_cast<std::size_t>(pass.bytes - 1);
        std::uint8_t* const row = m_rowBytes.data();
        const std::uint8_t* const up = m_previous.data();
        for (std::size_t x = 0; x < length; ++x) {
            // The bytes left, above, and above left, with 0 outside the image. The left one is
            // already unfiltered because the row is rewritten in place from its start, so the loop
            // must run forwards.
            const int a = x > 0 ? row[x - 1] : 0, b = up[x], c = x > 0 ? up[x - 1] : 0;
            int predicted = 0;
            switch (m_filter) {
                case 1:
                    predicted = a;
                    break;
                case 2:
                    predicted = b;
                    break;
                case 3:
                    predicted = (a + b) / 2;
                    break;
                case 4: {
                    // Paeth: the neighbour nearest to a + b - c, ties going to left, then above.
                    // With a = 10, b = 20 and c = 15, p is 15 and the distances are 5, 5 and 0, so
                    // 15 is predicted. Signed numbers are needed as p can fall below 0.
                    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                              pc = std::abs(p - c);
                    predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                    break;
                }
                default:
                    break;
            }
            // The sum is meant to wrap at 256, as PNG's filters do: 250 + 10 is stored as 4.
            row[x] = static_cast<std::uint8_t>(row[x] + predicted);
        }
        const unsigned depth = m_header.depth;
        // Runs over pixels and not bytes, so unused bits at the end of a row are not taken for
        // indices.
        for (std::uint64_t x = 0; x < pass.width; ++x) {
            const std::uint64_t bit = x * depth;
            // At depth 2, pixel 5 begins at bit 10: byte 1, bit 2 from the top, so the shift is 8
            // - 2 - 2 = 4 and the mask 3. At depth 8 the shift is 0 and the index is the whole
            // byte.
            const unsigned shift = 8 - depth - static_cast<unsigned>(bit % 8);
            const unsigned index = (unsigned{row[bit / 8]} >> shift) & ((1u << depth) - 1);
            if (index >= m_header.entries) {
                fault = Row(pass) + " of its image data holds the palette index " +
                        std::to_string(index) + " (its pixel " + std::to_string(x) +
                        "), past its palette's " + std::to_string(m_header.entries) + " entries";
                return false;
            }
        }
        // The unfiltered row becomes the row above for the next one. Only this pass's length is
        // copied, which may be shorter than the buffers.
        std::copy(m_rowBytes.begin(), m_rowBytes.begin() + static_cast<std::ptrdiff_t>(length),
                  m_previous.begin());
        return true;
    }

    const Header& m_header;
    std::vector<Pass> m_passes;
    std::size_t m_pass = 0;
    std::uint64_t m_row = 0;
    std::uint64_t m_inRow = 0;
    std::uint8_t m_filter = 0;
    std::vector<std::uint8_t> m_rowBytes, m_previous;  // a palette image's, unfiltered
};

bool CheckImageData(Pieces& pieces, std::uint64_t firstIdat, const Header& h, std::string& reason) {
    IdatStream stream(pieces, firstIdat);
    Rows rows(h);
    const ZlibOutcome outcome = InflateZlib(stream, rows);
    // Comes before the outcome is looked at: a failed read ends the input early and would
    // otherwise be reported as image data cut off.
    if (!pieces.failure.empty()) {
        reason = pieces.failure;
        return false;
    }
    const std::string data = kDamaged + "its image data (IDAT) ";
    const std::string of = std::to_string(outcome.inflated) + " of the " +
                           std::to_string(rows.expected) + " bytes of its rows";
    switch (outcome.result) {
        case ZlibResult::kStopped:
            reason = kDamaged + rows.fault;
            return false;
        case ZlibResult::kNotZlib:
            reason = data + "are not a zlib stream";
            return false;
        case ZlibResult::kDamaged:
            reason = data + "cannot be inflated: " + outcome.fault;
            return false;
        // The stream can break off after the last row, within its own ending. All the expected
        // bytes are there by then, so the count is left out of the reason.
        case ZlibResult::kCutOff:
            reason = data + "are cut off" +
                     (outcome.inflated < rows.expected ? ", after " + of
                                                       : std::string(" before their end"));
            return false;
        case ZlibResult::kBadChecksum:
            reason = data + "fail their checksum (Adler-32)";
            return false;
        case ZlibResult::kDone:
            break;
    }
    // A stream can end properly and still hold too few rows. Too many bytes were stopped in
    // Rows::Take, so getting past this test means the count is exact.
    if (outcome.inflated < rows.expected) {
        reason = data + "end after " + of;
        return false;
    }
    return true;
}

// Each step runs only if the one before succeeded, and must: firstIdat and the palette's entries
// are set by CheckChunks and read by CheckImageData.
bool CheckPngFile(Pieces& pieces, std::string& reason) {
    const std::uint64_t size = pieces.Size();
    Header header;
    std::uint64_t firstIdat = 0;
    return CheckHeader(pieces, size, header, reason) &&
           CheckChunks(pieces, size, header, firstIdat, reason) &&
           CheckImageData(pieces, firstIdat, header, reason);
}

}  // namespace

// Reads through the 64 KiB buffer, so the file need not be in memory.
bool CheckPngFile(ByteSource& file, std::string& reason) {
    Pieces pieces(file);
    return CheckPngFile(pieces, reason);
}

// Reads the bytes where they are, so they must stay unchanged until the call returns.
bool CheckPngFile(std::span<const std::uint8_t> file, std::string& reason) {
    Pieces pieces(file);
    return CheckPngFile(pieces, reason);
}

}  // namespace rezirod
