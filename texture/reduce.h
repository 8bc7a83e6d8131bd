// Colour reduction: an edited image that its texture's palette cannot hold
// brought within 255 colours besides clear, with a loss that is measured
// (texture/colour_measure.h) and chosen only among colours a palette can
// hold, so that the error reported is the error of what extraction will give.
//
// The reducer works like the better palette quantisers, by stages, each in a
// file of its own: the slots (reduce_slots.h: the texture's palette, and the
// colours that pixels keeping their index hold fixed), a histogram of the
// colours that may change weighted by their pixels (reduce_histogram.h), a
// first palette (reduce_boxcut.h, or the free slots placed by the rounds
// themselves), rounds of Lloyd's k-means (reduce_kmeans.h, over the nearest
// search of reduce_nearest.h), moves out of the rounds' local optimum
// (reduce_moves.h), the remap of the pixels (reduce_remap.h), the dithering
// (reduce_dither.h) and the score (reduce_score.h). reduce.cpp says which
// stages each policy runs, in which order.
//
// The policies:
//   - kEdits: no unedited pixel changes colour. The slots that no unedited
//     pixel needs (unused ones, those that repeat another slot's colour
//     exactly, whose pixels move to the lower twin, and those only the edit
//     overwrote) get colours for the edited pixels; each edited pixel takes
//     the nearest colour of the final palette.
//   - kImage: the whole image's error, starting from kEdits' result (the
//     texture's own palette with its free slots filled), so never worse
//     than it; an unedited pixel moves only with a palette colour whose move
//     lowers the total error. The same rounds from boxes cut over the whole
//     image (as kRepaint, the clear colours that clear pixels keep still
//     fixed) are tried too, and the result of less error is taken.
//   - kRepaint: a new palette for the whole image: a first palette by cuts
//     of boxes of colours, each cut the one that lowers the error most along
//     the box's widest axis, then the same rounds.
//
// Dithering is off by default (reduce_dither.h).
//
// Clear pixels (alpha 0) are settled before (texture/clear_pixels.h): those
// the texture had clear keep their index (kEdits and kImage), every other
// one is index 0, and none takes part in the reduction.
//
// Memory: at most 21 MiB besides the caller's buffers (the histogram of a
// texture whose every pixel has a colour of its own, its look-up table
// while it is built, what the rounds keep of each colour, their bounds,
// the reseeding's cells, the moves' next nearest of each colour and the
// nearest search's lists; on lent threads the histogram's row pieces keep
// 8 bytes a colour each found, under 2 MiB, until they are merged, and
// each a table of at most 384 KiB while it counts, freed before the whole
// table grows: the colours' slots and distances come once the whole table
// is freed, so that stage stays at the 13.3 MiB that noise's table,
// colours, slots and distances took together),
// allocated per image and freed before the next, besides the pixels' marks
// and the index blocks of the tries, in the caller's ReduceMemory where it
// gives one (texture/reduce_memory.h); kNoMemory when it cannot be
// had (the lists, bounds and cells are only speed-ups: without them the
// search looks otherwise, to the same answer).
#pragma once

#include <cstdint>

#include "texture/palette.h"
#include "texture/reduce_memory.h"
#include "texture/reduce_pieces.h"

namespace rezirod {

enum class ReducePolicy { kEdits, kImage, kRepaint };

struct ReduceOptions {
    ReducePolicy policy = ReducePolicy::kImage;
    bool dither = false;
    // kEdits only, for the benchmark's baseline: the free slots are fitted
    // to the edited pixels alone, as if the fixed colours were not there;
    // each edited pixel still takes the nearest colour of the final palette.
    bool slotsOnly = false;
    // Threads that would otherwise be idle, to run the pieces of the rounds'
    // looks (texture/reduce_pieces.h); none: the calling thread runs them.
    // The result is the same either way, byte for byte.
    PieceRunner* pieces = nullptr;
    // The calling thread's kept working memory (texture/reduce_memory.h),
    // ready; none: the reduction allocates its own.
    ReduceMemory* memory = nullptr;
};

struct ReduceResult {
    // Pixels whose colour is not the image's (two clear pixels are one
    // colour, whatever their RGB).
    std::uint32_t changed = 0;
    std::uint32_t unedited = 0;  // of those, pixels that were extraction's own
    // The sum of the pixels' errors, premultiplied channels on 0 to 65,025
    // (255 x 255): a pixel's error on 0 to 255 is this over 65,025.
    std::uint64_t error = 0;
};

enum class Reduction { kOk, kNoMemory };

// Reduces `pixels` (settled, texture/clear_pixels.h) against the texture of
// `palette` (linear order) and `indices` (row order): on kOk both hold the
// reduced texture, and `result` says what it cost. On kNoMemory nothing has
// been written.
Reduction ReduceImage(ConstPixelBuffer pixels, Palette palette, RowIndices indices,
                      const ReduceOptions& options, ReduceResult& result);

// The PSNR of a whole texture with that error, in dB; +infinity for none.
double ReducedPsnr(std::uint64_t error);

// The error between two pixel buffers by the same measure (for the
// benchmark and the tests: the error of any other program's result).
std::uint64_t PixelError(ConstPixelBuffer a, ConstPixelBuffer b);

}  // namespace rezirod
