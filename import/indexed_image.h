// Images read by their indices.
//
// An 8-bit palette PNG (png/png_indexed.h) says more than its pixels: which
// entry of its palette each pixel takes. A texture's palette often holds one
// colour in several entries, and a pixel read by its colour alone can only
// go to one of them (MatchPixels takes the index already there, else the
// lowest), so an image from an editor that keeps the indices (a palette
// editor, or the extraction's own indexed images) is taken at its word:
//
//   - an image whose palette equals the texture's, entry for entry over the
//     entries it has, is read by its indices: they go back as they stand,
//     entries that repeat a colour stay apart, and no colour is matched. An
//     image whose indices are the texture's is no edit;
//   - with --palette, an image of all 256 entries whose palette differs
//     from the texture's at some entries is a palette edit: its indices go
//     back as they stand, and each entry that differs is stored into the
//     texture's palette, its alpha put on the console's scale (CompressAlpha,
//     rounded as a new palette rounds it);
//   - every other image is read by its pixels.
//
// Entries compare as extraction expands the texture's palette: red, green,
// blue and the alpha on the full scale, and entry 0 as the clear pixel (four
// zeros) whatever it holds, since index 0 always gives that. Two entries of
// alpha 0 are the same, whatever their red, green and blue: both are clear,
// as clear pixels are (texture/clear_pixels.h). An edit that gives entry 0
// a visible colour cannot be stored (index 0 stays clear on the console)
// and is refused.
#pragma once

#include <cstdint>

#include "import/kept_pixels.h"
#include "png/png_indexed.h"
#include "texture/palette.h"

namespace rezirod {

enum class IndexedReading {
    kPixels,       // read by its pixels
    kIndices,      // its palette is the texture's: by its indices
    kPaletteEdit,  // with --palette: by its indices, and its entries that differ
    kVisibleZero,  // with --palette, a palette edit that makes entry 0 visible: refused
};

struct IndexedVerdict {
    IndexedReading reading = IndexedReading::kPixels;
    // An image read by its pixels that --palette would take as a palette
    // edit: the entries at which its palette differs; 0 for every other.
    std::uint32_t editable = 0;
};

// How `image` is read against the texture's `palette` (linear order).
IndexedVerdict ReadIndexed(const PngIndices& image, ConstPalette palette, bool paletteEdits);

// True when an image read by its indices changes the texture: a palette edit
// always, an image of the texture's own palette where its indices differ
// from `indices` (row order, or PSMT8 order when `psmt8`).
bool IndexedEdit(const PngIndices& image, IndexedReading reading, ConstIndexBlock indices,
                 bool psmt8);

// Of the texels extraction gives as visible, how many keep their index in
// `image` (the same measure as CountKeptPixels, by index: an image of
// another texture keeps almost none, a palette edit all).
KeptPixels CountKeptIndices(ConstPalette palette, ConstIndexBlock indices, ConstIndexBlock image);

struct PaletteEditCounts {
    std::uint32_t changed = 0;  // entries stored
    std::uint32_t rounded = 0;  // of those, the ones whose alpha the console's scale cannot hold
};

// Takes an image read by its indices into the texture: its indices into
// `indices` (row order), and for a palette edit the entries that differ
// into `palette` (linear order); every other byte stays as it was.
PaletteEditCounts TakeIndexed(const PngIndices& image, IndexedReading reading, RowIndices indices,
                              Palette palette);

}  // namespace rezirod
