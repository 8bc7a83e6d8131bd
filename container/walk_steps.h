// The container walk, one step at a time: where the next chunk lies and
// whether it fits in the file, and inside a chunk where the next entry lies
// and whether its parts fit in the chunk (the format is in container/layout.h).
//
// Extraction and import walk containers alike, with the same numbering and
// the same checks, through these two classes. Neither prints: a step that
// ends in damage hands back the diagnostic line for the caller to give.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "container/layout.h"
#include "platform/byte_buffer.h"
#include "platform/byte_source.h"

namespace rezirod {

// Where a chunk that fits in the file lies, and its head, already read.
struct ChunkPlace {
    std::int32_t index = 0;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::array<std::uint8_t, kChunkHeadSize> head{};
};

class ChunkWalk {
public:
    enum class Step {
        kChunk,    // the next chunk is in the buffer, whole
        kSkipped,  // the chunk fits in the file but no buffer could be had; the walk goes on
        kDamaged,  // the walk stops here: the chunk does not fit, or could not be read
        kEnd,      // the last chunk was the last one of the file
    };

    // `fileName` is only for the diagnostics.
    ChunkWalk(ByteSource& source, const std::string& fileName)
        : m_source(source), m_fileName(fileName), m_size(source.Size()) {}

    // Reads the next chunk whole into `chunk` (its size becomes the chunk's
    // length). For kSkipped and kDamaged, `line` is the diagnostic.
    Step Next(ByteBuffer& chunk, std::string& line);

    // Next in two halves, for a walk that reads the chunks on other threads:
    // Check reads the next chunk's head and checks that the chunk fits in the
    // file (kChunk: `place` is where it lies; kDamaged, kEnd); Read then
    // reads that chunk whole (kChunk, kSkipped, kDamaged), from any thread.
    // A chunk whose Read fails must end the walk there: no Check after it.
    Step Check(ChunkPlace& place, std::string& line);
    static Step Read(ByteSource& source, const std::string& fileName, const ChunkPlace& place,
                     ByteBuffer& chunk, std::string& line);
    // Whether a block of the chunk's length can be had now, as Read needs;
    // kSkipped, with `line` Read's diagnostic, when not. A walk that reads
    // some chunks in pieces asks it of every chunk, so that which chunks are
    // skipped for memory does not depend on how they are read.
    static Step Holdable(const ChunkPlace& place, std::string& line);

    // The number and file offset of the chunk of the last step.
    std::int32_t Index() const { return m_index; }
    std::uint64_t Offset() const { return m_offset; }

private:
    ByteSource& m_source;
    const std::string& m_fileName;
    std::uint64_t m_size;
    std::uint64_t m_offset = 0;
    std::uint64_t m_next = 0;  // where the step after this one starts
    std::int32_t m_index = -1;
    bool m_done = false;
};

// The entries of one chunk, read from the chunk as it is at each step: the
// extraction rearranges index blocks and palettes in place, and an entry word
// that lies inside an earlier entry's parts is read as that entry left it.
// The most bytes ReadEntryParts reads for one entry: its index block and its
// palette, and up to 4,096 bytes between them, read in one piece.
inline constexpr std::uint64_t kEntryPartsSize = kIndexBlockSize + 4096 + kPaletteSize;

// One entry word of a checked chunk, read from the source (`at` a chunk
// offset, the word inside the chunk). False, with `line` the diagnostic of
// the chunk's read, when the read failed.
bool ReadEntryWord(ByteSource& source, const std::string& fileName, const ChunkPlace& chunk,
                   std::uint64_t at, std::uint32_t& word, std::string& line);

// The index block and palette of one entry of a checked chunk, read from the
// source into `parts` (kEntryPartsSize bytes), for an entry that shares no
// byte with another, whose conversion needs nothing else of its chunk.
// `inParts` is where they then lie in `parts`, as offsets of `parts` (its
// word and next are not used). False, with `line` the diagnostic of the
// chunk's read, when the read failed.
bool ReadEntryParts(ByteSource& source, const std::string& fileName, const ChunkPlace& chunk,
                    const EntryPlace& entry, std::span<std::uint8_t> parts, EntryPlace& inParts,
                    std::string& line);

class EntryWalk {
public:
    enum class Step {
        kEntry,    // `place` is an entry whose index block and palette lie in the chunk
        kDamaged,  // the entry's parts pass the chunk's end: the rest of the chunk is skipped
        kEnd,      // a zero entry word, or no room left for one: the ordinary end
    };

    EntryWalk(std::span<const std::uint8_t> chunk, std::int32_t chunkIndex)
        : m_chunk(chunk), m_length(chunk.size()), m_chunkIndex(chunkIndex) {}
    // A walk of a chunk of `length` bytes that is not in memory: it is
    // stepped with NextWordAt and Place only, the caller reading each word.
    EntryWalk(std::uint64_t length, std::int32_t chunkIndex)
        : m_length(length), m_chunkIndex(chunkIndex) {}

    // For kDamaged, `line` is the diagnostic.
    Step Next(EntryPlace& place, std::string& line);

    // Next in two halves: where the next entry word lies in the chunk, or
    // nothing at the ordinary end (kEnd); then, given that word, the entry
    // (kEntry, kDamaged or kEnd, as Next).
    std::optional<std::uint64_t> NextWordAt();
    Step Place(std::uint32_t word, EntryPlace& place, std::string& line);

    // The number of the entry of the last step, counted from 0 in the chunk.
    std::int32_t Index() const { return m_index; }

private:
    std::span<const std::uint8_t> m_chunk;
    std::uint64_t m_length;
    std::int32_t m_chunkIndex;
    std::uint64_t m_c = 0;  // the next entry's offset, counted from the first entry
    std::int32_t m_index = -1;
    bool m_done = false;
};

}  // namespace rezirod
