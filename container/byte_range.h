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

// True when a part of `a` and a part of `b` share a byte.
constexpr bool EntriesShareBytes(const EntryPlace& a, const EntryPlace& b) {
    for (const PartRange& x : EntryPartRanges(a))
        for (const PartRange& y : EntryPartRanges(b))
            if (ShareBytes(x.bytes, y.bytes)) return true;
    return false;
}

inline void SortByBegin(std::span<ByteRange> ranges) {
    std::sort(ranges.begin(), ranges.end(),
              [](const ByteRange& a, const ByteRange& b) { return a.begin < b.begin; });
}

// True when no two of `ranges` (none of them empty) share a byte. Puts them
// in order of their starts: then two share a byte only if two neighbours do.
inline bool NoneShareBytes(std::span<ByteRange> ranges) {
    SortByBegin(ranges);
    for (std::size_t i = 1; i < ranges.size(); ++i)
        if (ShareBytes(ranges[i - 1], ranges[i])) return false;
    return true;
}

}  // namespace rezirod
