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
// kImage's two tries keep the same pixels and count the same histogram: that
// is done once, and each try goes on from it (Branch).
constexpr Stage kImageSharedPlan[] = {kKeepClear, kHistogram};
// kImage from that start: every slot but clear pixels' may move. The clear
// pixels that the start gave to a twin go to it here too, or they would
// hold on to a slot that the start filled with an edit's colour.
constexpr Stage kImagePlan[] = {kTwins, kFromStart, kKMeans, kMoves, kRemap, kDither};
// kImage's other try, from boxes cut over the whole image.
constexpr Stage kImageCutPlan[] = {kBoxCut, kKMeans, kMoves, kRemap, kDither};
// kRepaint: a new palette for the whole image.
constexpr Stage kRepaintPlan[] = {kKeepNothing, kHistogram, kBoxCut, kKMeans,
                                  kMoves,       kRemap,     kDither};

using reduce::Histogram;
using reduce::PixelMarks;
using reduce::Slots;
using reduce::SlotWords;
using reduce::Start;
using reduce::Twins;

// What a pass works on, from its first stage to its score.
struct Pass {
    Slots slots;
    SlotWords own;
    PixelMarks marks;
    Twins twin = reduce::NoTwins();
    std::size_t movable = 0;
    Histogram h;
};

// A pass's start: the texture's palette as slots, and its marks in `pass`
// of a kept memory where one is given, else allocated by the stage that
// marks.
void Begin(Palette palette, ReduceMemory* memory, std::size_t pass, Pass& p) {
    reduce::SlotsOfPalette(palette, p.slots, p.own);
    if (memory != nullptr) {
        p.marks.entry.Borrow(memory->Entries(pass));
        p.marks.flags.Borrow(memory->Flags(pass));
    }
}

// The stages of `plan` on `p`; `start` for kFromStart. On kNoMemory nothing
// has been written: every stage that allocates comes before kRemap.
Reduction RunStages(Plan plan, ConstPixelBuffer pixels, Palette palette, RowIndices indices,
                    bool dither, PieceRunner* runner, const Start* start, Pass& p) {
    const auto keep = [&](reduce::Keep rule) {
        return reduce::KeepPixels(pixels, indices, p.own, rule, p.marks, p.slots, p.movable,
                                  runner);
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
                reduce::GiveToTwins(p.own, p.slots, p.twin);
                break;
            case kHistogram:
                ok = reduce::BuildHistogram(pixels, p.movable, p.marks, p.h, runner);
                break;
            case kFromStart:
                reduce::StartFrom(*start, p.slots, runner);
                break;
            case kBoxCut:
                ok = p.h.size == 0 || reduce::CutBoxes(p.h, p.slots, runner);
                break;
            case kKMeans:
            case kKMeansFreeOnly:
                if (p.h.size > 0)
                    reduce::Fit(p.h, p.slots, stage == kKMeansFreeOnly, reduce::kMostRounds,
                                runner);
                break;
            case kMoves:
                ok = p.h.size == 0 || reduce::Improve(p.h, p.slots, runner);
                break;
            case kRemap:
                reduce::Remap(p.marks, p.h, p.twin, p.slots, palette, indices, runner);
                break;
            case kDither:
                if (dither) reduce::Dither(pixels, p.h, p.slots, p.marks, indices, runner);
                break;
        }
        if (!ok) return Reduction::kNoMemory;
    }
    return Reduction::kOk;
}

// A whole pass of `plan` over the texture, with its score.
Reduction RunPlan(Plan plan, ConstPixelBuffer pixels, Palette palette, RowIndices indices,
                  bool dither, PieceRunner* runner, ReduceMemory* memory, ReduceResult& result) {
    result = ReduceResult{};
    Pass p;
    Begin(palette, memory, 0, p);
    const Reduction r = RunStages(plan, pixels, palette, indices, dither, runner, nullptr, p);
    if (r == Reduction::kOk) result = reduce::Score(pixels, palette, indices, p.marks, runner);
    return r;
}

// A pass that goes on from `shared`, whose pixels are marked and counted:
// its slots, twins and counts copied; the marks' entries and the
// histogram's colours read where they are (no later stage writes them),
// with slots and distances of the colours of its own. The dithering marks
// the pixels it dithers among the flags, so a pass that dithers has its
// flags copied, into `flags` of kTexelCount bytes where given.
bool Branch(Pass& shared, bool dither, std::uint8_t* flags, Pass& p) {
    p.slots = shared.slots;
    p.own = shared.own;
    p.twin = shared.twin;
    p.movable = shared.movable;
    p.marks.entry.Borrow(shared.marks.entry.Data());
    if (!dither) {
        p.marks.flags.Borrow(shared.marks.flags.Data());
    } else if (flags != nullptr) {
        p.marks.flags.Borrow(flags);
    } else if (!p.marks.flags.Allocate(kTexelCount)) {
        return false;
    }
    if (dither)
        std::copy(shared.marks.flags.Data(), shared.marks.flags.Data() + kTexelCount,
                  p.marks.flags.Data());
    return reduce::ShareHistogram(shared.h, p.h);
}

// kImage: the whole image's error from the best that keeps every unedited
// pixel, so never worse than kEdits; and the same from boxes cut, the one of
// less error taken (the first on a tie).
Reduction ReduceWholeImage(ConstPixelBuffer pixels, Palette palette, RowIndices indices,
                           bool dither, PieceRunner* runner, ReduceMemory* memory,
                           ReduceResult& result) {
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
    // Each try has a copy of the texture of its own, and nothing is written
    // until both have ended well. On a runner, two pieces at once, twice:
    // the start beside the marks and histogram the two tries share (its
    // own marks in the kept memory's second place), then the two tries.
    struct Tries {
        ConstPixelBuffer pixels;
        std::array<RowIndices, 3> indices;  // the start's, the whole's, the cut's
        bool dither;
        PieceRunner* runner;
        std::array<std::array<std::uint8_t, kPaletteSize>, 3> palettes{};
        Pass start{}, whole{}, cut{};
        std::array<Reduction, 2> outcome{Reduction::kOk, Reduction::kOk};
        std::array<ReduceResult, 2> score{};  // the whole's, the cut's
        Palette PaletteOf(std::size_t k) { return Palette(palettes[k]); }
        void Score(std::size_t k, const Pass& p) {
            score[k - 1] =
                reduce::Score(pixels, ConstPalette(palettes[k]),
                              ConstIndexBlock(indices[k].data(), kIndexBlockSize), p.marks, runner);
        }
    } state{
        .pixels = pixels,
        .indices = {RowIndices(block[0], kIndexBlockSize), RowIndices(block[1], kIndexBlockSize),
                    RowIndices(block[2], kIndexBlockSize)},
        .dither = dither,
        .runner = runner};
    for (auto& p : state.palettes) std::copy(palette.begin(), palette.end(), p.begin());
    Begin(palette, memory, 1, state.start);
    Begin(palette, memory, 0, state.whole);
    const auto begin = [](void* context, std::size_t piece) {
        Tries& t = *static_cast<Tries*>(context);
        t.outcome[piece] = piece == 0
                               ? RunStages(kImageStartPlan, t.pixels, t.PaletteOf(0), t.indices[0],
                                           false, t.runner, nullptr, t.start)
                               : RunStages(kImageSharedPlan, t.pixels, t.PaletteOf(1), t.indices[1],
                                           t.dither, t.runner, nullptr, t.whole);
    };
    const auto tries = [](void* context, std::size_t piece) {
        Tries& t = *static_cast<Tries*>(context);
        if (piece == 1) {
            // Where the edit covers much of the texture, the texture's
            // colours are a poor start: hence the other try.
            t.outcome[1] = RunStages(kImageCutPlan, t.pixels, t.PaletteOf(2), t.indices[2],
                                     t.dither, t.runner, nullptr, t.cut);
            if (t.outcome[1] == Reduction::kOk) t.Score(2, t.cut);
            return;
        }
        const Start start{ConstPalette(t.palettes[0]),
                          ConstIndexBlock(t.indices[0].data(), kIndexBlockSize)};
        t.outcome[0] = RunStages(kImagePlan, t.pixels, t.PaletteOf(1), t.indices[1], t.dither,
                                 t.runner, &start, t.whole);
        if (t.outcome[0] == Reduction::kOk) t.Score(1, t.whole);
        // The cut reads only the colours and the marks.
        t.whole.h.slot = {};
        t.whole.h.distance = {};
    };
    const auto both = [&](PieceRunner::Piece piece) {
        if (runner != nullptr) {
            runner->Run(2, piece, &state);
        } else {
            piece(&state, 0);
            piece(&state, 1);
        }
        return state.outcome[0] == Reduction::kOk && state.outcome[1] == Reduction::kOk;
    };
    if (!both(begin)) return Reduction::kNoMemory;
    // What the start counted is freed before the tries run: they need only
    // its palette and indices. The cut's flags, where it dithers, take the
    // start's place in the kept memory.
    state.start = Pass{};
    if (!Branch(state.whole, dither, memory != nullptr ? memory->Flags(1) : nullptr, state.cut) ||
        !both(tries))
        return Reduction::kNoMemory;
    const bool cut = state.score[1].error < state.score[0].error;
    const std::size_t k = cut ? 2 : 1;
    std::copy(state.palettes[k].begin(), state.palettes[k].end(), palette.begin());
    std::copy(state.indices[k].begin(), state.indices[k].end(), indices.begin());
    result = state.score[k - 1];
    return Reduction::kOk;
}

}  // namespace

Reduction ReduceImage(ConstPixelBuffer pixels, Palette palette, RowIndices indices,
                      const ReduceOptions& options, ReduceResult& result) {
    switch (options.policy) {
        case ReducePolicy::kEdits:
            return RunPlan(options.slotsOnly ? Plan(kSlotsOnlyPlan) : Plan(kEditsPlan), pixels,
                           palette, indices, options.dither, options.pieces, options.memory,
                           result);
        case ReducePolicy::kRepaint:
            return RunPlan(kRepaintPlan, pixels, palette, indices, options.dither, options.pieces,
                           options.memory, result);
        case ReducePolicy::kImage:
            break;
    }
    return ReduceWholeImage(pixels, palette, indices, options.dither, options.pieces,
                            options.memory, result);
}

}  // namespace rezirod
