// The files extraction writes in each output form, checked by what they
// hold rather than byte for byte: a PNG file's compressed stream differs
// between builds (png/png_deflate.h), its image never does.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "container/output_form.h"
#include "support/container_builder.h"
#include "support/texture_encode.h"

namespace rezirod::test {

// Every form, for a test that runs once for each.
inline constexpr OutputForm kOutputForms[] = {OutputForm::kDds, OutputForm::kPng,
                                              OutputForm::kIndexedPng};

// "dds", "png" or "indexed png", for a test's trace.
const char* FormShown(OutputForm form);

// The switches that choose `form`: none, -p or -i.
std::vector<std::string> FormSwitches(OutputForm form);

// `name`, a file name of extraction's DDS form, in `form`.
std::string NameInForm(const std::string& name, OutputForm form);

// A PNG file as stored, decoded by libspng without any conversion: its
// header, whether it has an sRGB chunk, its samples (the indices of a
// palette image) and its palette with the alpha of each entry.
struct StoredPng {
    bool ok = false;
    std::string reason;  // when not ok
    std::uint32_t width = 0, height = 0;
    std::uint8_t bitDepth = 0, colourType = 0, interlace = 0;
    bool srgb = false;
    Bytes samples;
    Bytes palette;  // red, green, blue for each entry
    Bytes alphas;   // tRNS, one for each entry it has
};
StoredPng ReadStoredPng(const Bytes& file);

// Whether `file` is what extraction in `form` writes for `texture`: for
// DDS, ExpectedImage byte for byte; for the RGBA PNG, an 8-bit RGBA image
// with an sRGB chunk whose pixels are ReferencePixels; for the indexed one,
// an 8-bit palette image with an sRGB chunk and 256 palette entries, whose
// samples are the texture's indices and which gives ReferencePixels through
// its palette.
testing::AssertionResult HoldsTexture(const Bytes& file, OutputForm form, const Texture& texture);

}  // namespace rezirod::test
