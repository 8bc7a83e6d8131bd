#include "texture/reduce_nearest.h"

#include <algorithm>

namespace rezirod::reduce {
namespace {

std::int64_t Key(const Vec& v) { return std::int64_t{v[0]} + v[1] + v[2] + v[3]; }

}  // namespace

void Nearest::Build(const Slots& slots, bool freeOnly) {
    m_n = 0;
    for (std::size_t k = 0; k < kPaletteEntries; ++k)
        if (slots[k].active && !(freeOnly && slots[k].fixed))
            m_items[m_n++] = Item{Key(slots[k].p), slots[k].p, static_cast<std::uint8_t>(k)};
    std::sort(m_items.begin(), m_items.begin() + static_cast<std::ptrdiff_t>(m_n),
              [](const Item& a, const Item& b) {
                  return a.key != b.key ? a.key < b.key : a.slot < b.slot;
              });
}

std::uint8_t Nearest::Find(const Vec& t, std::int64_t& distance, int except, const Slot* hint,
                           std::uint8_t hintSlot) const {
    const std::int64_t key = Key(t);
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
