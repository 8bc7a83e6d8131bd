#include "texture/reduce_moves.h"

#include <algorithm>
#include <array>

#include "texture/reduce_kmeans.h"
#include "texture/reduce_nearest.h"
#include "texture/reduce_pieces.h"

namespace rezirod::reduce {
namespace {

constexpr std::size_t kMostMoves = 16;
constexpr std::size_t kMoveWork = std::size_t{1} << 21;
constexpr int kMoveRounds = 8;  // rounds after the moves

// Each colour's next nearest palette colour but its own, by FindOther,
// and kept up to date over a move.
class NextNearest {
public:
    void Start(std::size_t size) { m_known = m_slot.Allocate(size) && m_distance.Allocate(size); }
    // Colour e's next nearest, looked for.
    std::int64_t Find(std::size_t e, const Histogram& h, const Nearest& nearest) {
        std::int64_t d = 0;
        const std::uint8_t k = nearest.FindOther(h.colours[e].p, h.slot[e], d);
        if (m_known) {
            m_slot[e] = k;
            m_distance[e] = d;
        }
        return d;
    }
    // Colour e's next nearest after a move that took `taken` away and
    // placed the slots `placed` (`count` of them, in order), when e's own
    // palette colour is the one it had before the move.
    std::int64_t Update(std::size_t e, const Histogram& h, const Slots& slots, std::uint8_t taken,
                        const std::uint8_t* placed, std::size_t count, const Nearest& nearest) {
        if (!m_known || m_slot[e] == taken) return Find(e, h, nearest);
        std::int64_t d = m_distance[e];
        std::uint8_t slot = m_slot[e];
        for (std::size_t j = 0; j < count; ++j) {
            const std::uint8_t k = placed[j];
            if (k == h.slot[e]) continue;
            const std::int64_t dk = Distance(h.colours[e].p, slots[k].p);
            if (dk < d || (dk == d && k < slot)) {
                d = dk;
                slot = static_cast<std::uint8_t>(k);
            }
        }
        m_slot[e] = slot;
        m_distance[e] = d;
        return d;
    }

private:
    Array<std::uint8_t> m_slot;
    Array<std::int64_t> m_distance;
    bool m_known = false;
};

// What a piece of a move's look finds: the loss of taking each palette
// colour away, of its colours.
struct LossTally {
    std::array<std::int64_t, kPaletteEntries> loss;
};

}  // namespace

bool Improve(Histogram& h, Slots& slots, PieceRunner* runner) {
    Array<std::uint8_t> savedSlot;
    Array<std::int64_t> savedDistance;
    if (!savedSlot.Allocate(h.size) || !savedDistance.Allocate(h.size)) return false;
    const std::size_t moves = std::min(kMostMoves, kMoveWork / std::max<std::size_t>(h.size, 1));
    bool kept = false;
    {
        // Each colour's next nearest (slot and distance), kept from one move
        // to the next: a kept move takes one palette colour away and places
        // others, and moves no other, so a colour whose palette colour
        // stayed and whose next nearest was not the one taken away has as
        // its next nearest the nearer of it and those placed. Without the
        // memory, every colour is looked for again.
        NextNearest next;
        next.Start(h.size);
        Nearest nearest;
        std::uint8_t taken = 0;                              // by the last move
        std::array<std::uint8_t, kPaletteEntries> placed{};  // by the last move, in order
        std::size_t count = 0;
        Tallies<LossTally> losses;
        PieceRunner* lossRunner = runner;
        losses.Start(h.size, lossRunner);
        for (std::size_t m = 0; m < moves; ++m) {
            nearest.Build(slots, false, h.size, false);
            losses.Clear();
            auto look = [&](std::size_t piece, std::size_t begin, std::size_t end) {
                LossTally& tally = losses[piece];
                for (std::size_t e = begin; e < end; ++e) {
                    // A fixed slot is never taken away, so its colours'
                    // loss is not needed; and where index 0 is the only
                    // colour, its colours have no next nearest (their
                    // distance to one would be kFar).
                    if (slots[h.slot[e]].fixed) continue;
                    const std::int64_t d =
                        m > 0 && savedSlot[e] == h.slot[e]
                            ? next.Update(e, h, slots, taken, placed.data(), count, nearest)
                            : next.Find(e, h, nearest);
                    tally.loss[h.slot[e]] += (d - h.distance[e]) * h.colours[e].weight;
                }
            };
            RunPieces(lossRunner, h.size, look);
            const std::array<std::int64_t, kPaletteEntries>& loss =
                losses
                    .Sum([](LossTally& a, const LossTally& t) {
                        for (std::size_t k = 0; k < kPaletteEntries; ++k) a.loss[k] += t.loss[k];
                    })
                    .loss;
            std::size_t cheapest = 0;
            for (std::size_t k = 1; k < kPaletteEntries; ++k)
                if (!slots[k].fixed && slots[k].active &&
                    (cheapest == 0 || loss[k] < loss[cheapest]))
                    cheapest = k;
            if (cheapest == 0) break;
            const std::int64_t total = Total(h, runner);
            const Slots before = slots;
            taken = static_cast<std::uint8_t>(cheapest);
            auto away = [&](std::size_t, std::size_t begin, std::size_t end) {
                for (std::size_t e = begin; e < end; ++e) {
                    savedSlot[e] = h.slot[e];
                    savedDistance[e] = h.distance[e];
                    if (h.slot[e] != cheapest) continue;
                    std::int64_t d = 0;
                    h.slot[e] = nearest.FindOther(h.colours[e].p, static_cast<int>(cheapest), d);
                    h.distance[e] = d;
                }
            };
            RunPieces(runner, h.size, away);
            slots[cheapest].active = false;
            Reseed(h, slots, runner);
            if (Total(h, runner) < total) {
                kept = true;
                count = 0;
                for (std::size_t k = 1; k < kPaletteEntries; ++k)
                    if (slots[k].active && (!before[k].active || k == cheapest))
                        placed[count++] = static_cast<std::uint8_t>(k);
                continue;
            }
            slots = before;
            auto undo = [&](std::size_t, std::size_t begin, std::size_t end) {
                for (std::size_t e = begin; e < end; ++e) {
                    h.slot[e] = savedSlot[e];
                    h.distance[e] = savedDistance[e];
                }
            };
            RunPieces(runner, h.size, undo);
            break;
        }
    }
    if (kept) Fit(h, slots, false, kMoveRounds, runner);
    return true;
}

}  // namespace rezirod::reduce
