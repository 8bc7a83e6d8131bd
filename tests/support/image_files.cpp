/*
 * Makes DDS and PNG files of 512 x 512 pixels along with the pixels a reader should get from them,
 * as BGRA bytes, top row first. DDS files come from a header that tests edit field by field and a
 * separate description of how the pixels are laid out, joined in Build. PNG files are encoded from
 * a plain description whose parts can be made inconsistent on purpose. MakePngCase fills such a
 * description and its expected pixels in one pass, and DamagedPngs starts from the files it gives,
 * breaks them and pairs each with the message expected for it.
 */
#include "support/image_files.h"

#include <zlib.h>

#include <algorithm>

namespace rezirod::test {
namespace {

constexpr std::size_t kSide = 512;

// Filler for bytes that hold no pixel data. It depends on the index alone, so files are the same
// on every run, and as 151 is odd any 256 indices in a row give each byte value once.
std::uint8_t Noise(std::size_t i) { return static_cast<std::uint8_t>((i * 151 + 77) ^ 0xA5); }

// Appends to the end, where PutLe32 overwrites bytes that must already be there.
void PutBe32(Bytes& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A sample that varies with position and channel, mixed so that even 1-bit
// images have no two rows or columns alike.
std::uint32_t Mix(std::size_t x, std::size_t y, std::size_t channel) {
    std::uint32_t h = static_cast<std::uint32_t>(x * 0x9E37u ^ y * 0x85EBu ^ channel * 0xC2B3u);
    // The shifts fold high bits into the low ones, which are the ones MakePngCase takes a sample
    // from.
    h ^= h >> 7;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// Samples per pixel for a PNG colour type. Greyscale (0) and palette (3) have one, and so does a
// type PNG lacks, such as 5, so that a file claiming it can still be encoded.
std::size_t Channels(std::uint8_t colourType) {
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

// A zlib stream of stored blocks: the header 78 01 (deflate, a 32 KiB
// window, the check bits), each block's byte of flags (the last one's 1),
// its length and the length's complement (little-endian), its bytes, then
// the Adler-32 checksum, big-endian.
Bytes StoredZlib(const Bytes& data) {
    Bytes out = {0x78, 0x01};
    std::size_t at = 0;
    // The body runs once even for empty data, because a deflate stream needs a last block.
    do {
        // A stored block's length has 16 bits. The 1,049,088 bytes of an 8-bit RGBA image thus
        // take 16 blocks of 65,535 bytes and a last one of 528.
        const std::size_t n = std::min<std::size_t>(65535, data.size() - at);
        const std::uint16_t len = static_cast<std::uint16_t>(n);
        out.insert(out.end(),
                   {static_cast<std::uint8_t>(at + n == data.size() ? 1 : 0),
                    static_cast<std::uint8_t>(len & 0xFF), static_cast<std::uint8_t>(len >> 8),
                    static_cast<std::uint8_t>(~len & 0xFF),
                    static_cast<std::uint8_t>((~len >> 8) & 0xFF)});
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < data.size());
    PutBe32(out,
            static_cast<std::uint32_t>(adler32(1, data.data(), static_cast<uInt>(data.size()))));
    return out;
}

}  // namespace

// No two pixels are alike, so a swapped, shifted or repeated pixel shows up in a comparison. Blue
// and green hold the low eight bits of x and y, and red holds the ninth bit of each.
Bytes DistinctPixels() {
    Bytes bgra(kSide * kSide * 4);
    for (std::size_t y = 0; y < kSide; ++y)
        for (std::size_t x = 0; x < kSide; ++x) {
            std::uint8_t* p = &bgra[(y * kSide + x) * 4];
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            // Bit 0 is x's ninth bit, bit 1 is y's, and the six above vary with both. At x = 300,
            // y = 5 that is 1 | 0 | 9 << 2 = 37, while blue is 44 and green is 5.
            p[2] = static_cast<std::uint8_t>((x >> 8) | (y >> 8) << 1 | ((x * 3 + y) & 0x3F) << 2);
            p[3] = static_cast<std::uint8_t>(x + 2 * y + 0x40);
        }
    return bgra;
}

// Starts as a plain 32-bit BGRA file: the 4-byte magic and the 124-byte header. Offsets here and
// in the setters count from the start of the file, magic included. The pitch of 2,048 is 512
// pixels of 4 bytes.
DdsFile::DdsFile() : m_headers(128, 0) {
    Set(0, 0x20534444);  // "DDS "
    Set(4, 124);
    Set(8, 0x100F);  // caps, height, width, pitch, pixel format
    Set(12, 512);
    Set(16, 512);
    Set(20, 2048);
    Set(76, 32);
    Set(80, 0x41);  // RGB, alpha pixels
    Set(88, 32);
    // The masks apply to a little-endian word, so red's 0x00FF0000 is the third byte of a pixel
    // and blue's the first.
    Masks(0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
    Set(108, 0x1000);  // texture
}

DdsFile& DdsFile::Set(std::size_t at, std::uint32_t value) {
    // A field past the end makes the headers longer, with zeros in any gap, and Build then places
    // the pixels further on.
    if (m_headers.size() < at + 4) m_headers.resize(at + 4, 0);
    PutLe32(m_headers, at, value);
    return *this;
}

DdsFile& DdsFile::Add(std::size_t at, std::uint32_t bits) {
    // Reads the field before changing it, so unlike Set it needs all four bytes to be there
    // already.
    const std::uint32_t old = static_cast<std::uint32_t>(m_headers[at]) |
                              static_cast<std::uint32_t>(m_headers[at + 1]) << 8 |
                              static_cast<std::uint32_t>(m_headers[at + 2]) << 16 |
                              static_cast<std::uint32_t>(m_headers[at + 3]) << 24;
    return Set(at, old | bits);
}

DdsFile& DdsFile::Remove(std::size_t at, std::uint32_t bits) {
    // Like Add, this needs the field to lie within the headers.
    const std::uint32_t old = static_cast<std::uint32_t>(m_headers[at]) |
                              static_cast<std::uint32_t>(m_headers[at + 1]) << 8 |
                              static_cast<std::uint32_t>(m_headers[at + 2]) << 16 |
                              static_cast<std::uint32_t>(m_headers[at + 3]) << 24;
    return Set(at, old & ~bits);
}

DdsFile& DdsFile::Masks(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return Set(92, r).Set(96, g).Set(100, b).Set(104, a);
}

// As writers of the extension do: the legacy pixel format says only "DX10".
DdsFile& DdsFile::Dx10(std::uint32_t format) {
    // Clearing the bit count and masks leaves the format to the extension alone, so a reader
    // cannot succeed by falling back on the old fields.
    Set(80, 0x4).Set(84, 0x30315844).Set(88, 0).Masks(0, 0, 0, 0);
    // These five words grow the headers from 128 to 148 bytes, which moves the pixel data to byte
    // 148.
    return Set(128, format).Set(132, 3).Set(136, 0).Set(140, 1).Set(144, 0);
}

// Changes only how Build lays out the pixels. The header fields stay as they are, so a test that
// wants them to agree must also set the pitch, bit count and masks.
DdsFile& DdsFile::Store(const DdsStorage& storage) {
    m_storage = storage;
    return *this;
}

// `bgra` must hold 512 x 512 pixels of 4 bytes, and the pitch must have room for 512 stored
// pixels, or the last row would be written past the end of the file.
Bytes DdsFile::Build(const Bytes& bgra) const {
    Bytes file = m_headers;
    const std::size_t dataAt = file.size();
    file.resize(dataAt + std::size_t{m_storage.pitch} * kSide);
    // Noise goes in first and the pixels over it, so padding at the ends of rows keeps the noise.
    // A reader that ignores the pitch then gets wrong pixels instead of harmless zeros.
    for (std::size_t i = dataAt; i < file.size(); ++i) file[i] = Noise(i);
    for (std::size_t y = 0; y < kSide; ++y)
        for (std::size_t x = 0; x < kSide; ++x) {
            const std::uint8_t* from = &bgra[(y * kSide + x) * 4];
            std::uint8_t* to = &file[dataAt + y * m_storage.pitch + x * m_storage.pixelBytes];
            // Red and blue trade places in RGBA order; green stays in the middle either way.
            to[0] = m_storage.rgbaOrder ? from[2] : from[0];
            to[1] = from[1];
            to[2] = m_storage.rgbaOrder ? from[0] : from[2];
            // Three-byte pixels have no fourth byte: writing one would spill into the next pixel
            // or the padding. An unused alpha byte gets noise, so that a reader taking it for
            // alpha is noticed.
            if (m_storage.pixelBytes == 4)
                to[3] = m_storage.alphaUnused ? Noise(x + y * 3) : from[3];
        }
    // Smaller levels follow the main image without row padding: with 4-byte pixels, level 1 is 256
    // x 256 x 4 = 262,144 bytes. The side stops at 1, and the noise shifts by the level's number.
    for (std::uint32_t level = 1; level <= m_storage.extraLevels; ++level) {
        const std::size_t side = std::max<std::size_t>(kSide >> level, 1);
        for (std::size_t i = 0; i < side * side * m_storage.pixelBytes; ++i)
            file.push_back(Noise(i + level));
    }
    return file;
}

// Frames data as length, type, data and CRC, 12 bytes more than the data. The type must have four
// characters, as the CRC reads four whatever its size. Nothing checks that type or data make
// sense, so damaged files can be framed with a correct CRC.
Bytes PngChunk(const std::string& type, const Bytes& data) {
    Bytes chunk;
    PutBe32(chunk, static_cast<std::uint32_t>(data.size()));
    for (char c : type) chunk.push_back(static_cast<std::uint8_t>(c));
    chunk.insert(chunk.end(), data.begin(), data.end());
    // The CRC covers the type and the data, but not the length.
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4);
    // (zlib's crc32 takes a null buffer, as an empty vector's may be, as a
    // request for its initial value: IEND's CRC would come out 0.)
    if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    PutBe32(chunk, static_cast<std::uint32_t>(crc));
    return chunk;
}

// Writes the file in the order signature, IHDR, PLTE, tRNS, the extra chunks, IDAT, IEND. The
// fields are not checked against one another, which lets a test describe an invalid image. When
// `inflated` is not empty it is compressed as given and `rows` is ignored.
Bytes EncodePng(const PngFile& png) {
    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    PutBe32(ihdr, png.width);
    PutBe32(ihdr, png.height);
    // The three zeros are the compression, filter and interlace methods.
    ihdr.insert(ihdr.end(), {png.bitDepth, png.colourType, 0, 0, 0});
    auto append = [&file](const Bytes& chunk) {
        file.insert(file.end(), chunk.begin(), chunk.end());
    };
    append(PngChunk("IHDR", ihdr));
    if (!png.palette.empty()) append(PngChunk("PLTE", png.palette));
    if (!png.transparency.empty()) append(PngChunk("tRNS", png.transparency));
    for (const auto& [type, data] : png.extraChunks) append(PngChunk(type, data));

    // Rows are rounded up to whole bytes: 512 pixels of 1 bit take 64. The 64-bit product keeps a
    // claimed width of 2,147,483,647 from overflowing.
    const std::uint64_t rowBytes =
        (std::uint64_t{png.width} * Channels(png.colourType) * png.bitDepth + 7) / 8;
    Bytes filtered = png.inflated;
    // A width of 0 makes rowBytes 0, and without that test the loop would never move on.
    for (std::size_t at = 0; png.inflated.empty() && rowBytes && at < png.rows.size();
         at += rowBytes) {
        // Each row starts with its filter type, here 0, which means its bytes are stored
        // unchanged.
        filtered.push_back(0);
        // The last row may be short, when `rows` is not a whole number of rows.
        const std::size_t end =
            static_cast<std::size_t>(std::min<std::uint64_t>(at + rowBytes, png.rows.size()));
        filtered.insert(filtered.end(), png.rows.begin() + static_cast<std::ptrdiff_t>(at),
                        png.rows.begin() + static_cast<std::ptrdiff_t>(end));
    }
    Bytes compressed;
    if (png.stored) {
        compressed = StoredZlib(filtered);
    } else {
        // compress2 takes the room in `size` and gives back the length of the stream, to which the
        // buffer is then cut.
        uLongf size = compressBound(static_cast<uLong>(filtered.size()));
        compressed.resize(size);
        compress2(compressed.data(), &size, filtered.data(), static_cast<uLong>(filtered.size()),
                  6);
        compressed.resize(size);
    }
    // Cuts the stream without regard to what it holds, so a block or the checksum may lie across
    // two chunks. idatChunk must not be 0, or this would never end. Even empty image data compress
    // to a few bytes, so at least one IDAT is written.
    for (std::size_t at = 0; at < compressed.size(); at += png.idatChunk) {
        const std::size_t end = std::min(at + png.idatChunk, compressed.size());
        append(PngChunk("IDAT", Bytes(compressed.begin() + static_cast<std::ptrdiff_t>(at),
                                      compressed.begin() + static_cast<std::ptrdiff_t>(end))));
    }
    append(PngChunk("IEND", {}));
    return file;
}

// Makes the stored rows and the expected BGRA pixels side by side from the same samples, so the
// expectation does not depend on any PNG decoder. The colour type and bit depth must be a pair
// that PNG allows. `transparency` adds a tRNS chunk to palette, greyscale and RGB images, and does
// nothing for the types with alpha.
PngCase MakePngCase(std::uint8_t colourType, std::uint8_t bitDepth, bool transparency) {
    PngCase c;
    c.file.colourType = colourType;
    c.file.bitDepth = bitDepth;
    const std::size_t channels = Channels(colourType);
    const std::uint32_t top = (1u << bitDepth) - 1;
    // A sample as stored, and as an 8-bit value.
    auto sample = [&](std::size_t x, std::size_t y, std::size_t ch) -> std::uint32_t {
        const std::uint32_t h = Mix(x, y, ch);
        // A 16-bit sample repeats one byte, as 0xAB * 257 = 0xABAB, so dropping the low byte and
        // rounding to the nearest 8-bit value give the same result. Lower depths take the
        // remainder, from 0 to `top`.
        return bitDepth == 16 ? (h & 0xFF) * 257 : h % (top + 1);
    };
    auto eight = [&](std::uint32_t v) -> std::uint8_t {
        if (bitDepth == 16) return static_cast<std::uint8_t>(v >> 8);
        // 255 is a multiple of each `top` (1, 3, 15 and 255), so the scaling is exact: a 2-bit
        // sample of 2 becomes 2 * 85 = 170.
        return static_cast<std::uint8_t>(v * (255 / top));
    };

    // The palette: every entry a distinct colour, the first ones translucent.
    const std::size_t entries = colourType == 3 ? std::size_t{top} + 1 : 0;
    // 37 is odd, so red alone already differs between any two of up to 256 entries. A wrong index
    // therefore always gives a wrong colour.
    for (std::size_t k = 0; k < entries; ++k)
        c.file.palette.insert(c.file.palette.end(), {static_cast<std::uint8_t>(k * 37 + 11),
                                                     static_cast<std::uint8_t>(k * 91 + 5),
                                                     static_cast<std::uint8_t>(k * 53 + 200)});
    auto paletteAlpha = [](std::size_t k) { return static_cast<std::uint8_t>(k * 29 + 3); };
    // tRNS may be shorter than the palette. A 256-entry palette gets 200 alpha values, and entries
    // 200 to 255 must come out opaque; a 2-entry palette gets alpha for both.
    const std::size_t translucent = transparency ? std::min<std::size_t>(entries, 200) : 0;
    for (std::size_t k = 0; k < translucent; ++k) c.file.transparency.push_back(paletteAlpha(k));
    // The transparent colour of a gray or RGB image: the one at (5, 7).
    std::vector<std::uint32_t> key;
    if (transparency && (colourType == 0 || colourType == 2)) {
        for (std::size_t ch = 0; ch < channels; ++ch) {
            // Taking the key from a real pixel makes sure that at least one pixel matches it.
            key.push_back(sample(5, 7, ch));
            // tRNS holds two bytes per sample at any bit depth, high byte first, so the first one
            // is 0 for depths up to 8.
            c.file.transparency.push_back(static_cast<std::uint8_t>(key.back() >> 8));
            c.file.transparency.push_back(static_cast<std::uint8_t>(key.back()));
        }
    }

    c.bgra.assign(kSide * kSide * 4, 0);
    for (std::size_t y = 0; y < kSide; ++y) {
        // Packing starts afresh for each row. 512 samples fill whole bytes at every depth, so no
        // bits are left over when a row ends.
        std::uint32_t bits = 0;
        int held = 0;
        for (std::size_t x = 0; x < kSide; ++x) {
            std::uint32_t s[4] = {};
            for (std::size_t ch = 0; ch < channels; ++ch) {
                s[ch] = sample(x, y, ch);
                if (bitDepth == 16) {
                    c.file.rows.push_back(static_cast<std::uint8_t>(s[ch] >> 8));
                    c.file.rows.push_back(static_cast<std::uint8_t>(s[ch]));
                } else {
                    // The first sample goes into the highest bits: the 2-bit samples 1, 2, 3, 0
                    // pack to 01 10 11 00, or 0x6C. An 8-bit sample fills the byte at once.
                    bits = bits << bitDepth | s[ch];
                    held += bitDepth;
                    if (held == 8) {
                        c.file.rows.push_back(static_cast<std::uint8_t>(bits));
                        bits = 0;
                        held = 0;
                    }
                }
            }
            std::uint8_t r, g, b, a = 255;
            switch (colourType) {
                case 0:
                    r = g = b = eight(s[0]);
                    break;
                case 4:
                    r = g = b = eight(s[0]);
                    a = eight(s[1]);
                    break;
                case 2:
                    r = eight(s[0]);
                    g = eight(s[1]);
                    b = eight(s[2]);
                    break;
                case 6:
                    r = eight(s[0]);
                    g = eight(s[1]);
                    b = eight(s[2]);
                    a = eight(s[3]);
                    break;
                default:
                    r = c.file.palette[s[0] * 3];
                    g = c.file.palette[s[0] * 3 + 1];
                    b = c.file.palette[s[0] * 3 + 2];
                    // Entries past the end of tRNS keep the alpha of 255 set above.
                    if (s[0] < translucent) a = paletteAlpha(s[0]);
            }
            // Compares samples as stored, before they are scaled to 8 bits, and needs all channels
            // to match: an RGB pixel that shares only red and green with the key stays opaque.
            if (!key.empty() && std::equal(key.begin(), key.end(), s)) a = 0;
            std::uint8_t* p = &c.bgra[(y * kSide + x) * 4];
            // PNG stores red first, the expected pixels blue first.
            p[0] = b;
            p[1] = g;
            p[2] = r;
            p[3] = a;
        }
    }
    return c;
}

// Each row gives a name, the colour type, the bit depth and whether tRNS is present. Every pairing
// of colour type and bit depth that PNG allows is here at least once. A new form needs a name of
// its own and a pair that MakePngCase can take.
std::vector<PngForm> AllPngForms() {
    return {
        {"Gray1", 0, 1, false},
        {"Gray2", 0, 2, false},
        {"Gray4", 0, 4, false},
        {"Gray8", 0, 8, false},
        {"Gray16", 0, 16, false},
        {"Gray8Transparent", 0, 8, true},
        {"Gray16Transparent", 0, 16, true},
        {"GrayAlpha8", 4, 8, false},
        {"GrayAlpha16", 4, 16, false},
        {"Palette1", 3, 1, true},
        {"Palette2", 3, 2, false},
        {"Palette4", 3, 4, true},
        {"Palette8", 3, 8, false},
        {"Palette8Transparent", 3, 8, true},
        {"Rgb8", 2, 8, false},
        {"Rgb16", 2, 16, false},
        {"Rgb8Transparent", 2, 8, true},
        {"Rgb16Transparent", 2, 16, true},
        {"Rgba8", 6, 8, false},
        {"Rgba16", 6, 16, false},
    };
}

namespace {

Bytes CutAt(Bytes file, std::size_t size) {
    file.resize(size);
    return file;
}

// Makes a file whose header claims any size or format. EncodePng sizes its data by the rows it is
// given and not by the claimed size, so even 2147483647 x 2147483647 takes little memory.
Bytes WithIhdr(std::uint32_t width, std::uint32_t height, std::uint8_t depth = 8,
               std::uint8_t type = 6) {
    PngFile f;
    f.width = width;
    f.height = height;
    f.bitDepth = depth;
    f.colourType = type;
    return EncodePng(f);
}

// IHDR's byte `at` (0 to 12 of its data) set to `value`, its CRC made right.
Bytes IhdrByte(std::size_t at, std::uint8_t value) {
    PngFile f = MakePngCase(6, 8, false).file;
    Bytes file = EncodePng(f);
    // IHDR's data begin at byte 16, after the 8-byte signature, the length and the type. Byte 10
    // of the data is the compression method, 11 the filter method and 12 the interlace method.
    file[16 + at] = value;
    // Framing the 13 changed bytes again gives a chunk of the same 25 bytes with a matching CRC,
    // which is copied over the old one at byte 8.
    const Bytes chunk = PngChunk("IHDR", Bytes(file.begin() + 16, file.begin() + 29));
    std::copy(chunk.begin(), chunk.end(), file.begin() + 8);
    return file;
}

std::uint32_t Be32At(const Bytes& b, std::size_t at) {
    // Each byte is widened before the shift, since a top byte of 0x80 or more shifted by 24 would
    // not fit a signed int.
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | static_cast<std::uint32_t>(b[at + 3]);
}

// The CRC of the chunk at `at` made right again, after its data changed.
void RightCrc(Bytes& file, std::size_t at) {
    // `at` is where the chunk's length field begins. The length is read back from the file, so it
    // must still be the true one; the chunk framed again then has the same size and overwrites
    // nothing beyond itself.
    const std::size_t length = Be32At(file, at);
    const Bytes chunk =
        PngChunk(std::string(file.begin() + static_cast<std::ptrdiff_t>(at) + 4,
                             file.begin() + static_cast<std::ptrdiff_t>(at) + 8),
                 Bytes(file.begin() + static_cast<std::ptrdiff_t>(at) + 8,
                       file.begin() + static_cast<std::ptrdiff_t>(at + 8 + length)));
    std::copy(chunk.begin(), chunk.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
}

// `at` must be a boundary between chunks, such as 33, just after IHDR. The chunks behind it move
// by the size of the new one, so offsets taken from the original file no longer hold for them.
Bytes Inserted(Bytes file, std::size_t at, const Bytes& chunk) {
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), chunk.begin(), chunk.end());
    return file;
}

// The image data of an 8-bit RGBA image as inflated: 512 rows of a filter
// type (0) and 2,048 bytes, 1,049,088 bytes in all.
constexpr std::size_t kRgbaRow = 1 + 512 * 4;
constexpr std::size_t kRgbaData = 512 * kRgbaRow;

std::string Number(std::size_t n) { return std::to_string(n); }

}  // namespace

// Each case carries one fault with the exact words expected for it, byte offsets included. Where a
// fault lies deeper than a chunk's CRC, in the zlib stream or the rows, the CRC is made right,
// since otherwise the CRC message would come in its place. Changing the base image or the size of
// its IDAT chunks moves the offsets that are worked out here.
std::vector<DamagedPng> DamagedPngs() {
    const std::string damaged = "damaged PNG file: ";
    const std::string unreadable = "not a readable PNG file: ";
    const PngCase base = MakePngCase(6, 8, false);
    // Signature (8 bytes), IHDR (25), then IDAT chunks of 8,192 bytes of
    // data each (8,204 with their frame), the last shorter, then IEND (12).
    const Bytes good = EncodePng(base.file);
    const std::size_t iend = good.size() - 12;
    // 33 + 8,204 = 8,237, where the second IDAT chunk begins.
    const std::size_t idat2 = 33 + 8204;
    // Rounds an offset down to the start of the IDAT chunk it falls in: for byte 10,000, (10,000 -
    // 33) / 8,204 is 1, which gives 8,237. It holds only for offsets from 33 up to IEND in the
    // unchanged file.
    const auto idatOf = [](std::size_t at) { return 33 + (at - 33) / 8204 * 8204; };
    // The byte before IEND is the last of the final IDAT's CRC, so it leads to that chunk's start.
    const std::size_t lastIdat = idatOf(iend - 1);

    Bytes badSignature = good;
    badSignature[1] = 'Q';
    Bytes badIhdrCrc = good;
    // Byte 29 is the first of IHDR's CRC: 8 for the signature, 8 for the length and type, 13 of
    // data.
    badIhdrCrc[29] ^= 1;
    Bytes badIdatCrc = good;
    badIdatCrc[33 + 8 + 8192] ^= 1;  // the first IDAT's CRC itself
    Bytes badIdatData = good;
    badIdatData[idat2 + 8 + 100] ^= 1;  // inside the second IDAT's data
    Bytes badIendCrc = good;
    // IEND has no data, so its CRC follows directly after its length and type.
    badIendCrc[iend + 8] ^= 1;
    Bytes badTextCrc = Inserted(good, 33, PngChunk("tEXt", {'k', 0, 'v'}));
    // Changes the NUL between the keyword and the text, and leaves the CRC as it was.
    badTextCrc[33 + 8 + 1] ^= 1;
    Bytes firstNotIhdr = good;
    // Byte 12 is the first letter of the first chunk's type, which now reads JHDR.
    firstNotIhdr[12] = 'J';

    // The same image in stored blocks, a pixel byte changed in the first
    // (row 0's red at x = 10), its IDAT chunk's CRC made right: only the
    // zlib checksum tells.
    PngFile stored = base.file;
    stored.stored = true;
    const Bytes storedGood = EncodePng(stored);
    Bytes pixelChanged = storedGood;
    // The sum steps over the signature and IHDR (33), the chunk's length and type (8), the zlib
    // header (2), the block's head (5) and the row's filter type (1), then 10 pixels of 4 bytes.
    // Stored blocks keep pixel bytes readable in the file, so this changes one sample and still
    // inflates.
    pixelChanged[33 + 8 + 2 + 5 + 1 + 40] ^= 0xC3;
    RightCrc(pixelChanged, 33);
    Bytes checksumChanged = good;  // zlib's own stream, its checksum's last byte
    // The four bytes before IEND are the last IDAT's CRC, so the fifth is the last byte of its
    // data, where the Adler-32 ends.
    checksumChanged[iend - 5] ^= 1;
    RightCrc(checksumChanged, lastIdat);
    Bytes method7 = good;
    method7[33 + 8] = 0x77;  // deflate is method 8
    RightCrc(method7, 33);
    Bytes blockType3 = storedGood;
    // In binary 111: the lowest bit marks the last block and the two above it give the type, here
    // 3.
    blockType3[33 + 8 + 2] = 0x07;  // the first block's flags: last, type 3
    RightCrc(blockType3, 33);
    Bytes lengthCheck = storedGood;
    // After the flags come two bytes of length and two of its complement, so offset 3 is the
    // complement's low byte.
    lengthCheck[33 + 8 + 2 + 3] ^= 1;  // the first block's complement of its length
    RightCrc(lengthCheck, 33);
    // The stream cut after 1,000 bytes of the first block, as one IDAT.
    Bytes streamCut(storedGood.begin(), storedGood.begin() + 33);
    // Takes the zlib header, the first block's head and 1,000 of its bytes. Framing them again
    // gives a correct CRC, and with IEND after it the file is whole as far as its chunks go; only
    // the stream stops early.
    const Bytes cutIdat = PngChunk(
        "IDAT", Bytes(storedGood.begin() + 33 + 8, storedGood.begin() + 33 + 8 + 2 + 5 + 1000));
    streamCut.insert(streamCut.end(), cutIdat.begin(), cutIdat.end());
    const Bytes iendChunk = PngChunk("IEND", {});
    streamCut.insert(streamCut.end(), iendChunk.begin(), iendChunk.end());

    PngFile halfTheRows = base.file;
    halfTheRows.rows.resize(halfTheRows.rows.size() / 2);  // 256 rows of 512
    PngFile rowTooMany = base.file;
    // 513 rows of zeros, each with the valid filter type 0, so the surplus row is the only thing
    // wrong.
    rowTooMany.inflated.assign(kRgbaData + kRgbaRow, 0);
    PngFile filter5 = base.file;
    filter5.inflated.assign(kRgbaData, 0);
    filter5.inflated[3 * kRgbaRow] = 5;  // row 3's filter type
    PngFile garbage = base.file;
    garbage.rows.clear();
    // Extra chunks are written before the image data, so this IDAT comes first and the stream
    // begins with its bytes. The IDAT that EncodePng makes from the empty rows follows directly
    // and counts as more of the same stream.
    garbage.extraChunks = {{"IDAT", Bytes(5000, 0x77)}};

    PngFile paletteWithout = MakePngCase(3, 8, false).file;
    paletteWithout.palette.clear();
    PngFile greyPalette = MakePngCase(0, 8, false).file;
    greyPalette.palette = {1, 2, 3};
    PngFile paletteOver = MakePngCase(3, 1, false).file;
    paletteOver.palette.resize(9, 7);  // 3 entries for a 1-bit image
    PngFile paletteRagged = MakePngCase(3, 8, false).file;
    paletteRagged.palette.resize(10);
    PngFile trnsWithAlpha = base.file;
    trnsWithAlpha.transparency = {0, 0};
    PngFile trnsPastPalette = MakePngCase(3, 2, false).file;  // 4 entries
    // The palette chunk at byte 33 is 12 + 4 * 3 = 24 bytes long, so tRNS begins at byte 57, as
    // the message below says.
    trnsPastPalette.transparency = {1, 2, 3, 4, 5};
    // A palette of 4 entries, every index 0 to 3 but one 200 at (5, 7); and
    // row 7 stored with filter type 1 (each byte the difference from the
    // one before it) as all 1s, which is the indices 1, 2, 3, 4 ... once
    // unfiltered: no byte as stored is past the palette.
    PngFile indexPast;
    indexPast.colourType = 3;
    indexPast.palette = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    for (std::size_t y = 0; y < 512; ++y)
        for (std::size_t x = 0; x < 512; ++x)
            indexPast.rows.push_back(x == 5 && y == 7 ? 200 : static_cast<std::uint8_t>(x % 4));
    PngFile indexPastFiltered = indexPast;
    for (std::size_t y = 0; y < 512; ++y) {
        // Filter type 1 adds the byte before, which is 0 for the first pixel. Row 7 thus becomes
        // 1, 2, 3, 4, and pixel 3 is the first with an index past the 4 entries. A reader that
        // checks indices before unfiltering would miss it.
        indexPastFiltered.inflated.push_back(y == 7 ? 1 : 0);
        for (std::size_t x = 0; x < 512; ++x)
            indexPastFiltered.inflated.push_back(y == 7 ? 1 : static_cast<std::uint8_t>(x % 4));
    }
    const Bytes header(good.begin(), good.begin() + 33);
    Bytes noImageData = header;
    noImageData.insert(noImageData.end(), iendChunk.begin(), iendChunk.end());
    Bytes longChunk = Inserted(good, 33, PngChunk("tEXt", {'k', 0, 'v'}));
    // Sets the length to 0x80000000, one more than PNG allows. The old length of 3 in the lowest
    // byte has to be cleared as well, or the message would name 2147483651.
    longChunk[33] = 0x80;
    longChunk[34] = longChunk[35] = 0;
    longChunk[36] = 0;

    const std::string cutAt = damaged + "it is cut off at byte ";
    // Counts in these messages include the filter types, so half the rows are 256 * 2,049 =
    // 524,544 bytes.
    const std::string rows = " of the " + Number(kRgbaData) + " bytes of its rows";
    // The order follows a file from its signature and chunks through the zlib stream to the
    // palette, then the header. Offsets are of the damaged file: in IdatSplit the inserted tEXt
    // chunk is 12 + 3 bytes long, so the IDAT behind it is reported at idat2 + 15.
    return {
        {"Empty", {}, "not a PNG file (it is empty)"},
        {"CutInSignature", CutAt(good, 5), cutAt + "5, inside its signature"},
        {"SignatureAlone", CutAt(good, 8), cutAt + "8, after its signature"},
        {"BadSignature", badSignature, unreadable + "it does not begin with the PNG signature"},
        {"FirstChunkNotIhdr", firstNotIhdr,
         unreadable + "its first chunk is not a header (IHDR) of 13 bytes"},
        {"CutInIhdr", CutAt(good, 20), cutAt + "20, inside its IHDR chunk at byte 8"},
        {"BadIhdrCrc", badIhdrCrc, damaged + "its IHDR chunk at byte 8 fails its CRC"},
        {"BadIdatCrc", badIdatCrc, damaged + "its IDAT chunk at byte 33 fails its CRC"},
        {"BadIdatData", badIdatData,
         damaged + "its IDAT chunk at byte " + Number(idat2) + " fails its CRC"},
        {"BadIendCrc", badIendCrc,
         damaged + "its IEND chunk at byte " + Number(iend) + " fails its CRC"},
        {"BadTextCrc", badTextCrc, damaged + "its tEXt chunk at byte 33 fails its CRC"},
        {"CutAfterIhdr", CutAt(good, 33),
         cutAt + "33, after its IHDR chunk at byte 8, before its IEND chunk"},
        {"CutInImageData", CutAt(good, good.size() / 2),
         cutAt + Number(good.size() / 2) + ", inside its IDAT chunk at byte " +
             Number(idatOf(good.size() / 2))},
        {"CutInChunkHead", CutAt(good, idat2 + 5),
         cutAt + Number(idat2 + 5) + ", inside the length and type of a chunk at byte " +
             Number(idat2)},
        {"CutInCrc", CutAt(good, iend - 2),
         cutAt + Number(iend - 2) + ", inside its IDAT chunk at byte " + Number(lastIdat)},
        {"CutBeforeIend", CutAt(good, iend),
         cutAt + Number(iend) + ", after its IDAT chunk at byte " + Number(lastIdat) +
             ", before its IEND chunk"},
        {"LengthPast2Pow31", longChunk,
         damaged + "its tEXt chunk at byte 33 gives a length of 2147483648, past 2^31 - 1"},
        {"TypeNotLetters", Inserted(good, 33, PngChunk("pr@t", {})),
         damaged + "its chunk at byte 33 has the type 70 72 40 74, not four letters"},
        {"UnknownCriticalChunk", Inserted(good, 33, PngChunk("CRIT", {})),
         damaged + "its CRIT chunk at byte 33 is critical (its type begins with a capital) "
                   "and unknown"},
        {"SecondIhdr", Inserted(good, 33, Bytes(good.begin() + 8, good.begin() + 33)),
         damaged + "its IHDR chunk at byte 33 is a second header (IHDR)"},
        {"IdatSplit", Inserted(good, idat2, PngChunk("tEXt", {'k', 0, 'v'})),
         damaged + "its IDAT chunk at byte " + Number(idat2 + 15) +
             " comes after other chunks that follow the image data: IDAT chunks must follow "
             "one another"},
        {"NoImageData", noImageData, damaged + "it has no image data (IDAT)"},
        // The zlib stream.
        {"PixelChangedInStoredBlock", pixelChanged,
         damaged + "its image data (IDAT) fail their checksum (Adler-32)"},
        {"ChecksumChanged", checksumChanged,
         damaged + "its image data (IDAT) fail their checksum (Adler-32)"},
        {"NotZlib", method7, damaged + "its image data (IDAT) are not a zlib stream"},
        {"GarbageImageData", EncodePng(garbage),
         damaged + "its image data (IDAT) are not a zlib stream"},
        {"BlockType3", blockType3,
         damaged + "its image data (IDAT) cannot be inflated: a block of the reserved type 3"},
        {"StoredLengthCheck", lengthCheck,
         damaged + "its image data (IDAT) cannot be inflated: a stored block whose length and its "
                   "check disagree"},
        {"StreamCutOff", streamCut,
         damaged + "its image data (IDAT) are cut off, after 1000" + rows},
        {"HalfTheRows", EncodePng(halfTheRows),
         damaged + "its image data (IDAT) end after " + Number(kRgbaData / 2) + rows},
        {"ARowTooMany", EncodePng(rowTooMany),
         damaged + "its image data (IDAT) inflate to more than the " + Number(kRgbaData) +
             " bytes of its rows"},
        {"FilterType5", EncodePng(filter5),
         damaged + "row 3 of its image data has the filter type 5, not 0 to 4"},
        // The palette and transparency.
        {"PaletteMissing", EncodePng(paletteWithout),
         damaged + "it has no palette (PLTE) before its image data, which colour type 3 needs"},
        {"PaletteInGreyImage", EncodePng(greyPalette),
         damaged + "its PLTE chunk at byte 33 is in a greyscale image, where PNG does not allow "
                   "a palette"},
        {"PalettePastBitDepth", EncodePng(paletteOver),
         damaged + "its PLTE chunk at byte 33 has 3 entries, more than a bit depth of 1 can "
                   "index (2)"},
        {"PaletteOf10Bytes", EncodePng(paletteRagged),
         damaged + "its PLTE chunk at byte 33 is 10 bytes long, not 1 to 256 entries of 3 bytes"},
        {"PaletteIndexPastPalette", EncodePng(indexPast),
         damaged + "row 7 of its image data holds the palette index 200 (its pixel 5), past its "
                   "palette's 4 entries"},
        {"PaletteIndexPastPaletteFiltered", EncodePng(indexPastFiltered),
         damaged + "row 7 of its image data holds the palette index 4 (its pixel 3), past its "
                   "palette's 4 entries"},
        {"TransparencyWithAlpha", EncodePng(trnsWithAlpha),
         damaged + "its tRNS chunk at byte 33 is in an image with alpha (colour type 6), where "
                   "PNG does not allow it"},
        {"TransparencyPastPalette", EncodePng(trnsPastPalette),
         damaged + "its tRNS chunk at byte 57 is 5 bytes long, more than its palette's 4 "
                   "entries"},
        // The header.
        {"Size256", WithIhdr(256, 256), "512 x 512 needed, the image is 256 x 256"},
        {"Size512x1024", WithIhdr(512, 1024), "512 x 512 needed, the image is 512 x 1024"},
        {"Size1024x512", WithIhdr(1024, 512), "512 x 512 needed, the image is 1024 x 512"},
        {"HugeClaimedSize", WithIhdr(0x7FFFFFFF, 0x7FFFFFFF),
         "512 x 512 needed, the image is 2147483647 x 2147483647"},
        {"Width0", WithIhdr(0, 512),
         unreadable + "its IHDR chunk gives a width of 0, not 1 to 2^31 - 1"},
        {"WidthPast2Pow31", WithIhdr(0x80000000, 512),
         unreadable + "its IHDR chunk gives a width of 2147483648, not 1 to 2^31 - 1"},
        {"BitDepth3", WithIhdr(512, 512, 3, 0),
         unreadable + "its IHDR chunk gives a bit depth of 3 for colour type 0, which has 1, 2, "
                      "4, 8 or 16"},
        {"ColourType5", WithIhdr(512, 512, 8, 5),
         unreadable + "its IHDR chunk gives colour type 5, which PNG does not have (0, 2, 3, 4 "
                      "or 6)"},
        {"Palette16Bit", WithIhdr(512, 512, 16, 3),
         unreadable + "its IHDR chunk gives a bit depth of 16 for colour type 3, which has 1, 2, "
                      "4 or 8"},
        {"CompressionMethod1", IhdrByte(10, 1),
         unreadable + "its IHDR chunk gives compression method 1, not 0 (deflate)"},
        {"FilterMethod1", IhdrByte(11, 1),
         unreadable + "its IHDR chunk gives filter method 1, not 0"},
        {"InterlaceMethod2", IhdrByte(12, 2),
         unreadable + "its IHDR chunk gives interlace method 2, not 0 or 1 (Adam7)"},
    };
}

}  // namespace rezirod::test
