/*
 * Tabulates the pixel bytes of each colour once, then walks texels and pixels side by side,
 * rewriting in place those of alpha 0. Row-ordered indices go through in one run; PSMT8 ones are
 * unswizzled group by group into a stack buffer, leaving the block unmodified. A repeated call
 * with the same texture returns false.
 */
#include "texture/clear_pixels.h"

#include <array>
#include <cstring>

#include "texture/unswizzle.h"

namespace rezirod {
namespace {

// `count` texels in row order at `in` against their pixels at `out`.
bool SettleRun(const std::array<std::array<std::uint8_t, 4>, kPaletteEntries>& colours,
               const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    bool changed = false;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* px = out + i * 4;
        if (px[3] != 0) continue;
        const std::array<std::uint8_t, 4>& own = colours[in[i]];
        static constexpr std::array<std::uint8_t, 4> kZero{};
        // Stored colour 10, 20, 30, 0 settles its clear pixels to 30, 20, 10, 0; with stored alpha
        // 1 (expanded to 2) they become four zeros.
        const std::array<std::uint8_t, 4>& settled = own[3] == 0 ? own : kZero;
        if (std::memcmp(px, settled.data(), 4) != 0) {
            std::memcpy(px, settled.data(), 4);
            changed = true;
        }
    }
    return changed;
}

}  // namespace

bool SettleClearPixels(ConstPalette palette, ConstIndexBlock indices, bool psmt8,
                       WritablePixels pixels) {
    // Each colour's pixel bytes, as extraction expands it (index 0: zero).
    std::array<std::array<std::uint8_t, 4>, kPaletteEntries> colours{};
    for (std::size_t k = 1; k < kPaletteEntries; ++k) {
        const std::uint8_t* c = &palette[k * 4];
        colours[k] = {c[2], c[1], c[0], ExpandAlpha(c[3])};
    }
    if (!psmt8) return SettleRun(colours, indices.data(), pixels.data(), kTexelCount);
    bool changed = false;
    std::array<std::uint8_t, kGroupTexels> rows;
    for (std::size_t g = 0; g < kTexelCount / kGroupTexels; ++g) {
        Unswizzle8Group(indices, g, rows);
        // SettleRun stands left of || so that it still runs once `changed` is true; swapped, later
        // groups would stay unsettled.
        changed =
            SettleRun(colours, rows.data(), pixels.data() + g * kGroupTexels * 4, kGroupTexels) ||
            changed;
    }
    return changed;
}

}  // namespace rezirod
