#include "texture/reduce.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace rezirod {
namespace {

// A colour as the error measure sees it: red, green and blue times alpha,
// and alpha times 255, all of 0 to 255 x 255 = 65,025.
using Vec = std::array<std::int32_t, 4>;

constexpr std::int32_t kFull = 255 * 255;
constexpr std::int64_t kFar = std::numeric_limits<std::int64_t>::max();
// Rounds of k-means at most; they stop earlier when a round changes no
// colour, or lowers the error by less than one part in kSettled.
constexpr int kMostRounds = 64;
constexpr std::int64_t kSettled = 4096;
// The distance of a colour that no palette colour is near yet: beyond any
// real one (4 x 65,025^2), and small enough to be weighted by any count.
constexpr std::int64_t kUnplaced = std::int64_t{1} << 36;

Vec OfPixel(const std::uint8_t* px) {  // blue, green, red, alpha
    const std::int32_t a = px[3];
    return {px[2] * a, px[1] * a, px[0] * a, a * 255};
}

Vec OfStored(const std::array<std::uint8_t, 4>& c) {  // red, green, blue, stored alpha
    const std::int32_t a = ExpandAlpha(c[3]);
    return {c[0] * a, c[1] * a, c[2] * a, a * 255};
}

std::int64_t Distance(const Vec& x, const Vec& y) {
    std::int64_t d = 0;
    for (std::size_t c = 0; c < 4; ++c) {
        const std::int64_t e = x[c] - y[c];
        d += e * e;
    }
    return d;
}

std::int64_t Key(const Vec& v) { return std::int64_t{v[0]} + v[1] + v[2] + v[3]; }

std::uint32_t WordAt(const std::uint8_t* px) {
    std::uint32_t w;
    std::memcpy(&w, px, 4);
    return w;
}

// An array of trivial values in a buffer that reports failure.
template <class T>
class Array {
public:
    bool Allocate(std::size_t n) {
        m_bytes = ByteBuffer::Allocate(n * sizeof(T));
        return !m_bytes.empty();
    }
    bool AllocateZeroed(std::size_t n) {
        m_bytes = ByteBuffer::AllocateZeroed(n * sizeof(T));
        return !m_bytes.empty();
    }
    T& operator[](std::size_t i) { return Data()[i]; }
    const T& operator[](std::size_t i) const { return Data()[i]; }
    T* Data() { return reinterpret_cast<T*>(m_bytes.data()); }
    const T* Data() const { return reinterpret_cast<const T*>(m_bytes.data()); }

private:
    ByteBuffer m_bytes;
};

// One distinct colour of the pixels that may change, with its count.
struct Colour {
    Vec p;
    std::uint32_t weight;
};

struct Slot {
    std::array<std::uint8_t, 4> stored{};  // red, green, blue, alpha on the console's scale
    Vec p{};
    bool fixed = false;   // its colour stays (clear, or needed by pixels that keep it)
    bool active = false;  // it has a colour that pixels may take
};

using Slots = std::array<Slot, kPaletteEntries>;

// The weighted sums of a set of colours.
struct Sums {
    std::int64_t weight = 0;
    std::array<std::int64_t, 4> s{};
    void Add(const Vec& p, std::int64_t w) {
        weight += w;
        for (std::size_t c = 0; c < 4; ++c) s[c] += w * p[c];
    }
};

// The sum of the errors of the set's colours against `p`, less a constant of
// the set: W |p|^2 - 2 p . S.
std::int64_t Cost(const Sums& sums, const Vec& p) {
    std::int64_t square = 0, dot = 0;
    for (std::size_t c = 0; c < 4; ++c) {
        square += std::int64_t{p[c]} * p[c];
        dot += std::int64_t{p[c]} * sums.s[c];
    }
    return sums.weight * square - 2 * dot;
}

// The colour a palette can hold that is nearest the set's mean: for each of
// the three alphas on the console's scale around the mean alpha, the red,
// green and blue that come nearest with it, and of those the best.
Slot BestStorable(const Sums& sums) {
    const std::int64_t w = sums.weight;
    const std::int64_t meanAlpha = (2 * sums.s[3] + w * 255) / (2 * w * 255);  // 0 to 255
    const std::int32_t s0 = CompressAlpha(static_cast<std::uint8_t>(meanAlpha));
    Slot best;
    std::int64_t bestCost = kFar;
    for (const std::int32_t s : {s0, s0 - 1, s0 + 1}) {
        if (s < 0 || s > 128) continue;
        Slot c;
        c.stored[3] = static_cast<std::uint8_t>(s);
        const std::int64_t a = ExpandAlpha(c.stored[3]);
        for (std::size_t k = 0; k < 3 && a > 0; ++k)
            c.stored[k] = static_cast<std::uint8_t>(
                std::clamp<std::int64_t>((2 * sums.s[k] + w * a) / (2 * w * a), 0, 255));
        c.p = OfStored(c.stored);
        const std::int64_t cost = Cost(sums, c.p);
        if (cost < bestCost) {
            bestCost = cost;
            best = c;
        }
    }
    return best;
}

// The palette colours that pixels may take, sorted by the sum of their
// components: the nearest to a colour is looked for outwards from its own
// sum, and the look stops where the sums alone differ by more than the best
// distance allows (a difference d of sums means a distance of d^2 / 4 at
// least). Of equally near colours the lowest slot wins.
class Nearest {
public:
    void Build(const Slots& slots, bool freeOnly) {
        m_n = 0;
        for (std::size_t k = 0; k < kPaletteEntries; ++k)
            if (slots[k].active && !(freeOnly && slots[k].fixed))
                m_items[m_n++] = Item{Key(slots[k].p), slots[k].p, static_cast<std::uint8_t>(k)};
        std::sort(m_items.begin(), m_items.begin() + static_cast<std::ptrdiff_t>(m_n),
                  [](const Item& a, const Item& b) {
                      return a.key != b.key ? a.key < b.key : a.slot < b.slot;
                  });
    }
    bool Empty() const { return m_n == 0; }

    // `except`: a slot to leave out (for the cost of losing it). `hint`: a
    // candidate slot and its colour to start from, which only shortens the
    // look (the answer is the same).
    std::uint8_t Find(const Vec& t, std::int64_t& distance, int except = -1,
                      const Slot* hint = nullptr, std::uint8_t hintSlot = 0) const {
        const std::int64_t key = Key(t);
        std::size_t hi = static_cast<std::size_t>(
            std::lower_bound(m_items.begin(), m_items.begin() + static_cast<std::ptrdiff_t>(m_n),
                             key, [](const Item& a, std::int64_t k) { return a.key < k; }) -
            m_items.begin());
        std::size_t lo = hi;  // items below lo and from hi on are left to look at
        std::int64_t best = kFar;
        std::uint8_t slot = 0;
        if (hint) {
            best = Distance(t, hint->p);
            slot = hintSlot;
        }
        const auto beyond = [&](std::int64_t gap) { return best != kFar && gap * gap > 4 * best; };
        for (;;) {
            const bool up = hi < m_n && !beyond(m_items[hi].key - key);
            const bool down = lo > 0 && !beyond(key - m_items[lo - 1].key);
            if (!up && !down) break;
            const bool takeUp =
                up && (!down || m_items[hi].key - key <= key - m_items[lo - 1].key);
            const Item& item = takeUp ? m_items[hi++] : m_items[--lo];
            if (item.slot == except) continue;
            const std::int64_t d = Distance(t, item.p);
            if (d < best || (d == best && item.slot < slot)) {
                best = d;
                slot = item.slot;
            }
        }
        distance = best;
        return slot;
    }

private:
    struct Item {
        std::int64_t key;
        Vec p;
        std::uint8_t slot;
    };
    std::array<Item, kPaletteEntries> m_items{};
    std::size_t m_n = 0;
};

// The histogram and what the rounds keep of each of its colours.
struct Histogram {
    Array<Colour> colours;
    Array<std::uint8_t> slot;       // the palette colour it takes
    Array<std::int64_t> distance;   // its distance to that colour
    std::size_t size = 0;
};

// Puts the inactive free slots, one at a time, where the weighted error is
// largest, until none is left or no colour is off its palette colour.
// True when any was placed.
bool Reseed(Histogram& h, Slots& slots) {
    bool placed = false;
    for (std::size_t k = 1; k < kPaletteEntries; ++k) {
        if (slots[k].fixed || slots[k].active) continue;
        std::int64_t worst = 0;
        std::size_t at = 0;
        for (std::size_t e = 0; e < h.size; ++e) {
            const std::int64_t d = h.distance[e];
            if (d == 0) continue;
            const std::int64_t cost = d * h.colours[e].weight;
            if (cost > worst) {
                worst = cost;
                at = e;
            }
        }
        if (worst == 0) return placed;
        Sums one;
        one.Add(h.colours[at].p, 1);
        const Slot s = BestStorable(one);
        slots[k].stored = s.stored;
        slots[k].p = s.p;
        slots[k].active = true;
        placed = true;
        for (std::size_t e = 0; e < h.size; ++e) {
            const std::int64_t d = Distance(h.colours[e].p, slots[k].p);
            if (d < h.distance[e]) {
                h.distance[e] = d;
                h.slot[e] = static_cast<std::uint8_t>(k);
            }
        }
    }
    return placed;
}

// Rounds of Lloyd's k-means over the histogram: every colour to its nearest
// candidate, every free slot with colours to the best colour it can hold for
// them (where that lowers their error), every free slot without colours to
// where the error is largest.
void Fit(Histogram& h, Slots& slots, bool freeOnly, int rounds = kMostRounds) {
    std::int64_t previous = kFar;
    for (int round = 0; round < rounds; ++round) {
        Nearest nearest;
        nearest.Build(slots, freeOnly);
        bool moved = false;
        std::int64_t total = 0;
        if (!nearest.Empty())
            for (std::size_t e = 0; e < h.size; ++e) {
                std::int64_t d = 0;
                const Slot& last = slots[h.slot[e]];
                const bool hint = last.active && !(freeOnly && last.fixed);
                const std::uint8_t k =
                    nearest.Find(h.colours[e].p, d, -1, hint ? &last : nullptr, h.slot[e]);
                moved = moved || k != h.slot[e];
                h.slot[e] = k;
                h.distance[e] = d;
                total += d * h.colours[e].weight;
            }
        else
            for (std::size_t e = 0; e < h.size; ++e) h.distance[e] = kUnplaced;
        std::array<Sums, kPaletteEntries> sums{};
        if (!nearest.Empty())
            for (std::size_t e = 0; e < h.size; ++e)
                sums[h.slot[e]].Add(h.colours[e].p, h.colours[e].weight);
        for (std::size_t k = 1; k < kPaletteEntries; ++k) {
            Slot& s = slots[k];
            if (s.fixed || !s.active) continue;
            if (sums[k].weight == 0) {
                s.active = false;  // to be placed again
                continue;
            }
            const Slot best = BestStorable(sums[k]);
            if (Cost(sums[k], best.p) < Cost(sums[k], s.p)) {
                s.stored = best.stored;
                s.p = best.p;
                moved = true;
            }
        }
        moved = Reseed(h, slots) || moved;
        if (!moved) break;
        if (previous != kFar && previous - total < previous / kSettled) break;
        previous = total;
    }
    // Free slots that no colour kept hold nothing.
    std::array<bool, kPaletteEntries> used{};
    Nearest nearest;
    nearest.Build(slots, false);
    for (std::size_t e = 0; e < h.size; ++e) {
        std::int64_t d = 0;
        h.slot[e] = nearest.Find(h.colours[e].p, d);
        h.distance[e] = d;
        used[h.slot[e]] = true;
    }
    for (std::size_t k = 1; k < kPaletteEntries; ++k)
        if (!slots[k].fixed && slots[k].active && !used[k]) slots[k].active = false;
}

std::int64_t Total(const Histogram& h) {
    std::int64_t total = 0;
    for (std::size_t e = 0; e < h.size; ++e) total += h.distance[e] * h.colours[e].weight;
    return total;
}

// Moves out of Lloyd's local optimum: the free palette colour whose loss
// costs least (its colours going to their next nearest) is taken away and
// placed where the weighted error is largest; the move is kept where the
// whole error fell, and the next is tried, else it is undone and the moves
// end. Then the rounds run again from where the moves left the palette. At
// most kMostMoves, fewer for a large histogram (kMoveWork colours' worth of
// looks in all).
constexpr std::size_t kMostMoves = 16;
constexpr std::size_t kMoveWork = std::size_t{1} << 21;
constexpr int kMoveRounds = 8;  // rounds after the moves

bool Improve(Histogram& h, Slots& slots) {
    Array<std::uint8_t> savedSlot;
    Array<std::int64_t> savedDistance;
    if (!savedSlot.Allocate(h.size) || !savedDistance.Allocate(h.size)) return false;
    const std::size_t moves = std::min(kMostMoves, kMoveWork / std::max<std::size_t>(h.size, 1));
    bool kept = false;
    for (std::size_t m = 0; m < moves; ++m) {
        Nearest nearest;
        nearest.Build(slots, false);
        std::array<std::int64_t, kPaletteEntries> loss{};
        for (std::size_t e = 0; e < h.size; ++e) {
            // A fixed slot is never taken away, so its colours' loss is not
            // needed; and where index 0 is the only colour, its colours have
            // no next nearest (their distance to one would be kFar).
            if (slots[h.slot[e]].fixed) continue;
            std::int64_t next = 0;
            nearest.Find(h.colours[e].p, next, h.slot[e]);
            loss[h.slot[e]] += (next - h.distance[e]) * h.colours[e].weight;
        }
        std::size_t cheapest = 0;
        for (std::size_t k = 1; k < kPaletteEntries; ++k)
            if (!slots[k].fixed && slots[k].active && (cheapest == 0 || loss[k] < loss[cheapest]))
                cheapest = k;
        if (cheapest == 0) break;
        const std::int64_t before = Total(h);
        const Slots saved = slots;
        for (std::size_t e = 0; e < h.size; ++e) {
            savedSlot[e] = h.slot[e];
            savedDistance[e] = h.distance[e];
            if (h.slot[e] != cheapest) continue;
            std::int64_t next = 0;
            h.slot[e] = nearest.Find(h.colours[e].p, next, static_cast<int>(cheapest));
            h.distance[e] = next;
        }
        slots[cheapest].active = false;
        Reseed(h, slots);
        if (Total(h) < before) {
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
    if (kept) Fit(h, slots, false, kMoveRounds);
    return true;
}

// The first palette of a repaint: boxes of colours cut in two, the box of
// the largest error first, along its axis of the largest spread, where the
// cut lowers the error most. The sums are taken on 0 to 255 (each component
// over 255, rounded), so that their squares stay within 64 bits.
void CutBoxes(Histogram& h, Slots& slots, Array<std::uint32_t>& order) {
    const auto q = [&](std::uint32_t e, std::size_t c) {
        return std::int64_t{(h.colours[e].p[c] + 127) / 255};
    };
    struct Box {
        std::size_t begin, end;
        std::int64_t error;
        std::size_t axis;
    };
    const auto measure = [&](std::size_t begin, std::size_t end) {
        std::int64_t w = 0;
        std::array<std::int64_t, 4> s{}, s2{};
        for (std::size_t i = begin; i < end; ++i) {
            const std::uint32_t e = order[i];
            const std::int64_t wt = h.colours[e].weight;
            w += wt;
            for (std::size_t c = 0; c < 4; ++c) {
                s[c] += wt * q(e, c);
                s2[c] += wt * q(e, c) * q(e, c);
            }
        }
        Box box{begin, end, 0, 0};
        std::int64_t widest = -1;
        for (std::size_t c = 0; c < 4; ++c) {
            const std::int64_t spread = s2[c] - s[c] * s[c] / w;
            box.error += spread;
            if (spread > widest) {
                widest = spread;
                box.axis = c;
            }
        }
        return box;
    };
    for (std::size_t e = 0; e < h.size; ++e) order[e] = static_cast<std::uint32_t>(e);
    std::vector<std::size_t> free;  // the slots the boxes' colours go to
    for (std::size_t k = 1; k < kPaletteEntries; ++k)
        if (!slots[k].fixed) free.push_back(k);
    if (free.empty()) return;
    std::vector<Box> boxes;
    boxes.reserve(kPaletteEntries);
    boxes.push_back(measure(0, h.size));
    while (boxes.size() < free.size()) {
        std::size_t pick = 0;
        for (std::size_t b = 1; b < boxes.size(); ++b)
            if (boxes[b].error > boxes[pick].error) pick = b;
        const Box box = boxes[pick];
        if (box.error <= 0) break;
        std::uint32_t* const first = order.Data() + box.begin;
        std::sort(first, order.Data() + box.end, [&](std::uint32_t a, std::uint32_t b) {
            const std::int64_t qa = q(a, box.axis), qb = q(b, box.axis);
            return qa != qb ? qa < qb : a < b;
        });
        // The cut that leaves the most of the sums' squares, between two
        // different values along the axis.
        std::int64_t wAll = 0;
        std::array<std::int64_t, 4> sAll{};
        for (std::size_t i = box.begin; i < box.end; ++i) {
            wAll += h.colours[order[i]].weight;
            for (std::size_t c = 0; c < 4; ++c) sAll[c] += h.colours[order[i]].weight * q(order[i], c);
        }
        std::int64_t wLeft = 0, bestGain = -1;
        std::array<std::int64_t, 4> sLeft{};
        std::size_t cut = box.begin;
        for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
            const std::uint32_t e = order[i];
            wLeft += h.colours[e].weight;
            for (std::size_t c = 0; c < 4; ++c) sLeft[c] += h.colours[e].weight * q(e, c);
            if (q(order[i + 1], box.axis) == q(e, box.axis)) continue;
            std::int64_t gain = 0;
            for (std::size_t c = 0; c < 4; ++c) {
                const std::int64_t right = sAll[c] - sLeft[c];
                gain += sLeft[c] * sLeft[c] / wLeft + right * right / (wAll - wLeft);
            }
            if (gain > bestGain) {
                bestGain = gain;
                cut = i + 1;
            }
        }
        if (bestGain < 0) {
            boxes[pick].error = 0;  // one value along its widest axis: left whole
            continue;
        }
        boxes[pick] = measure(box.begin, cut);
        boxes.push_back(measure(cut, box.end));
    }
    for (std::size_t b = 0; b < boxes.size(); ++b) {
        Sums sums;
        for (std::size_t i = boxes[b].begin; i < boxes[b].end; ++i)
            sums.Add(h.colours[order[i]].p, h.colours[order[i]].weight);
        const Slot s = BestStorable(sums);
        Slot& slot = slots[free[b]];
        slot.stored = s.stored;
        slot.p = s.p;
        slot.active = true;
    }
}

// Floyd-Steinberg in serpentine order over the pixels marked, each to the
// nearest palette colour of its colour plus the error diffused to it.
constexpr std::uint8_t kUnedited = 1;  // the pixel is extraction's own
constexpr std::uint8_t kDithered = 2;  // it takes part in the dithering

void Dither(ConstPixelBuffer pixels, const Array<std::uint8_t>& flags, const Slots& slots,
            RowIndices indices) {
    Nearest nearest;
    nearest.Build(slots, false);
    std::array<Vec, kTextureWidth> rows[2]{};
    for (std::size_t y = 0; y < kTextureHeight; ++y) {
        std::array<Vec, kTextureWidth>& here = rows[y % 2];
        std::array<Vec, kTextureWidth>& below = rows[(y + 1) % 2];
        below.fill(Vec{});
        const bool forward = y % 2 == 0;
        const auto take = [&](std::array<Vec, kTextureWidth>& row, std::size_t x,
                              std::ptrdiff_t dx, std::size_t yy, const Vec& e, std::int32_t part) {
            const std::ptrdiff_t xx = static_cast<std::ptrdiff_t>(x) + dx;
            if (xx < 0 || xx >= static_cast<std::ptrdiff_t>(kTextureWidth) || yy >= kTextureHeight)
                return;
            if (!(flags[yy * kTextureWidth + static_cast<std::size_t>(xx)] & kDithered)) return;
            for (std::size_t c = 0; c < 4; ++c)
                row[static_cast<std::size_t>(xx)][c] += e[c] * part / 16;
        };
        for (std::size_t n = 0; n < kTextureWidth; ++n) {
            const std::size_t x = forward ? n : kTextureWidth - 1 - n;
            const std::size_t i = y * kTextureWidth + x;
            if (!(flags[i] & kDithered)) continue;
            Vec t = OfPixel(&pixels[i * 4]);
            t[3] = std::clamp(t[3] + here[x][3], 0, kFull);
            for (std::size_t c = 0; c < 3; ++c) t[c] = std::clamp(t[c] + here[x][c], 0, t[3]);
            std::int64_t d = 0;
            const std::uint8_t k = nearest.Find(t, d);
            indices[i] = k;
            Vec e;
            for (std::size_t c = 0; c < 4; ++c) e[c] = t[c] - slots[k].p[c];
            const std::ptrdiff_t ahead = forward ? 1 : -1;
            take(here, x, ahead, y, e, 7);
            take(below, x, -ahead, y + 1, e, 3);
            take(below, x, 0, y + 1, e, 5);
            take(below, x, ahead, y + 1, e, 1);
        }
    }
}

// Where kImage starts: the palette and indices of kEdits on the same image.
struct Start {
    const std::uint8_t* palette;
    const std::uint8_t* indices;
};

// `start`: kImage from kEdits' result, Improve's moves included (from a
// start without them, kImage's rounds can settle in an optimum worse than
// kEdits' own); `cut`: the free slots' first colours by CutBoxes (kRepaint
// always).
Reduction Reduce(ConstPixelBuffer pixels, Palette palette, RowIndices indices,
                 const ReduceOptions& options, ReduceResult& result, const Start* start,
                 bool cut) {
    result = ReduceResult{};
    const ReducePolicy policy = options.policy;
    Slots slots;
    std::array<std::uint32_t, kPaletteEntries> own{};  // each slot's pixel word (0: zero)
    for (std::size_t k = 0; k < kPaletteEntries; ++k) {
        std::memcpy(slots[k].stored.data(), &palette[k * 4], 4);
        if (k == 0) continue;
        const std::uint8_t* c = &palette[k * 4];
        const std::uint8_t px[4] = {c[2], c[1], c[0], ExpandAlpha(c[3])};
        own[k] = WordAt(px);
        slots[k].p = OfStored(slots[k].stored);
    }
    slots[0].fixed = slots[0].active = true;  // clear: always the zero pixel

    // The histogram's colours by pixel word: open addressing over 2^19
    // slots, twice the most colours a texture can have, so that a look-up
    // almost always ends at its first slot. Entries come in the order their
    // colours first appear, which makes every tie below fall the same way.
    constexpr std::size_t kTableBits = 19;
    Array<std::uint32_t> tableWord;
    Array<std::uint32_t> tableEntry;  // entry + 1; 0: an empty slot
    Array<std::uint32_t> entryOf;
    Array<std::uint8_t> flags;  // of each pixel: kUnedited, kDithered
    Histogram h;
    if (!tableWord.Allocate(std::size_t{1} << kTableBits) ||
        !tableEntry.AllocateZeroed(std::size_t{1} << kTableBits) || !entryOf.Allocate(kTexelCount) ||
        !flags.Allocate(kTexelCount))
        return Reduction::kNoMemory;

    // What stays: clear pixels the texture had clear, and with kEdits every
    // pixel extraction gives as it is. `needed` are the slots they keep.
    constexpr std::uint32_t kMoves = 0xFFFFFFFF;
    std::array<bool, kPaletteEntries> needed{};
    std::size_t movable = 0;
    for (std::size_t i = 0; i < kTexelCount; ++i) {
        const std::uint8_t* px = &pixels[i * 4];
        const std::uint32_t word = WordAt(px);
        const bool unedited = word == own[indices[i]];
        flags[i] = unedited ? kUnedited : 0;
        const bool stays = px[3] == 0 ? unedited && policy != ReducePolicy::kRepaint
                                      : unedited && policy == ReducePolicy::kEdits;
        entryOf[i] = kMoves;
        if (px[3] == 0 && !stays) {
            entryOf[i] = kMoves - 1;  // index 0
        } else if (stays) {
            needed[indices[i]] = true;
        } else {
            entryOf[i] = kMoves - 2;  // a colour of the histogram
            ++movable;
        }
    }
    // A slot that repeats the colour of a lower needed slot gives its pixels
    // to that twin (the zero colour's twin is index 0). kImage from kEdits'
    // result does the same, or the clear pixels kEdits gave to a twin would
    // hold on to a slot that kEdits filled with an edit's colour.
    std::array<std::uint8_t, kPaletteEntries> twin{};
    for (std::size_t k = 0; k < kPaletteEntries; ++k) twin[k] = static_cast<std::uint8_t>(k);
    if (policy == ReducePolicy::kEdits || start)
        for (std::size_t k = 1; k < kPaletteEntries; ++k) {
            if (!needed[k]) continue;
            for (std::size_t j = 0; j < k; ++j)
                if ((j == 0 || needed[j]) && twin[j] == j && own[j] == own[k]) {
                    twin[k] = static_cast<std::uint8_t>(j);
                    break;
                }
        }
    for (std::size_t k = 1; k < kPaletteEntries; ++k) {
        Slot& s = slots[k];
        s.fixed = needed[k] && twin[k] == k;
        // Free slots are placed anew (kImage: from kEdits' palette, below).
        s.active = s.fixed;
    }
    if (start) {
        // kImage goes on from kEdits' palette: each slot its pixels kept.
        std::array<bool, kPaletteEntries> used{};
        for (std::size_t i = 0; i < kTexelCount; ++i) used[start->indices[i]] = true;
        for (std::size_t k = 1; k < kPaletteEntries; ++k) {
            if (slots[k].fixed) continue;
            std::memcpy(slots[k].stored.data(), start->palette + k * 4, 4);
            slots[k].p = OfStored(slots[k].stored);
            slots[k].active = used[k];
        }
    }
    if (policy == ReducePolicy::kRepaint)
        for (std::size_t k = 1; k < kPaletteEntries; ++k) slots[k].fixed = slots[k].active = false;

    // The histogram: the colours of the pixels that may change.
    if (!h.colours.Allocate(movable + 1) || !h.slot.Allocate(movable + 1) ||
        !h.distance.Allocate(movable + 1))
        return Reduction::kNoMemory;
    constexpr std::size_t kMask = (std::size_t{1} << kTableBits) - 1;
    for (std::size_t i = 0; i < kTexelCount; ++i) {
        if (entryOf[i] != kMoves - 2) continue;
        const std::uint32_t word = WordAt(&pixels[i * 4]);
        std::size_t at = (word * 2654435761u) >> (32 - kTableBits);
        while (tableEntry[at] != 0 && tableWord[at] != word) at = (at + 1) & kMask;
        if (tableEntry[at] == 0) {
            tableWord[at] = word;
            h.colours[h.size++] = Colour{OfPixel(&pixels[i * 4]), 0};
            tableEntry[at] = static_cast<std::uint32_t>(h.size);
        }
        const std::uint32_t e = tableEntry[at] - 1;
        ++h.colours[e].weight;
        entryOf[i] = e;
    }
    for (std::size_t e = 0; e < h.size; ++e) {
        h.slot[e] = 0;
        h.distance[e] = kUnplaced;
    }

    if ((cut || policy == ReducePolicy::kRepaint) && h.size > 0) {
        Array<std::uint32_t> order;
        if (!order.Allocate(h.size)) return Reduction::kNoMemory;
        CutBoxes(h, slots, order);
    }
    const bool slotsOnly = options.slotsOnly && policy == ReducePolicy::kEdits;
    if (h.size > 0) Fit(h, slots, slotsOnly);
    if (h.size > 0 && !slotsOnly && !Improve(h, slots)) return Reduction::kNoMemory;

    // The indices: pixels that stay keep theirs (or their twin's), the rest
    // take their colour's palette colour, or the dithered one.
    for (std::size_t i = 0; i < kTexelCount; ++i) {
        const std::uint32_t e = entryOf[i];
        if (e == kMoves) {
            indices[i] = twin[indices[i]];
        } else if (e == kMoves - 1) {
            indices[i] = 0;
        } else {
            indices[i] = h.slot[e];
            if (options.dither && h.distance[e] > 0) flags[i] |= kDithered;
        }
    }
    if (options.dither) Dither(pixels, flags, slots, indices);

    for (std::size_t k = 1; k < kPaletteEntries; ++k)
        if (!slots[k].fixed && slots[k].active)
            std::memcpy(&palette[k * 4], slots[k].stored.data(), 4);
    // What it cost, against the colours as now stored. A pixel changed is
    // one that extraction will not give as the image has it; two clear
    // pixels are one colour whatever their RGB (a repaint gives every clear
    // pixel index 0, and so drops the RGB hidden under alpha 0 there, which
    // shows nothing).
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
    for (std::size_t i = 0; i < kTexelCount; ++i) {
        const std::uint8_t* px = &pixels[i * 4];
        const std::size_t k = indices[i];
        result.error += static_cast<std::uint64_t>(Distance(OfPixel(px), nowP[k]));
        if (now[k] != WordAt(px) && !(nowClear[k] && px[3] == 0)) {
            ++result.changed;
            result.unedited += (flags[i] & kUnedited) != 0;
        }
    }
    return Reduction::kOk;
}

}  // namespace

Reduction ReduceImage(ConstPixelBuffer pixels, Palette palette, RowIndices indices,
                      const ReduceOptions& options, ReduceResult& result) {
    if (options.policy != ReducePolicy::kImage)
        return Reduce(pixels, palette, indices, options, result, nullptr, false);
    // The whole image's error from the best that keeps every unedited pixel:
    // every round after lowers it, so kImage is never worse than kEdits.
    std::array<std::uint8_t, kPaletteSize> startPalette;
    std::copy(palette.begin(), palette.end(), startPalette.begin());
    ByteBuffer startIndices = ByteBuffer::Allocate(kIndexBlockSize);
    ByteBuffer cutIndices = ByteBuffer::Allocate(kIndexBlockSize);
    if (startIndices.empty() || cutIndices.empty()) return Reduction::kNoMemory;
    std::copy(indices.begin(), indices.end(), startIndices.data());
    std::copy(indices.begin(), indices.end(), cutIndices.data());
    std::array<std::uint8_t, kPaletteSize> cutPalette = startPalette;
    ReduceResult first, cutResult;
    const ReduceOptions edits{ReducePolicy::kEdits, false, false};
    if (Reduce(pixels, Palette(startPalette), RowIndices(startIndices.data(), kIndexBlockSize),
               edits, first, nullptr, false) != Reduction::kOk)
        return Reduction::kNoMemory;
    // Where the edit covers much of the texture, the texture's colours are a
    // poor start: the same rounds from boxes cut over the whole image (the
    // clear colours that clear pixels keep still fixed) are tried too, and
    // the one of less error is taken (the first on a tie).
    if (Reduce(pixels, Palette(cutPalette), RowIndices(cutIndices.data(), kIndexBlockSize),
               options, cutResult, nullptr, true) != Reduction::kOk)
        return Reduction::kNoMemory;
    const Start start{startPalette.data(), startIndices.data()};
    if (Reduce(pixels, palette, indices, options, result, &start, false) != Reduction::kOk)
        return Reduction::kNoMemory;
    if (cutResult.error < result.error) {
        std::copy(cutPalette.begin(), cutPalette.end(), palette.begin());
        std::copy(cutIndices.data(), cutIndices.data() + kIndexBlockSize, indices.begin());
        result = cutResult;
    }
    return Reduction::kOk;
}

double ReducedPsnr(std::uint64_t error) {
    if (error == 0) return std::numeric_limits<double>::infinity();
    const double mse = static_cast<double>(error) / kFull / (4.0 * kTexelCount);
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

std::uint64_t PixelError(ConstPixelBuffer a, ConstPixelBuffer b) {
    std::uint64_t error = 0;
    for (std::size_t i = 0; i < kTexelCount; ++i)
        error += static_cast<std::uint64_t>(Distance(OfPixel(&a[i * 4]), OfPixel(&b[i * 4])));
    return error;
}

}  // namespace rezirod
