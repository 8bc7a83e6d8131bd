/*
 * Prepares the slots before colours are reduced. SlotsOfPalette resets them all and records each
 * colour's pixel word; KeepPixels compares the pixels with those words to decide which slots are
 * fixed. GiveToTwins and StartFrom both read the fixed flags, so they belong after KeepPixels,
 * which overwrites those flags for every slot but 0. The words in `own` keep describing the
 * palette that SlotsOfPalette read, even where StartFrom replaces a slot's colour.
 */
#include "texture/reduce_slots.h"

#include <cstring>

#include "texture/reduce_pieces.h"

namespace rezirod::reduce {

void SlotsOfPalette(Palette palette, Slots& slots, SlotWords& own) {
    own = SlotWords{};
    for (std::size_t k = 0; k < kPaletteEntries; ++k) {
        slots[k] = Slot{};
        std::memcpy(slots[k].stored.data(), &palette[k * 4], 4);
        // Slot 0 keeps the zero word and point, even if the palette stores another colour there.
        if (k == 0) continue;
        const std::uint8_t* c = &palette[k * 4];
        const std::uint8_t px[4] = {c[2], c[1], c[0], ExpandAlpha(c[3])};
        own[k] = WordAt(px);
        slots[k].p = OfStored(slots[k].stored);
    }
    slots[0].fixed = slots[0].active = true;  // clear: always the zero pixel
}

bool KeepPixels(ConstPixelBuffer pixels, RowIndices indices, const SlotWords& own, Keep keep,
                PixelMarks& marks, Slots& slots, std::size_t& movable, PieceRunner* runner) {
    // Fails before `slots` or `movable` is touched.
    if (!marks.Have()) return false;
    // Each row piece marks its own pixels and counts apart; the counts and
    // the slots kept are gathered in piece order.
    struct Tally {
        std::array<bool, kPaletteEntries> needed{};
        std::size_t movable = 0;
    };
    std::array<Tally, kRowPieces> tally{};
    // Each piece works on locals (to the compiler, a store of a byte might
    // change whatever the piece, handed to other threads, refers to),
    // written to its tally at its end.
    auto rows = [&](std::size_t piece, std::size_t begin, std::size_t end) {
        const ConstPixelBuffer in = pixels;
        const RowIndices at = indices;
        std::uint32_t* const entry = marks.entry.Data();
        std::uint8_t* const flags = marks.flags.Data();
        const SlotWords words = own;
        const Keep rule = keep;
        Tally t;
        for (std::size_t i = begin; i < end; ++i) {
            const std::uint8_t* px = &in[i * 4];
            // An exact match of all four bytes: a pixel with alpha 0 but nonzero RGB at index 0
            // does not match the zero word, so it becomes kToZero below.
            const bool unedited = WordAt(px) == words[at[i]];
            flags[i] = unedited ? kUnedited : 0;
            const bool stays = unedited && (rule == Keep::kEveryUnedited ||
                                            (rule == Keep::kClearOnly && px[3] == 0));
            if (stays) {
                entry[i] = kStays;
                t.needed[at[i]] = true;
            } else if (px[3] == 0) {
                entry[i] = kToZero;
            } else {
                entry[i] = kMovable;
                ++t.movable;
            }
        }
        tally[piece] = t;
    };
    RunRows(runner, rows);
    std::array<bool, kPaletteEntries> needed{};
    movable = 0;
    for (const Tally& t : tally) {
        movable += t.movable;
        for (std::size_t k = 0; k < kPaletteEntries; ++k) needed[k] = needed[k] || t.needed[k];
    }
    // A slot no staying pixel needs becomes free and inactive, but its stored colour remains.
    for (std::size_t k = 1; k < kPaletteEntries; ++k) slots[k].fixed = slots[k].active = needed[k];
    return true;
}

Twins NoTwins() {
    Twins twin;
    for (std::size_t k = 0; k < kPaletteEntries; ++k) twin[k] = static_cast<std::uint8_t>(k);
    return twin;
}

// Slots are taken in ascending order, and one that finds a twin stops being fixed at once, so no
// twin has a twin of its own. If 3, 7 and 9 are fixed with one colour, 7 goes to 3, and 9 also
// goes to 3, not to 7. The pixels' indices are not rewritten here; `twin` is the only record of
// the move. Entries without a twin are not written, so `twin` must come in as NoTwins gives it.
void GiveToTwins(const SlotWords& own, Slots& slots, Twins& twin) {
    for (std::size_t k = 1; k < kPaletteEntries; ++k) {
        if (!slots[k].fixed) continue;
        for (std::size_t j = 0; j < k; ++j)
            if (slots[j].fixed && own[j] == own[k]) {
                twin[k] = static_cast<std::uint8_t>(j);
                slots[k].fixed = slots[k].active = false;
                break;
            }
    }
}

void StartFrom(const Start& start, Slots& slots, PieceRunner* runner) {
    std::array<std::array<bool, kPaletteEntries>, kRowPieces> usedIn{};
    auto rows = [&](std::size_t piece, std::size_t begin, std::size_t end) {
        // Each piece sets flags only in its own row of `usedIn`, so no two pieces write the same
        // element.
        for (std::size_t i = begin; i < end; ++i) usedIn[piece][start.indices[i]] = true;
    };
    RunRows(runner, rows);
    std::array<bool, kPaletteEntries> used{};
    for (const auto& in : usedIn)
        for (std::size_t k = 0; k < kPaletteEntries; ++k) used[k] = used[k] || in[k];
    for (std::size_t k = 1; k < kPaletteEntries; ++k) {
        if (slots[k].fixed) continue;
        std::memcpy(slots[k].stored.data(), &start.palette[k * 4], 4);
        slots[k].p = OfStored(slots[k].stored);
        // An unused free slot still receives the earlier colour, but pixels may not take it while
        // it is inactive.
        slots[k].active = used[k];
    }
}

}  // namespace rezirod::reduce
