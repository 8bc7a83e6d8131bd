/*
 * Decides whether a palette PNG can be taken by its indices, and stores it into the texture if so.
 * ReadIndexed compares the two palettes and picks a reading, which callers then pass to
 * IndexedEdit, to learn whether anything changes, and to TakeIndexed, to write it. Palette
 * comparisons go through Same, so choosing a reading and storing entries agree on which entries
 * differ. TakeIndexed copies the indices under whatever reading it is given, so images to be read
 * by pixels or refused must be turned aside first.
 */
#include "import/indexed_image.h"

#include <array>
#include <cstring>

#include "texture/unswizzle.h"

namespace rezirod {
namespace {

using Colour = std::array<std::uint8_t, 4>;  // red, green, blue, alpha on the full scale

// Entry k of the texture's palette as extraction expands it.
Colour Expanded(ConstPalette palette, std::size_t k) {
    if (k == 0) return {0, 0, 0, 0};  // index 0 always gives the clear pixel
    const std::uint8_t* c = &palette[k * 4];
    return {c[0], c[1], c[2], ExpandAlpha(c[3])};
}

// Unlike Expanded, this does not force entry 0 clear, which is how an image that makes it visible
// is noticed.
Colour ImageEntry(const PngPalette& image, std::size_t k) {
    const std::uint8_t* c = &image.colours[k * 4];
    return {c[0], c[1], c[2], c[3]};
}

// Equal, or both clear.
bool Same(const Colour& a, const Colour& b) { return a == b || (a[3] == 0 && b[3] == 0); }

std::uint32_t DifferingEntries(const PngPalette& image, ConstPalette palette) {
    std::uint32_t differing = 0;
    for (std::size_t k = 0; k < image.entries; ++k)
        if (!Same(ImageEntry(image, k), Expanded(palette, k))) ++differing;
    return differing;
}

}  // namespace

IndexedVerdict ReadIndexed(const PngIndices& image, ConstPalette palette, bool paletteEdits) {
    IndexedVerdict verdict;
    if (!image.given) return verdict;
    const std::uint32_t differing = DifferingEntries(image.palette, palette);
    // Tested before the entry count, so a 16-entry palette whose 16 entries all match is still
    // read by its indices.
    if (differing == 0) {
        verdict.reading = IndexedReading::kIndices;
        return verdict;
    }
    if (image.palette.entries != kPaletteEntries) return verdict;
    const bool zeroClear = Same(ImageEntry(image.palette, 0), Expanded(palette, 0));
    if (!paletteEdits) {
        // With three differing entries and a clear entry 0, editable is 3; with a visible entry 0
        // it stays 0, since the palette edit would be refused.
        if (zeroClear) verdict.editable = differing;
        return verdict;
    }
    verdict.reading = zeroClear ? IndexedReading::kPaletteEdit : IndexedReading::kVisibleZero;
    return verdict;
}

bool IndexedEdit(const PngIndices& image, IndexedReading reading, ConstIndexBlock indices,
                 bool psmt8) {
    if (reading != IndexedReading::kIndices) return true;
    const std::uint8_t* const mine = image.indices.data();
    if (!psmt8) return std::memcmp(mine, indices.data(), kIndexBlockSize) != 0;
    // A block still in PSMT8 order, a group of four rows at a time.
    std::array<std::uint8_t, kGroupTexels> rows;
    for (std::size_t g = 0; g < kIndexBlockSize / kGroupTexels; ++g) {
        Unswizzle8Group(indices, g, rows);
        if (std::memcmp(mine + g * kGroupTexels, rows.data(), kGroupTexels) != 0) return true;
    }
    return false;
}

KeptPixels CountKeptIndices(ConstPalette palette, ConstIndexBlock indices, ConstIndexBlock image) {
    // Which indices extraction gives as visible: any but 0 whose alpha is not 0.
    std::array<bool, kPaletteEntries> visible{};
    // Starting at 1 leaves visible[0] false, whatever alpha entry 0 stores.
    for (std::size_t k = 1; k < kPaletteEntries; ++k) visible[k] = palette[k * 4 + 3] != 0;
    KeptPixels k;
    for (std::size_t i = 0; i < kTexelCount; ++i) {
        if (!visible[indices[i]]) continue;
        ++k.visible;
        if (image[i] == indices[i]) ++k.kept;
    }
    return k;
}

PaletteEditCounts TakeIndexed(const PngIndices& image, IndexedReading reading, RowIndices indices,
                              Palette palette) {
    std::memcpy(indices.data(), image.indices.data(), kIndexBlockSize);
    PaletteEditCounts counts;
    if (reading != IndexedReading::kPaletteEdit) return counts;
    // Entry 0 is never stored: a palette edit leaves it clear.
    for (std::size_t k = 1; k < kPaletteEntries; ++k) {
        const Colour wanted = ImageEntry(image.palette, k);
        // Skipped entries keep their stored bytes, including the colour hidden under alpha 0 when
        // both sides are clear.
        if (Same(wanted, Expanded(palette, k))) continue;
        std::uint8_t* const entry = &palette[k * 4];
        std::memcpy(entry, wanted.data(), 3);
        entry[3] = CompressAlpha(wanted[3]);
        ++counts.changed;
        // Expanding the stored alpha again shows whether the conversion lost anything.
        if (ExpandAlpha(entry[3]) != wanted[3]) ++counts.rounded;
    }
    return counts;
}

}  // namespace rezirod
