// The nearest-colour search of a reduction: of the palette colours that
// pixels may take, the one nearest a colour by the measure
// (texture/colour_measure.h). Of equally near colours the lowest slot wins,
// so the answer does not depend on the order of the look.
//
// Three looks. All at once (FindAll, FindOther: the rounds, their last pass
// and the moves):
// only the colours whose sums are near enough t's can win (see the look by
// sums below), and their distances are worked out together in single
// precision, then exactly for the few whose rounded distance may be the
// least. Or, by what the search starts from:
//   - Around a palette colour (the hint, or the slot left out): each colour
//     of the search keeps the others in order of their distance to it. By
//     the triangle inequality a colour c is at least |hc| - |ht| from the
//     colour t looked for, h being the colour looked around, so the look
//     stops at the first c with |hc| > |ht| + |best found|; in squared
//     distances, integers, that is sure once |hc|^2 > 2 (|ht|^2 + |best|^2).
//     The first step of it needs no list: a hint less than half as far from
//     t as from every other colour of the search is the nearest, strictly,
//     so no tie can be lost. The rounds give each colour its last palette
//     colour as the hint, and most colours stay where they were, or near.
//   - Otherwise by sums: the colours are sorted by the sum of their
//     components, and looked at outwards from the sum of t; two colours
//     whose sums differ by d are at a distance of d^2 / 4 at least
//     (Cauchy-Schwarz over the four components), so the look stops where the
//     sums alone differ by more than the best distance found allows.
// The lists cost the square of the palette's size to make, so they are made
// only for a search that will look often (the dithering); without them
// (or without memory for them) the look is by sums, with the same answer.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "texture/reduce_state.h"

namespace rezirod::reduce {

// How many of each colour's others the lists keep in order (the rest are
// only known to be no nearer than those).
inline constexpr std::size_t kSortedOthers = 32;

// The sum of a colour's components, which orders the search.
inline std::int64_t SumKey(const Vec& v) { return std::int64_t{v[0]} + v[1] + v[2] + v[3]; }

class Nearest {
public:
    // The active slots, or with `freeOnly` the active slots that are not
    // fixed. `looks`: about how many looks will follow, which says whether
    // the lists are worth making.
    // With `lists` false, no lists are made (for a search by FindAll and
    // FindOther), and each colour's nearest other is worked out whatever
    // the looks.
    void Build(const Slots& slots, bool freeOnly, std::size_t looks = kEveryLook,
               bool lists = true);
    bool Empty() const { return m_n == 0; }

    // The slot nearest `t` and its distance; slot 0 at kFar when there is
    // none. `except`: a slot to leave out (for the cost of losing it).
    // `hint`: one of the slots looked among and its colour, to start from,
    // which only shortens the look (the answer is the same).
    std::uint8_t Find(const Vec& t, std::int64_t& distance, int except = -1,
                      const Slot* hint = nullptr, std::uint8_t hintSlot = 0) const;

    // The slot nearest `t`, given that one of the search is no farther than
    // `bound`, and a lower bound on the distance (not squared) from `t` to
    // every other: first the distances in single precision, all at once, of
    // the colours whose sums are near enough t's, then exactly for those
    // whose rounded distance could be the least.
    // The band of sums looked at is kWiden times as wide as `bound` needs,
    // so that `others` is worth keeping from one round to the next.
    std::uint8_t FindAll(const Vec& t, std::int64_t bound, std::int64_t& distance,
                         double& others) const;
    // The same without the bound on the others: only the sums `bound` needs.
    std::uint8_t FindAll(const Vec& t, std::int64_t bound, std::int64_t& distance) const;

    // The slot nearest `t` but `except` (a slot of the search, or -1), as
    // Find gives it, by FindAll; slot 0 at kFar when there is none. Only
    // for a search made without lists.
    std::uint8_t FindOther(const Vec& t, int except, std::int64_t& distance) const;

    // The distance to the nearest other colour of the search, by slot; 0
    // where it was not worked out.
    std::int64_t Alone(std::uint8_t slot) const { return m_alone[slot]; }

    // Enough looks for the lists whatever the palette's size.
    static constexpr std::size_t kEveryLook = ~std::size_t{0};
    // A search is worth the distances between its colours (the square of
    // its size) from this many looks a colour, and the lists (that times a
    // partial sort, and their memory) from this many.
    static constexpr std::size_t kLooksForAlone = 8;
    static constexpr std::size_t kLooksForAround = 16;

private:
    struct Item {
        std::int64_t key;
        Vec p;
        std::uint8_t slot;
    };
    static constexpr std::int16_t kOut = -1;  // m_itemOf: a slot not looked among

    std::uint8_t FindAround(const Vec& t, std::size_t around, std::int64_t toAround,
                            std::int64_t best, std::uint8_t slot, int except,
                            std::int64_t& distance) const;
    std::uint8_t FindBySums(const Vec& t, std::int64_t best, std::uint8_t slot, int except,
                            std::int64_t& distance) const;

    static constexpr std::size_t kNoItem = ~std::size_t{0};
    // How much wider than needed FindAll looks when it bounds the others.
    static constexpr float kWiden = 1.25f;
    // FindAll with the item `skip` (or kNoItem) left out, and the bound on
    // the others into `others` unless null.
    std::uint8_t FindAllBut(const Vec& t, std::int64_t bound, std::size_t skip,
                            std::int64_t& distance, double* others) const;

    std::array<Item, kPaletteEntries> m_items{};  // by sum, then slot
    // By runs of kKeyRun sums, how many items have a sum below the run's
    // first: m_below[RunOf(k)] items at most have a sum below k, and
    // m_below[RunOf(k) + 1] at least one of k or below, so that a band of
    // sums is found without a look at the items. Sums reach kTopKey; the
    // run after its run is past every sum.
    static constexpr std::int64_t kTopKey = 4 * std::int64_t{kFull};
    static constexpr std::size_t kKeyRun = 64;
    static constexpr std::size_t kKeyRuns = static_cast<std::size_t>(kTopKey) / kKeyRun + 2;
    static std::size_t RunOf(std::int64_t key);  // of key clamped to 0 to kTopKey
    std::array<std::uint16_t, kKeyRuns> m_below{};
    // The items' components as single-precision numbers, a row each, for
    // FindAll: exact (below 2^24); the rows padded to a multiple of 8 with
    // colours farther than any.
    static constexpr std::size_t kPadded = kPaletteEntries + 8;
    alignas(32) std::array<std::array<float, kPadded>, 4> m_rows{};
    std::size_t m_n = 0;
    std::array<std::int16_t, kPaletteEntries> m_itemOf{};  // by slot
    // By slot: the distance to the nearest other colour of the search (kFar
    // when it is alone); 0 where it was not worth working out.
    std::array<std::int64_t, kPaletteEntries> m_alone{};
    // For each item, a row of m_n: the m_n - 1 others, each as its distance
    // to the item (below 2^35) above its place (8 bits), the first
    // kSortedOthers in order and the rest no nearer; none when not worth
    // making.
    Array<std::uint64_t> m_others;
    std::size_t m_capacity = 0;  // of m_others
    bool m_hasAround = false;
};

// Here, so that the loops of the stages inline them: they run for every
// colour in every round.
inline std::uint8_t Nearest::Find(const Vec& t, std::int64_t& distance, int except,
                                  const Slot* hint, std::uint8_t hintSlot) const {
    if (hint && hintSlot != except) {
        // 4 |ht|^2 < |hc|^2 for every other c: |ht| < |hc| / 2. Distances
        // reach 4 x 65,025^2, so 4 times one fits.
        const std::int64_t d = Distance(t, hint->p);
        if (4 * d < m_alone[hintSlot]) {
            distance = d;
            return hintSlot;
        }
        if (m_hasAround)
            return FindAround(t, static_cast<std::size_t>(m_itemOf[hintSlot]), d, d, hintSlot,
                              except, distance);
        return FindBySums(t, d, hintSlot, except, distance);
    }
    if (m_hasAround && except >= 0 && m_itemOf[static_cast<std::size_t>(except)] != kOut) {
        const std::size_t around =
            static_cast<std::size_t>(m_itemOf[static_cast<std::size_t>(except)]);
        return FindAround(t, around, Distance(t, m_items[around].p), kFar, 0, except, distance);
    }
    return FindBySums(t, kFar, 0, except, distance);
}

inline std::uint8_t Nearest::FindAround(const Vec& t, std::size_t around, std::int64_t toAround,
                                        std::int64_t best, std::uint8_t slot, int except,
                                        std::int64_t& distance) const {
    const std::uint64_t* others = &m_others[around * m_n];
    const std::size_t n = m_n - 1;
    const std::size_t sorted = std::min(n, kSortedOthers);
    // Where the others stop counting: beyond it none is as near as the best.
    std::int64_t limit = best == kFar ? kFar : 2 * (toAround + best);
    const auto look = [&](std::uint64_t other) {
        const Item& item = m_items[other & 0xFF];
        if (item.slot == except) return;
        const std::int64_t d = Distance(t, item.p);
        if (d < best || (d == best && item.slot < slot)) {
            best = d;
            slot = item.slot;
            limit = 2 * (toAround + best);
        }
    };
    std::size_t j = 0;
    for (; j < sorted; ++j) {
        if (static_cast<std::int64_t>(others[j] >> 8) > limit) break;
        look(others[j]);
    }
    if (j == sorted)
        for (; j < n; ++j)
            if (static_cast<std::int64_t>(others[j] >> 8) <= limit) look(others[j]);
    distance = best;
    return slot;
}

inline std::uint8_t Nearest::FindBySums(const Vec& t, std::int64_t best, std::uint8_t slot,
                                        int except, std::int64_t& distance) const {
    const std::int64_t key = SumKey(t);
    std::size_t hi = static_cast<std::size_t>(
        std::lower_bound(m_items.begin(), m_items.begin() + static_cast<std::ptrdiff_t>(m_n), key,
                         [](const Item& a, std::int64_t k) { return a.key < k; }) -
        m_items.begin());
    std::size_t lo = hi;  // items below lo and from hi on are left to look at
    const auto beyond = [&](std::int64_t gap) { return best != kFar && gap * gap > 4 * best; };
    for (;;) {
        const bool up = hi < m_n && !beyond(m_items[hi].key - key);
        const bool down = lo > 0 && !beyond(key - m_items[lo - 1].key);
        if (!up && !down) break;
        const bool takeUp = up && (!down || m_items[hi].key - key <= key - m_items[lo - 1].key);
        const Item& item = takeUp ? m_items[hi++] : m_items[--lo];
        if (item.slot == except) continue;
        const std::int64_t d = Distance(t, item.p);
        if (d < best || (d == best && item.slot < slot)) {
            best = d;
            slot = item.slot;
        }
    }
    distance = best;
    return slot;
}

}  // namespace rezirod::reduce
