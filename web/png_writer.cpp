#include "web/png_writer.h"

#include <array>

#include "png/png_writer.h"

namespace rezirod::web {

std::vector<std::uint8_t> EncodePng(std::span<const std::uint8_t, kPixelBufferSize> pixels) {
    CPngMaker maker;
    const std::span<const std::uint8_t> file = maker.MakeRgba(pixels);
    return std::vector<std::uint8_t>(file.begin(), file.end());
}

std::vector<std::uint8_t> EncodeIndexedPng(std::span<const std::uint8_t, kPaletteSize> colours,
                                           std::span<const std::uint8_t, kIndexBlockSize> indices) {
    // The page keeps colours as red, green, blue, alpha; the maker takes the
    // tool's pixel order, blue, green, red, alpha.
    std::array<std::uint8_t, kPaletteSize> bgra{};
    for (std::size_t i = 0; i < kPaletteSize; i += 4) {
        bgra[i] = colours[i + 2];
        bgra[i + 1] = colours[i + 1];
        bgra[i + 2] = colours[i];
        bgra[i + 3] = colours[i + 3];
    }
    CPngMaker maker;
    const std::span<const std::uint8_t> file = maker.MakeIndexed(
        std::span<const std::uint8_t, kTexelCount>(indices.data(), kTexelCount), bgra);
    return std::vector<std::uint8_t>(file.begin(), file.end());
}

}  // namespace rezirod::web
