#include "web/png_writer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "png/png_header.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace rezirod::web {
namespace {

void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

void AppendWord(std::vector<std::uint8_t>& out, std::uint32_t word) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(word >> shift));
}

// A chunk: the length of its data (big-endian), its type, the data, and the
// CRC of type and data.
void AppendChunk(std::vector<std::uint8_t>& out, std::string_view type,
                 std::span<const std::uint8_t> data) {
    AppendWord(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    AppendWord(out, PngCrc(std::span<const std::uint8_t>(out).subspan(typeAt)));
}

// The deflate level of the image data: stb_image_write's own for its PNG
// files (stbi_write_png_compression_level), so both forms take alike.
constexpr int kDeflateQuality = 8;

// stb_image_write's buffers come from malloc.
struct FreeDeleter {
    void operator()(unsigned char* p) const { std::free(p); }
};

}  // namespace

std::vector<std::uint8_t> EncodePng(std::span<const std::uint8_t, kPixelBufferSize> pixels) {
    std::vector<std::uint8_t> rgba(pixels.begin(), pixels.end());
    for (std::size_t i = 0; i < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
    std::vector<std::uint8_t> png;
    constexpr int kSide = static_cast<int>(kTextureWidth);
    if (!stbi_write_png_to_func(Append, &png, kSide, kSide, 4, rgba.data(), kSide * 4)) png.clear();
    return png;
}

std::vector<std::uint8_t> EncodeIndexedPng(std::span<const std::uint8_t, kPaletteSize> colours,
                                           std::span<const std::uint8_t, kIndexBlockSize> indices) {
    // Each row of the image data is its filter (0, none) and its indices.
    constexpr std::size_t kRow = kTextureWidth + 1;
    std::vector<std::uint8_t> rows(kRow * kTextureHeight);
    for (std::size_t y = 0; y < kTextureHeight; ++y) {
        rows[y * kRow] = 0;
        std::copy_n(indices.data() + y * kTextureWidth, kTextureWidth, rows.data() + y * kRow + 1);
    }
    int deflatedSize = 0;
    const std::unique_ptr<unsigned char, FreeDeleter> deflated(stbi_zlib_compress(
        rows.data(), static_cast<int>(rows.size()), &deflatedSize, kDeflateQuality));
    if (!deflated || deflatedSize <= 0) return {};

    // IHDR: width and height (big-endian), bit depth 8, colour type 3, and
    // the default compression, filtering and no interlace.
    std::vector<std::uint8_t> header;
    AppendWord(header, static_cast<std::uint32_t>(kTextureWidth));
    AppendWord(header, static_cast<std::uint32_t>(kTextureHeight));
    header.insert(header.end(), {8, 3, 0, 0, 0});
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::array<std::uint8_t, kPaletteEntries * 3> plte{};
    std::array<std::uint8_t, kPaletteEntries> trns{};
    for (std::size_t k = 0; k < kPaletteEntries; ++k) {
        std::copy_n(colours.data() + k * 4, 3, plte.data() + k * 3);
        trns[k] = colours[k * 4 + 3];
    }
    AppendChunk(png, "IHDR", header);
    AppendChunk(png, "PLTE", plte);
    AppendChunk(png, "tRNS", trns);
    AppendChunk(
        png, "IDAT",
        std::span<const std::uint8_t>(deflated.get(), static_cast<std::size_t>(deflatedSize)));
    AppendChunk(png, "IEND", {});
    return png;
}

}  // namespace rezirod::web
