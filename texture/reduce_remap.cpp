#include "texture/reduce_remap.h"

#include <cstring>

#include "texture/reduce_pieces.h"

namespace rezirod::reduce {

void Remap(const PixelMarks& marks, const Histogram& h, const Twins& twin, const Slots& slots,
           Palette palette, RowIndices indices, PieceRunner* runner) {
    // Each pixel's index from its own mark alone: the row pieces share
    // nothing.
    auto rows = [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const std::uint32_t e = marks.entry[i];
            if (e == kStays) {
                indices[i] = twin[indices[i]];
            } else if (e == kToZero) {
                indices[i] = 0;
            } else {
                indices[i] = h.slot[e];
            }
        }
    };
    RunRows(runner, rows);
    for (std::size_t k = 1; k < kPaletteEntries; ++k)
        if (!slots[k].fixed && slots[k].active)
            std::memcpy(&palette[k * 4], slots[k].stored.data(), 4);
}

}  // namespace rezirod::reduce
