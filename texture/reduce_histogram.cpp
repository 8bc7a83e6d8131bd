#include "texture/reduce_histogram.h"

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

}  // namespace

bool BuildHistogram(ConstPixelBuffer pixels, std::size_t movable, PixelMarks& marks, Histogram& h) {
    // At most twice as many places as colours can come (a texture's pixels
    // at most: 2^19 places).
    unsigned most = kFirstBits;
    while ((std::size_t{1} << most) < 2 * movable) ++most;
    h.size = 0;
    Table table;
    if (!table.Start(kFirstBits < most ? kFirstBits : most)) return false;
    std::uint32_t lastWord = 0;
    Place* last = nullptr;  // the place of the last movable pixel's word
    for (std::size_t i = 0; i < kTexelCount; ++i) {
        if (marks.entry[i] != kMovable) continue;
        const std::uint32_t word = WordAt(&pixels[i * 4]);
        if (last == nullptr || word != lastWord) {
            last = table.Find(word);
            lastWord = word;
            if (last->entry == 0) {
                *last = Place{word, static_cast<std::uint32_t>(++h.size), 0};
                if (2 * h.size > table.Size() && table.Bits() < most) {
                    if (!table.Grow(table.Bits() + 1)) {
                        h.size = 0;
                        return false;
                    }
                    last = table.Find(word);
                }
            }
        }
        ++last->weight;
        marks.entry[i] = last->entry - 1;
    }
    if (!h.colours.Allocate(h.size + 1) || !h.slot.Allocate(h.size + 1) ||
        !h.distance.Allocate(h.size + 1)) {
        h.size = 0;
        return false;
    }
    for (std::size_t at = 0; at < table.Size(); ++at) {
        const Place& place = table[at];
        if (place.entry == 0) continue;
        std::uint8_t px[4];
        std::memcpy(px, &place.word, 4);
        h.colours[place.entry - 1] = Colour{OfPixel(px), place.weight};
    }
    h.colours[h.size] = Colour{};
    for (std::size_t e = 0; e < h.size; ++e) {
        h.slot[e] = 0;
        h.distance[e] = kUnplaced;
    }
    return true;
}

}  // namespace rezirod::reduce
