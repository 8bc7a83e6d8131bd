#include "texture/reduce_histogram.h"

namespace rezirod::reduce {

bool BuildHistogram(ConstPixelBuffer pixels, std::size_t movable, PixelMarks& marks, Histogram& h) {
    // At least twice as many places as colours can come (a texture's
    // pixels at most: 2^19 places).
    std::size_t bits = 10;
    while ((std::size_t{1} << bits) < 2 * movable) ++bits;
    const std::size_t mask = (std::size_t{1} << bits) - 1;
    h.size = 0;
    // The look-up by pixel word, for the building alone.
    Array<std::uint32_t> tableWord;
    Array<std::uint32_t> tableEntry;  // entry + 1; 0: an empty place
    if (!tableWord.Allocate(mask + 1) || !tableEntry.AllocateZeroed(mask + 1)) return false;
    // The entries first, in the order their colours appear; then the
    // colours, in arrays of the size found (a stroke over most of a
    // texture has a few thousand colours in a quarter of a million pixels).
    for (std::size_t i = 0; i < kTexelCount; ++i) {
        if (marks.entry[i] != kMovable) continue;
        const std::uint32_t word = WordAt(&pixels[i * 4]);
        std::size_t at = (word * 2654435761u) >> (32 - bits);
        while (tableEntry[at] != 0 && tableWord[at] != word) at = (at + 1) & mask;
        if (tableEntry[at] == 0) {
            tableWord[at] = word;
            tableEntry[at] = static_cast<std::uint32_t>(++h.size);
        }
        marks.entry[i] = tableEntry[at] - 1;
    }
    if (!h.colours.AllocateZeroed(h.size + 1) || !h.slot.Allocate(h.size + 1) ||
        !h.distance.Allocate(h.size + 1)) {
        h.size = 0;
        return false;
    }
    // Every other pixel's mark is one of the marks above any entry.
    for (std::size_t i = 0; i < kTexelCount; ++i) {
        const std::uint32_t e = marks.entry[i];
        if (e >= h.size) continue;
        Colour& c = h.colours[e];
        if (c.weight++ == 0) c.p = OfPixel(&pixels[i * 4]);
    }
    for (std::size_t e = 0; e < h.size; ++e) {
        h.slot[e] = 0;
        h.distance[e] = kUnplaced;
    }
    return true;
}

}  // namespace rezirod::reduce
