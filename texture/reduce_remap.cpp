#include "texture/reduce_remap.h"

#include <cstring>

#include "texture/reduce_pieces.h"

namespace rezirod::reduce {

void Remap(const PixelMarks& marks, const Histogram& h, const Twins& twin, const Slots& slots,
           Palette palette, RowIndices indices, PieceRunner* runner) {
    // Each pixel's index from its own mark alone: the row pieces share
    // nothing. What a piece reads is copied to locals first: the pieces are
    // handed to other threads by address, so to the compiler each store of
    // an index might change what they refer to.
    auto rows = [&](std::size_t, std::size_t begin, std::size_t end) {
        const std::uint32_t* const entry = marks.entry.Data();
        const std::uint8_t* const slotOf = h.slot.Data();
        const Twins to = twin;
        const RowIndices out = indices;
        for (std::size_t i = begin; i < end; ++i) {
            const std::uint32_t e = entry[i];
            if (e == kStays) {
                out[i] = to[out[i]];
            } else if (e == kToZero) {
                out[i] = 0;
            } else {
                out[i] = slotOf[e];
            }
        }
    };
    RunRows(runner, rows);
    for (std::size_t k = 1; k < kPaletteEntries; ++k)
        if (!slots[k].fixed && slots[k].active)
            std::memcpy(&palette[k * 4], slots[k].stored.data(), 4);
}

}  // namespace rezirod::reduce
