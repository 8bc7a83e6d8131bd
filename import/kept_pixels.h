// How much of its texture an edited image keeps: of the pixels extraction
// gives as visible (alpha above 0), how many the image has exactly, all four
// bytes. An edit by hand (lettering, an erased or recoloured region, a
// region pasted from elsewhere) keeps most of them; an image of another
// texture keeps almost none, since two textures seldom share a pixel at the
// same place. The importer refuses an image that keeps less than a quarter
// (ForeignImage), unless told to take it.
#pragma once

#include <cstdint>

#include "texture/palette.h"

namespace rezirod {

struct KeptPixels {
    std::uint32_t visible = 0;  // the texture's visible pixels, as extraction gives them
    std::uint32_t kept = 0;     // of those, the ones the image has exactly
};

// `indices` in row order against the linear `palette`, as extraction
// expands them; `image` is the edited image, its clear pixels settled.
KeptPixels CountKeptPixels(ConstPalette palette, ConstIndexBlock indices, ConstPixelBuffer image);

// True when the image keeps less than a quarter of the texture's visible
// pixels. A texture with no visible pixel gives nothing to judge by: every
// image of it is taken.
constexpr bool ForeignImage(const KeptPixels& k) {
    return k.visible > 0 && std::uint64_t{k.kept} * 4 < k.visible;
}

}  // namespace rezirod
