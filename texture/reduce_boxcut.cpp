#include "texture/reduce_boxcut.h"

#include <algorithm>
#include <array>
#include <vector>

namespace rezirod::reduce {
namespace {

constexpr unsigned kEntryBits = 24;
constexpr std::uint32_t kEntryMask = (std::uint32_t{1} << kEntryBits) - 1;
static_assert(kTexelCount <= kEntryMask, "a histogram entry fits below the value");

// Below this many, a box's entries are sorted by comparison; from it on,
// by their digits (9 bits of the entry, 9 more, then the value), each pass
// keeping the order of the last: the same order, as every integer differs.
constexpr std::size_t kEntriesForDigits = 512;
static_assert(kTexelCount <= std::size_t{1} << 18, "an entry has 18 bits");

void SortByDigits(std::uint32_t* first, std::uint32_t* last, std::uint32_t* spare) {
    const auto n = static_cast<std::size_t>(last - first);
    std::uint32_t* from = first;
    std::uint32_t* to = spare;
    for (const unsigned shift : {0u, 9u, kEntryBits}) {
        std::array<std::uint32_t, 513> start{};
        for (std::size_t i = 0; i < n; ++i) ++start[((from[i] >> shift) & 511) + 1];
        for (std::size_t d = 0; d < 512; ++d) start[d + 1] += start[d];
        for (std::size_t i = 0; i < n; ++i) to[start[(from[i] >> shift) & 511]++] = from[i];
        std::swap(from, to);
    }
    // Three passes: the sorted entries are in `spare`.
    std::copy(from, from + n, first);
}

}  // namespace

bool CutBoxes(const Histogram& h, Slots& slots) {
    Array<std::uint32_t> order, spare;
    Array<std::array<std::uint8_t, 4>> quantised;  // each colour's components on 0 to 255
    if (!order.Allocate(h.size) || !spare.Allocate(h.size) || !quantised.Allocate(h.size))
        return false;
    for (std::size_t e = 0; e < h.size; ++e)
        for (std::size_t c = 0; c < 4; ++c)
            quantised[e][c] = static_cast<std::uint8_t>((h.colours[e].p[c] + 127) / 255);
    const auto q = [&](std::uint32_t e, std::size_t c) { return std::int64_t{quantised[e][c]}; };
    struct Box {
        std::size_t begin, end;
        std::int64_t error;
        std::size_t axis;
        std::int64_t w;  // the weight, and the sums and sums of squares along each axis
        std::array<std::int64_t, 4> s, s2;
    };
    // The error and the widest axis, from the sums.
    const auto finish = [](Box& box) {
        box.error = 0;
        box.axis = 0;
        std::int64_t widest = -1;
        for (std::size_t c = 0; c < 4; ++c) {
            const std::int64_t spread = box.s2[c] - box.s[c] * box.s[c] / box.w;
            box.error += spread;
            if (spread > widest) {
                widest = spread;
                box.axis = c;
            }
        }
    };
    const auto measure = [&](std::size_t begin, std::size_t end) {
        Box box{begin, end, 0, 0, 0, {}, {}};
        for (std::size_t i = begin; i < end; ++i) {
            const std::uint32_t e = order[i];
            const std::int64_t wt = h.colours[e].weight;
            box.w += wt;
            for (std::size_t c = 0; c < 4; ++c) {
                box.s[c] += wt * q(e, c);
                box.s2[c] += wt * q(e, c) * q(e, c);
            }
        }
        finish(box);
        return box;
    };
    // What is left of `whole` without `part`, its first colours.
    const auto rest = [&](const Box& whole, const Box& part) {
        Box box{part.end, whole.end, 0, 0, whole.w - part.w, {}, {}};
        for (std::size_t c = 0; c < 4; ++c) {
            box.s[c] = whole.s[c] - part.s[c];
            box.s2[c] = whole.s2[c] - part.s2[c];
        }
        finish(box);
        return box;
    };
    for (std::size_t e = 0; e < h.size; ++e) order[e] = static_cast<std::uint32_t>(e);
    std::vector<std::size_t> free;  // the slots the boxes' colours go to
    for (std::size_t k = 1; k < kPaletteEntries; ++k)
        if (!slots[k].fixed) free.push_back(k);
    if (free.empty()) return true;
    std::vector<Box> boxes;
    boxes.reserve(kPaletteEntries);
    boxes.push_back(measure(0, h.size));
    while (boxes.size() < free.size()) {
        std::size_t pick = 0;
        for (std::size_t b = 1; b < boxes.size(); ++b)
            if (boxes[b].error > boxes[pick].error) pick = b;
        const Box box = boxes[pick];
        if (box.error <= 0) break;
        // By the value along the axis, then by entry: each entry (below
        // 2^18, a texture's pixels) sorted with its value (0 to 255) above
        // it, as one integer.
        std::uint32_t* const first = order.Data() + box.begin;
        std::uint32_t* const last = order.Data() + box.end;
        for (std::uint32_t* o = first; o != last; ++o)
            *o |= static_cast<std::uint32_t>(q(*o, box.axis)) << kEntryBits;
        if (box.end - box.begin < kEntriesForDigits)
            std::sort(first, last);
        else
            SortByDigits(first, last, spare.Data());
        for (std::uint32_t* o = first; o != last; ++o) *o &= kEntryMask;
        // The cut that leaves the most of the sums' squares, between two
        // different values along the axis.
        const std::int64_t wAll = box.w;
        const std::array<std::int64_t, 4>& sAll = box.s;
        std::int64_t wLeft = 0, bestGain = -1;
        std::array<std::int64_t, 4> sLeft{};
        std::size_t cut = box.begin;
        for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
            const std::uint32_t e = order[i];
            wLeft += h.colours[e].weight;
            for (std::size_t c = 0; c < 4; ++c) sLeft[c] += h.colours[e].weight * q(e, c);
            if (q(order[i + 1], box.axis) == q(e, box.axis)) continue;
            std::int64_t gain = 0;
            for (std::size_t c = 0; c < 4; ++c) {
                const std::int64_t right = sAll[c] - sLeft[c];
                gain += sLeft[c] * sLeft[c] / wLeft + right * right / (wAll - wLeft);
            }
            if (gain > bestGain) {
                bestGain = gain;
                cut = i + 1;
            }
        }
        if (bestGain < 0) {
            boxes[pick].error = 0;  // one value along its widest axis: left whole
            continue;
        }
        boxes[pick] = measure(box.begin, cut);
        boxes.push_back(rest(box, boxes[pick]));
    }
    for (std::size_t b = 0; b < boxes.size(); ++b) {
        Sums sums;
        for (std::size_t i = boxes[b].begin; i < boxes[b].end; ++i)
            sums.Add(h.colours[order[i]].p, h.colours[order[i]].weight);
        const StorableColour s = BestStorable(sums);
        Slot& slot = slots[free[b]];
        slot.stored = s.stored;
        slot.p = s.p;
        slot.active = true;
    }
    return true;
}

}  // namespace rezirod::reduce
