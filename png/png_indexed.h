// The palette and the indices of an 8-bit palette image.
//
// A PNG of colour type 3 stores one palette index a pixel and its colours in
// PLTE, before the image data: 1 to 256 entries of red, green and blue, three
// bytes each. tRNS, after PLTE and before the image data, may give the first
// entries an alpha each (one byte an entry, at most as many as PLTE has);
// the entries past it are opaque. Every reader decodes such an image to
// pixels as any other; at a bit depth of 8 (a byte an index, as palette
// editors keep them) it gives its indices too, so that the import can take
// them as they stand.
//
// The palette is read here, from the file's own chunks, alike for every
// reader; the indices are the decoder's. They are given only where the
// image's colours are taken as stored (no conversion to sRGB) and where,
// expanded through that palette, they are exactly the pixels the reader
// decoded: so indices and pixels never tell two stories, whatever a decoder
// does with a damaged or unusual file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/byte_buffer.h"
#include "platform/byte_source.h"
#include "texture/palette.h"

namespace rezirod {

struct PngPalette {
    bool indexed8 = false;    // IHDR says colour type 3 at bit depth 8
    std::size_t entries = 0;  // PLTE's, 1 to 256; 0 where there is no usable PLTE
    // Entry k at k x 4: red, green, blue, alpha (tRNS's, else 255).
    std::array<std::uint8_t, kPaletteEntries * 4> colours{};
    std::uint64_t plteAt = 0;   // where the PLTE chunk begins (its length word)
    std::uint64_t plteEnd = 0;  // where the chunk after it begins
};

// The palette of `file`, read from its chunks up to the image data. A file
// of another colour type or depth, or whose PLTE or tRNS breaks the rules
// above, gives one with no entries. Damage is left to the decoder.
PngPalette ReadPngPalette(ByteSource& file);

// What a reader gives of an 8-bit palette image besides its pixels.
struct PngIndices {
    bool given = false;  // the indices below are the image's own
    PngPalette palette;
    ByteBuffer indices;  // a byte a pixel, in row order (kIndexBlockSize of them)
};

// True when every index is one of the palette's entries and its colour is
// exactly the decoded pixel there (blue, green, red, alpha).
bool IndicesGivePixels(const PngPalette& palette, ConstIndexBlock indices, ConstPixelBuffer pixels);

}  // namespace rezirod
