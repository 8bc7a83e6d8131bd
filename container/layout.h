// The container format.
//
// A container is a run of chunks. Each chunk starts on a 2,048-byte boundary:
// the first at offset 0, each next one at the previous start plus the chunk's
// length rounded up to a multiple of 2,048. All words are unsigned 32-bit
// little-endian.
//
//   chunk offset 0    4 bytes   not used here
//   chunk offset 4    4 bytes   length word W: the chunk is L = W + 12 bytes long
//   chunk offset 8   24 bytes   not used here
//   chunk offset 32             the first texture entry
//
// Texture entries follow one another from chunk offset 32; entry c (counted
// in bytes from offset 32) starts at chunk offset 32 + c:
//
//   entry offset 0                  4 bytes       entry word E; 0 ends the entries
//   entry offset 248                262,144 bytes index block, PSMT8 order
//   entry offset (E & 0xFFFF0000)   1,024 bytes   palette, CSM1 order
//                + 328
//
// The next entry starts at c + E + 12: E is the entry's length less 12. Only
// the upper half of E places the palette, so an entry whose E has the upper
// half 0x0004 (the size of the index block) has its palette 80 bytes after
// the end of the block. Entries may overlap.
//
// Everything here is computed in 64 bits so that no sum of 32-bit fields wraps.
#pragma once

#include <cstdint>

#include "texture/geometry.h"

namespace rezirod {

inline constexpr std::uint64_t kChunkAlign = 2048;
inline constexpr std::uint64_t kChunkHeadSize = 36;  // what is read to learn a chunk's length
inline constexpr std::uint64_t kLengthWordAt = 4;
inline constexpr std::uint64_t kLengthBias = 12;
inline constexpr std::uint64_t kFirstEntryAt = 32;

inline constexpr std::uint64_t kEntryWordSize = 4;
inline constexpr std::uint64_t kIndexBlockAt = 248;  // from the entry's start
inline constexpr std::uint64_t kPaletteBias = 328;   // from the entry's start, plus E's upper half
inline constexpr std::uint64_t kEntryLengthBias = 12;

inline std::uint32_t ReadLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

constexpr std::uint64_t ChunkLength(std::uint32_t lengthWord) { return lengthWord + kLengthBias; }

// How far the next chunk starts after this one's start.
constexpr std::uint64_t ChunkStride(std::uint64_t chunkLength) {
    return (chunkLength + kChunkAlign - 1) / kChunkAlign * kChunkAlign;
}

// Where the parts of the entry at `c` lie, as chunk offsets.
struct EntryPlace {
    std::uint64_t word;
    std::uint64_t indexBlock;
    std::uint64_t palette;
    std::uint64_t next;  // c of the next entry
};

constexpr std::uint64_t EntryWordAt(std::uint64_t c) { return kFirstEntryAt + c; }

constexpr EntryPlace PlaceEntry(std::uint64_t c, std::uint32_t entryWord) {
    const std::uint64_t start = kFirstEntryAt + c;
    return EntryPlace{
        start,
        start + kIndexBlockAt,
        start + kPaletteBias + (entryWord & 0xFFFF0000u),
        c + entryWord + kEntryLengthBias,
    };
}

static_assert(PlaceEntry(0, 0x40000).palette ==
              kFirstEntryAt + kIndexBlockAt + kIndexBlockSize + 80);

}  // namespace rezirod
