// The image data's compression by zlib, at level 1, its fastest that
// compresses: for the Windows programs, which have no libdeflate.
#include <zlib.h>

#include <limits>
#include <memory>
#include <new>

#include "png/png_deflate.h"

namespace rezirod {
namespace {

constexpr int kLevel = 1;

// One stream, reset for every image: its window and tables are made once.
struct Stream {
    z_stream z{};
    bool open = false;
    ~Stream() {
        if (open) deflateEnd(&z);
    }
};

Stream* State(void* state) { return static_cast<Stream*>(state); }

}  // namespace

PngDeflate::~PngDeflate() { delete State(m_state); }

bool PngDeflate::Ready() {
    if (m_state != nullptr) return true;
    std::unique_ptr<Stream> stream(new (std::nothrow) Stream);
    if (!stream || deflateInit(&stream->z, kLevel) != Z_OK) return false;
    stream->open = true;
    m_state = stream.release();
    return true;
}

std::size_t PngDeflate::Bound(std::size_t length) {
    // compressBound's, for a length that its uLong holds (an image's rows do).
    return static_cast<std::size_t>(compressBound(static_cast<uLong>(length)));
}

std::size_t PngDeflate::Compress(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    constexpr std::size_t kMost = std::numeric_limits<uInt>::max();
    if (in.size() > kMost || !Ready()) return 0;
    z_stream& z = State(m_state)->z;
    if (deflateReset(&z) != Z_OK) return 0;
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size() < kMost ? out.size() : kMost);
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) return 0;
    return static_cast<std::size_t>(z.total_out);
}

std::uint32_t PngDeflate::Crc(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint32_t>(crc32_z(0, bytes.data(), bytes.size()));
}

}  // namespace rezirod
