// The compression of a PNG file's image data.
//
// A PNG file's image data (the IDAT chunks, taken together) is one zlib
// stream: a two-byte header, DEFLATE blocks, and the Adler-32 of what was
// compressed.
//
// Each build has its compressor, one file each: ISA-L's igzip on Linux
// where it is installed (png_deflate_isal.cpp), which compresses a texture
// in a third to a tenth of libdeflate's time at its fastest level, else
// libdeflate (png/png_writer.h has the figures); zlib on Windows (Debian's
// cross-built libz-mingw-w64-dev, linked statically); stb_image_write's
// compressor on the page. Their streams differ, the image data they hold
// never does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace rezirod {

class PngDeflate {
public:
    PngDeflate() = default;
    ~PngDeflate();
    PngDeflate(const PngDeflate&) = delete;
    PngDeflate& operator=(const PngDeflate&) = delete;

    // Makes the compressor's state, once (Compress makes it too); false
    // when it cannot be had.
    bool Ready();

    // The most bytes Compress may write for `length` bytes of input.
    std::size_t Bound(std::size_t length);

    // `in` as one zlib stream into `out`, at a level of the compressor's
    // chosen for its speed (each backend says which); its length, or 0 when
    // the compressor could not be had or `out` is too short.
    std::size_t Compress(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

    // The CRC-32 of `bytes` (a chunk's type and data) by the compressor's
    // library where it has one: the image data is checked as a chunk once it
    // is compressed, and the tree's table CRC of it takes 5 to 7 % of igzip's
    // time to compress it. The same value as PngCrc (png/png_header.h).
    static std::uint32_t Crc(std::span<const std::uint8_t> bytes);

private:
    // The compressor's own, made on first use (stb's keeps none).
    [[maybe_unused]] void* m_state = nullptr;
};

}  // namespace rezirod
