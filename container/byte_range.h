// The bytes of a chunk that an entry is made of, and when two entries share
// any.
//
// An entry is read from three parts of its chunk: its entry word (4 bytes),
// its index block (262,144 bytes) and its palette (1,024 bytes), placed as
// container/layout.h says. Converting it rewrites the last two in place.
// Nothing keeps the parts of different entries apart, so one entry's
// conversion may rewrite bytes that a later entry is read from; entries that
// share no byte give the same texels in any order, and at the same time.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <map>
#include <span>

#include "container/layout.h"
#include "texture/geometry.h"

namespace rezirod {

// The bytes from `begin` up to, not including, `end`, as chunk offsets.
struct ByteRange {
    std::uint64_t begin;
    std::uint64_t end;
};

constexpr bool ShareBytes(const ByteRange& a, const ByteRange& b) {
    return a.begin < b.end && b.begin < a.end;
}

enum class EntryPart { kWord, kIndexBlock, kPalette };

// One part of an entry and its bytes.
struct PartRange {
    EntryPart part;
    ByteRange bytes;
};

constexpr ByteRange WordBytes(std::uint64_t wordAt) { return {wordAt, wordAt + kEntryWordSize}; }
constexpr ByteRange IndexBlockBytes(const EntryPlace& p) {
    return {p.indexBlock, p.indexBlock + kIndexBlockSize};
}
constexpr ByteRange PaletteBytes(const EntryPlace& p) {
    return {p.palette, p.palette + kPaletteSize};
}

// The parts that converting the entry rewrites in place.
constexpr std::array<PartRange, 2> RearrangedParts(const EntryPlace& p) {
    return {{{EntryPart::kIndexBlock, IndexBlockBytes(p)}, {EntryPart::kPalette, PaletteBytes(p)}}};
}

// Every part the entry is read from.
constexpr std::array<PartRange, 3> EntryPartRanges(const EntryPlace& p) {
    return {{{EntryPart::kWord, WordBytes(p.word)},
             {EntryPart::kIndexBlock, IndexBlockBytes(p)},
             {EntryPart::kPalette, PaletteBytes(p)}}};
}

inline void SortByBegin(std::span<ByteRange> ranges) {
    std::sort(ranges.begin(), ranges.end(),
              [](const ByteRange& a, const ByteRange& b) { return a.begin < b.begin; });
}

// The parts of a chunk's entries so far, given in walk order, to learn
// whether any two entries share a byte: whether an entry is read from bytes
// that an earlier one rearranges, or rearranges bytes that an earlier one
// was read from. The word that ends the walk counts too: every extraction
// reads it. An entry's own index block and palette may meet: its conversion
// reads both in one piece.
class EntriesApart {
public:
    // False when the word at `at` (a chunk offset) lies in an earlier
    // entry's parts: it is read as that entry's conversion leaves it.
    bool AddWord(std::uint64_t at) { return AddRange(WordBytes(at)); }
    // False when the entry's index block or palette meets a part of an
    // earlier entry.
    bool AddParts(const EntryPlace& p) {
        ByteRange index = IndexBlockBytes(p);
        const ByteRange palette = PaletteBytes(p);
        if (!ShareBytes(index, palette)) return AddRange(index) && AddRange(palette);
        // The palette starts after the block's start (container/layout.h).
        index.end = std::max(index.end, palette.end);
        return AddRange(index);
    }

private:
    // The ranges so far share no byte, so only the neighbours of a new one
    // in order of their starts can meet it.
    bool AddRange(const ByteRange& r) {
        auto next = m_byBegin.lower_bound(r.begin);
        if (next != m_byBegin.end() && next->first < r.end) return false;
        if (next != m_byBegin.begin() && std::prev(next)->second > r.begin) return false;
        m_byBegin.emplace_hint(next, r.begin, r.end);
        return true;
    }
    std::map<std::uint64_t, std::uint64_t> m_byBegin;  // begin → end
};

}  // namespace rezirod
