// The first palette of a repaint, and of kImage's try from scratch: the
// histogram's colours as boxes cut in two, one free slot for each box.
//
// The box of the largest error is cut first, along its axis of the largest
// spread, where the cut lowers the error most (between two different values
// along that axis); a box whose colours share one value along it is left
// whole. The cuts end when there are as many boxes as free slots or no box
// has an error. Each box's colour is the best one a palette can hold for its
// colours (BestStorable). The sums are taken on 0 to 255 (each component
// over 255, rounded), so that their squares stay within 64 bits.
#pragma once

#include "texture/reduce_state.h"

namespace rezirod {
class PieceRunner;
}

namespace rezirod::reduce {

// The free slots, in order, take the boxes' colours and become active; the
// free slots past the last box are left as they are. The histogram (of at
// least one colour) is not changed. False when the memory cannot be had.
// The counting and sorting of a large box is split into pieces for
// `runner` (texture/reduce_pieces.h; none: the calling thread), with the
// same result whoever runs them.
bool CutBoxes(const Histogram& h, Slots& slots, PieceRunner* runner = nullptr);

}  // namespace rezirod::reduce
