// The reducer's orchestrator: each policy as a plan, the stages a pass runs
// in the order it runs them. The stages themselves are in the files named
// beside each below.
#include "texture/reduce.h"

#include <algorithm>
#include <array>
#include <span>

#include "texture/reduce_boxcut.h"
#include "texture/reduce_dither.h"
#include "texture/reduce_histogram.h"
#include "texture/reduce_kmeans.h"
#include "texture/reduce_moves.h"
#include "texture/reduce_remap.h"
#include "texture/reduce_score.h"
#include "texture/reduce_slots.h"

namespace rezirod {
namespace {

// A pass begins with the texture's palette as slots and ends with its score
// (reduce_score.h); between them it runs the stages of its plan.
enum class Stage {
    kKeepUnedited,    // every unedited pixel keeps its index (reduce_slots.h)
    kKeepClear,       // only clear pixels the texture had clear keep theirs
    kKeepNothing,     // no pixel keeps its index
    kTwins,           // slots repeating a fixed slot's colour give it their pixels
    kHistogram,       // the colours that may change (reduce_histogram.h)
    kFromStart,       // the free slots start from kEdits' result (reduce_slots.h)
    kBoxCut,          // the free slots start from boxes cut (reduce_boxcut.h)
    kKMeans,          // the rounds (reduce_kmeans.h)
    kKMeansFreeOnly,  // the same, the free slots fitted as if the fixed ones were not there
    kMoves,           // out of the rounds' local optimum (reduce_moves.h)
    kRemap,           // the indices and the palette (reduce_remap.h)
    kDither,          // where the options ask for it (reduce_dither.h)
};

using Plan = std::span<const Stage>;
using enum Stage;

// kEdits: the free slots are placed by the rounds themselves.
constexpr Stage kEditsPlan[] = {kKeepUnedited, kTwins, kHistogram, kKMeans,
                                kMoves,        kRemap, kDither};
// kEdits for the benchmark's baseline (ReduceOptions::slotsOnly).
constexpr Stage kSlotsOnlyPlan[] = {kKeepUnedited,   kTwins, kHistogram,
                                    kKMeansFreeOnly, kRemap, kDither};
// Where kImage starts: kEdits' result, its moves included (from a start
// without them, kImage's rounds can settle in an optimum worse than kEdits'
// own), undithered.
constexpr Stage kImageStartPlan[] = {kKeepUnedited, kTwins, kHistogram, kKMeans, kMoves, kRemap};
// kImage from that start: every slot but clear pixels' may move. The clear
// pixels that the start gave to a twin go to it here too, or they would
// hold on to a slot that the start filled with an edit's colour.
constexpr Stage kImagePlan[] = {kKeepClear, kTwins, kHistogram, kFromStart,
                                kKMeans,    kMoves, kRemap,     kDither};
// kImage's other try, from boxes cut over the whole image.
constexpr Stage kImageCutPlan[] = {kKeepClear, kHistogram, kBoxCut, kKMeans,
                                   kMoves,     kRemap,     kDither};
// kRepaint: a new palette for the whole image.
constexpr Stage kRepaintPlan[] = {kKeepNothing, kHistogram, kBoxCut, kKMeans,
                                  kMoves,       kRemap,     kDither};

using reduce::Histogram;
using reduce::PixelMarks;
using reduce::Slots;
using reduce::SlotWords;
using reduce::Start;
using reduce::Twins;

// Where a pass keeps its marks: its own allocation, or `pass` of a kept
// memory.
struct PassMemory {
    ReduceMemory* memory;
    std::size_t pass;
};

// One pass of `plan` over the texture; `start` for kFromStart; its score
// into `result`, unless none is asked for (a start's is never read). On
// kNoMemory nothing has been written: every stage that allocates comes
// before kRemap.
Reduction RunPlan(Plan plan, ConstPixelBuffer pixels, Palette palette, RowIndices indices,
                  bool dither, PieceRunner* runner, PassMemory kept, const Start* start,
                  ReduceResult* result) {
    if (result != nullptr) *result = ReduceResult{};
    Slots slots;
    SlotWords own;
    reduce::SlotsOfPalette(palette, slots, own);
    PixelMarks marks;
    if (kept.memory != nullptr) {
        marks.entry.Borrow(kept.memory->Entries(kept.pass));
        marks.flags.Borrow(kept.memory->Flags(kept.pass));
    }
    Twins twin = reduce::NoTwins();
    std::size_t movable = 0;
    Histogram h;
    const auto keep = [&](reduce::Keep rule) {
        return reduce::KeepPixels(pixels, indices, own, rule, marks, slots, movable, runner);
    };
    for (const Stage stage : plan) {
        bool ok = true;
        switch (stage) {
            case kKeepUnedited:
                ok = keep(reduce::Keep::kEveryUnedited);
                break;
            case kKeepClear:
                ok = keep(reduce::Keep::kClearOnly);
                break;
            case kKeepNothing:
                ok = keep(reduce::Keep::kNothing);
                break;
            case kTwins:
                reduce::GiveToTwins(own, slots, twin);
                break;
            case kHistogram:
                ok = reduce::BuildHistogram(pixels, movable, marks, h, runner);
                break;
            case kFromStart:
                reduce::StartFrom(*start, slots, runner);
                break;
            case kBoxCut:
                ok = h.size == 0 || reduce::CutBoxes(h, slots, runner);
                break;
            case kKMeans:
            case kKMeansFreeOnly:
                if (h.size > 0)
                    reduce::Fit(h, slots, stage == kKMeansFreeOnly, reduce::kMostRounds, runner);
                break;
            case kMoves:
                ok = h.size == 0 || reduce::Improve(h, slots, runner);
                break;
            case kRemap:
                reduce::Remap(marks, h, twin, slots, palette, indices, runner);
                break;
            case kDither:
                if (dither) reduce::Dither(pixels, h, slots, marks, indices, runner);
                break;
        }
        if (!ok) return Reduction::kNoMemory;
    }
    if (result != nullptr) *result = reduce::Score(pixels, palette, indices, marks, runner);
    return Reduction::kOk;
}

// kImage: the whole image's error from the best that keeps every unedited
// pixel, so never worse than kEdits; and the same from boxes cut, the one of
// less error taken (the first on a tie).
Reduction ReduceWholeImage(ConstPixelBuffer pixels, Palette palette, RowIndices indices,
                           bool dither, PieceRunner* runner, ReduceMemory* memory,
                           ReduceResult& result) {
    std::array<std::uint8_t, kPaletteSize> startPalette;
    std::copy(palette.begin(), palette.end(), startPalette.begin());
    // The tries' index blocks: kept, or their own.
    std::array<ByteBuffer, ReduceMemory::kIndexBlocks> own;
    std::array<std::uint8_t*, ReduceMemory::kIndexBlocks> block{};
    for (std::size_t k = 0; k < block.size(); ++k) {
        if (memory == nullptr) {
            own[k] = ByteBuffer::Allocate(kIndexBlockSize);
            if (own[k].empty()) return Reduction::kNoMemory;
        }
        block[k] = memory != nullptr ? memory->Indices(k) : own[k].data();
        std::copy(indices.begin(), indices.end(), block[k]);
    }
    std::uint8_t* const startIndices = block[0];
    std::uint8_t* const cutIndices = block[1];
    std::uint8_t* const wholeIndices = block[2];
    std::array<std::uint8_t, kPaletteSize> cutPalette = startPalette, wholePalette = startPalette;
    ReduceResult wholeResult, cutResult;
    // The start, then the pass from it, and the other try share nothing
    // but the pixels, each with copies of the texture of its own: on a
    // runner, two pieces at once. Nothing is written until both have ended
    // well.
    struct Tries {
        ConstPixelBuffer pixels;
        Palette wholePalette, startPalette, cutPalette;
        RowIndices wholeIndices, startIndices, cutIndices;
        bool dither;
        PieceRunner* runner;
        ReduceMemory* memory;
        ReduceResult& whole;
        ReduceResult& cut;
        std::array<Reduction, 2> outcome;
    } tries{pixels,
            Palette(wholePalette),
            Palette(startPalette),
            Palette(cutPalette),
            RowIndices(wholeIndices, kIndexBlockSize),
            RowIndices(startIndices, kIndexBlockSize),
            RowIndices(cutIndices, kIndexBlockSize),
            dither,
            runner,
            memory,
            wholeResult,
            cutResult,
            {}};
    const auto run = [](void* context, std::size_t piece) {
        Tries& t = *static_cast<Tries*>(context);
        if (piece == 1) {
            // Where the edit covers much of the texture, the texture's
            // colours are a poor start: hence the other try.
            t.outcome[1] = RunPlan(kImageCutPlan, t.pixels, t.cutPalette, t.cutIndices, t.dither,
                                   t.runner, {t.memory, 1}, nullptr, &t.cut);
            return;
        }
        t.outcome[0] = RunPlan(kImageStartPlan, t.pixels, t.startPalette, t.startIndices, false,
                               t.runner, {t.memory, 0}, nullptr, nullptr);
        if (t.outcome[0] != Reduction::kOk) return;
        const Start start{ConstPalette(t.startPalette),
                          ConstIndexBlock(t.startIndices.data(), kIndexBlockSize)};
        t.outcome[0] = RunPlan(kImagePlan, t.pixels, t.wholePalette, t.wholeIndices, t.dither,
                               t.runner, {t.memory, 0}, &start, &t.whole);
    };
    if (runner != nullptr) {
        runner->Run(2, run, &tries);
    } else {
        run(&tries, 0);
        run(&tries, 1);
    }
    if (tries.outcome[0] != Reduction::kOk || tries.outcome[1] != Reduction::kOk)
        return Reduction::kNoMemory;
    const bool cut = cutResult.error < wholeResult.error;
    const std::array<std::uint8_t, kPaletteSize>& p = cut ? cutPalette : wholePalette;
    const std::uint8_t* i = cut ? cutIndices : wholeIndices;
    std::copy(p.begin(), p.end(), palette.begin());
    std::copy(i, i + kIndexBlockSize, indices.begin());
    result = cut ? cutResult : wholeResult;
    return Reduction::kOk;
}

}  // namespace

Reduction ReduceImage(ConstPixelBuffer pixels, Palette palette, RowIndices indices,
                      const ReduceOptions& options, ReduceResult& result) {
    switch (options.policy) {
        case ReducePolicy::kEdits:
            return RunPlan(options.slotsOnly ? Plan(kSlotsOnlyPlan) : Plan(kEditsPlan), pixels,
                           palette, indices, options.dither, options.pieces, {options.memory, 0},
                           nullptr, &result);
        case ReducePolicy::kRepaint:
            return RunPlan(kRepaintPlan, pixels, palette, indices, options.dither, options.pieces,
                           {options.memory, 0}, nullptr, &result);
        case ReducePolicy::kImage:
            break;
    }
    return ReduceWholeImage(pixels, palette, indices, options.dither, options.pieces,
                            options.memory, result);
}

}  // namespace rezirod
