// The sample container: a few plain images of the project's own, packed the
// way the container keeps textures, so that the whole job can be seen and
// checked from container to DDS file.
//
// Every image is drawn from a palette of 256 colours, so it survives the
// container's indexed form exactly. Its alphas are on the full 0 to 255 scale
// and are all even or 255, the values that the container's console scale
// (128 opaque) expands back to unchanged; opaque is stored as 128 in some
// images and as larger values, which mean opaque too, in others. Index 0
// always comes out as a pixel of four zero bytes, so colour 0 is never what
// an image shows: it holds an opaque decoy that would stand out wherever that
// rule were lost.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/container_builder.h"
#include "texture/geometry.h"

namespace rezirod::sample {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

struct SampleImage {
    std::string stem;   // the plain image is written as <stem>.pam
    std::string title;  // what a person sees in it
    std::int32_t chunk = 0;
    std::int32_t entry = 0;
    std::uint32_t entryWord = test::kPlainEntryWord;  // places the palette in the entry
    std::uint8_t storedOpaque = 128;              // what the palette stores for opaque: 128 or more
    std::array<Rgba, kPaletteEntries> colours{};  // alpha on the full scale
    std::vector<std::uint8_t> indices = std::vector<std::uint8_t>(kTexelCount);  // row order
};

// The images of the sample, in container order: chunk 0 holds the colour
// chart and the gradient, chunk 1 holds no texture, chunk 2 holds the
// pattern and the palette swatch (whose entry keeps its palette 64 KiB
// further on than a plain entry does).
std::vector<SampleImage> SampleImages();

// The name the tool gives the DDS file of `image`.
std::string DdsName(const SampleImage& image);

// The plain image as the tool must write it: red, green, blue, alpha per
// pixel, rows top to bottom; index 0 gives four zero bytes.
std::vector<std::uint8_t> PlainRgba(const SampleImage& image);

// The texture as the container keeps it (console alpha scale); nothing when a
// colour's alpha has no exact console value.
std::optional<test::Texture> ToTexture(const SampleImage& image);

// The container of `images`; nothing when one of them cannot be packed.
std::optional<test::Bytes> SampleContainer(const std::vector<SampleImage>& images);

// A PAM file (P7, RGB_ALPHA) of a plain image, which image tools read.
test::Bytes ToPam(const std::vector<std::uint8_t>& rgba);
// The plain image in a PAM file written by ToPam; nothing for any other file.
std::optional<std::vector<std::uint8_t>> FromPam(const test::Bytes& pam);

}  // namespace rezirod::sample
