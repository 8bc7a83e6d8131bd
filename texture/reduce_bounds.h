// What the rounds of a reduction (texture/reduce_kmeans.h) know of each
// colour between one round and the next, so that a colour whose palette
// colour cannot have changed is not looked for again.
//
// Each colour keeps a lower bound on its distance (not squared) to every
// palette colour of the search but its own. When palette colours move, no
// distance to them shrinks by more than the move (the triangle inequality),
// so the bound, less the longest move of any palette colour since it was
// found, still holds. A colour nearer its own palette colour than that bound
// has it as nearest, strictly, so no tie can be lost: the answer is the one
// looking at every slot would give.
//
// The longest moves are added up, round after round, and each bound is kept
// with the sum as it was when the bound was found added to it: a round's
// moves then touch no colour's bound, and a colour's bound is its own less
// the sum now.
//
// The bounds are floating-point numbers, each rounded towards what keeps it
// true (down for a bound, up for a move), so they only ever decide less
// often than exact ones would; every distance the rounds use stays an
// integer. A palette colour placed anew (a reseed) can be anywhere, and
// every bound is forgotten.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "texture/reduce_state.h"

namespace rezirod::reduce {

// The longest move of a round's palette colours.
class Moves {
public:
    // A palette colour moved by the squared distance `d`.
    void Note(std::int64_t d) {
        const double length = std::sqrt(static_cast<double>(d)) * (1 + 1e-12) + 1e-6;
        m_longest = std::max(m_longest, length);
    }
    double Longest() const { return m_longest; }

private:
    double m_longest = 0;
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
        m_moved = 0;
    }
    // Whether colour `e`, at the squared distance `d` from its palette
    // colour, is nearer it than any other, by the bound alone.
    bool Holds(std::size_t e, std::int64_t d) const {
        if (m_size == 0) return false;
        // No more than 0 when the moves have eaten it: then below every d.
        const double lower = static_cast<double>(m_lower[e]) - m_moved;
        return static_cast<double>(d) < lower * std::fabs(lower);
    }
    // Colour `e`'s bound as the search found it (`others`, 0 for none).
    void Set(std::size_t e, double others) {
        if (m_size == 0) return;
        // Single precision rounds by less than one part in 2^24; the sum of
        // the moves, far below 2^53, is kept exactly enough by the same
        // margin, and each move was rounded up by more than a double's error.
        m_lower[e] = static_cast<float>((others + m_moved) * (1 - 1e-6));
    }
    // The palette colours have made `moves`.
    void After(const Moves& moves) { m_moved += moves.Longest(); }

private:
    Array<float> m_lower;  // each bound with the sum of the moves when found
    double m_moved = 0;    // the sum of the rounds' longest moves
    std::size_t m_size = 0;
};

}  // namespace rezirod::reduce
