/*
 * Decodes a fuzz input into a texture and an edited image, runs the reducer over them under each
 * policy, and aborts at the first result that breaks a rule. The decoded case and the texture's
 * own image are filled once per input and then only read, while the two reductions and the output
 * image are overwritten by each policy's check. Error totals are therefore handed back by value,
 * and two inputs cannot be checked at the same time.
 */
#include "reduce_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "reduce_input.h"
#include "texture/reduce.h"

namespace rezirod {
namespace {

// Standard error is unbuffered, so the message is out before the abort, which flushes nothing.
[[noreturn]] void Broken(const char* policy, bool dither, const char* what) {
    std::fprintf(stderr, "reduce check: %s%s: %s\n", policy, dither ? " with dithering" : "", what);
    std::abort();
}

// A reduction's output.
struct Reduced {
    std::array<std::uint8_t, kPaletteSize> palette{};
    std::array<std::uint8_t, kIndexBlockSize> indices{};
    ReduceResult result;
};

// Held for the whole run, so that no run allocates them.
ReduceCase g_case;
std::array<std::uint8_t, kPixelBufferSize> g_texture;  // the texture's own image
std::array<std::uint8_t, kPixelBufferSize> g_output;   // a reduction's image
Reduced g_first, g_second;

const char* Name(ReducePolicy policy) {
    switch (policy) {
        case ReducePolicy::kEdits:
            return "kEdits";
        case ReducePolicy::kImage:
            return "kImage";
        case ReducePolicy::kRepaint:
            return "kRepaint";
    }
    return "?";
}

// The error measure: red, green and blue premultiplied by alpha, and alpha
// times 255, their squared differences summed over the image.
std::uint64_t Error(const std::uint8_t* a, const std::uint8_t* b) {
    // Premultiplying makes a clear pixel's hidden colour count for nothing. Red 200 at alpha 128
    // against red 100 at alpha 255 gives 25600 - 25500 = 100, which adds 10000. One channel can
    // add up to 65025 squared, about 4.2 billion, so the arithmetic is 64-bit.
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < kTexelCount; ++i) {
        const std::uint8_t* p = a + i * 4;
        const std::uint8_t* q = b + i * 4;
        for (std::size_t c = 0; c < 4; ++c) {
            const std::int64_t x = c == 3 ? std::int64_t{p[3]} * 255 : std::int64_t{p[c]} * p[3];
            const std::int64_t y = c == 3 ? std::int64_t{q[3]} * 255 : std::int64_t{q[c]} * q[3];
            sum += static_cast<std::uint64_t>((x - y) * (x - y));
        }
    }
    return sum;
}

void Reduce(const ReduceOptions& options, Reduced& out) {
    // The reducer works in place, so each run starts from a fresh copy of the texture; otherwise
    // the second run would start from the first one's output.
    out.palette = g_case.palette;
    out.indices = g_case.indices;
    if (ReduceImage(ConstPixelBuffer(g_case.image), Palette(out.palette), RowIndices(out.indices),
                    options, out.result) != Reduction::kOk)
        Broken(Name(options.policy), options.dither, "no memory");
}

// One policy: reduced twice, its output checked; the total error.
std::uint64_t Check(ReducePolicy policy, bool dither) {
    const char* name = Name(policy);
    const ReduceOptions options{policy, dither, false};
    Reduce(options, g_first);
    Reduce(options, g_second);
    if (g_first.palette != g_second.palette || g_first.indices != g_second.indices ||
        g_first.result.changed != g_second.result.changed ||
        g_first.result.unedited != g_second.result.unedited ||
        g_first.result.error != g_second.result.error)
        Broken(name, dither, "the same input reduced twice gives other bytes");

    if (std::memcmp(g_first.palette.data(), g_case.palette.data(), 4) != 0)
        Broken(name, dither, "colour 0's bytes changed");
    for (std::size_t k = 1; k < kPaletteEntries; ++k) {
        // An entry that still has the texture's bytes passes whatever its alpha; a changed one
        // fails from alpha 129 up.
        const std::uint8_t* now = &g_first.palette[k * 4];
        if (std::memcmp(now, &g_case.palette[k * 4], 4) != 0 && now[3] > 128)
            Broken(name, dither, "a colour stored that a palette cannot hold");
    }
    ExpandPaletteInto(ConstPalette(g_first.palette), ConstIndexBlock(g_first.indices),
                      PixelBuffer(g_output));
    for (std::size_t i = 0; i < kTexelCount; ++i) {
        const std::uint8_t* image = &g_case.image[i * 4];
        const std::uint8_t* now = &g_output[i * 4];
        if (image[3] == 0) {
            // All four bytes are compared here, so the colour stored under alpha 0 must survive
            // too.
            if (policy == ReducePolicy::kRepaint ? g_first.indices[i] != 0
                                                 : std::memcmp(now, image, 4) != 0)
                Broken(name, dither, "a clear pixel changed");
        }
        // Unedited is judged by colour, so an edit that paints a pixel its old colour counts as
        // none.
        if (policy == ReducePolicy::kEdits && std::memcmp(image, &g_texture[i * 4], 4) == 0 &&
            std::memcmp(now, image, 4) != 0)
            Broken(name, dither, "an unedited pixel changed colour");
    }
    return Error(g_case.image.data(), g_output.data());
}

}  // namespace

void CheckReductions(std::span<const std::uint8_t> input) {
    DecodeReduceInput(input, g_case);
    // Must come before the checks, since kEdits compares against this image.
    ExpandPaletteInto(ConstPalette(g_case.palette), ConstIndexBlock(g_case.indices),
                      PixelBuffer(g_texture));
    const bool dither = g_case.dither;
    const std::uint64_t edits = Check(ReducePolicy::kEdits, dither);
    const std::uint64_t image = Check(ReducePolicy::kImage, dither);
    Check(ReducePolicy::kRepaint, dither);
    // Equal totals pass.
    if (!dither && image > edits) {
        std::fprintf(stderr, "reduce check: total errors kEdits %llu, kImage %llu\n",
                     static_cast<unsigned long long>(edits),
                     static_cast<unsigned long long>(image));
        Broken("kImage", dither, "a total error above kEdits' on the same input");
    }
}

}  // namespace rezirod
