// The image data's compression by ISA-L's igzip (Debian's libisal-dev), in
// one call over the whole image (its stateless form), which writes the zlib
// stream's header and Adler-32 itself. igzip compresses a texture in about
// half of libdeflate's time at its fastest level on random textures and in
// a fifth on drawn ones (the figures below and in png/png_writer.h). Its
// CRC-32 takes the processor's carry-less multiply: some eighteen times the
// speed of the tree's tables.
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <new>

#include "png/png_deflate.h"

namespace rezirod {
namespace {

// Levels 1 and 2 find the matches first, then code them with a Huffman
// code made for the image; level 2 looks them up in a larger table. On 300
// random textures level 2 took the same time as level 1 for files 9 % smaller
// (428 KB a texture against 470, libdeflate's level 1 416 KB in twice the
// time), on the sample's drawn images the same; level 0 codes with one fixed
// code, a tenth sooner on random textures in files a fifth larger, and on
// drawn ones two fifths larger. The token buffer, of the size igzip's header
// calls large, holds a texture's matches in a few passes.
constexpr std::uint32_t kLevel = 2;
constexpr std::size_t kLevelBuffer = ISAL_DEF_LVL2_LARGE;

struct State {
    isal_zstream stream;
    std::uint8_t levelBuffer[kLevelBuffer];
};

State* Of(void* state) { return static_cast<State*>(state); }

}  // namespace

PngDeflate::~PngDeflate() { delete Of(m_state); }

bool PngDeflate::Ready() {
    if (m_state == nullptr) m_state = new (std::nothrow) State;
    return m_state != nullptr;
}

std::size_t PngDeflate::Bound(std::size_t length) {
    // Where the compressed image would be longer, the data goes in stored
    // blocks of at most 65,535 bytes, 5 bytes of framing each, between the
    // zlib stream's 2-byte header and its 4-byte Adler-32; the rest is room
    // for a block's code table.
    return length + 5 * (length / 65535 + 1) + 6 + ISAL_DEF_MAX_HDR_SIZE;
}

std::size_t PngDeflate::Compress(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    constexpr std::size_t kMost = std::numeric_limits<std::uint32_t>::max();
    if (in.size() > kMost || !Ready()) return 0;
    State& state = *Of(m_state);
    isal_zstream& s = state.stream;
    isal_deflate_stateless_init(&s);
    s.gzip_flag = IGZIP_ZLIB;
    s.level = kLevel;
    s.level_buf = state.levelBuffer;
    s.level_buf_size = static_cast<std::uint32_t>(kLevelBuffer);
    s.end_of_stream = 1;
    s.flush = NO_FLUSH;
    s.next_in = const_cast<std::uint8_t*>(in.data());
    s.avail_in = static_cast<std::uint32_t>(in.size());
    s.next_out = out.data();
    s.avail_out = static_cast<std::uint32_t>(out.size() < kMost ? out.size() : kMost);
    if (isal_deflate_stateless(&s) != COMP_OK) return 0;
    return static_cast<std::size_t>(s.total_out);
}

std::uint32_t PngDeflate::Crc(std::span<const std::uint8_t> bytes) {
    // gzip's CRC-32, reflected, which is PNG's; from 0, the finished CRC of
    // nothing.
    return crc32_gzip_refl(0, bytes.data(), bytes.size());
}

}  // namespace rezirod
