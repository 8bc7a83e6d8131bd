#include "texture/reduce_nearest.h"

#include <algorithm>

namespace rezirod::reduce {

void Nearest::Build(const Slots& slots, bool freeOnly, std::size_t looks) {
    m_n = 0;
    for (std::size_t k = 0; k < kPaletteEntries; ++k)
        if (slots[k].active && !(freeOnly && slots[k].fixed))
            m_items[m_n++] = Item{SumKey(slots[k].p), slots[k].p, static_cast<std::uint8_t>(k)};
    std::sort(m_items.begin(), m_items.begin() + static_cast<std::ptrdiff_t>(m_n),
              [](const Item& a, const Item& b) {
                  return a.key != b.key ? a.key < b.key : a.slot < b.slot;
              });
    m_itemOf.fill(kOut);
    m_alone.fill(0);
    for (std::size_t i = 0; i < m_n; ++i) m_itemOf[m_items[i].slot] = static_cast<std::int16_t>(i);
    m_hasAround = false;
    if (m_n == 0 || looks / m_n < kLooksForAlone) return;
    const bool around = looks / m_n >= kLooksForAround && m_n > 1;
    if (!around) {
        // The nearest other colour alone: no list, no memory.
        std::array<std::int64_t, kPaletteEntries> alone;
        alone.fill(kFar);
        for (std::size_t i = 0; i < m_n; ++i)
            for (std::size_t j = i + 1; j < m_n; ++j) {
                const std::int64_t d = Distance(m_items[i].p, m_items[j].p);
                alone[i] = std::min(alone[i], d);
                alone[j] = std::min(alone[j], d);
            }
        for (std::size_t i = 0; i < m_n; ++i) m_alone[m_items[i].slot] = alone[i];
        return;
    }
    // The search is made once a round: its memory is kept from one to the
    // next.
    if (m_capacity < m_n * m_n) {
        if (!m_others.Allocate(m_n * m_n)) {
            m_capacity = 0;
            return;  // the look by sums alone, as good
        }
        m_capacity = m_n * m_n;
    }
    Array<std::uint64_t>& rows = m_others;
    for (std::size_t i = 0; i < m_n; ++i)
        for (std::size_t j = i + 1; j < m_n; ++j) {
            const auto d = static_cast<std::uint64_t>(Distance(m_items[i].p, m_items[j].p));
            rows[i * m_n + j - 1] = d << 8 | j;
            rows[j * m_n + i] = d << 8 | i;
        }
    for (std::size_t i = 0; i < m_n; ++i) {
        std::uint64_t* row = &rows[i * m_n];
        const std::size_t n = m_n - 1;
        const std::size_t sorted = std::min(n, kSortedOthers);
        std::nth_element(row, row + sorted - 1, row + n);
        std::sort(row, row + sorted - 1);
        m_alone[m_items[i].slot] = static_cast<std::int64_t>(row[0] >> 8);
    }
    m_hasAround = around;
}

}  // namespace rezirod::reduce
