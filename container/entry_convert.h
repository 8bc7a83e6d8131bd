// What extraction makes of one texture entry: its index block put into row
// order and its palette into linear order, both in place in the chunk, then
// every texel expanded into `pixels`.
//
// Working in place is part of the format's meaning: bytes that several
// entries share are rearranged once for each entry that covers them, in entry
// order, and every later entry sees the rearranged bytes.
#pragma once

#include <cstdint>
#include <span>

#include "container/layout.h"
#include "texture/palette.h"

namespace rezirod {

// `place` must lie inside `chunk` (as the entry walk checks).
void ConvertEntry(std::span<std::uint8_t> chunk, const EntryPlace& place, PixelBuffer pixels);

// The in-place part of ConvertEntry alone: the index block into row order and
// the palette into linear order, for a walk that needs the entry's texels
// but not its pixels.
void ArrangeEntry(std::span<std::uint8_t> chunk, const EntryPlace& place);

// ArrangeEntry for an entry none of whose parts any other entry's share
// (container/byte_range.h), into buffers of its own, so that the chunk keeps
// its bytes as read: no other conversion touches those parts, so arranging
// the entry apart gives what arranging every entry in place gives.
void ArrangeEntryApart(std::span<const std::uint8_t> chunk, const EntryPlace& place,
                       RowIndices rows, Palette palette);
// Its palette alone, for a reader that takes the index block as it lies, in
// PSMT8 order.
void ArrangePaletteApart(std::span<const std::uint8_t> chunk, const EntryPlace& place,
                         Palette palette);

// The entry's parts after ArrangeEntry.
inline ConstIndexBlock ArrangedIndices(std::span<const std::uint8_t> chunk,
                                       const EntryPlace& place) {
    return ConstIndexBlock(chunk.data() + place.indexBlock, kIndexBlockSize);
}
inline ConstPalette ArrangedPalette(std::span<const std::uint8_t> chunk, const EntryPlace& place) {
    return ConstPalette(chunk.data() + place.palette, kPaletteSize);
}

}  // namespace rezirod
