// What the rounds of a reduction (texture/reduce_kmeans.h) know of each
// colour between one round and the next, so that a colour whose palette
// colour cannot have changed is not looked for again.
//
// Each colour keeps a lower bound on its distance (not squared) to every
// palette colour of the search but its own, and the round that found it.
// When palette colours move, no distance to them shrinks by more than how
// far they came (the triangle inequality), so the bound, less the farthest
// any palette colour has come since that round, still holds. A colour
// nearer its own palette colour than that has it as nearest, strictly, so
// no tie can be lost: the answer is the one looking at every slot would give.
//
// Each round's palette is kept, and at the start of a round how far each
// palette colour has come since every earlier round is measured: the
// colours' bounds are not touched, and a palette colour that goes one way
// and comes back takes from them only what it is away, not each move.
//
// The bounds are floating-point numbers, each rounded towards what keeps it
// true (down for a bound, up for a distance come), so they only ever decide
// less often than exact ones would; every distance the rounds use stays an
// integer. A palette colour placed anew (a reseed) can be anywhere, and
// every bound is forgotten.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "texture/reduce_state.h"

namespace rezirod::reduce {

class Bounds {
public:
    // None known for `size` colours; without memory, none ever is.
    void Start(std::size_t size) {
        const bool ok = m_lower.Allocate(size) && m_found.Allocate(size) &&
                        m_palettes.Allocate(kRounds * kPaletteEntries);
        m_size = ok ? size : 0;
        Forget();
    }
    void Forget() {
        for (std::size_t e = 0; e < m_size; ++e) {
            m_lower[e] = 0;
            m_found[e] = 0;
        }
        m_rounds = 0;
        m_come.fill(0);
    }
    // A round starts with the palette colours of `slots`.
    void Begin(const Slots& slots) {
        if (m_size == 0) return;
        if (m_rounds == kRounds) Forget();  // more rounds than a fit has
        const std::size_t now = m_rounds++;
        Vec* const palette = &m_palettes[now * kPaletteEntries];
        for (std::size_t k = 0; k < kPaletteEntries; ++k) palette[k] = slots[k].p;
        for (std::size_t r = 0; r < now; ++r) {
            const Vec* const then = &m_palettes[r * kPaletteEntries];
            std::int64_t farthest = 0;
            for (std::size_t k = 0; k < kPaletteEntries; ++k)
                farthest = std::max(farthest, Distance(palette[k], then[k]));
            m_come[r] = std::sqrt(static_cast<double>(farthest)) * (1 + 1e-12) + 1e-6;
        }
        m_come[now] = 0;
        m_now = static_cast<std::uint8_t>(now);
    }
    // Whether colour `e`, at the squared distance `d` from its palette
    // colour, is nearer it than any other, by the bound alone.
    bool Holds(std::size_t e, std::int64_t d) const {
        if (m_size == 0) return false;
        // No more than 0 when the moves have eaten it: then below every d.
        const double lower = static_cast<double>(m_lower[e]) - m_come[m_found[e]];
        return static_cast<double>(d) < lower * std::fabs(lower);
    }
    // Colour `e`'s bound as this round's search found it (`others`, 0 for
    // none).
    void Set(std::size_t e, double others) {
        if (m_size == 0) return;
        // Single precision rounds by less than one part in 2^24.
        m_lower[e] = static_cast<float>(others * (1 - 1e-6));
        m_found[e] = m_now;
    }

private:
    // The rounds whose palettes are kept: more than a fit has.
    static constexpr std::size_t kRounds = 72;
    Array<float> m_lower;
    Array<std::uint8_t> m_found;           // the round of each bound
    Array<Vec> m_palettes;                 // each round's, by slot
    std::array<double, kRounds> m_come{};  // how far the palette has come since each round
    std::size_t m_rounds = 0;
    std::uint8_t m_now = 0;
    std::size_t m_size = 0;
};

}  // namespace rezirod::reduce
