#include "web/png_writer.h"

#include "png/png_writer.h"

namespace rezirod::web {

std::vector<std::uint8_t> EncodePng(std::span<const std::uint8_t, kPixelBufferSize> pixels) {
    CPngMaker maker;
    const std::span<const std::uint8_t> file = maker.MakeRgba(pixels);
    return std::vector<std::uint8_t>(file.begin(), file.end());
}

}  // namespace rezirod::web
