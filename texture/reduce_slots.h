// The slots of a reduction: the texture's palette, and which of its colours
// must stay because pixels keep them.
//
// What stays depends on the policy (texture/reduce.h): clear pixels the
// texture had clear keep their index (kEdits and kImage), and with kEdits so
// does every pixel that extraction gives as it is; every other clear pixel
// becomes index 0, and the rest are the colours to reduce. The slots those
// pixels keep are fixed: their colours take part in every round as colours
// to be near, but never move. With kEdits a slot that repeats the colour of
// a lower fixed slot exactly gives its pixels to that twin (same colour,
// other index), which frees it for the edited pixels.
#pragma once

#include <cstddef>

#include "texture/palette.h"
#include "texture/reduce_state.h"

namespace rezirod {
class PieceRunner;
}

namespace rezirod::reduce {

// The texture's palette (linear order) as slots, each with its pixel word in
// `own`. Slot 0 is fixed and active; the others are neither yet.
void SlotsOfPalette(Palette palette, Slots& slots, SlotWords& own);

// Which pixels keep their index.
enum class Keep {
    kEveryUnedited,  // every pixel extraction gives as it is, and clear ones the texture had clear
    kClearOnly,      // only clear pixels the texture had clear
    kNothing,        // none: every clear pixel becomes index 0
};

// Marks each pixel (kStays, kToZero or kMovable, and kUnedited where it is
// extraction's own), makes the slots that staying pixels keep fixed and
// active, and counts the movable pixels. False when the marks cannot be had.
// On `runner`, in pieces of rows, where one is given.
bool KeepPixels(ConstPixelBuffer pixels, RowIndices indices, const SlotWords& own, Keep keep,
                PixelMarks& marks, Slots& slots, std::size_t& movable,
                PieceRunner* runner = nullptr);

// No slot has a twin.
Twins NoTwins();

// Gives each fixed slot whose colour a lower fixed slot repeats exactly (the
// zero colour's twin is index 0) to that twin: it is no longer fixed.
void GiveToTwins(const SlotWords& own, Slots& slots, Twins& twin);

// An earlier reduction of the same image (kEdits', where kImage starts).
struct Start {
    ConstPalette palette;
    ConstIndexBlock indices;
};

// The free slots take the earlier reduction's colours; those its pixels use
// are active. On `runner`, in pieces of rows, where one is given.
void StartFrom(const Start& start, Slots& slots, PieceRunner* runner = nullptr);

}  // namespace rezirod::reduce
