#include "texture/reduce_moves.h"

#include <algorithm>
#include <array>

#include "texture/reduce_kmeans.h"
#include "texture/reduce_nearest.h"

namespace rezirod::reduce {
namespace {

constexpr std::size_t kMostMoves = 16;
constexpr std::size_t kMoveWork = std::size_t{1} << 21;
constexpr int kMoveRounds = 8;  // rounds after the moves

}  // namespace

bool Improve(Histogram& h, Slots& slots) {
    Array<std::uint8_t> savedSlot;
    Array<std::int64_t> savedDistance;
    if (!savedSlot.Allocate(h.size) || !savedDistance.Allocate(h.size)) return false;
    const std::size_t moves = std::min(kMostMoves, kMoveWork / std::max<std::size_t>(h.size, 1));
    bool kept = false;
    Nearest nearest;
    for (std::size_t m = 0; m < moves; ++m) {
        nearest.Build(slots, false, h.size, false);
        std::array<std::int64_t, kPaletteEntries> loss{};
        for (std::size_t e = 0; e < h.size; ++e) {
            // A fixed slot is never taken away, so its colours' loss is not
            // needed; and where index 0 is the only colour, its colours have
            // no next nearest (their distance to one would be kFar).
            if (slots[h.slot[e]].fixed) continue;
            std::int64_t next = 0;
            nearest.FindOther(h.colours[e].p, h.slot[e], next);
            loss[h.slot[e]] += (next - h.distance[e]) * h.colours[e].weight;
        }
        std::size_t cheapest = 0;
        for (std::size_t k = 1; k < kPaletteEntries; ++k)
            if (!slots[k].fixed && slots[k].active && (cheapest == 0 || loss[k] < loss[cheapest]))
                cheapest = k;
        if (cheapest == 0) break;
        const std::int64_t before = Total(h);
        const Slots saved = slots;
        for (std::size_t e = 0; e < h.size; ++e) {
            savedSlot[e] = h.slot[e];
            savedDistance[e] = h.distance[e];
            if (h.slot[e] != cheapest) continue;
            std::int64_t next = 0;
            h.slot[e] = nearest.FindOther(h.colours[e].p, static_cast<int>(cheapest), next);
            h.distance[e] = next;
        }
        slots[cheapest].active = false;
        Reseed(h, slots);
        if (Total(h) < before) {
            kept = true;
            continue;
        }
        slots = saved;
        for (std::size_t e = 0; e < h.size; ++e) {
            h.slot[e] = savedSlot[e];
            h.distance[e] = savedDistance[e];
        }
        break;
    }
    if (kept) Fit(h, slots, false, kMoveRounds);
    return true;
}

}  // namespace rezirod::reduce
