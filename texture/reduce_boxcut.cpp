#include "texture/reduce_boxcut.h"

#include <algorithm>
#include <array>
#include <vector>

#include "texture/reduce_pieces.h"

namespace rezirod::reduce {
namespace {

// A colour as the cuts see it, carried through the sorts so that they read
// their colours in one run: its components on 0 to 255, its weight, and
// its histogram entry.
struct Member {
    std::array<std::uint8_t, 4> q;
    std::uint32_t weight;
    std::uint32_t entry;
};

// A box's colours by value along one axis: how much weight, and the sums
// and sums of squares along each axis, of the colours of each value.
struct ByValue {
    std::array<std::uint32_t, 257> start;  // where each value's colours begin, once sorted
    std::array<std::int64_t, 256> w;
    std::array<std::array<std::int64_t, 4>, 256> s, s2;
    std::array<std::uint32_t, 256> at;  // a piece's: where its next colour of each value goes
};

// A large box is counted and sorted in pieces of its colours (at most
// kBoxPieces, of at least kBoxPieceColours), each with counts and sums of
// its own added up in piece order, and its colours placed after those of
// the pieces before it: the same counts, sums and order as one pass.
constexpr std::size_t kBoxPieces = 16;
constexpr std::size_t kBoxPieceColours = 16384;

std::size_t BoxPieces(std::size_t n) {
    return std::max<std::size_t>(1, std::min(kBoxPieces, n / kBoxPieceColours));
}

}  // namespace

bool CutBoxes(const Histogram& h, Slots& slots, PieceRunner* runner) {
    Array<Member> order, spare;
    if (!order.Allocate(h.size) || !spare.Allocate(h.size)) return false;
    for (std::size_t e = 0; e < h.size; ++e) {
        Member& m = order[e];
        for (std::size_t c = 0; c < 4; ++c)
            m.q[c] = static_cast<std::uint8_t>((h.colours[e].p[c] + 127) / 255);
        m.weight = h.colours[e].weight;
        m.entry = static_cast<std::uint32_t>(e);
    }
    const auto q = [](const Member& m, std::size_t c) { return std::int64_t{m.q[c]}; };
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
            const Member& e = order[i];
            const std::int64_t wt = e.weight;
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
    std::vector<std::size_t> free;  // the slots the boxes' colours go to
    for (std::size_t k = 1; k < kPaletteEntries; ++k)
        if (!slots[k].fixed) free.push_back(k);
    if (free.empty()) return true;
    std::vector<Box> boxes;
    boxes.reserve(kPaletteEntries);
    boxes.push_back(measure(0, h.size));
    // The pieces' counts and sums, the first also the whole box's; without
    // the memory for them, one pass.
    Array<ByValue> parts;
    ByValue one;
    const bool pieced = parts.Allocate(kBoxPieces);
    ByValue* const part = pieced ? parts.Data() : &one;
    ByValue& v = part[0];
    while (boxes.size() < free.size()) {
        std::size_t pick = 0;
        for (std::size_t b = 1; b < boxes.size(); ++b)
            if (boxes[b].error > boxes[pick].error) pick = b;
        const Box box = boxes[pick];
        if (box.error <= 0) break;
        // The box's colours by their value along the axis, with the sums of
        // each value: a cut falls between two values, and every sum of
        // either side is a sum of whole values. The order of the colours of
        // one value is that of the last sort, and nothing depends on it.
        const std::size_t axis = box.axis;
        const std::size_t n = box.end - box.begin;
        const std::size_t pieces = pieced ? BoxPieces(n) : 1;
        const std::size_t length = (n + pieces - 1) / pieces;
        Member* const first = order.Data() + box.begin;
        auto count = [&](std::size_t piece) {
            ByValue& pv = part[piece];
            pv.start.fill(0);
            pv.w.fill(0);
            for (std::size_t x = 0; x < 256; ++x) {
                pv.s[x].fill(0);
                pv.s2[x].fill(0);
            }
            const std::size_t end = std::min(n, (piece + 1) * length);
            for (std::size_t i = piece * length; i < end; ++i) {
                const Member& e = first[i];
                const std::size_t x = e.q[axis];
                const std::int64_t wt = e.weight;
                ++pv.start[x + 1];
                pv.w[x] += wt;
                for (std::size_t c = 0; c < 4; ++c) {
                    pv.s[x][c] += wt * q(e, c);
                    pv.s2[x][c] += wt * q(e, c) * q(e, c);
                }
            }
        };
        RunEach(runner, pieces, count);
        // Each piece's colours of a value go after the earlier pieces' (its
        // counts kept as where they go), then the pieces added up into the
        // first.
        for (std::size_t x = 0, placed = 0; x < 256; ++x)
            for (std::size_t piece = 0; piece < pieces; ++piece) {
                part[piece].at[x] = static_cast<std::uint32_t>(placed);
                placed += part[piece].start[x + 1];
            }
        for (std::size_t piece = 1; piece < pieces; ++piece)
            for (std::size_t x = 0; x < 256; ++x) {
                v.start[x + 1] += part[piece].start[x + 1];
                v.w[x] += part[piece].w[x];
                for (std::size_t c = 0; c < 4; ++c) {
                    v.s[x][c] += part[piece].s[x][c];
                    v.s2[x][c] += part[piece].s2[x][c];
                }
            }
        // The cut that leaves the most of the sums' squares, between two
        // different values along the axis: after each value that has
        // colours but the last.
        const std::int64_t wAll = box.w;
        const std::array<std::int64_t, 4>& sAll = box.s;
        std::int64_t wLeft = 0, bestGain = -1;
        std::array<std::int64_t, 4> sLeft{};
        std::size_t cutValue = 0;
        std::size_t last = 255;
        while (v.start[last + 1] == 0) --last;
        for (std::size_t x = 0; x < last; ++x) {
            if (v.start[x + 1] == 0) continue;
            wLeft += v.w[x];
            for (std::size_t c = 0; c < 4; ++c) sLeft[c] += v.s[x][c];
            std::int64_t gain = 0;
            for (std::size_t c = 0; c < 4; ++c) {
                const std::int64_t right = sAll[c] - sLeft[c];
                gain += sLeft[c] * sLeft[c] / wLeft + right * right / (wAll - wLeft);
            }
            if (gain > bestGain) {
                bestGain = gain;
                cutValue = x;
            }
        }
        if (bestGain < 0) {
            boxes[pick].error = 0;  // one value along its widest axis: left whole
            continue;
        }
        // The colours in order of value (stable), through the spare.
        for (std::size_t x = 0; x < 256; ++x) v.start[x + 1] += v.start[x];
        Box left{box.begin, box.begin + v.start[cutValue + 1], 0, 0, 0, {}, {}};
        for (std::size_t x = 0; x <= cutValue; ++x) {
            left.w += v.w[x];
            for (std::size_t c = 0; c < 4; ++c) {
                left.s[c] += v.s[x][c];
                left.s2[c] += v.s2[x][c];
            }
        }
        auto place = [&](std::size_t piece) {
            std::array<std::uint32_t, 256>& at = part[piece].at;
            const std::size_t end = std::min(n, (piece + 1) * length);
            for (std::size_t i = piece * length; i < end; ++i)
                spare[at[first[i].q[axis]]++] = first[i];
        };
        RunEach(runner, pieces, place);
        std::copy(spare.Data(), spare.Data() + n, first);
        finish(left);
        boxes[pick] = left;
        boxes.push_back(rest(box, left));
    }
    for (std::size_t b = 0; b < boxes.size(); ++b) {
        Sums sums;
        for (std::size_t i = boxes[b].begin; i < boxes[b].end; ++i)
            sums.Add(h.colours[order[i].entry].p, order[i].weight);
        const StorableColour s = BestStorable(sums);
        Slot& slot = slots[free[b]];
        slot.stored = s.stored;
        slot.p = s.p;
        slot.active = true;
    }
    return true;
}

}  // namespace rezirod::reduce
