// The compression of a PNG file's image data.
//
// A PNG file's image data (the IDAT chunks, taken together) is one zlib
// stream: a two-byte header, DEFLATE blocks, and the Adler-32 of what was
// compressed.
//
// Each build has its compressor: libdeflate on Linux, which compresses a
// texture in about two thirds of zlib's time at its fastest level
// (png/png_writer.h), zlib on Windows (Debian's cross-built
// libz-mingw-w64-dev, linked statically), stb_image_write's compressor on
// the page. Their streams differ, the image data they hold never does.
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

    // The most bytes Compress may write for `length` bytes of input.
    std::size_t Bound(std::size_t length);

    // `in` as one zlib stream into `out`, at the compressor's fastest level
    // that compresses at all; its length, or 0 when the compressor could not
    // be had or `out` is too short.
    std::size_t Compress(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

private:
    bool Ready();
    // The compressor's own, made on first use (stb's keeps none).
    [[maybe_unused]] void* m_state = nullptr;
};

}  // namespace rezirod
