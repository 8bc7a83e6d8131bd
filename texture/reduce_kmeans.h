// The rounds of a reduction: Lloyd's k-means over the histogram.
//
// Each round takes every colour to its nearest palette colour, then moves
// every free palette colour to the best colour it can hold for its pixels
// (BestStorable), where that lowers their error; a free palette colour that
// lost all its pixels is placed again where the weighted error is largest.
// The fixed colours (those pixels that keep their index hold, and clear) take
// part in every round as colours to be near, and never move. So every round
// lowers the total error or changes nothing; the rounds stop when none
// changes a colour's place, or one lowers the error by less than one part in
// 4,096, or after 64.
#pragma once

#include <cstdint>

#include "texture/reduce_state.h"

namespace rezirod {
class PieceRunner;
}

namespace rezirod::reduce {

inline constexpr int kMostRounds = 64;

// Places the inactive free slots, one at a time, each on the colour of the
// largest weighted error, until none is left or every colour is on its
// palette colour. True when any was placed. The looks over the colours are
// split into pieces for `runner`, as Fit's are.
bool Reseed(Histogram& h, Slots& slots, PieceRunner* runner = nullptr);

// Up to `rounds` rounds over the histogram. With `freeOnly` the colours are
// fitted to the free slots alone, as if the fixed ones were not there. After
// the rounds every colour is on its nearest active slot (fixed ones
// included), and a free slot that no colour takes is inactive. The looks
// of each round, and of the pass after them, are split into pieces for
// `runner` (texture/reduce_pieces.h; none: the calling thread), with the
// same result whoever runs them.
void Fit(Histogram& h, Slots& slots, bool freeOnly, int rounds = kMostRounds,
         PieceRunner* runner = nullptr);

// The weighted sum of the colours' distances to their palette colours, in
// pieces for `runner` as Fit's looks are (a sum of integers: the same
// whoever adds which).
std::int64_t Total(const Histogram& h, PieceRunner* runner = nullptr);

}  // namespace rezirod::reduce
