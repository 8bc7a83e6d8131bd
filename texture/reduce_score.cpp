/*
 * Measures what a reduced palette and index block lose against the original pixels. Score decodes
 * the palette once into pixel words and measure points, then row pieces compare each pixel with
 * the entry its index names, and their separate tallies are added at the end. ReducedPsnr turns
 * such an error sum into decibels, and PixelError takes the same sum between two pixel buffers.
 */
#include "texture/reduce_score.h"

#include <cmath>
#include <limits>

#include "texture/reduce_pieces.h"

namespace rezirod {
namespace reduce {

ReduceResult Score(ConstPixelBuffer pixels, ConstPalette palette, ConstIndexBlock indices,
                   const PixelMarks& marks, PieceRunner* runner) {
    // Entry 0 keeps the zero word and point set here, whatever the palette stores there, since
    // index 0 gives the zero pixel.
    std::array<std::uint32_t, kPaletteEntries> now{};
    std::array<Vec, kPaletteEntries> nowP{};
    std::array<bool, kPaletteEntries> nowClear{};
    nowClear[0] = true;
    for (std::size_t k = 1; k < kPaletteEntries; ++k) {
        const std::uint8_t* c = &palette[k * 4];
        const std::uint8_t px[4] = {c[2], c[1], c[0], ExpandAlpha(c[3])};
        now[k] = WordAt(px);
        nowP[k] = OfPixel(px);
        nowClear[k] = px[3] == 0;
    }
    std::array<ReduceResult, kRowPieces> tally{};
    // Each piece counts in locals, written to its tally at its end. A pixel
    // of the same word and index as the one before it has that one's error,
    // and is changed or not as it is: most of a texture is runs of them.
    auto rows = [&](std::size_t piece, std::size_t begin, std::size_t end) {
        const ConstPixelBuffer in = pixels;
        const ConstIndexBlock at = indices;
        const std::uint8_t* const flags = marks.flags.Data();
        ReduceResult t;
        std::uint32_t lastWord = 0;
        // No index equals this, so the first pixel of a piece computes its own error even when its
        // word is zero, like lastWord.
        std::size_t lastK = kPaletteEntries;  // none yet
        std::uint64_t lastError = 0;
        bool lastChanged = false;
        for (std::size_t i = begin; i < end; ++i) {
            const std::uint8_t* px = &in[i * 4];
            const std::uint32_t word = WordAt(px);
            const std::size_t k = at[i];
            if (word != lastWord || k != lastK) {
                lastWord = word;
                lastK = k;
                lastError = static_cast<std::uint64_t>(Distance(OfPixel(px), nowP[k]));
                lastChanged = now[k] != word && !(nowClear[k] && px[3] == 0);
            }
            t.error += lastError;
            if (lastChanged) {
                ++t.changed;
                // Counted only among changed pixels, so it cannot exceed `changed`.
                t.unedited += (flags[i] & kUnedited) != 0;
            }
        }
        tally[piece] = t;
    };
    RunRows(runner, rows);
    ReduceResult result;
    for (const ReduceResult& t : tally) {
        result.error += t.error;
        result.changed += t.changed;
        result.unedited += t.unedited;
    }
    return result;
}

}  // namespace reduce

double ReducedPsnr(std::uint64_t error) {
    if (error == 0) return std::numeric_limits<double>::infinity();
    // Takes out the measure's scale, then averages over four channels per texel. A mean of 1 gives
    // 10 x log10(65,025), about 48.1 dB.
    const double mse = static_cast<double>(error) / reduce::kFull / (4.0 * kTexelCount);
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

std::uint64_t PixelError(ConstPixelBuffer a, ConstPixelBuffer b) {
    std::uint64_t error = 0;
    for (std::size_t i = 0; i < kTexelCount; ++i)
        error += static_cast<std::uint64_t>(
            reduce::Distance(reduce::OfPixel(&a[i * 4]), reduce::OfPixel(&b[i * 4])));
    return error;
}

}  // namespace rezirod
