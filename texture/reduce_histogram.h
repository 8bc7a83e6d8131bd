// The histogram of a reduction: the distinct colours of the pixels that may
// change, each weighted by its count of pixels.
//
// Colours are found by pixel word in a table of open addressing with at
// least twice as many places as pixels that may change (2^19 at most, for a
// whole texture), so that a look-up almost always ends at its first place;
// the colours' arrays are made once their number is known. Entries come in the order their
// colours first appear in row order, which makes every tie of the later
// stages fall the same way on every run.
#pragma once

#include <cstddef>

#include "texture/palette.h"
#include "texture/reduce_state.h"

namespace rezirod::reduce {

// The histogram of the pixels marked kMovable (`movable` of them), whose
// marks become their entries. Every colour starts on slot 0 at kUnplaced.
// False when the memory cannot be had.
bool BuildHistogram(ConstPixelBuffer pixels, std::size_t movable, PixelMarks& marks, Histogram& h);

}  // namespace rezirod::reduce
