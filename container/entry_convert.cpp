#include "container/entry_convert.h"

#include "texture/unswizzle.h"

namespace rezirod {

void ArrangeEntry(std::span<std::uint8_t> chunk, const EntryPlace& place) {
    Unswizzle8(IndexBlock(chunk.data() + place.indexBlock, kIndexBlockSize));
    ReorderClut(Palette(chunk.data() + place.palette, kPaletteSize));
}

void ArrangeEntryApart(std::span<const std::uint8_t> chunk, const EntryPlace& place,
                       RowIndices rows, Palette palette) {
    Unswizzle8Into(ConstIndexBlock(chunk.data() + place.indexBlock, kIndexBlockSize), rows);
    ArrangePaletteApart(chunk, place, palette);
}

void ArrangePaletteApart(std::span<const std::uint8_t> chunk, const EntryPlace& place,
                         Palette palette) {
    ReorderClutInto(ConstPalette(chunk.data() + place.palette, kPaletteSize), palette);
}

void ConvertEntry(std::span<std::uint8_t> chunk, const EntryPlace& place, PixelBuffer pixels) {
    // (Measured: expanding each run of rows right after it is unswizzled,
    // while it is in the cache, is no faster on blocks fresh from the file.)
    ArrangeEntry(chunk, place);
    ExpandPaletteInto(ArrangedPalette(chunk, place), ArrangedIndices(chunk, place), pixels);
}

}  // namespace rezirod
