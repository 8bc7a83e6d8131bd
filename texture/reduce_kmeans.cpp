#include "texture/reduce_kmeans.h"

#include "texture/reduce_bounds.h"
#include "texture/reduce_nearest.h"

namespace rezirod::reduce {
namespace {

// A round that lowers the error by less than one part in this much is the
// last.
constexpr std::int64_t kSettled = 4096;

// The colour of the largest weighted error (the first of equals), and that
// error: 0 when every colour is on its palette colour.
std::int64_t Worst(const Histogram& h, std::size_t& at) {
    std::int64_t worst = 0;
    at = 0;
    for (std::size_t e = 0; e < h.size; ++e) {
        const std::int64_t d = h.distance[e];
        if (d == 0) continue;
        const std::int64_t cost = d * h.colours[e].weight;
        if (cost > worst) {
            worst = cost;
            at = e;
        }
    }
    return worst;
}

}  // namespace

bool Reseed(Histogram& h, Slots& slots) {
    bool placed = false;
    bool known = false;  // whether `worst` and `at` are the histogram's as it stands
    std::int64_t worst = 0;
    std::size_t at = 0;
    for (std::size_t k = 1; k < kPaletteEntries; ++k) {
        if (slots[k].fixed || slots[k].active) continue;
        if (!known) worst = Worst(h, at);
        if (worst == 0) return placed;
        Sums one;
        one.Add(h.colours[at].p, 1);
        const StorableColour s = BestStorable(one);
        slots[k].stored = s.stored;
        slots[k].p = s.p;
        slots[k].active = true;
        placed = true;
        // The colours the new slot takes, and in the same pass the next
        // worst, as a look of its own after them would find it.
        worst = 0;
        at = 0;
        for (std::size_t e = 0; e < h.size; ++e) {
            std::int64_t d = Distance(h.colours[e].p, slots[k].p);
            if (d < h.distance[e]) {
                h.distance[e] = d;
                h.slot[e] = static_cast<std::uint8_t>(k);
            } else {
                d = h.distance[e];
            }
            if (d == 0) continue;
            const std::int64_t cost = d * h.colours[e].weight;
            if (cost > worst) {
                worst = cost;
                at = e;
            }
        }
        known = true;
    }
    return placed;
}

void Fit(Histogram& h, Slots& slots, bool freeOnly, int rounds) {
    std::int64_t previous = kFar;
    Nearest nearest;
    Bounds bounds;
    bounds.Start(h.size);
    for (int round = 0; round < rounds; ++round) {
        nearest.Build(slots, freeOnly, h.size, false);
        bool moved = false;
        std::int64_t total = 0;
        std::array<Sums, kPaletteEntries> sums{};
        if (!nearest.Empty())
            for (std::size_t e = 0; e < h.size; ++e) {
                std::int64_t d = 0;
                const std::uint8_t last = h.slot[e];
                const Slot& lastSlot = slots[last];
                const bool hint = lastSlot.active && !(freeOnly && lastSlot.fixed);
                std::uint8_t k = 0;
                if (hint) {
                    d = Distance(h.colours[e].p, lastSlot.p);
                    if (bounds.Holds(e, d) || 4 * d < nearest.Alone(last)) {
                        k = last;
                    } else {
                        double others = 0;
                        k = nearest.FindAll(h.colours[e].p, d, d, others);
                        bounds.Set(e, others);
                    }
                } else {
                    k = nearest.Find(h.colours[e].p, d);
                    bounds.Set(e, 0);
                }
                moved = moved || k != h.slot[e];
                h.slot[e] = k;
                h.distance[e] = d;
                total += d * h.colours[e].weight;
                sums[k].Add(h.colours[e].p, h.colours[e].weight);
            }
        else
            for (std::size_t e = 0; e < h.size; ++e) h.distance[e] = kUnplaced;
        Moves moves;
        for (std::size_t k = 1; k < kPaletteEntries; ++k) {
            Slot& s = slots[k];
            if (s.fixed || !s.active) continue;
            if (sums[k].weight == 0) {
                s.active = false;  // to be placed again
                continue;
            }
            const StorableColour best = BestStorable(sums[k]);
            if (Cost(sums[k], best.p) < Cost(sums[k], s.p)) {
                moves.Note(k, Distance(s.p, best.p));
                s.stored = best.stored;
                s.p = best.p;
                moved = true;
            }
        }
        const bool placed = Reseed(h, slots);
        moved = placed || moved;
        if (placed) bounds.Forget();
        else bounds.After(moves, h);
        if (!moved) break;
        if (previous != kFar && previous - total < previous / kSettled) break;
        previous = total;
    }
    // Free slots that no colour kept hold nothing.
    std::array<bool, kPaletteEntries> used{};
    nearest.Build(slots, false, h.size);
    for (std::size_t e = 0; e < h.size; ++e) {
        std::int64_t d = 0;
        const Slot& last = slots[h.slot[e]];
        h.slot[e] = nearest.Find(h.colours[e].p, d, -1, last.active ? &last : nullptr, h.slot[e]);
        h.distance[e] = d;
        used[h.slot[e]] = true;
    }
    for (std::size_t k = 1; k < kPaletteEntries; ++k)
        if (!slots[k].fixed && slots[k].active && !used[k]) slots[k].active = false;
}

std::int64_t Total(const Histogram& h) {
    std::int64_t total = 0;
    for (std::size_t e = 0; e < h.size; ++e) total += h.distance[e] * h.colours[e].weight;
    return total;
}

}  // namespace rezirod::reduce
