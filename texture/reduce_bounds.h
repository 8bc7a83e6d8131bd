// What the rounds of a reduction (texture/reduce_kmeans.h) know of each
// colour between one round and the next, so that a colour whose palette
// colour cannot have changed is not looked for again.
//
// Each colour keeps a lower bound on its distance (not squared) to every
// palette colour of the search but its own. When palette colours move, no
// distance to them shrinks by more than the move (the triangle inequality),
// so the bound, less the longest move of any palette colour but its own,
// still holds. A colour nearer its own palette colour than that bound has it
// as nearest, strictly, so no tie can be lost: the answer is the one looking
// at every slot would give.
//
// The bounds are floating-point numbers, each rounded towards what keeps it
// true (down for a bound, up for a move), so they only ever decide less
// often than exact ones would; every distance the rounds use stays an
// integer. A palette colour placed anew (a reseed) can be anywhere, and
// every bound is forgotten.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "texture/reduce_state.h"

namespace rezirod::reduce {

// The longest two moves of a round's palette colours, and whose the longest.
class Moves {
public:
    // Slot `slot` moved by the squared distance `d`.
    void Note(std::size_t slot, std::int64_t d) {
        const double length = std::sqrt(static_cast<double>(d)) * (1 + 1e-12) + 1e-6;
        if (length > m_longest) {
            m_second = m_longest;
            m_longest = length;
            m_slot = slot;
        } else if (length > m_second) {
            m_second = length;
        }
    }
    // The longest move of a palette colour other than `slot`'s.
    double OtherThan(std::size_t slot) const { return slot == m_slot ? m_second : m_longest; }
    bool Any() const { return m_longest > 0; }

private:
    double m_longest = 0, m_second = 0;
    std::size_t m_slot = 0;
};

class Bounds {
public:
    // None known for `size` colours; without memory, none ever is.
    void Start(std::size_t size) {
        m_size = m_lower.Allocate(size) ? size : 0;
        Forget();
    }
    void Forget() {
        for (std::size_t e = 0; e < m_size; ++e) m_lower[e] = 0;
    }
    // Whether colour `e`, at the squared distance `d` from its palette
    // colour, is nearer it than any other, by the bound alone.
    bool Holds(std::size_t e, std::int64_t d) const {
        if (m_size == 0) return false;
        const double lower = m_lower[e];
        return static_cast<double>(d) < lower * lower;
    }
    // Colour `e`'s bound as the search found it (`others`, 0 for none).
    void Set(std::size_t e, double others) {
        if (m_size == 0) return;
        // Single precision rounds by less than one part in 2^24.
        m_lower[e] = static_cast<float>(others * (1 - 1e-6));
    }
    // The palette colours have made `moves`; `h` says whose each colour is.
    // For the colours `begin` to `end`, each touching only its own bound.
    void After(const Moves& moves, const Histogram& h, std::size_t begin, std::size_t end) {
        if (!moves.Any()) return;
        for (std::size_t e = begin; e < end && e < m_size; ++e) {
            const double lower = static_cast<double>(m_lower[e]) - moves.OtherThan(h.slot[e]);
            Set(e, lower > 0 ? lower : 0);
        }
    }

private:
    Array<float> m_lower;
    std::size_t m_size = 0;
};

}  // namespace rezirod::reduce
