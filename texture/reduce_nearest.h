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

#include <array>
#include <cstddef>
#include <cstdint>

#include "texture/reduce_state.h"

namespace rezirod::reduce {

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

}  // namespace rezirod::reduce
