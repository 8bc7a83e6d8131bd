// The image data's compression by libdeflate, at level 1: of its levels the
// fastest that compresses (level 0 stores), and on the textures measured
// the one whose files were written soonest (png/png_writer.h).
#include <libdeflate.h>

#include "png/png_deflate.h"

namespace rezirod {
namespace {

constexpr int kLevel = 1;

libdeflate_compressor* Compressor(void* state) {
    return static_cast<libdeflate_compressor*>(state);
}

}  // namespace

PngDeflate::~PngDeflate() { libdeflate_free_compressor(Compressor(m_state)); }

bool PngDeflate::Ready() {
    if (m_state == nullptr) m_state = libdeflate_alloc_compressor(kLevel);
    return m_state != nullptr;
}

std::size_t PngDeflate::Bound(std::size_t length) {
    // libdeflate's bound for any compressor, made or not.
    return libdeflate_zlib_compress_bound(nullptr, length);
}

std::size_t PngDeflate::Compress(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    if (!Ready()) return 0;
    return libdeflate_zlib_compress(Compressor(m_state), in.data(), in.size(), out.data(),
                                    out.size());
}

std::uint32_t PngDeflate::Crc(std::span<const std::uint8_t> bytes) {
    return libdeflate_crc32(0, bytes.data(), bytes.size());
}

}  // namespace rezirod
