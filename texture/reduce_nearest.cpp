#include "texture/reduce_nearest.h"

#include <algorithm>

namespace rezirod::reduce {

void Nearest::Build(const Slots& slots, bool freeOnly) {
    m_n = 0;
    for (std::size_t k = 0; k < kPaletteEntries; ++k)
        if (slots[k].active && !(freeOnly && slots[k].fixed))
            m_items[m_n++] = Item{SumKey(slots[k].p), slots[k].p, static_cast<std::uint8_t>(k)};
    std::sort(m_items.begin(), m_items.begin() + static_cast<std::ptrdiff_t>(m_n),
              [](const Item& a, const Item& b) {
                  return a.key != b.key ? a.key < b.key : a.slot < b.slot;
              });
}

}  // namespace rezirod::reduce
