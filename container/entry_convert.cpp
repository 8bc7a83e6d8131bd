#include "container/entry_convert.h"

#include "texture/unswizzle.h"

namespace rezirod {

void ConvertEntry(std::span<std::uint8_t> chunk, const EntryPlace& place, PixelBuffer pixels) {
    // (Measured: expanding each run of rows right after it is unswizzled,
    // while it is in the cache, is no faster on blocks fresh from the file.)
    const IndexBlock indices(chunk.data() + place.indexBlock, kIndexBlockSize);
    const Palette palette(chunk.data() + place.palette, kPaletteSize);
    Unswizzle8(indices);
    ReorderClut(palette);
    ExpandPaletteInto(palette, indices, pixels);
}

}  // namespace rezirod
