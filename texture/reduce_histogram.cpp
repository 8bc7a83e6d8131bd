#include "texture/reduce_histogram.h"

namespace rezirod::reduce {

bool BuildHistogram(ConstPixelBuffer pixels, std::size_t movable, PixelMarks& marks, Histogram& h) {
    constexpr std::size_t kTableBits = 19;
    constexpr std::size_t kMask = (std::size_t{1} << kTableBits) - 1;
    h.size = 0;
    if (!h.tableWord.Allocate(std::size_t{1} << kTableBits) ||
        !h.tableEntry.AllocateZeroed(std::size_t{1} << kTableBits) ||
        !h.colours.Allocate(movable + 1) || !h.slot.Allocate(movable + 1) ||
        !h.distance.Allocate(movable + 1))
        return false;
    for (std::size_t i = 0; i < kTexelCount; ++i) {
        if (marks.entry[i] != kMovable) continue;
        const std::uint32_t word = WordAt(&pixels[i * 4]);
        std::size_t at = (word * 2654435761u) >> (32 - kTableBits);
        while (h.tableEntry[at] != 0 && h.tableWord[at] != word) at = (at + 1) & kMask;
        if (h.tableEntry[at] == 0) {
            h.tableWord[at] = word;
            h.colours[h.size++] = Colour{OfPixel(&pixels[i * 4]), 0};
            h.tableEntry[at] = static_cast<std::uint32_t>(h.size);
        }
        const std::uint32_t e = h.tableEntry[at] - 1;
        ++h.colours[e].weight;
        marks.entry[i] = e;
    }
    for (std::size_t e = 0; e < h.size; ++e) {
        h.slot[e] = 0;
        h.distance[e] = kUnplaced;
    }
    return true;
}

}  // namespace rezirod::reduce
