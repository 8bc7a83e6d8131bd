/*
 * Turns a short run of bytes into a whole reducer test case, and writes such bytes from a
 * structured description. Decoding reads strictly front to back through one Reader, so each
 * field's place depends on the sizes before it. The palette and the repeated tile give the base
 * image, the edits are painted over it, and clear pixels are settled last. Encoding must keep the
 * same field order.
 */
#include "reduce_input.h"

#include <algorithm>

#include "texture/clear_pixels.h"

namespace rezirod {
namespace {

// The input's bytes, 0 past its end.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    // Past the end the position stays put, so a cut-off input still decodes, its missing fields
    // being 0.
    std::uint8_t Next() { return m_at < m_bytes.size() ? m_bytes[m_at++] : std::uint8_t{0}; }
    bool AtEnd() const { return m_at >= m_bytes.size(); }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_at = 0;
};

std::uint8_t Clamp(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// A value of `levels` that depends on the place alone.
std::uint32_t Noise(std::size_t x, std::size_t y, std::uint32_t levels) {
    // Only the low 32 bits are kept, so the width of size_t does not change the pattern. `levels`
    // must not be 0; Paint passes step + 1, which is at least 1.
    std::uint32_t h = static_cast<std::uint32_t>(x * 0x9E3779B1u ^ y * 0x85EBCA77u);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h % levels;
}

void Paint(const ReduceEdit& e, std::span<std::uint8_t, kPixelBufferSize> image) {
    // Doubling a byte gives at most 510, so a rectangle starts inside the image and only its far
    // edges need cutting. With x and width both 255, x0 is 510 and x1 is min(512, 1022), leaving
    // two columns.
    const std::size_t x0 = std::size_t{e.x} * 2, y0 = std::size_t{e.y} * 2;
    const std::size_t x1 = std::min(kTextureWidth, x0 + (std::size_t{e.width} + 1) * 2);
    const std::size_t y1 = std::min(kTextureHeight, y0 + (std::size_t{e.height} + 1) * 2);
    const int step = e.kind >> 2;
    for (std::size_t y = y0; y < y1; ++y)
        for (std::size_t x = x0; x < x1; ++x) {
            std::uint8_t* px = &image[(y * kTextureWidth + x) * 4];
            const int across = static_cast<int>(x - x0);
            switch (e.kind & 3) {
                case 0:
                    std::copy(e.bgra.begin(), e.bgra.end(), px);
                    break;
                case 1:
                    // Alpha ramps along with the colours, and each channel stops at 255: from 250
                    // with step 3 it runs 250, 253, 255, 255.
                    for (std::size_t c = 0; c < 4; ++c) px[c] = Clamp(e.bgra[c] + step * across);
                    break;
                case 2: {
                    const int d =
                        static_cast<int>(Noise(x, y, static_cast<std::uint32_t>(step) + 1));
                    // One d serves all four channels. With step 5 it is 0 to 5, shifting them by
                    // -2 to +3.
                    for (std::size_t c = 0; c < 4; ++c) px[c] = Clamp(e.bgra[c] + d - step / 2);
                    break;
                }
                default:
                    std::copy(e.bgra.begin(), e.bgra.begin() + 3, px);
                    px[3] = 0;
            }
        }
}

}  // namespace

std::vector<std::uint8_t> EncodeReduceInput(const ReduceInput& input) {
    std::vector<std::uint8_t> bytes = {
        static_cast<std::uint8_t>((input.tileWidth - 1) | (input.dither ? 0x10 : 0)),
        static_cast<std::uint8_t>(input.tileHeight - 1),
        static_cast<std::uint8_t>(input.colours.size() - 1)};
    for (const auto& c : input.colours) bytes.insert(bytes.end(), c.begin(), c.end());
    bytes.insert(bytes.end(), input.tile.begin(), input.tile.end());
    for (const ReduceEdit& e : input.edits) {
        bytes.insert(bytes.end(), {e.x, e.y, e.width, e.height, e.kind});
        bytes.insert(bytes.end(), e.bgra.begin(), e.bgra.end());
    }
    return bytes;
}

void DecodeReduceInput(std::span<const std::uint8_t> input, ReduceCase& out) {
    Reader in(input);
    const std::uint8_t first = in.Next();
    out.dither = (first & 0x10) != 0;
    const std::size_t tileWidth = std::size_t{first} % 16 + 1;
    const std::size_t tileHeight = std::size_t{in.Next()} % 16 + 1;
    const std::size_t given = std::size_t{in.Next()} + 1;
    for (std::size_t i = 0; i < given * 4; ++i) out.palette[i] = in.Next();
    for (std::size_t i = given * 4; i < kPaletteSize; ++i)
        out.palette[i] = out.palette[i % (given * 4)];
    std::array<std::uint8_t, 16 * 16> tile{};
    for (std::size_t i = 0; i < tileWidth * tileHeight; ++i) tile[i] = in.Next();
    // The tile is packed at its own width: in a 3 x 2 tile, pixel (4, 3) takes row 1, column 1,
    // which is tile[4].
    for (std::size_t y = 0; y < kTextureHeight; ++y)
        for (std::size_t x = 0; x < kTextureWidth; ++x)
            out.indices[y * kTextureWidth + x] = tile[(y % tileHeight) * tileWidth + x % tileWidth];
    ExpandPaletteInto(ConstPalette(out.palette), ConstIndexBlock(out.indices),
                      PixelBuffer(out.image));
    // An edit begun by the last bytes is completed with zeros; bytes after the last edit allowed
    // are ignored.
    for (std::size_t n = 0; n < kMostEdits && !in.AtEnd(); ++n) {
        ReduceEdit e;
        e.x = in.Next();
        e.y = in.Next();
        e.width = in.Next();
        e.height = in.Next();
        e.kind = in.Next();
        for (std::uint8_t& b : e.bgra) b = in.Next();
        Paint(e, PixelBuffer(out.image));
    }
    SettleClearPixels(ConstPalette(out.palette), ConstIndexBlock(out.indices), false,
                      WritablePixels(out.image));
}

}  // namespace rezirod
