// The moves of a reduction, out of the rounds' local optimum: Lloyd's rounds
// (texture/reduce_kmeans.h) never merge two colours to free a slot, so after
// them the free palette colour whose loss costs least (its colours going to
// their next nearest) is taken away and placed where the weighted error is
// largest. A move is kept where the whole error fell, and the next is tried;
// else it is undone and the moves end. Then a few rounds run again from
// where the moves left the palette. At most 16 moves, fewer for a large
// histogram (2^21 colours' worth of looks in all).
#pragma once

#include "texture/reduce_state.h"

namespace rezirod {
class PieceRunner;
}

namespace rezirod::reduce {

// Every colour of `h` is on its nearest active slot (as Fit leaves it).
// False when the memory to undo a move cannot be had. The looks over the
// colours are split into pieces for `runner` as Fit's are.
bool Improve(Histogram& h, Slots& slots, PieceRunner* runner = nullptr);

}  // namespace rezirod::reduce
