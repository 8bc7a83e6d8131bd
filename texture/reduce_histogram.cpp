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

// The fewest pixels that may change for which the count is split into row
// pieces: below it the one pass is quicker than the pieces' hand-over,
// merge and second pass over the marks.
constexpr std::size_t kLeastToSplit = 2 * kRowPiecePixels;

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
    // into the cache, so that look-ups whose words are known ahead wait on
    // memory side by side instead of one after another.
    void Prefetch(std::uint32_t word) const { __builtin_prefetch(&m_places[Hash(word)]); }
    // Twice as many places, every colour moved to its own; false when the
    // memory cannot be had.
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

// Counts the movable pixels of [begin, end) (at most `movable`) into
// `table`, numbering their colours as they first appear from 0 in `size`,
// each pixel's mark its entry. False when the memory cannot be had.
bool Count(ConstPixelBuffer pixels, std::size_t begin, std::size_t end, std::size_t movable,
           std::uint32_t* entry, Table& table, std::size_t& size) {
    const unsigned most = MostBits(movable);
    size = 0;
    if (!table.Start(kFirstBits < most ? kFirstBits : most)) return false;
    std::uint32_t lastWord = 0;
    Place* last = nullptr;  // the place of the last movable pixel's word
    for (std::size_t i = begin; i < end; ++i) {
        if (entry[i] != kMovable) continue;
        const std::uint32_t word = WordAt(&pixels[i * 4]);
        if (last == nullptr || word != lastWord) {
            last = table.Find(word);
            lastWord = word;
            if (last->entry == 0) {
                *last = Place{word, static_cast<std::uint32_t>(++size), 0};
                if (2 * size > table.Size() && table.Bits() < most) {
                    if (!table.Grow(table.Bits() + 1)) return false;
                    last = table.Find(word);
                }
            }
        }
        ++last->weight;
        entry[i] = last->entry - 1;
    }
    return true;
}

// The histogram's colours for at most `colours` colours and the zero colour
// after them; false when the memory cannot be had.
bool AllocateColours(std::size_t colours, Histogram& h) {
    return h.colours.Allocate(colours + 1);
}

// The rest of the histogram for its `size` colours, each on slot 0 at
// kUnplaced; false when the memory cannot be had.
bool AllocateRest(Histogram& h) {
    if (!h.slot.Allocate(h.size + 1) || !h.distance.Allocate(h.size + 1)) return false;
    h.colours[h.size] = Colour{};
    for (std::size_t e = 0; e < h.size; ++e) {
        h.slot[e] = 0;
        h.distance[e] = kUnplaced;
    }
    return true;
}

Colour ColourOf(std::uint32_t word, std::uint32_t weight) {
    std::uint8_t px[4];
    std::memcpy(px, &word, 4);
    return Colour{OfPixel(px), weight};
}

// The whole count in one pass on the calling thread.
bool BuildInOnePass(ConstPixelBuffer pixels, std::size_t movable, PixelMarks& marks,
                    Histogram& h) {
    Table table;
    if (!Count(pixels, 0, kTexelCount, movable, marks.entry.Data(), table, h.size) ||
        !AllocateColours(h.size, h))
        return false;
    for (std::size_t at = 0; at < table.Size(); ++at) {
        const Place& place = table[at];
        if (place.entry != 0) h.colours[place.entry - 1] = ColourOf(place.word, place.weight);
    }
    return true;
}

// A row piece's count: its colours' words and counts by its own entries,
// in the order they first appear in its rows; the words become the
// colours' entries in the whole histogram once they are merged.
struct PieceCount {
    Array<std::uint32_t> words;
    Array<std::uint32_t> weights;
    std::size_t size = 0;
    bool ok = false;
};

// Each row piece counted into a table of its own, grown with its own
// colours and freed at its end, its marks its own entries.
void CountPieces(ConstPixelBuffer pixels, PixelMarks& marks, PieceRunner* runner,
                 std::array<PieceCount, kRowPieces>& counts) {
    auto rows = [&](std::size_t piece, std::size_t begin, std::size_t end) {
        PieceCount& c = counts[piece];
        Table table;
        std::size_t size = 0;
        if (!Count(pixels, begin, end, end - begin, marks.entry.Data(), table, size) || !c.words.Allocate(size) ||
            !c.weights.Allocate(size))
            return;
        std::uint32_t* const words = c.words.Data();
        std::uint32_t* const weights = c.weights.Data();
        for (std::size_t at = 0; at < table.Size(); ++at) {
            const Place& place = table[at];
            if (place.entry == 0) continue;
            words[place.entry - 1] = place.word;
            weights[place.entry - 1] = place.weight;
        }
        c.size = size;
        c.ok = true;
    };
    RunRows(runner, rows);
}

// The pieces' colours merged in piece order and each piece's own order:
// a colour not yet found takes the next entry, which is the order colours
// first appear in row order; each piece's words become its entries.
bool Merge(std::array<PieceCount, kRowPieces>& counts, Histogram& h) {
    // How many colours ahead a look-up's place is asked for: the table of
    // a texture of noise is far larger than the nearest caches.
    constexpr std::size_t kAhead = 16;
    std::size_t found = 0;
    for (const PieceCount& c : counts) found += c.size;
    Table table;
    if (!table.Start(MostBits(found)) || !AllocateColours(found, h)) return false;
    for (PieceCount& c : counts) {
        std::uint32_t* const words = c.words.Data();
        const std::uint32_t* const weights = c.weights.Data();
        for (std::size_t own = 0; own < c.size; ++own) {
            if (own + kAhead < c.size) table.Prefetch(words[own + kAhead]);
            Place* const place = table.Find(words[own]);
            if (place->entry == 0) {
                *place = Place{words[own], static_cast<std::uint32_t>(++h.size), 0};
                h.colours[h.size - 1] = ColourOf(words[own], 0);
            }
            h.colours[place->entry - 1].weight += weights[own];
            words[own] = place->entry - 1;
        }
    }
    return true;
}

// Each row piece's marks from its own entries to the histogram's.
void Renumber(PixelMarks& marks, PieceRunner* runner,
              const std::array<PieceCount, kRowPieces>& counts) {
    auto rows = [&](std::size_t piece, std::size_t begin, std::size_t end) {
        std::uint32_t* const entry = marks.entry.Data();
        const std::uint32_t* const to = counts[piece].words.Data();
        for (std::size_t i = begin; i < end; ++i)
            if (entry[i] < kMovable) entry[i] = to[entry[i]];
    };
    RunRows(runner, rows);
}

// The count split into row pieces on `runner`: the same histogram as the
// one pass, entry for entry.
bool BuildInPieces(ConstPixelBuffer pixels, PixelMarks& marks, PieceRunner* runner,
                   Histogram& h) {
    std::array<PieceCount, kRowPieces> counts;
    CountPieces(pixels, marks, runner, counts);
    for (const PieceCount& c : counts)
        if (!c.ok) return false;
    if (!Merge(counts, h)) return false;
    Renumber(marks, runner, counts);
    return true;
}

}  // namespace

bool BuildHistogram(ConstPixelBuffer pixels, std::size_t movable, PixelMarks& marks, Histogram& h,
                    PieceRunner* runner) {
    h.size = 0;
    bool ok = false;
    if (runner == nullptr || movable < kLeastToSplit) {
        ok = BuildInOnePass(pixels, movable, marks, h);
    } else {
        ok = BuildInPieces(pixels, marks, runner, h);
    }
    ok = ok && AllocateRest(h);
    if (!ok) h.size = 0;
    return ok;
}

}  // namespace rezirod::reduce
