/*
 * Gives pixels whose histogram colour is off its palette colour an index chosen with their
 * neighbours' error added. A first pass flags those pixels; a second walks the rows, picks a slot
 * for each flagged pixel and shares the remaining error among flagged neighbours. The second pass
 * tests flags ahead of and below the current pixel, so the marking must be complete before it
 * starts.
 */
#include "texture/reduce_dither.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "texture/reduce_nearest.h"
#include "texture/reduce_pieces.h"

namespace rezirod::reduce {

void Dither(ConstPixelBuffer pixels, const Histogram& h, const Slots& slots, PixelMarks& marks,
            RowIndices indices, PieceRunner* runner) {
    // The marking, in pieces of rows counted apart; the error's diffusion
    // below carries from pixel to pixel, so it runs whole.
    std::array<std::size_t, kRowPieces> markedIn{};
    auto mark = [&](std::size_t piece, std::size_t begin, std::size_t end) {
        const std::uint32_t* const entry = marks.entry.Data();
        std::uint8_t* const flags = marks.flags.Data();
        const auto* const distance = h.distance.Data();
        const std::size_t colours = h.size;
        std::size_t marked = 0;
        for (std::size_t i = begin; i < end; ++i) {
            const std::uint32_t e = entry[i];
            // The bound comes first: a mark that is no histogram entry must not index the
            // distances.
            if (e < colours && distance[e] > 0) {
                flags[i] |= kDithered;
                ++marked;
            }
        }
        markedIn[piece] = marked;
    };
    RunRows(runner, mark);
    std::size_t dithered = 0;
    for (const std::size_t n : markedIn) dithered += n;
    const Array<std::uint8_t>& flags = marks.flags;
    Nearest nearest;
    nearest.Build(slots, false, dithered);
    // Two rows of carried error swap roles by parity; the one about to serve as the next row still
    // holds old error, hence the fill below.
    std::array<Vec, kTextureWidth> rows[2]{};
    for (std::size_t y = 0; y < kTextureHeight; ++y) {
        std::array<Vec, kTextureWidth>& here = rows[y % 2];
        std::array<Vec, kTextureWidth>& below = rows[(y + 1) % 2];
        below.fill(Vec{});
        const bool forward = y % 2 == 0;
        const auto take = [&](std::array<Vec, kTextureWidth>& row, std::size_t x, std::ptrdiff_t dx,
                              std::size_t yy, const Vec& e, std::int32_t part) {
            // Signed, so that a step left from column 0 gives -1 and is rejected.
            const std::ptrdiff_t xx = static_cast<std::ptrdiff_t>(x) + dx;
            if (xx < 0 || xx >= static_cast<std::ptrdiff_t>(kTextureWidth) || yy >= kTextureHeight)
                return;
            if (!(flags[yy * kTextureWidth + static_cast<std::size_t>(xx)] & kDithered)) return;
            // Division truncates toward zero: an error of 10 is shared as 4, 1, 3 and 0, and the
            // other 2 are dropped.
            for (std::size_t c = 0; c < 4; ++c)
                row[static_cast<std::size_t>(xx)][c] += e[c] * part / 16;
        };
        for (std::size_t n = 0; n < kTextureWidth; ++n) {
            const std::size_t x = forward ? n : kTextureWidth - 1 - n;
            const std::size_t i = y * kTextureWidth + x;
            if (!(flags[i] & kDithered)) continue;
            Vec t = OfPixel(&pixels[i * 4]);
            t[3] = std::clamp(t[3] + here[x][3], 0, kFull);
            // Alpha is clamped first because it caps the colour: at alpha 40000, a red of 39000
            // plus 3000 becomes 40000.
            for (std::size_t c = 0; c < 3; ++c) t[c] = std::clamp(t[c] + here[x][c], 0, t[3]);
            // The pixel's own colour's palette colour, to look around: the
            // error carried to it is most often small.
            const std::uint8_t own = h.slot[marks.entry[i]];
            std::int64_t d = 0;
            const std::uint8_t k =
                nearest.Find(t, d, -1, slots[own].active ? &slots[own] : nullptr, own);
            indices[i] = k;
            Vec e;
            // Measured from the clamped colour, so what the clamp cut off is not passed on.
            for (std::size_t c = 0; c < 4; ++c) e[c] = t[c] - slots[k].p[c];
            const std::ptrdiff_t ahead = forward ? 1 : -1;
            take(here, x, ahead, y, e, 7);
            take(below, x, -ahead, y + 1, e, 3);
            take(below, x, 0, y + 1, e, 5);
            take(below, x, ahead, y + 1, e, 1);
        }
    }
}

}  // namespace rezirod::reduce
