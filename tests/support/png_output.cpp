/*
 * Turns an output form into its display name, command switches and file name, and checks that a
 * written file holds a given texture. HoldsTexture compares a DDS file byte for byte with
 * ExpectedImage. A PNG first goes through ReadStoredPng, which decodes it with libspng without
 * converting its samples; then its header, sRGB chunk, palette and pixels are checked in turn.
 * Both PNG forms end as red, green, blue, alpha bytes, compared with ReferencePixels.
 */
#include "support/png_output.h"

#include <spng.h>

#include <memory>

#include "support/walk_model.h"

namespace rezirod::test {
namespace {

// Lets unique_ptr free the decoder context on every return path of ReadStoredPng.
struct ContextFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

}  // namespace

const char* FormShown(OutputForm form) {
    switch (form) {
        case OutputForm::kDds:
            return "dds";
        case OutputForm::kPng:
            return "png";
        case OutputForm::kIndexedPng:
            return "indexed png";
    }
    return "?";
}

std::vector<std::string> FormSwitches(OutputForm form) {
    switch (form) {
        case OutputForm::kDds:
            return {};
        case OutputForm::kPng:
            return {"-p"};
        case OutputForm::kIndexedPng:
            return {"-i"};
    }
    return {};
}

// The cut keeps the dot, so "a.dds" becomes "a." and then "a.png". The match is case-sensitive:
// "A.DDS" comes back unchanged.
std::string NameInForm(const std::string& name, OutputForm form) {
    if (form == OutputForm::kDds || !name.ends_with(".dds")) return name;
    return name.substr(0, name.size() - 3) + "png";
}

// Sets ok only once the whole image has decoded. Each earlier return gives a reason and leaves in
// place the fields read so far.
StoredPng ReadStoredPng(const Bytes& file) {
    StoredPng png;
    const std::unique_ptr<spng_ctx, ContextFree> ctx(spng_ctx_new(0));
    if (!ctx || spng_set_png_buffer(ctx.get(), file.data(), file.size()) != 0) {
        png.reason = "no decoder";
        return png;
    }
    spng_ihdr ihdr{};
    if (const int e = spng_get_ihdr(ctx.get(), &ihdr); e != 0) {
        png.reason = spng_strerror(e);
        return png;
    }
    png.width = ihdr.width;
    png.height = ihdr.height;
    png.bitDepth = ihdr.bit_depth;
    png.colourType = ihdr.color_type;
    png.interlace = ihdr.interlace_method;
    std::uint8_t intent = 0;
    // A nonzero result for this chunk, PLTE or tRNS does not end the read: the field just stays
    // false or empty, for the caller to judge.
    png.srgb = spng_get_srgb(ctx.get(), &intent) == 0;
    spng_plte plte{};
    if (spng_get_plte(ctx.get(), &plte) == 0)
        for (std::uint32_t k = 0; k < plte.n_entries; ++k)
            png.palette.insert(png.palette.end(),
                               {plte.entries[k].red, plte.entries[k].green, plte.entries[k].blue});
    spng_trns trns{};
    if (spng_get_trns(ctx.get(), &trns) == 0)
        png.alphas.assign(trns.type3_alpha, trns.type3_alpha + trns.n_type3_entries);
    std::size_t size = 0;
    // SPNG_FMT_PNG keeps the file's own layout, so an indexed image gives palette indices, not
    // colours. At depth 8, 512 x 512 pixels take 262,144 bytes indexed and 1,048,576 as RGBA.
    if (const int e = spng_decoded_image_size(ctx.get(), SPNG_FMT_PNG, &size); e != 0) {
        png.reason = spng_strerror(e);
        return png;
    }
    png.samples.resize(size);
    if (const int e = spng_decode_image(ctx.get(), png.samples.data(), size, SPNG_FMT_PNG, 0);
        e != 0) {
        png.reason = spng_strerror(e);
        return png;
    }
    png.ok = true;
    return png;
}

testing::AssertionResult HoldsTexture(const Bytes& file, OutputForm form, const Texture& texture) {
    if (form == OutputForm::kDds) {
        if (file == ExpectedImage(texture)) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "not the texture's DDS file";
    }
    const StoredPng png = ReadStoredPng(file);
    if (!png.ok) return testing::AssertionFailure() << "not decoded: " << png.reason;
    const bool indexed = form == OutputForm::kIndexedPng;
    const std::uint8_t colourType = indexed ? 3 : 6;
    if (png.width != 512 || png.height != 512 || png.bitDepth != 8 ||
        png.colourType != colourType || png.interlace != 0)
        return testing::AssertionFailure()
               << png.width << " x " << png.height << ", depth " << int{png.bitDepth}
               << ", colour type " << int{png.colourType} << ", interlace " << int{png.interlace};
    if (!png.srgb) return testing::AssertionFailure() << "no sRGB chunk";
    // The pixels, red, green, blue, alpha.
    Bytes rgba;
    if (indexed) {
        // With 256 entries in both tables, any index byte can be looked up below: index 255 reads
        // palette bytes 765 to 767 and alpha 255.
        if (png.palette.size() != 3 * 256 || png.alphas.size() != 256)
            return testing::AssertionFailure() << png.palette.size() / 3 << " palette entries, "
                                               << png.alphas.size() << " alphas";
        // Compared apart from the colours, since two palette entries of the same colour would hide
        // a wrong index.
        if (png.samples != texture.indices)
            return testing::AssertionFailure() << "the indices are not the texture's";
        rgba.reserve(4 * png.samples.size());
        for (const std::uint8_t index : png.samples) {
            const std::size_t k = index;
            rgba.insert(rgba.end(), {png.palette[k * 3], png.palette[k * 3 + 1],
                                     png.palette[k * 3 + 2], png.alphas[k]});
        }
    } else {
        rgba = png.samples;
    }
    Bytes want = ReferencePixels(texture);  // blue, green, red, alpha
    // Swaps blue and red to match the PNG's order: 10, 20, 30, 255 becomes 30, 20, 10, 255.
    for (std::size_t i = 0; i + 4 <= want.size(); i += 4) std::swap(want[i], want[i + 2]);
    if (rgba != want) return testing::AssertionFailure() << "not the texture's pixels";
    return testing::AssertionSuccess();
}

}  // namespace rezirod::test
