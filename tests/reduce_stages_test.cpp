// The reducer's stages on small inputs whose answer can be worked out by
// hand or by the obvious slow way: the nearest search against looking at
// every slot, a box cut, rounds of k-means, the reseeding and the moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/lent_threads.h"
#include "texture/colour_measure.h"
#include "texture/reduce_bounds.h"
#include "texture/reduce_boxcut.h"
#include "texture/reduce_histogram.h"
#include "texture/reduce_kmeans.h"
#include "texture/reduce_moves.h"
#include "texture/reduce_nearest.h"
#include "texture/reduce_state.h"

namespace rezirod::test {
namespace {

using reduce::Colour;
using reduce::Histogram;
using reduce::Slot;
using reduce::Slots;
using reduce::Vec;
using Stored = std::array<std::uint8_t, 4>;  // red, green, blue, alpha on the console's scale

// A pixel of the image (red, green, blue, alpha on 0 to 255) and its count.
struct Weighted {
    std::array<std::uint8_t, 4> rgba;
    std::uint32_t weight;
};

Vec OfRgba(const std::array<std::uint8_t, 4>& c) {
    const std::uint8_t px[4] = {c[2], c[1], c[0], c[3]};  // as a pixel: blue, green, red, alpha
    return reduce::OfPixel(px);
}

Slot SlotOf(const Stored& stored, bool fixed, bool active) {
    Slot s;
    s.stored = stored;
    s.p = reduce::OfStored(stored);
    s.fixed = fixed;
    s.active = active;
    return s;
}

// Slot 0 clear, fixed and active, as every reduction has it; every other slot
// unavailable (fixed and inactive) until a test gives it a colour.
Slots NoSlots() {
    Slots slots;
    slots.fill(SlotOf({0, 0, 0, 0}, true, false));
    slots[0].active = true;
    return slots;
}

// A histogram of `colours`, every one on slot 0 at kUnplaced, as
// BuildHistogram leaves it.
Histogram HistogramOf(const std::vector<Weighted>& colours) {
    Histogram h;
    EXPECT_TRUE(h.colours.Allocate(colours.size() + 1) && h.slot.Allocate(colours.size() + 1) &&
                h.distance.Allocate(colours.size() + 1));
    for (const Weighted& c : colours) {
        h.slot[h.size] = 0;
        h.distance[h.size] = reduce::kUnplaced;
        h.colours[h.size++] = Colour{OfRgba(c.rgba), c.weight};
    }
    return h;
}

// The best colour a palette can hold for some of `colours`.
Stored BestFor(const std::vector<Weighted>& colours, const std::vector<std::size_t>& group) {
    reduce::Sums sums;
    for (const std::size_t i : group) sums.Add(OfRgba(colours[i].rgba), colours[i].weight);
    return reduce::BestStorable(sums).stored;
}

// The nearest slot the obvious way: every slot looked at in order, the
// first of the nearest kept.
std::uint8_t NearestByLooking(const Slots& slots, bool freeOnly, const Vec& t, int except,
                              std::int64_t& distance) {
    distance = reduce::kFar;
    std::uint8_t nearest = 0;
    for (std::size_t k = 0; k < kPaletteEntries; ++k) {
        if (!slots[k].active || (freeOnly && slots[k].fixed) || static_cast<int>(k) == except)
            continue;
        const std::int64_t d = reduce::Distance(t, slots[k].p);
        if (d < distance) {
            distance = d;
            nearest = static_cast<std::uint8_t>(k);
        }
    }
    return nearest;
}

// The sum of every colour's weighted distance to its nearest active slot.
std::int64_t ErrorOf(const Histogram& h, const Slots& slots) {
    std::int64_t total = 0;
    for (std::size_t e = 0; e < h.size; ++e) {
        std::int64_t d = 0;
        NearestByLooking(slots, false, h.colours[e].p, -1, d);
        total += d * h.colours[e].weight;
    }
    return total;
}

// The histogram against the obvious count: each movable pixel's colour
// numbered as it first appears in row order, weighted by its pixels, every
// other pixel's mark left as it was; on the calling thread alone (one pass)
// or on threads lent to it (row pieces merged). The images run from a few
// colours in long runs to one colour a pixel, which makes the tables grow
// to their largest, colours that come back far apart, across growths and
// pieces, and rows of pieces where nothing may change, then colours the
// pieces before never had.
void ExpectHistogramAsTheObviousCount(PieceRunner* runner) {
    // Every fifth pixel keeps its index, every seventh becomes clear.
    const auto someKept = [](std::size_t i) {
        return i % 5 == 0 ? reduce::kStays : i % 7 == 0 ? reduce::kToZero : reduce::kMovable;
    };
    struct Case {
        std::string name;
        std::uint32_t (*word)(std::size_t i, std::mt19937& random);
        std::uint32_t (*mark)(std::size_t i);
    };
    const std::vector<Case> cases = {
        {"a few colours in runs",
         [](std::size_t i, std::mt19937&) {
             return 0xFF000000u | static_cast<std::uint32_t>(i / 1000 % 7) * 0x102030u;
         },
         someKept},
        {"a colour for every pixel",
         [](std::size_t i, std::mt19937&) { return 0x80000000u | static_cast<std::uint32_t>(i); },
         someKept},
        {"colours coming back far apart",
         [](std::size_t i, std::mt19937& random) {
             return (random() % 3 == 0 ? 0x40000000u : 0xC0000000u) |
                    static_cast<std::uint32_t>(i * 7919 % 40000);
         },
         someKept},
        {"the top rows kept, then colours new and old",
         [](std::size_t i, std::mt19937& random) {
             return random() % 2 == 0 ? 0xFF000000u | static_cast<std::uint32_t>(random() % 5000)
                                      : 0x10000000u | static_cast<std::uint32_t>(i);
         },
         [](std::size_t i) {
             return i < 5 * kTexelCount / 16 + 77 ? reduce::kStays : reduce::kMovable;
         }},
        {"every pixel movable, one colour", [](std::size_t, std::mt19937&) { return 0xFF336699u; },
         [](std::size_t) { return reduce::kMovable; }},
        {"a few movable pixels",
         [](std::size_t i, std::mt19937&) {
             return 0xFF000000u | static_cast<std::uint32_t>(i % 300);
         },
         [](std::size_t i) { return i % 97 == 3 ? reduce::kMovable : reduce::kStays; }},
        {"nothing movable",
         [](std::size_t i, std::mt19937&) { return static_cast<std::uint32_t>(i); },
         [](std::size_t i) { return i % 2 == 0 ? reduce::kStays : reduce::kToZero; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(5);
        std::vector<std::uint8_t> pixels(kPixelBufferSize);
        reduce::PixelMarks marks;
        ASSERT_TRUE(marks.entry.Allocate(kTexelCount));
        std::size_t movable = 0;
        for (std::size_t i = 0; i < kTexelCount; ++i) {
            const std::uint32_t word = c.word(i, random);
            std::memcpy(&pixels[i * 4], &word, 4);
            marks.entry[i] = c.mark(i);
            movable += marks.entry[i] == reduce::kMovable;
        }
        std::map<std::uint32_t, std::uint32_t> entryOf;
        std::vector<std::uint32_t> wordOf, weightOf;
        for (std::size_t i = 0; i < kTexelCount; ++i) {
            if (marks.entry[i] != reduce::kMovable) continue;
            std::uint32_t word;
            std::memcpy(&word, &pixels[i * 4], 4);
            const auto [at, added] =
                entryOf.emplace(word, static_cast<std::uint32_t>(wordOf.size()));
            if (added) {
                wordOf.push_back(word);
                weightOf.push_back(0);
            }
            ++weightOf[at->second];
        }
        std::vector<std::uint32_t> marksBefore(marks.entry.Data(),
                                               marks.entry.Data() + kTexelCount);
        Histogram h;
        ASSERT_TRUE(reduce::BuildHistogram(ConstPixelBuffer(pixels.data(), kPixelBufferSize),
                                           movable, marks, h, runner));
        ASSERT_EQ(h.size, wordOf.size());
        for (std::size_t e = 0; e < h.size; ++e) {
            std::uint8_t px[4];
            std::memcpy(px, &wordOf[e], 4);
            ASSERT_EQ(h.colours[e].p, reduce::OfPixel(px)) << "entry " << e;
            ASSERT_EQ(h.colours[e].weight, weightOf[e]) << "entry " << e;
            ASSERT_EQ(h.slot[e], 0);
            ASSERT_EQ(h.distance[e], reduce::kUnplaced);
        }
        ASSERT_EQ(h.colours[h.size].weight, 0u);
        for (std::size_t i = 0; i < kTexelCount; ++i) {
            if (marksBefore[i] != reduce::kMovable) {
                ASSERT_EQ(marks.entry[i], marksBefore[i]) << "pixel " << i;
                continue;
            }
            std::uint32_t word;
            std::memcpy(&word, &pixels[i * 4], 4);
            ASSERT_EQ(marks.entry[i], entryOf.at(word)) << "pixel " << i;
        }
    }
}

TEST(ReduceHistogram, CountsWhatTheObviousCountCounts) {
    ExpectHistogramAsTheObviousCount(nullptr);
}

// The row pieces' counts, merged, on 1, 2 and 8 lent threads: the same
// histogram and marks as the one pass.
TEST(ThreadedReduce, TheHistogramOnLentThreadsCountsWhatTheObviousCountCounts) {
    for (const std::size_t lent : {std::size_t{1}, std::size_t{2}, std::size_t{8}}) {
        SCOPED_TRACE(std::to_string(lent) + " lent threads");
        LentThreads threads(lent);
        ExpectHistogramAsTheObviousCount(&threads.Runner());
    }
}

TEST(ReduceNearest, FindsWhatLookingAtEverySlotFinds) {
    // Palettes drawn from `distinct` colours (few: many slots of one colour,
    // and ties), `active` and `fixed` of every 8 slots so.
    const struct {
        const char* what;
        std::uint32_t distinct;
        std::uint32_t active, fixed;  // of 8
        bool freeOnly;
    } cases[] = {
        {"a full palette of distinct colours", 100000, 8, 0, false},
        {"few colours, each in many slots", 5, 8, 0, false},
        {"fixed colours among free ones", 40, 6, 3, false},
        {"fixed colours among free ones, the free ones only", 40, 6, 3, true},
        {"few colours, fixed and free, the free ones only", 4, 5, 4, true},
        {"a few active slots", 100000, 1, 0, false},
        {"no slot to take", 100000, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937 rng(7);
        for (int palette = 0; palette < 20; ++palette) {
            std::vector<Stored> colours(std::min<std::uint32_t>(c.distinct, 256));
            for (Stored& s : colours) {
                for (std::size_t k = 0; k < 3; ++k) s[k] = static_cast<std::uint8_t>(rng());
                s[3] = static_cast<std::uint8_t>(rng() % 3 == 0 ? rng() % 129 : 128);
            }
            Slots slots;
            for (Slot& slot : slots) {
                const Stored& colour = colours[rng() % colours.size()];
                const bool fixed = rng() % 8 < c.fixed;
                slot = SlotOf(colour, fixed, rng() % 8 < c.active);
            }
            reduce::Nearest nearest, withoutLists;
            nearest.Build(slots, c.freeOnly);
            withoutLists.Build(slots, c.freeOnly, reduce::Nearest::kEveryLook, false);
            std::vector<std::uint8_t> candidates;
            for (std::size_t k = 0; k < kPaletteEntries; ++k)
                if (slots[k].active && !(c.freeOnly && slots[k].fixed))
                    candidates.push_back(static_cast<std::uint8_t>(k));
            EXPECT_EQ(nearest.Empty(), candidates.empty());
            for (int n = 0; n < 200; ++n) {
                // A pixel's colour, a palette colour itself, halfway between
                // two (ties), or what the dithering looks for: any alpha, and
                // each premultiplied component no more than it.
                Vec t{};
                const Vec& a = slots[rng() % kPaletteEntries].p;
                const Vec& b = slots[rng() % kPaletteEntries].p;
                switch (n % 4) {
                    case 0:
                        t = OfRgba(
                            {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                             static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())});
                        break;
                    case 1:
                        t = a;
                        break;
                    case 2:
                        for (std::size_t k = 0; k < 4; ++k) t[k] = (a[k] + b[k]) / 2;
                        break;
                    default:
                        t[3] = static_cast<std::int32_t>(rng() % (reduce::kFull + 1));
                        for (std::size_t k = 0; k < 3; ++k)
                            t[k] = static_cast<std::int32_t>(rng() %
                                                             static_cast<std::uint32_t>(t[3] + 1));
                }
                std::int64_t want = 0, got = 0;
                EXPECT_EQ(nearest.Find(t, got), NearestByLooking(slots, c.freeOnly, t, -1, want));
                EXPECT_EQ(got, want);
                if (candidates.empty()) continue;
                // Leaving one slot out; starting from any slot it looks among.
                const std::uint8_t other = candidates[rng() % candidates.size()];
                EXPECT_EQ(nearest.Find(t, got, other),
                          NearestByLooking(slots, c.freeOnly, t, other, want));
                EXPECT_EQ(got, want);
                EXPECT_EQ(withoutLists.FindOther(t, other, got),
                          NearestByLooking(slots, c.freeOnly, t, other, want));
                EXPECT_EQ(got, want);
                EXPECT_EQ(nearest.Find(t, got, -1, &slots[other], other),
                          NearestByLooking(slots, c.freeOnly, t, -1, want));
                EXPECT_EQ(got, want);
                // All at once, told that `other` is as near as the nearest
                // may be; and no other colour nearer than the bound given.
                double others = 0;
                const std::uint8_t all =
                    nearest.FindAll(t, reduce::Distance(t, slots[other].p), got, others);
                EXPECT_EQ(all, NearestByLooking(slots, c.freeOnly, t, -1, want));
                EXPECT_EQ(got, want);
                std::int64_t second = 0;
                NearestByLooking(slots, c.freeOnly, t, all, second);
                if (second != reduce::kFar) {
                    EXPECT_LE(others * others, static_cast<double>(second));
                }
            }
        }
    }
}

// The look by sums finds its band from runs of sums, wider than it needs
// where the band's ends fall inside a run: palette colours and colours
// looked for whose sums sit on the runs' edges, at 0 and at the top, and
// many of one colour (ties), against looking at every slot, for every look
// that goes by sums.
TEST(ReduceNearest, FindsWhatLookingAtEverySlotFindsAtTheEdgesOfTheSums) {
    constexpr std::int32_t kRun = 64;  // the smallest run of sums the search could use
    // A colour near `p` whose sum is a multiple of kRun, plus `off`.
    const auto onEdge = [](Vec p, std::int32_t off) {
        const std::int32_t sum = p[0] + p[1] + p[2] + p[3];
        p[0] = std::clamp(p[0] - sum % kRun + off, 0, reduce::kFull);
        return p;
    };
    const struct {
        const char* what;
        int edge;     // of 4 palette colours, how many on a run's edge
        int extreme;  // of 8, how many at 0 or at the top
        std::uint32_t distinct;
    } cases[] = {
        {"palette colours on the runs' edges", 4, 0, 256},
        {"palette colours at 0 and at the top", 0, 4, 256},
        {"both, and few colours in many slots", 3, 2, 6},
        {"both, with colours between", 2, 1, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937 rng(23);
        const auto any = [&] { return static_cast<std::int32_t>(rng() % (reduce::kFull + 1)); };
        const auto colour = [&] {
            Vec p{any(), any(), any(), any()};
            if (static_cast<int>(rng() % 8) < c.extreme) p.fill(rng() % 2 == 0 ? 0 : reduce::kFull);
            if (static_cast<int>(rng() % 4) < c.edge)
                p = onEdge(p, static_cast<std::int32_t>(rng() % 3) - 1);
            return p;
        };
        for (int palette = 0; palette < 20; ++palette) {
            std::vector<Vec> colours(c.distinct);
            for (Vec& p : colours) p = colour();
            Slots slots = NoSlots();
            for (std::size_t k = 1; k < kPaletteEntries; ++k) {
                slots[k].p = colours[rng() % colours.size()];
                slots[k].fixed = rng() % 8 == 0;
                slots[k].active = rng() % 8 != 0;
            }
            const bool freeOnly = palette % 2 == 1;
            reduce::Nearest bySums;
            bySums.Build(slots, freeOnly, reduce::Nearest::kEveryLook, false);
            std::vector<std::uint8_t> candidates;
            for (std::size_t k = 0; k < kPaletteEntries; ++k)
                if (slots[k].active && !(freeOnly && slots[k].fixed))
                    candidates.push_back(static_cast<std::uint8_t>(k));
            for (int n = 0; n < 300; ++n) {
                const Vec& a = slots[rng() % kPaletteEntries].p;
                Vec t = colour();
                if (n % 3 == 1) t = onEdge(a, static_cast<std::int32_t>(rng() % 5) - 2);
                if (n % 3 == 2) t = a;
                std::int64_t want = 0, got = 0;
                const std::uint8_t nearest = NearestByLooking(slots, freeOnly, t, -1, want);
                EXPECT_EQ(bySums.Find(t, got), nearest);
                EXPECT_EQ(got, want);
                if (candidates.empty()) continue;
                const std::uint8_t other = candidates[rng() % candidates.size()];
                const std::int64_t bound = reduce::Distance(t, slots[other].p);
                EXPECT_EQ(bySums.FindAll(t, bound, got), nearest);
                EXPECT_EQ(got, want);
                double others = 0;
                EXPECT_EQ(bySums.FindAll(t, bound, got, others), nearest);
                EXPECT_EQ(got, want);
                std::int64_t second = 0;
                NearestByLooking(slots, freeOnly, t, nearest, second);
                if (second != reduce::kFar) {
                    EXPECT_LE(others * others, static_cast<double>(second));
                }
                EXPECT_EQ(bySums.FindOther(t, other, got),
                          NearestByLooking(slots, freeOnly, t, other, want));
                EXPECT_EQ(got, want);
            }
        }
    }
}

// A bound that holds after the palette colours moved says what looking at
// every slot says: the colour's palette colour is strictly the nearest. A
// colour is looked for, and its bound found again, only where its bound
// does not hold, as the rounds do, so bounds of many rounds before are
// tried. The moves run from none to far, one slot or many, some going and
// coming back, round after round, and a reseed forgets every bound.
TEST(ReduceBounds, ABoundThatHoldsKeepsTheNearestThroughTheMoves) {
    const struct {
        const char* what;
        std::int32_t farthest;  // the longest step of a palette colour's component
        std::uint32_t moving;   // of 8 palette colours, how many move in a round
        bool back;              // every other round, each moved colour goes back
        std::size_t held;       // the least number of looks the bounds must decide
    } cases[] = {
        {"small moves of every colour", 300, 8, false, 15000},
        {"one colour in eight moving", 600, 1, false, 15000},
        {"half the colours moving farther", 1500, 4, false, 4000},
        {"every colour going and coming back", 600, 8, true, 15000},
        {"one colour in eight moving far", 8000, 1, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937 rng(31);
        const auto any = [&] { return static_cast<std::int32_t>(rng() % (reduce::kFull + 1)); };
        Slots slots = NoSlots();
        for (std::size_t k = 1; k < kPaletteEntries; ++k) {
            slots[k].p = {any(), any(), any(), any()};
            slots[k].fixed = false;
            slots[k].active = rng() % 16 != 0;
        }
        Slots before = slots;  // the palette before the last moves
        constexpr std::size_t kColours = 2000;
        std::vector<Vec> colours(kColours);
        for (Vec& t : colours) t = {any(), any(), any(), any()};
        std::vector<std::uint8_t> slotOf(kColours, 0);
        reduce::Bounds bounds;
        bounds.Start(kColours);
        std::size_t held = 0;
        for (int round = 0; round < 16; ++round) {
            reduce::Nearest nearest;
            nearest.Build(slots, false, reduce::Nearest::kEveryLook, false);
            bounds.Begin(slots);
            for (std::size_t e = 0; e < kColours; ++e) {
                const std::int64_t d = reduce::Distance(colours[e], slots[slotOf[e]].p);
                std::int64_t want = 0, second = 0;
                const std::uint8_t k = NearestByLooking(slots, false, colours[e], -1, want);
                NearestByLooking(slots, false, colours[e], k, second);
                if (bounds.Holds(e, d)) {
                    ++held;
                    EXPECT_EQ(slotOf[e], k) << "colour " << e << ", round " << round;
                    EXPECT_LT(d, second) << "colour " << e << ", round " << round;
                    continue;
                }
                double others = 0;
                std::int64_t got = 0;
                slotOf[e] = nearest.FindAll(colours[e], d, got, others);
                bounds.Set(e, others);
            }
            if (round == 10) {
                bounds.Forget();  // as after a reseed
                for (std::size_t e = 0; e < kColours; ++e)
                    EXPECT_FALSE(bounds.Holds(e, 0)) << "colour " << e;
            }
            const Slots now = slots;
            for (std::size_t k = 1; k < kPaletteEntries; ++k) {
                if (c.back && round % 2 == 1) {
                    slots[k].p = before[k].p;
                    continue;
                }
                if (!slots[k].active || rng() % 8 >= c.moving) continue;
                const auto step = [&] {
                    return static_cast<std::int32_t>(
                               rng() % static_cast<std::uint32_t>(2 * c.farthest + 1)) -
                           c.farthest;
                };
                for (std::int32_t& v : slots[k].p) v = std::clamp(v + step(), 0, reduce::kFull);
            }
            before = now;
        }
        EXPECT_GE(held, c.held);  // the bounds decide
    }
}

// Every way the search may be made (by sums alone, with each colour's
// nearest other, with the lists) gives the same answer, for colours near a
// palette colour looked for from it, from a neighbour or from anywhere: the
// looks that end at once, and those that end by the triangle inequality.
TEST(ReduceNearest, EveryWayOfMakingTheSearchFindsTheSame) {
    const struct {
        const char* what;
        std::size_t looks;  // looks a palette colour, as Build is told
    } ways[] = {
        {"by sums alone", 0},
        {"with the nearest other colour", reduce::Nearest::kLooksForAlone},
        {"with the lists", reduce::Nearest::kLooksForAround},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        std::mt19937 rng(11);
        for (int palette = 0; palette < 20; ++palette) {
            // Some colours in several slots (ties), some palettes small.
            const std::size_t distinct = palette % 4 == 0 ? 3 : 120;
            std::vector<Stored> colours(distinct);
            for (Stored& s : colours) {
                for (std::size_t k = 0; k < 3; ++k) s[k] = static_cast<std::uint8_t>(rng());
                s[3] = static_cast<std::uint8_t>(rng() % 2 == 0 ? rng() % 129 : 128);
            }
            Slots slots;
            for (Slot& slot : slots)
                slot = SlotOf(colours[rng() % colours.size()], rng() % 4 == 0, rng() % 3 != 0);
            const bool freeOnly = palette % 2 == 1;
            std::size_t looked = 0;  // the slots looked among
            for (const Slot& slot : slots) looked += slot.active && !(freeOnly && slot.fixed);
            reduce::Nearest nearest;
            nearest.Build(slots, freeOnly, way.looks * looked);
            for (int n = 0; n < 300; ++n) {
                // A colour a little off a palette colour.
                const Vec& a = slots[rng() % kPaletteEntries].p;
                Vec t;
                for (std::size_t k = 0; k < 4; ++k)
                    t[k] = std::clamp(a[k] + static_cast<std::int32_t>(rng() % 2001) - 1000, 0,
                                      reduce::kFull);
                std::int64_t want = 0, got = 0;
                const std::uint8_t nearestSlot = NearestByLooking(slots, freeOnly, t, -1, want);
                if (want == reduce::kFar) continue;
                std::int64_t second = 0;
                const std::uint8_t next = NearestByLooking(slots, freeOnly, t, nearestSlot, second);
                for (const std::uint8_t hint : {nearestSlot, next}) {
                    if (second == reduce::kFar && hint == next) continue;
                    EXPECT_EQ(nearest.Find(t, got, -1, &slots[hint], hint), nearestSlot);
                    EXPECT_EQ(got, want);
                }
                EXPECT_EQ(nearest.Find(t, got, nearestSlot), next);
                EXPECT_EQ(got, second);
            }
        }
    }
}

// Colours (red, green, blue, alpha) and counts, and how the boxes must
// group them.
struct Grouping {
    const char* what;
    std::vector<Weighted> colours;
    std::size_t freeSlots;
    std::vector<std::vector<std::size_t>> groups;  // of `colours`, by place
};

TEST(ReduceBoxCut, CutsBetweenTheGroupsThatLowerTheErrorMost) {
    const Grouping cases[] = {
        {"two clusters far apart",
         {{{200, 10, 10, 255}, 3},
          {{10, 10, 200, 255}, 2},
          {{210, 20, 5, 255}, 1},
          {{0, 20, 220, 255}, 2},
          {{190, 0, 20, 255}, 2}},
         2,
         {{0, 2, 4}, {1, 3}}},
        // A cut after 0 keeps 0 + 440^2 / 11 of the sums' squares, after 20
        // 200^2 / 20 + 240^2 / 1, more.
        {"the cut that lowers the error most, not the one in the middle",
         {{{0, 0, 0, 255}, 10}, {{20, 20, 20, 255}, 10}, {{240, 240, 240, 255}, 1}},
         2,
         {{0, 1}, {2}}},
        {"along alpha, the widest axis",
         {{{0, 0, 0, 255}, 1}, {{0, 0, 0, 30}, 1}, {{0, 0, 0, 250}, 1}, {{0, 0, 0, 34}, 1}},
         2,
         {{0, 2}, {1, 3}}},
        {"more slots than colours: each colour a box of its own",
         {{{5, 6, 7, 255}, 4}, {{100, 6, 7, 255}, 1}, {{5, 6, 70, 128}, 2}},
         5,
         {{0}, {1}, {2}}},
        {"one slot: one box of every colour",
         {{{5, 6, 7, 255}, 4}, {{100, 6, 7, 255}, 1}, {{5, 6, 70, 128}, 2}},
         1,
         {{0, 1, 2}}},
    };
    for (const Grouping& c : cases) {
        SCOPED_TRACE(c.what);
        const Histogram h = HistogramOf(c.colours);
        Slots slots = NoSlots();
        for (std::size_t k = 1; k <= c.freeSlots; ++k) slots[k].fixed = false;
        ASSERT_TRUE(reduce::CutBoxes(h, slots));
        std::vector<Stored> got, want;
        for (std::size_t k = 1; k <= c.freeSlots; ++k)
            if (slots[k].active) got.push_back(slots[k].stored);
        for (const auto& group : c.groups) want.push_back(BestFor(c.colours, group));
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
        // The fixed slots are not given a box.
        for (std::size_t k = c.freeSlots + 1; k < kPaletteEntries; ++k)
            EXPECT_FALSE(slots[k].active);
    }
}

// One round from fixed and movable palette colours: each movable one ends
// on the best colour it can hold for its group of colours.
struct Round {
    const char* what;
    std::vector<Weighted> colours;
    std::vector<Stored> fixed, movable;             // slots 1 up, then the movable ones
    std::vector<std::vector<std::size_t>> movedTo;  // each movable slot's group of `colours`
};

TEST(ReduceKMeans, ARoundMovesTheMovableColoursToTheirPixels) {
    const Round cases[] = {
        {"the movable colour to the mean of its pixels, the fixed one stays",
         {{{120, 120, 120, 255}, 1}, {{10, 20, 230, 255}, 1}, {{20, 10, 210, 255}, 1}},
         {{128, 128, 128, 128}},
         {{0, 0, 200, 128}},
         {{1, 2}}},
        {"half-transparent pixels: the nearest colour a palette can hold",
         {{{100, 0, 0, 101}, 3}, {{121, 0, 0, 99}, 1}, {{0, 0, 0, 255}, 1}},
         {{0, 0, 0, 128}},
         {{200, 0, 0, 20}},
         {{0, 1}}},
        {"two movable colours share out the pixels",
         {{{40, 40, 40, 255}, 2},
          {{60, 60, 60, 255}, 1},
          {{190, 190, 190, 255}, 1},
          {{230, 230, 230, 255}, 3}},
         {},
         {{50, 50, 50, 128}, {200, 200, 200, 128}},
         {{0, 1}, {2, 3}}},
        // Nearer the fixed grey than the blue, (250, 250, 250) twice has
        // the largest weighted error.
        {"a movable colour that no pixel takes goes where the error is largest",
         {{{120, 120, 120, 255}, 1}, {{250, 250, 250, 255}, 2}},
         {{128, 128, 128, 128}},
         {{0, 0, 255, 128}},
         {{1}}},
    };
    for (const Round& c : cases) {
        SCOPED_TRACE(c.what);
        Histogram h = HistogramOf(c.colours);
        Slots slots = NoSlots();
        std::size_t k = 1;
        for (const Stored& s : c.fixed) slots[k++] = SlotOf(s, true, true);
        const std::size_t firstMovable = k;
        for (const Stored& s : c.movable) slots[k++] = SlotOf(s, false, true);
        const Slots before = slots;
        const std::int64_t errorBefore = ErrorOf(h, slots);
        reduce::Fit(h, slots, false, 1);
        for (std::size_t j = 0; j < firstMovable; ++j) {
            EXPECT_EQ(slots[j].stored, before[j].stored) << "slot " << j;
            EXPECT_EQ(slots[j].p, before[j].p) << "slot " << j;
        }
        for (std::size_t m = 0; m < c.movable.size(); ++m)
            EXPECT_EQ(slots[firstMovable + m].stored, BestFor(c.colours, c.movedTo[m])) << m;
        // Every colour is on its nearest palette colour, and the error fell.
        for (std::size_t e = 0; e < h.size; ++e) {
            std::int64_t d = 0;
            EXPECT_EQ(h.slot[e], NearestByLooking(slots, false, h.colours[e].p, -1, d)) << e;
            EXPECT_EQ(h.distance[e], d) << e;
        }
        EXPECT_EQ(reduce::Total(h), ErrorOf(h, slots));
        EXPECT_LT(reduce::Total(h), errorBefore);
    }
}

// Over random histograms and palettes of fixed, movable and unplaced
// colours: each further round leaves the error no higher, and no fixed
// colour moves.
TEST(ReduceKMeans, TheErrorNeverRisesFromRoundToRound) {
    std::mt19937 rng(11);
    for (int n = 0; n < 12; ++n) {
        SCOPED_TRACE(n);
        std::vector<Weighted> colours(1 + rng() % 400);
        for (Weighted& c : colours) {
            for (std::size_t k = 0; k < 3; ++k) c.rgba[k] = static_cast<std::uint8_t>(rng());
            c.rgba[3] = static_cast<std::uint8_t>(rng() % 2 ? 255 : rng());
            c.weight = static_cast<std::uint32_t>(1 + rng() % 50);
        }
        Slots start = NoSlots();
        const std::size_t slotCount = 2 + rng() % 40;
        for (std::size_t k = 1; k < slotCount; ++k) {
            const Stored s{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                           static_cast<std::uint8_t>(rng()),
                           static_cast<std::uint8_t>(rng() % 129)};
            const auto kind = rng() % 3;  // fixed, movable, or movable and unplaced
            start[k] = SlotOf(s, kind == 0, kind != 2);
        }
        std::int64_t last = ErrorOf(HistogramOf(colours), start);
        for (int rounds = 1; rounds <= 8; ++rounds) {
            Histogram h = HistogramOf(colours);
            Slots slots = start;
            reduce::Fit(h, slots, false, rounds);
            EXPECT_EQ(reduce::Total(h), ErrorOf(h, slots)) << rounds;
            EXPECT_LE(reduce::Total(h), last) << rounds;
            last = reduce::Total(h);
            for (std::size_t k = 0; k < kPaletteEntries; ++k)
                if (start[k].fixed) {
                    EXPECT_EQ(slots[k].stored, start[k].stored) << k;
                    EXPECT_EQ(slots[k].active, start[k].active) << k;
                }
        }
    }
}

// Reseed the obvious way: each free slot without a colour, in order, on
// the colour of the largest weighted error (the first of equals), every
// colour then on the nearer of its slot and the new one.
void ReseedByLooking(Histogram& h, Slots& slots) {
    for (std::size_t k = 1; k < kPaletteEntries; ++k) {
        if (slots[k].fixed || slots[k].active) continue;
        std::int64_t worst = 0;
        std::size_t at = 0;
        for (std::size_t e = 0; e < h.size; ++e)
            if (h.distance[e] * h.colours[e].weight > worst) {
                worst = h.distance[e] * h.colours[e].weight;
                at = e;
            }
        if (worst == 0) return;
        reduce::Sums one;
        one.Add(h.colours[at].p, 1);
        const reduce::StorableColour c = reduce::BestStorable(one);
        slots[k] = SlotOf(c.stored, false, true);
        for (std::size_t e = 0; e < h.size; ++e) {
            const std::int64_t d = reduce::Distance(h.colours[e].p, c.p);
            if (d < h.distance[e]) {
                h.distance[e] = d;
                h.slot[e] = static_cast<std::uint8_t>(k);
            }
        }
    }
}

// Rounds the obvious way, every colour looked for among every slot each
// round, and the same rules to move, reseed and stop.
void FitByLooking(Histogram& h, Slots& slots, int rounds) {
    std::int64_t previous = reduce::kFar;
    for (int round = 0; round < rounds; ++round) {
        bool moved = false;
        std::int64_t total = 0;
        std::array<reduce::Sums, kPaletteEntries> sums{};
        for (std::size_t e = 0; e < h.size; ++e) {
            std::int64_t d = 0;
            const std::uint8_t k = NearestByLooking(slots, false, h.colours[e].p, -1, d);
            moved = moved || k != h.slot[e];
            h.slot[e] = k;
            h.distance[e] = d;
            total += d * h.colours[e].weight;
            sums[k].Add(h.colours[e].p, h.colours[e].weight);
        }
        for (std::size_t k = 1; k < kPaletteEntries; ++k) {
            Slot& s = slots[k];
            if (s.fixed || !s.active) continue;
            if (sums[k].weight == 0) {
                s.active = false;
                continue;
            }
            const reduce::StorableColour best = reduce::BestStorable(sums[k]);
            if (reduce::Cost(sums[k], best.p) < reduce::Cost(sums[k], s.p)) {
                s.stored = best.stored;
                s.p = best.p;
                moved = true;
            }
        }
        const Slots before = slots;
        ReseedByLooking(h, slots);
        for (std::size_t k = 0; k < kPaletteEntries; ++k)
            moved = moved || (!before[k].active && slots[k].active);
        if (!moved) break;
        if (previous != reduce::kFar && previous - total < previous / 4096) break;
        previous = total;
    }
}

// Random colours: spread, in a few tight clusters (colours whose palette
// colour hardly moves, and ties), and many of one weight (equal errors).
std::vector<Weighted> RandomColours(std::mt19937& rng, std::size_t n, int kind) {
    std::vector<Weighted> colours(n);
    std::array<std::uint8_t, 4> centre{};
    for (std::size_t i = 0; i < n; ++i) {
        Weighted& c = colours[i];
        if (kind == 1 && i % 50 == 0)
            for (std::uint8_t& v : centre) v = static_cast<std::uint8_t>(rng() % 240);
        for (std::size_t k = 0; k < 4; ++k)
            c.rgba[k] = kind == 1 ? static_cast<std::uint8_t>(centre[k] + rng() % 16)
                                  : static_cast<std::uint8_t>(rng());
        if (kind != 1) c.rgba[3] = static_cast<std::uint8_t>(rng() % 2 ? 255 : rng());
        c.weight = kind == 2 ? 1 : static_cast<std::uint32_t>(1 + rng() % 50);
    }
    return colours;
}

// Reseed places many slots by cells of colours, a few by a pass over every
// colour: either way as the obvious way does, slot for slot and colour for
// colour, on the calling thread alone (no runner) or on threads lent to it.
void ExpectReseedAsTheObviousWay(PieceRunner* runner) {
    const struct {
        const char* what;
        std::size_t colours, toPlace;
        int kind;
        bool onNearest = true;  // else every colour unplaced, as a histogram starts
    } cases[] = {
        {"many slots, spread colours", 3000, 200, 0},
        {"many slots, clustered colours", 3000, 100, 1},
        {"many slots, equal weights", 2000, 255, 2},
        {"more slots than colours", 40, 100, 0},
        // Enough colours to be counted into cells in pieces of entries, and
        // every one of them the worst at first: the first entry, whatever
        // the pieces.
        {"many slots, unplaced colours of one weight, enough for pieces", 70000, 255, 2, false},
        {"a few slots, by a pass", 3000, 5, 0},
        // Every colour the worst at first: the first of them, whatever the
        // pieces (three of them here).
        {"a few slots, by a pass, unplaced colours of one weight", 10000, 5, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937 rng(5);
        const std::vector<Weighted> colours = RandomColours(rng, c.colours, c.kind);
        Slots start = NoSlots();
        // Some slots fixed with colours, then the free ones without.
        const std::size_t fixed = 255 - std::min<std::size_t>(c.toPlace, 254);
        for (std::size_t k = 1; k <= fixed; ++k)
            start[k] = SlotOf({static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                               static_cast<std::uint8_t>(rng()), 128},
                              true, k % 3 != 0);
        for (std::size_t k = fixed + 1; k < kPaletteEntries; ++k)
            start[k] = SlotOf({0, 0, 0, 0}, false, false);
        Histogram want = HistogramOf(colours), got = HistogramOf(colours);
        // Every colour on its nearest palette colour, as the rounds leave it.
        for (Histogram* h : {&want, &got})
            for (std::size_t e = 0; e < h->size && c.onNearest; ++e)
                h->slot[e] = NearestByLooking(start, false, h->colours[e].p, -1, h->distance[e]);
        Slots wantSlots = start, gotSlots = start;
        ReseedByLooking(want, wantSlots);
        EXPECT_EQ(reduce::Reseed(got, gotSlots, runner), true);
        for (std::size_t k = 0; k < kPaletteEntries; ++k) {
            EXPECT_EQ(gotSlots[k].active, wantSlots[k].active) << k;
            EXPECT_EQ(gotSlots[k].stored, wantSlots[k].stored) << k;
        }
        for (std::size_t e = 0; e < got.size; ++e) {
            EXPECT_EQ(got.slot[e], want.slot[e]) << e;
            EXPECT_EQ(got.distance[e], want.distance[e]) << e;
        }
    }
}

TEST(ReduceKMeans, ReseedPlacesWhatTheObviousWayPlaces) { ExpectReseedAsTheObviousWay(nullptr); }

// The pass's pieces (each with its worst, of equals the first piece's) on
// 1, 2 and 8 lent threads place the same.
TEST(ThreadedReduce, TheReseedingOnLentThreadsPlacesWhatTheObviousWayPlaces) {
    for (const std::size_t lent : {std::size_t{1}, std::size_t{2}, std::size_t{8}}) {
        SCOPED_TRACE(std::to_string(lent) + " lent threads");
        LentThreads threads(lent);
        ExpectReseedAsTheObviousWay(&threads.Runner());
    }
}

// The rounds skip the colours whose bound proves their palette colour
// unchanged, and look for the others among the colours whose sums are near:
// round for round the same palette and the same colours on it as looking
// at every slot each round.
TEST(ReduceKMeans, TheRoundsEndWhereLookingAtEverySlotEnds) {
    std::mt19937 rng(3);
    for (int n = 0; n < 18; ++n) {
        SCOPED_TRACE(n);
        const std::vector<Weighted> colours = RandomColours(rng, 200 + rng() % 2000, n % 3);
        Slots start = NoSlots();
        const std::size_t slotCount = 2 + rng() % 254;
        for (std::size_t k = 1; k < slotCount; ++k) {
            const Stored s{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                           static_cast<std::uint8_t>(rng()),
                           static_cast<std::uint8_t>(rng() % 129)};
            start[k] = SlotOf(s, rng() % 4 == 0, rng() % 5 != 0);
        }
        for (const int rounds : {1, 3, 64}) {
            Histogram want = HistogramOf(colours), got = HistogramOf(colours);
            Slots wantSlots = start, gotSlots = start;
            FitByLooking(want, wantSlots, rounds);
            reduce::Fit(got, gotSlots, false, rounds);
            // Fit ends with every colour on its nearest slot and the slots
            // no colour takes inactive; the obvious way's last round is
            // taken to the same end.
            for (std::size_t e = 0; e < want.size; ++e)
                want.slot[e] =
                    NearestByLooking(wantSlots, false, want.colours[e].p, -1, want.distance[e]);
            for (std::size_t k = 0; k < kPaletteEntries; ++k) {
                EXPECT_EQ(gotSlots[k].stored, wantSlots[k].stored) << rounds << " " << k;
                EXPECT_EQ(gotSlots[k].p, wantSlots[k].p) << rounds << " " << k;
            }
            for (std::size_t e = 0; e < want.size; ++e)
                EXPECT_EQ(got.slot[e], want.slot[e]) << rounds << " " << e;
        }
    }
}

// The moves the obvious way: every colour's next nearest looked for among
// every slot at each move, the same rules to choose, keep and undo a move,
// then the rounds the obvious way.
void ImproveByLooking(Histogram& h, Slots& slots) {
    const std::size_t moves = std::min<std::size_t>(16, (std::size_t{1} << 21) / h.size);
    bool kept = false;
    for (std::size_t m = 0; m < moves; ++m) {
        std::array<std::int64_t, kPaletteEntries> loss{};
        for (std::size_t e = 0; e < h.size; ++e) {
            if (slots[h.slot[e]].fixed) continue;
            std::int64_t next = 0;
            NearestByLooking(slots, false, h.colours[e].p, h.slot[e], next);
            loss[h.slot[e]] += (next - h.distance[e]) * h.colours[e].weight;
        }
        std::size_t cheapest = 0;
        for (std::size_t k = 1; k < kPaletteEntries; ++k)
            if (!slots[k].fixed && slots[k].active && (cheapest == 0 || loss[k] < loss[cheapest]))
                cheapest = k;
        if (cheapest == 0) break;
        const std::int64_t total = reduce::Total(h);
        const Slots saved = slots;
        std::vector<std::uint8_t> savedSlot(h.size);
        std::vector<std::int64_t> savedDistance(h.size);
        for (std::size_t e = 0; e < h.size; ++e) {
            savedSlot[e] = h.slot[e];
            savedDistance[e] = h.distance[e];
            if (h.slot[e] == cheapest)
                h.slot[e] = NearestByLooking(slots, false, h.colours[e].p,
                                             static_cast<int>(cheapest), h.distance[e]);
        }
        slots[cheapest].active = false;
        ReseedByLooking(h, slots);
        if (reduce::Total(h) < total) {
            kept = true;
            continue;
        }
        slots = saved;
        for (std::size_t e = 0; e < h.size; ++e) {
            h.slot[e] = savedSlot[e];
            h.distance[e] = savedDistance[e];
        }
        break;
    }
    if (kept) FitByLooking(h, slots, 8);
}

// The moves keep each colour's next nearest from one move to the next and
// look again only where a move may have changed it: the same moves, the
// same palette and the same colours on it as looking at every slot.
TEST(ReduceMoves, TheMovesEndWhereLookingAtEverySlotEnds) {
    std::mt19937 rng(9);
    for (int n = 0; n < 24; ++n) {
        SCOPED_TRACE(n);
        const std::vector<Weighted> colours = RandomColours(rng, 1000 + rng() % 4000, n % 3);
        Slots slots = NoSlots();
        const std::size_t slotCount = 8 + rng() % 248;
        for (std::size_t k = 1; k < slotCount; ++k) {
            const Stored c{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                           static_cast<std::uint8_t>(rng()),
                           static_cast<std::uint8_t>(rng() % 129)};
            slots[k] = SlotOf(c, rng() % 6 == 0, true);
        }
        Histogram want = HistogramOf(colours);
        reduce::Fit(want, slots, false, 4);  // every colour on its nearest slot
        Histogram got = HistogramOf(colours);
        for (std::size_t e = 0; e < got.size; ++e) {
            got.slot[e] = want.slot[e];
            got.distance[e] = want.distance[e];
        }
        Slots wantSlots = slots, gotSlots = slots;
        ImproveByLooking(want, wantSlots);
        EXPECT_TRUE(reduce::Improve(got, gotSlots));
        for (std::size_t e = 0; e < want.size; ++e)
            want.slot[e] =
                NearestByLooking(wantSlots, false, want.colours[e].p, -1, want.distance[e]);
        for (std::size_t k = 0; k < kPaletteEntries; ++k)
            EXPECT_EQ(gotSlots[k].stored, wantSlots[k].stored) << k;
        for (std::size_t e = 0; e < want.size; ++e) EXPECT_EQ(got.slot[e], want.slot[e]) << e;
    }
}

}  // namespace
}  // namespace rezirod::test
