// Image files for the reader tests and the fuzzer's seeds: DDS files in the
// forms common tools write (and damaged ones), and PNG files of any colour
// type and bit depth, each with the pixels a reader must give for it.
//
// The values and offsets here are written out as numbers, apart from the
// code under test, so that a wrong constant there cannot agree with itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/container_builder.h"

namespace rezirod::test {

// 512 x 512 pixels in the tool's order blue, green, red, alpha in which no two
// pixels are alike (so no row, column or pixel swap can pass) and no channel
// equals another (so no channel swap can).
Bytes DistinctPixels();

// How a DDS file stores its first surface.
struct DdsStorage {
    bool rgbaOrder = false;      // bytes red, green, blue, alpha instead of blue, green, red, alpha
    bool alphaUnused = false;    // the fourth byte means nothing and holds noise
    std::uint32_t pitch = 2048;  // row stride; the bytes past a row hold noise
    std::uint32_t extraLevels = 0;  // mipmap levels after the first, rows packed
    std::uint32_t pixelBytes = 4;   // 3: no fourth byte at all (24-bit)
};

// A DDS file: by default the legacy header as common tools write it (flags
// caps, height, width, pitch and pixel format; pitch 2,048; RGB with alpha,
// 32 bits, masks B8G8R8A8; caps texture), any word of which can be changed.
class DdsFile {
public:
    DdsFile();
    // Any 32-bit word of the headers, at its offset from the start of the file
    // (128 and on: the DX10 extension, which Dx10 adds).
    DdsFile& Set(std::size_t at, std::uint32_t value);
    // Bits added to, or taken from, a word.
    DdsFile& Add(std::size_t at, std::uint32_t bits);
    DdsFile& Remove(std::size_t at, std::uint32_t bits);
    DdsFile& Masks(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a);
    // The FourCC "DX10" and the extension: `format`, 2D texture, array size 1.
    DdsFile& Dx10(std::uint32_t format);
    DdsFile& Store(const DdsStorage& storage);
    // The headers, then `bgra` (512 x 512 pixels) stored as said.
    Bytes Build(const Bytes& bgra) const;
    // The headers alone.
    Bytes Headers() const { return m_headers; }

private:
    Bytes m_headers;
    DdsStorage m_storage;
};

// A PNG file: the signature, IHDR, optional PLTE and tRNS, further chunks, the
// image data in IDAT chunks of at most `idatChunk` bytes, IEND.
struct PngFile {
    std::uint32_t width = 512;
    std::uint32_t height = 512;
    std::uint8_t bitDepth = 8;
    std::uint8_t colourType = 6;
    Bytes rows;  // the scanlines as stored, without filter bytes (filter 0 is added)
    Bytes palette;
    Bytes transparency;
    std::vector<std::pair<std::string, Bytes>> extraChunks;  // before the image data
    std::size_t idatChunk = 8192;
    // Where not empty, the image data as inflated, filter types and all,
    // instead of `rows` each given filter type 0.
    Bytes inflated;
    // The zlib stream in stored blocks of 65,535 bytes (the last shorter),
    // written here, so that every byte of it is at a known place: the image
    // data's byte i (of block i / 65535) is the stream's byte 2 + 5 x
    // (i / 65535 + 1) + i.
    bool stored = false;
};
Bytes EncodePng(const PngFile& png);
// One chunk: length, type, data, CRC.
Bytes PngChunk(const std::string& type, const Bytes& data);

// A 512 x 512 PNG of colour type `colourType` and `bitDepth`, whose samples
// vary with position and channel, with the pixels a reader must give for it
// in the tool's order (8-bit samples scaled up by bit repetition, 16-bit ones
// chosen so that either rounding gives the same byte). Palette images and
// gray and RGB images carry tRNS when `transparency` is set.
struct PngCase {
    PngFile file;
    Bytes bgra;
};
PngCase MakePngCase(std::uint8_t colourType, std::uint8_t bitDepth, bool transparency);

// Every colour type at every bit depth it has (or a few, for palettes), with
// and without tRNS, for MakePngCase.
struct PngForm {
    const char* name;
    std::uint8_t colourType;
    std::uint8_t bitDepth;
    bool transparency;
};
std::vector<PngForm> AllPngForms();

// PNG files that a reader must refuse: cut off, with bad CRCs and zlib
// checksums, damaged image data, chunks out of order, other sizes, huge
// claimed sizes, invalid headers. `reason` is what every reader says, word
// for word.
struct DamagedPng {
    const char* name;
    Bytes file;
    std::string reason;
};
std::vector<DamagedPng> DamagedPngs();

}  // namespace rezirod::test
