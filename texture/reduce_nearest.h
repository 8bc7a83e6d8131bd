// The nearest-colour search of a reduction: of the palette colours that
// pixels may take, the one nearest a colour by the measure
// (texture/colour_measure.h).
//
// The colours are sorted by the sum of their components, and the nearest to
// a colour is looked for outwards from its own sum: two colours whose sums
// differ by d are at a distance of d^2 / 4 at least (Cauchy-Schwarz over the
// four components), so the look stops where the sums alone differ by more
// than the best distance found allows. Of equally near colours the lowest
// slot wins, so the answer does not depend on the order of the look.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "texture/reduce_state.h"

namespace rezirod::reduce {

// The sum of a colour's components, which orders the search.
inline std::int64_t SumKey(const Vec& v) { return std::int64_t{v[0]} + v[1] + v[2] + v[3]; }

class Nearest {
public:
    // The active slots, or with `freeOnly` the active slots that are not
    // fixed.
    void Build(const Slots& slots, bool freeOnly);
    bool Empty() const { return m_n == 0; }

    // The slot nearest `t` and its distance; slot 0 at kFar when there is
    // none. `except`: a slot to leave out (for the cost of losing it).
    // `hint`: one of the slots looked among and its colour, to start from,
    // which only shortens the look (the answer is the same).
    std::uint8_t Find(const Vec& t, std::int64_t& distance, int except = -1,
                      const Slot* hint = nullptr, std::uint8_t hintSlot = 0) const;

private:
    struct Item {
        std::int64_t key;
        Vec p;
        std::uint8_t slot;
    };
    std::array<Item, kPaletteEntries> m_items{};
    std::size_t m_n = 0;
};

// Here, so that the loops of the stages inline it: it runs for every colour
// in every round.
inline std::uint8_t Nearest::Find(const Vec& t, std::int64_t& distance, int except,
                                  const Slot* hint, std::uint8_t hintSlot) const {
    const std::int64_t key = SumKey(t);
    std::size_t hi = static_cast<std::size_t>(
        std::lower_bound(m_items.begin(), m_items.begin() + static_cast<std::ptrdiff_t>(m_n), key,
                         [](const Item& a, std::int64_t k) { return a.key < k; }) -
        m_items.begin());
    std::size_t lo = hi;  // items below lo and from hi on are left to look at
    std::int64_t best = kFar;
    std::uint8_t slot = 0;
    if (hint) {
        best = Distance(t, hint->p);
        slot = hintSlot;
    }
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
