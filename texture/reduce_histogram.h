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
//
// On lent threads, where many pixels may change, the first row piece of
// reduce_pieces.h is counted by that pass; when its colours are many (noise,
// a smooth picture), each later piece counts its pixels into a table of its
// own, grown with its own colours, numbering them in the order they first
// appear in its rows, and keeps its colours' words and counts in that order
// once its table is freed. The calling thread then merges the later pieces
// in piece order, and each piece's colours in its own order, into the first
// piece's table, grown once to the size for them all: a colour not found
// yet takes the next entry, which is the order of first appearance over the
// whole texture, so the histogram is the one pass's, entry for entry. Last,
// each later piece's marks are renumbered from its entries to the
// histogram's. Where the first piece's colours are few, they come in runs
// and the one pass goes on: it costs less than the merge and the marks'
// second pass. Without a runner the one pass is the whole count.
#pragma once

#include <cstddef>

#include "texture/palette.h"
#include "texture/reduce_pieces.h"
#include "texture/reduce_state.h"

namespace rezirod::reduce {

// The histogram of the pixels marked kMovable (`movable` of them), whose
// marks become their entries, on `runner` or on the calling thread alone:
// the same histogram either way. Every colour starts on slot 0 at
// kUnplaced. False when the memory cannot be had.
bool BuildHistogram(ConstPixelBuffer pixels, std::size_t movable, PixelMarks& marks, Histogram& h,
                    PieceRunner* runner);

// `to` as `from` was built: the same colours, read where `from` holds them
// (which outlives `to`), every one on slot 0 at kUnplaced in slots and
// distances of its own, for a second pass over the same pixels. False when
// the memory cannot be had.
bool ShareHistogram(Histogram& from, Histogram& to);

}  // namespace rezirod::reduce
