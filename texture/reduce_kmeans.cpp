#include "texture/reduce_kmeans.h"

#include <algorithm>

#include "texture/reduce_bounds.h"
#include "texture/reduce_nearest.h"
#include "texture/reduce_pieces.h"

namespace rezirod::reduce {
namespace {

// A round that lowers the error by less than one part in this much is the
// last.
constexpr std::int64_t kSettled = 4096;

// The free slots to place from which the colours are put in cells first.
constexpr std::size_t kSlotsForCells = 16;

// The largest weighted error of a piece of the colours, and the first
// colour with it.
struct WorstTally {
    std::int64_t worst;
    std::size_t at;
};

// The colours in cells of colour space (8 along each component), each cell
// with the box its colours fill (the colours copied in cell order, with
// their distances, so that a cell is read in one run), their largest
// distance, and their largest weighted error with the first colour that
// has it: a palette colour placed outside a cell's box by at least the
// square root of that distance takes none of its colours, and the cell is
// passed over.
//
// Making the cells stays on the calling thread: with the colours copied in
// cell order, it is a few passes in order. A colour placed takes from the
// cells near it, a few hundred microseconds of work early on (a texture
// whose every pixel has a colour of its own: some 20,000 colours a slot, in
// a hundred cells); the cells are dealt to kCellPieces pieces in turn, so
// that the cells near a colour, which are near each other in cell order
// too, fall to every piece alike. A piece keeps the worst of its own cells;
// the worst of all is the largest, of equals the first colour, whichever
// piece found it, so the pieces give what one pass over the cells gives.
constexpr std::size_t kCellPieces = 16;
// Fewer cells than this are looked at on the calling thread alone.
constexpr std::size_t kCellsForPieces = 4 * kCellPieces;

static_assert(kFull <= 0xFFFF, "a component fits in 16 bits");

class Cells {
public:
    bool Make(const Histogram& h, PieceRunner* runner) {
        if (!m_order.Allocate(h.size) || !m_cells.Allocate(kCells)) return false;
        // The colours counted by cell, then copied in cell order, in pieces
        // of entries: each piece's colours of a cell go after those of the
        // pieces before it, so that within a cell they stay in entry order
        // and the first of equals is the first entry. Without the memory
        // for a piece's counts each, one piece.
        Array<CellCounts> counts;
        const std::size_t pieces =
            runner != nullptr && h.size >= kColoursForMakePieces && counts.Allocate(kMakePieces)
                ? kMakePieces
                : 1;
        CellCounts one;
        CellCounts* const count = pieces > 1 ? counts.Data() : &one;
        const std::size_t length = (h.size + pieces - 1) / pieces;
        auto tally = [&](std::size_t piece) {
            CellCounts& mine = count[piece];
            mine.fill(0);
            const std::size_t end = std::min(h.size, (piece + 1) * length);
            for (std::size_t e = piece * length; e < end; ++e) ++mine[CellOf(h.colours[e].p)];
        };
        RunEach(runner, pieces, tally);
        std::array<std::uint32_t, kCells + 1> start{};
        for (std::size_t c = 0, placed = 0; c < kCells; ++c) {
            start[c] = static_cast<std::uint32_t>(placed);
            for (std::size_t piece = 0; piece < pieces; ++piece) {
                const std::uint32_t n = count[piece][c];
                count[piece][c] = static_cast<std::uint32_t>(placed);  // where its next goes
                placed += n;
            }
        }
        start[kCells] = static_cast<std::uint32_t>(h.size);
        auto place = [&](std::size_t piece) {
            CellCounts& at = count[piece];
            const std::size_t end = std::min(h.size, (piece + 1) * length);
            for (std::size_t e = piece * length; e < end; ++e)
                m_order[at[CellOf(h.colours[e].p)]++] = MemberOf(h, e);
        };
        RunEach(runner, pieces, place);
        m_n = 0;
        for (std::size_t c = 0; c < kCells; ++c) {
            if (start[c] == start[c + 1]) continue;
            Cell& cell = m_cells[m_n++];
            cell.begin = start[c];
            cell.end = start[c + 1];
        }
        // Each cell's box and measures, the cells dealt to the pieces in
        // turn.
        const std::size_t cellPieces =
            runner != nullptr && m_n >= kCellsForPieces ? kCellPieces : 1;
        auto measure = [&](std::size_t piece) {
            for (std::size_t n = piece; n < m_n; n += cellPieces) {
                Cell& cell = m_cells[n];
                cell.lo.fill(kFull);
                cell.hi.fill(0);
                for (std::uint32_t i = cell.begin; i < cell.end; ++i)
                    for (std::size_t k = 0; k < 4; ++k) {
                        cell.lo[k] = std::min<std::int32_t>(cell.lo[k], m_order[i].p[k]);
                        cell.hi[k] = std::max<std::int32_t>(cell.hi[k], m_order[i].p[k]);
                    }
                Measure(cell);
            }
        };
        RunEach(runner, cellPieces, measure);
        return true;
    }

    // The colours nearer `p` (slot `slot`) than their palette colour go to
    // it; then the largest weighted error, as Worst. The cells in pieces
    // on `runner`, or on the calling thread without one.
    std::int64_t Take(Histogram& h, const Vec& p, std::uint8_t slot, PieceRunner* runner,
                      std::size_t& at) {
        std::array<WorstTally, kCellPieces> tally;
        const std::size_t pieces = runner != nullptr && m_n >= kCellsForPieces ? kCellPieces : 1;
        auto take = [&](std::size_t piece) {
            WorstTally mine{0, 0};
            for (std::size_t n = piece; n < m_n; n += pieces) {
                Cell& cell = m_cells[n];
                if (Reaches(cell, p)) TakeInto(h, p, slot, cell);
                Keep(mine, cell.worst, cell.at);
            }
            tally[piece] = mine;
        };
        RunEach(runner, pieces, take);
        WorstTally all{0, 0};
        for (std::size_t piece = 0; piece < pieces; ++piece)
            Keep(all, tally[piece].worst, tally[piece].at);
        at = all.at;
        return all.worst;
    }

    // The largest weighted error (the first colour of equals), as Worst.
    std::int64_t Worst(std::size_t& at) const {
        WorstTally all{0, 0};
        for (std::size_t n = 0; n < m_n; ++n) Keep(all, m_cells[n].worst, m_cells[n].at);
        at = all.at;
        return all.worst;
    }

private:
    static constexpr std::size_t kCells = 8 * 8 * 8 * 8;
    using CellCounts = std::array<std::uint32_t, kCells>;
    // The pieces of entries the colours are counted and copied in (each
    // with 16 KiB of counts), and the fewest colours worth them.
    static constexpr std::size_t kMakePieces = 16;
    static constexpr std::size_t kColoursForMakePieces = 65536;
    struct Cell {
        std::uint32_t begin, end;
        Vec lo, hi;
        std::int64_t farthest;  // the largest distance of its colours
        std::int64_t worst;     // the largest weighted error, 0 for none
        std::size_t at;         // the first colour with it
    };
    static std::size_t CellOf(const Vec& p) {
        return static_cast<std::size_t>(p[0] >> 13 | (p[1] >> 13) << 3 | (p[2] >> 13) << 6 |
                                        (p[3] >> 13) << 9);
    }
    // Whether `p` may be nearer some colour of the cell than its palette
    // colour: inside the cell's box by less than its largest distance.
    static bool Reaches(const Cell& cell, const Vec& p) {
        std::int64_t gap = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const std::int64_t below = cell.lo[k] - p[k], above = p[k] - cell.hi[k];
            const std::int64_t g = std::max<std::int64_t>({below, above, 0});
            gap += g * g;
        }
        return gap < cell.farthest;
    }
    // A worst (a cell's, or a piece's) into `tally`, as Worst keeps it.
    static void Keep(WorstTally& tally, std::int64_t worst, std::size_t at) {
        if (worst > tally.worst || (worst == tally.worst && tally.worst > 0 && at < tally.at))
            tally = {worst, at};
    }
    // The cell's colours nearer `p` go to `slot`, and the cell is measured
    // again in the same pass, as Measure would.
    void TakeInto(Histogram& h, const Vec& p, std::uint8_t slot, Cell& cell) {
        std::int64_t farthest = 0, worst = 0;
        std::size_t at = 0;
        for (std::uint32_t i = cell.begin; i < cell.end; ++i) {
            Member& m = m_order[i];
            std::int64_t d = m.distance;
            std::int64_t to = 0;
            for (std::size_t k = 0; k < 4; ++k) {
                const std::int64_t e = std::int64_t{m.p[k]} - p[k];
                to += e * e;
            }
            if (to < d) {
                d = to;
                m.distance = d;
                h.distance[m.entry] = d;
                h.slot[m.entry] = slot;
            }
            farthest = std::max(farthest, d);
            if (d == 0) continue;
            const std::int64_t cost = d * m.weight;
            if (cost > worst) {
                worst = cost;
                at = m.entry;
            }
        }
        cell.farthest = farthest;
        cell.worst = worst;
        cell.at = at;
    }
    void Measure(Cell& cell) const {
        cell.farthest = 0;
        cell.worst = 0;
        cell.at = 0;
        for (std::uint32_t i = cell.begin; i < cell.end; ++i) {
            const Member& m = m_order[i];
            const std::int64_t d = m.distance;
            cell.farthest = std::max(cell.farthest, d);
            if (d == 0) continue;
            const std::int64_t cost = d * m.weight;
            if (cost > cell.worst) {
                cell.worst = cost;
                cell.at = m.entry;
            }
        }
    }

    // A colour of a cell: the histogram's colour (its components, on 0 to
    // 65,025, in 16 bits) and distance (kept as the histogram's is), its
    // weight and its entry: 24 bytes.
    struct Member {
        std::array<std::uint16_t, 4> p;
        std::uint32_t weight;
        std::uint32_t entry;
        std::int64_t distance;
    };
    static Member MemberOf(const Histogram& h, std::size_t e) {
        Member m;
        for (std::size_t k = 0; k < 4; ++k) m.p[k] = static_cast<std::uint16_t>(h.colours[e].p[k]);
        m.weight = h.colours[e].weight;
        m.entry = static_cast<std::uint32_t>(e);
        m.distance = h.distance[e];
        return m;
    }
    Array<Member> m_order;
    Array<Cell> m_cells;
    std::size_t m_n = 0;
};

StorableColour SeedAt(const Histogram& h, std::size_t at) {
    Sums one;
    one.Add(h.colours[at].p, 1);
    return BestStorable(one);
}

// Reseed by cells, for many slots at once: the same slots placed on the
// same colours. False when the memory cannot be had.
bool ReseedByCells(Histogram& h, Slots& slots, PieceRunner* runner, bool& placed) {
    placed = false;
    Cells cells;
    if (!cells.Make(h, runner)) return false;
    std::size_t at = 0;
    std::int64_t worst = cells.Worst(at);
    for (std::size_t k = 1; k < kPaletteEntries; ++k) {
        if (slots[k].fixed || slots[k].active) continue;
        if (worst == 0) return true;
        const StorableColour s = SeedAt(h, at);
        slots[k].stored = s.stored;
        slots[k].p = s.p;
        slots[k].active = true;
        placed = true;
        worst = cells.Take(h, s.p, static_cast<std::uint8_t>(k), runner, at);
    }
    return true;
}

}  // namespace

namespace {

// Colours `begin` to `end` nearer `placed` (slot `slot`; none: no slot
// placed) than their palette colour go to it; then the piece's worst.
void TakeAndWeigh(Histogram& h, const Slot* placed, std::uint8_t slot, std::size_t begin,
                  std::size_t end, WorstTally& tally) {
    std::int64_t worst = 0;
    std::size_t at = 0;
    for (std::size_t e = begin; e < end; ++e) {
        std::int64_t d = h.distance[e];
        if (placed != nullptr) {
            const std::int64_t to = Distance(h.colours[e].p, placed->p);
            if (to < d) {
                d = to;
                h.distance[e] = d;
                h.slot[e] = slot;
            }
        }
        if (d == 0) continue;
        const std::int64_t cost = d * h.colours[e].weight;
        if (cost > worst) {
            worst = cost;
            at = e;
        }
    }
    tally = {worst, at};
}

// TakeAndWeigh over every colour, in pieces: the worst of the first piece
// that has it, so the first colour of equals.
std::int64_t TakeAndFindWorst(Histogram& h, const Slot* placed, std::uint8_t slot,
                              PieceRunner* runner, Tallies<WorstTally>& tallies, std::size_t& at) {
    auto weigh = [&](std::size_t piece, std::size_t begin, std::size_t end) {
        TakeAndWeigh(h, placed, slot, begin, end, tallies[piece]);
    };
    RunPieces(runner, h.size, weigh);
    const WorstTally& sum = tallies.Sum([](WorstTally& a, const WorstTally& t) {
        if (t.worst > a.worst) a = t;
    });
    at = sum.at;
    return sum.worst;
}

}  // namespace

bool Reseed(Histogram& h, Slots& slots, PieceRunner* runner) {
    std::size_t toPlace = 0;
    for (std::size_t k = 1; k < kPaletteEntries; ++k)
        toPlace += !slots[k].fixed && !slots[k].active;
    if (toPlace == 0) return false;
    bool placedByCells = false;
    if (toPlace >= kSlotsForCells && ReseedByCells(h, slots, runner, placedByCells))
        return placedByCells;
    Tallies<WorstTally> tallies;
    tallies.Start(h.size, runner);
    bool placed = false;
    // The colour of the largest weighted error; after each slot placed, the
    // colours it takes, and in the same pass the next worst, as a look of
    // its own after them would find it.
    std::size_t at = 0;
    std::int64_t worst = TakeAndFindWorst(h, nullptr, 0, runner, tallies, at);
    for (std::size_t k = 1; k < kPaletteEntries; ++k) {
        if (slots[k].fixed || slots[k].active) continue;
        if (worst == 0) return placed;
        Sums one;
        one.Add(h.colours[at].p, 1);
        const StorableColour s = BestStorable(one);
        slots[k].stored = s.stored;
        slots[k].p = s.p;
        slots[k].active = true;
        placed = true;
        worst = TakeAndFindWorst(h, &slots[k], static_cast<std::uint8_t>(k), runner, tallies, at);
    }
    return placed;
}

namespace {

// What a piece of a round's look finds of its colours.
struct RoundTally {
    std::array<Sums, kPaletteEntries> sums;
    std::int64_t total;
    bool moved;
};

// What a piece of the last pass finds: the slots its colours take.
struct UsedTally {
    std::array<bool, kPaletteEntries> used;
};

// The colours of a round are measured in blocks of this many: first each
// against its palette colour of the last round, then those whose bounds do
// not keep them there are looked for.
constexpr std::size_t kAssignBlock = 256;

// Colours `begin` to `end` to their nearest palette colours, for a round:
// each colour writes only its own place in `h` and `bounds`. The first look
// at a block has no branch on whether a colour stays (about half do, as
// unforeseeably as not): each is counted with its palette colour at its
// weight or at nothing, and noted to be looked for when it may not stay.
void Assign(Histogram& h, const Slots& slots, bool freeOnly, const Nearest& nearest, Bounds& bounds,
            std::size_t begin, std::size_t end, RoundTally& tally) {
    // The colours to look for, each with whether its last slot may still
    // be its hint (the top bit: entries stay below 2^31).
    constexpr std::uint32_t kHinted = std::uint32_t{1} << 31;
    std::array<std::uint32_t, kAssignBlock> look;
    for (std::size_t start = begin; start < end; start += kAssignBlock) {
        const std::size_t stop = std::min(end, start + kAssignBlock);
        std::size_t looks = 0;
        for (std::size_t e = start; e < stop; ++e) {
            const Colour& c = h.colours[e];
            const std::uint8_t last = h.slot[e];
            const Slot& lastSlot = slots[last];
            const bool hint = lastSlot.active & !(freeOnly & lastSlot.fixed);
            const std::int64_t d = Distance(c.p, lastSlot.p);
            // As numbers, so that neither test is skipped by a branch.
            const unsigned held = static_cast<unsigned>(bounds.Holds(e, d)) |
                                  static_cast<unsigned>(4 * d < nearest.Alone(last));
            const bool stays = (static_cast<unsigned>(hint) & held) != 0;
            look[looks] = static_cast<std::uint32_t>(e) | (hint ? kHinted : 0);
            looks += !stays;
            h.distance[e] = d;
            const std::int64_t w = std::int64_t{c.weight} * stays;  // no branch
            tally.total += d * w;
            tally.sums[last].Add(c.p, w);
        }
        for (std::size_t j = 0; j < looks; ++j) {
            const std::size_t e = look[j] & ~kHinted;
            const Colour& c = h.colours[e];
            const std::uint8_t last = h.slot[e];
            std::int64_t d = h.distance[e];
            std::uint8_t k = 0;
            if ((look[j] & kHinted) != 0) {
                double others = 0;
                k = nearest.FindAll(c.p, d, d, others);
                bounds.Set(e, others);
            } else {
                k = nearest.Find(c.p, d);
                bounds.Set(e, 0);
            }
            tally.moved = tally.moved || k != last;
            h.slot[e] = k;
            h.distance[e] = d;
            tally.total += d * c.weight;
            tally.sums[k].Add(c.p, c.weight);
        }
    }
}

// The last pass's look: each colour of `begin` to `end` on its nearest
// active slot.
void Settle(Histogram& h, const Slots& slots, const Nearest& nearest, std::size_t begin,
            std::size_t end, UsedTally& tally) {
    for (std::size_t e = begin; e < end; ++e) {
        const Slot& last = slots[h.slot[e]];
        std::int64_t d = last.active ? Distance(h.colours[e].p, last.p) : kFar;
        if (!last.active || 4 * d >= nearest.Alone(h.slot[e])) {
            h.slot[e] = nearest.FindAll(h.colours[e].p, d, d);
        }
        h.distance[e] = d;
        tally.used[h.slot[e]] = true;
    }
}

}  // namespace

void Fit(Histogram& h, Slots& slots, bool freeOnly, int rounds, PieceRunner* runner) {
    std::int64_t previous = kFar;
    Nearest nearest;
    Bounds bounds;
    bounds.Start(h.size);
    Tallies<RoundTally> tallies;
    PieceRunner* roundRunner = runner;
    tallies.Start(h.size, roundRunner);
    for (int round = 0; round < rounds; ++round) {
        nearest.Build(slots, freeOnly, h.size, false);
        bounds.Begin(slots);
        bool moved = false;
        std::int64_t total = 0;
        const RoundTally* sum = nullptr;
        if (!nearest.Empty()) {
            tallies.Clear();
            auto look = [&](std::size_t piece, std::size_t begin, std::size_t end) {
                Assign(h, slots, freeOnly, nearest, bounds, begin, end, tallies[piece]);
            };
            RunPieces(roundRunner, h.size, look);
            sum = &tallies.Sum([](RoundTally& a, const RoundTally& t) {
                a.moved = a.moved || t.moved;
                a.total += t.total;
                for (std::size_t k = 0; k < kPaletteEntries; ++k) {
                    a.sums[k].weight += t.sums[k].weight;
                    for (std::size_t c = 0; c < 4; ++c) a.sums[k].s[c] += t.sums[k].s[c];
                }
            });
            moved = sum->moved;
            total = sum->total;
        } else {
            tallies.Clear();
            sum = &tallies.Sum([](RoundTally&, const RoundTally&) {});
            for (std::size_t e = 0; e < h.size; ++e) h.distance[e] = kUnplaced;
        }
        const std::array<Sums, kPaletteEntries>& sums = sum->sums;
        for (std::size_t k = 1; k < kPaletteEntries; ++k) {
            Slot& s = slots[k];
            if (s.fixed || !s.active) continue;
            if (sums[k].weight == 0) {
                s.active = false;  // to be placed again
                continue;
            }
            const StorableColour best = BestStorable(sums[k]);
            if (Cost(sums[k], best.p) < Cost(sums[k], s.p)) {
                s.stored = best.stored;
                s.p = best.p;
                moved = true;
            }
        }
        const bool placed = Reseed(h, slots, runner);
        moved = placed || moved;
        if (placed) bounds.Forget();
        if (!moved) break;
        if (previous != kFar && previous - total < previous / kSettled) break;
        previous = total;
    }
    // Free slots that no colour kept hold nothing.
    nearest.Build(slots, false, h.size, false);  // never empty: clear is there
    Tallies<UsedTally> usedTallies;
    PieceRunner* lastRunner = runner;
    usedTallies.Start(h.size, lastRunner);
    usedTallies.Clear();
    auto settle = [&](std::size_t piece, std::size_t begin, std::size_t end) {
        Settle(h, slots, nearest, begin, end, usedTallies[piece]);
    };
    RunPieces(lastRunner, h.size, settle);
    const UsedTally& usedSum = usedTallies.Sum([](UsedTally& a, const UsedTally& t) {
        for (std::size_t k = 0; k < kPaletteEntries; ++k) a.used[k] = a.used[k] || t.used[k];
    });
    const std::array<bool, kPaletteEntries>& used = usedSum.used;
    for (std::size_t k = 1; k < kPaletteEntries; ++k)
        if (!slots[k].fixed && slots[k].active && !used[k]) slots[k].active = false;
}

std::int64_t Total(const Histogram& h, PieceRunner* runner) {
    std::array<std::int64_t, kMostPieces> sums{};
    auto add = [&](std::size_t piece, std::size_t begin, std::size_t end) {
        std::int64_t sum = 0;
        for (std::size_t e = begin; e < end; ++e) sum += h.distance[e] * h.colours[e].weight;
        sums[piece] = sum;
    };
    RunPieces(runner, h.size, add);
    std::int64_t total = 0;
    for (const std::int64_t sum : sums) total += sum;
    return total;
}

}  // namespace rezirod::reduce
