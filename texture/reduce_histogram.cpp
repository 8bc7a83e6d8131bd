#include "texture/reduce_histogram.h"

#include <array>
#include <cstring>

namespace rezirod::reduce {
namespace {

// A place of the table: a colour's pixel word, its entry + 1 (0: an empty
// place) and its count of pixels.
struct Place {
    std::uint32_t word;
    std::uint32_t entry;
    std::uint32_t weight;
};

// The table's first size, in bits of its number of places.
constexpr unsigned kFirstBits = 10;

// The fewest pixels that may change for which the count may be split into
// row pieces, and the fewest colours the first row piece must have among
// each kManyShare of its pixels that may change: with fewer, the colours
// come in runs and are found again from a small table, and the one pass
// costs less than the pieces' hand-over, their merge and the second pass
// over the marks (a lettering's 178 colours in its first piece of 16,384
// pixels; noise, or a smooth picture's gradients, 13,000 to 16,384).
constexpr std::size_t kLeastToSplit = 2 * kRowPiecePixels;
constexpr std::size_t kManyShare = 8;

// How many colours ahead the merge asks for a look-up's place: the table of
// a texture of noise is far larger than the nearest caches, and look-ups
// whose words are known ahead then wait on memory side by side instead of
// one after another.
constexpr std::size_t kAhead = 16;

class Table {
public:
    bool Start(unsigned bits) { return Grow(bits); }
    // The place of `word`, new when it was not there. Its place stays valid
    // until the next growth.
    Place* Find(std::uint32_t word) {
        std::size_t at = Hash(word);
        while (m_places[at].entry != 0 && m_places[at].word != word) at = (at + 1) & m_mask;
        return &m_places[at];
    }
    // Asks for the place where a look-up of `word` starts to be brought
    // into the cache.
    void Prefetch(std::uint32_t word) const { __builtin_prefetch(&m_places[Hash(word)]); }
    // A table of 2^bits places, every colour moved to its own; false when
    // the memory cannot be had.
    bool Grow(unsigned bits) {
        Array<Place> old = std::move(m_places);
        const std::size_t oldSize = m_size;
        if (!m_places.AllocateZeroed(std::size_t{1} << bits)) return false;
        m_bits = bits;
        m_size = std::size_t{1} << bits;
        m_mask = m_size - 1;
        for (std::size_t i = 0; i < oldSize; ++i)
            if (old[i].entry != 0) *Find(old[i].word) = old[i];
        return true;
    }
    unsigned Bits() const { return m_bits; }
    std::size_t Size() const { return m_size; }
    const Place& operator[](std::size_t i) const { return m_places[i]; }

private:
    std::size_t Hash(std::uint32_t word) const { return (word * 2654435761u) >> (32 - m_bits); }
    Array<Place> m_places;
    std::size_t m_size = 0, m_mask = 0;
    unsigned m_bits = 0;
};

// The bits of a table at least twice as large as `colours` can make it.
unsigned MostBits(std::size_t colours) {
    unsigned bits = kFirstBits;
    while ((std::size_t{1} << bits) < 2 * colours) ++bits;
    return bits;
}

// A count of pixels into a table that grows with the colours found,
// numbered from 0 as they first appear in the rows counted, in order.
class Count {
public:
    // For at most `movable` pixels; false when the memory cannot be had.
    bool Start(std::size_t movable) {
        m_most = MostBits(movable);
        m_size = 0;
        return m_table.Start(kFirstBits < m_most ? kFirstBits : m_most);
    }
    // Counts the movable pixels of [begin, end), each pixel's mark its
    // entry; false when the memory cannot be had.
    bool Add(ConstPixelBuffer pixels, std::uint32_t* entry, std::size_t begin, std::size_t end) {
        // On locals: to the compiler, a store of a mark or of a place might
        // change the members.
        const unsigned most = m_most;
        std::size_t size = m_size;
        std::uint32_t lastWord = 0;
        Place* last = nullptr;  // the place of the last movable pixel's word
        for (std::size_t i = begin; i < end; ++i) {
            if (entry[i] != kMovable) continue;
            const std::uint32_t word = WordAt(&pixels[i * 4]);
            if (last == nullptr || word != lastWord) {
                last = m_table.Find(word);
                lastWord = word;
                if (last->entry == 0) {
                    *last = Place{word, static_cast<std::uint32_t>(++size), 0};
                    if (2 * size > m_table.Size() && m_table.Bits() < most) {
                        if (!m_table.Grow(m_table.Bits() + 1)) return false;
                        last = m_table.Find(word);
                    }
                }
            }
            ++last->weight;
            entry[i] = last->entry - 1;
        }
        m_size = size;
        return true;
    }
    std::size_t Size() const { return m_size; }
    Table& Places() { return m_table; }
    // A new colour's entry + 1: the next entry, which Size() then counts.
    std::uint32_t Take() { return static_cast<std::uint32_t>(++m_size); }

private:
    Table m_table;
    std::size_t m_size = 0;
    unsigned m_most = 0;
};

// The colour of a pixel word, with its count.
Colour ColourOf(std::uint32_t word, std::uint32_t weight) {
    std::uint8_t px[4];
    std::memcpy(px, &word, 4);
    return Colour{OfPixel(px), weight};
}

// The count's colours, as far as it has counted, into the histogram's
// colours, which have room for them.
void CopyColours(Count& count, Histogram& h) {
    const Table& table = count.Places();
    for (std::size_t at = 0; at < table.Size(); ++at) {
        const Place& place = table[at];
        if (place.entry != 0) h.colours[place.entry - 1] = ColourOf(place.word, place.weight);
    }
}

// The rest of the histogram, every colour on slot 0 at kUnplaced; false
// when the memory cannot be had.
bool PlaceNone(Histogram& h) {
    if (!h.slot.Allocate(h.size + 1) || !h.distance.Allocate(h.size + 1)) return false;
    for (std::size_t e = 0; e < h.size; ++e) {
        h.slot[e] = 0;
        h.distance[e] = kUnplaced;
    }
    return true;
}

// A later row piece's count: its colours' words and counts by its own
// entries, in the order they first appear in its rows; once merged, the
// words become the colours' entries in the whole count.
struct PieceCount {
    Array<std::uint32_t> words;
    Array<std::uint32_t> weights;
    std::size_t size = 0;
    bool ok = false;
};

using LaterPieces = std::array<PieceCount, kRowPieces - 1>;

// Each row piece after the first counted into a table of its own, grown
// with its own colours and freed at its end, its marks its own entries.
void CountLaterPieces(ConstPixelBuffer pixels, PixelMarks& marks, PieceRunner* runner,
                      LaterPieces& counts) {
    auto each = [&](std::size_t piece) {
        const std::size_t begin = (piece + 1) * kRowPiecePixels;
        PieceCount& c = counts[piece];
        Count count;
        if (!count.Start(kRowPiecePixels) ||
            !count.Add(pixels, marks.entry.Data(), begin, begin + kRowPiecePixels) ||
            !c.words.Allocate(count.Size()) || !c.weights.Allocate(count.Size()))
            return;
        std::uint32_t* const words = c.words.Data();
        std::uint32_t* const weights = c.weights.Data();
        const Table& table = count.Places();
        for (std::size_t at = 0; at < table.Size(); ++at) {
            const Place& place = table[at];
            if (place.entry == 0) continue;
            words[place.entry - 1] = place.word;
            weights[place.entry - 1] = place.weight;
        }
        c.size = count.Size();
        c.ok = true;
    };
    RunEach(runner, kRowPieces - 1, each);
}

// The later pieces' colours merged into the first piece's count, in piece
// order and each piece's own order: a colour not found yet takes the next
// entry, which is the order colours first appear in row order. The
// histogram's colours, allocated for every colour the pieces found, take
// the first piece's, then each new one as it comes, in the order of their
// entries, and the counts of those found again; the table grows once, to
// the size for them all. Each piece's words become its entries in the
// whole count.
bool Merge(LaterPieces& counts, Count& count, Histogram& h) {
    std::size_t found = count.Size();
    for (const PieceCount& c : counts) found += c.size;
    if (!h.colours.Allocate(found + 1)) return false;
    CopyColours(count, h);
    Table& table = count.Places();
    if (MostBits(found) > table.Bits() && !table.Grow(MostBits(found))) return false;
    Colour* const colours = h.colours.Data();
    for (PieceCount& c : counts) {
        std::uint32_t* const words = c.words.Data();
        const std::uint32_t* const weights = c.weights.Data();
        for (std::size_t own = 0; own < c.size; ++own) {
            if (own + kAhead < c.size) table.Prefetch(words[own + kAhead]);
            Place* const place = table.Find(words[own]);
            if (place->entry == 0) {
                *place = Place{words[own], count.Take(), 0};
                colours[place->entry - 1] = ColourOf(words[own], weights[own]);
            } else {
                colours[place->entry - 1].weight += weights[own];
            }
            words[own] = place->entry - 1;
        }
    }
    h.size = count.Size();
    colours[h.size] = Colour{};
    return true;
}

// Each later row piece's marks from its own entries to the whole count's.
void Renumber(PixelMarks& marks, PieceRunner* runner, const LaterPieces& counts) {
    auto each = [&](std::size_t piece) {
        std::uint32_t* const entry = marks.entry.Data();
        const std::uint32_t* const to = counts[piece].words.Data();
        const std::size_t begin = (piece + 1) * kRowPiecePixels;
        for (std::size_t i = begin; i < begin + kRowPiecePixels; ++i)
            if (entry[i] < kMovable) entry[i] = to[entry[i]];
    };
    RunEach(runner, kRowPieces - 1, each);
}

// The later row pieces counted on `runner` and merged into `count`, which
// holds the first piece's: the one pass's count, entry for entry, and its
// colours.
bool CountInPieces(ConstPixelBuffer pixels, PixelMarks& marks, PieceRunner* runner, Count& count,
                   Histogram& h) {
    LaterPieces counts;
    CountLaterPieces(pixels, marks, runner, counts);
    for (const PieceCount& c : counts)
        if (!c.ok) return false;
    if (!Merge(counts, count, h)) return false;
    count = Count{};
    Renumber(marks, runner, counts);
    return true;
}

// The count's colours once it has counted every pixel; false when the
// memory cannot be had.
bool ColoursOf(Count& count, Histogram& h) {
    h.size = count.Size();
    if (!h.colours.Allocate(h.size + 1)) return false;
    CopyColours(count, h);
    h.colours[h.size] = Colour{};
    return true;
}

// The count of every movable pixel and its colours: in one pass, or, on a
// runner with many pixels that may change, the first row piece in that
// pass and then, when its colours are many, the later pieces each apart.
bool CountAll(ConstPixelBuffer pixels, std::size_t movable, PixelMarks& marks, PieceRunner* runner,
              Histogram& h) {
    std::uint32_t* const entry = marks.entry.Data();
    Count count;
    if (!count.Start(movable)) return false;
    if (runner == nullptr || movable < kLeastToSplit)
        return count.Add(pixels, entry, 0, kTexelCount) && ColoursOf(count, h);
    if (!count.Add(pixels, entry, 0, kRowPiecePixels)) return false;
    std::size_t first = 0;
    for (std::size_t i = 0; i < kRowPiecePixels; ++i) first += entry[i] < kMovable;
    if (count.Size() * kManyShare < first)
        return count.Add(pixels, entry, kRowPiecePixels, kTexelCount) && ColoursOf(count, h);
    return CountInPieces(pixels, marks, runner, count, h);
}

}  // namespace

bool BuildHistogram(ConstPixelBuffer pixels, std::size_t movable, PixelMarks& marks, Histogram& h,
                    PieceRunner* runner) {
    h.size = 0;
    const bool ok = CountAll(pixels, movable, marks, runner, h) && PlaceNone(h);
    if (!ok) h.size = 0;
    return ok;
}

bool ShareHistogram(Histogram& from, Histogram& to) {
    to.colours.Borrow(from.colours.Data());
    to.size = from.size;
    return PlaceNone(to);
}

}  // namespace rezirod::reduce
