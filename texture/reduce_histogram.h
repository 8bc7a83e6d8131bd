// The histogram of a reduction: the distinct colours of the pixels that may
// change, each weighted by its count of pixels.
//
// Colours are found by pixel word in a table of open addressing, kept at
// least twice as large as the colours found so far, so that a look-up
// almost always ends at its first place. The table starts small and doubles
// as colours come: a texture of a few thousand colours is counted in a table
// that stays in the processor's nearest caches, where one sized for a
// quarter of a million colours would be written whole and then missed into
// on every look-up. Each place holds its colour's word, entry and count, so
// that one pass over the pixels does the whole count, and a pixel of the
// same word as the one before it takes that one's place without a look-up.
// Entries come in the order their colours first appear in row order, which
// makes every tie of the later stages fall the same way on every run.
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
