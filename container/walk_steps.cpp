#include "container/walk_steps.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "container/messages.h"
#include "texture/geometry.h"

namespace rezirod {

ChunkWalk::Step ChunkWalk::Next(ByteBuffer& chunk, std::string& line) {
    ChunkPlace place;
    const Step step = Check(place, line);
    if (step != Step::kChunk) return step;
    const Step read = Read(m_source, m_fileName, place, chunk, line);
    // A chunk that could not be read stops the walk.
    if (read == Step::kDamaged) m_done = true;
    return read;
}

namespace {

std::string ReadFailedLine(ReadStatus status, std::int32_t index, std::uint64_t offset,
                           const std::string& fileName, const std::string& reason) {
    return status == ReadStatus::kError ? ChunkReadFailedLine(index, offset, fileName, reason)
                                        : ChunkEndedEarlyLine(index, offset);
}

}  // namespace

ChunkWalk::Step ChunkWalk::Check(ChunkPlace& place, std::string& line) {
    if (m_done) return Step::kEnd;
    if (m_index >= 0) {
        if (m_next >= m_size) {
            m_done = true;
            return Step::kEnd;
        }
        if (m_index == std::numeric_limits<std::int32_t>::max()) {
            m_done = true;
            line = TooManyChunksLine(m_next);
            return Step::kDamaged;
        }
    }
    ++m_index;
    m_offset = m_next;

    // A step that stops the walk leaves it stopped.
    const auto stop = [this](std::string text, std::string& out) {
        m_done = true;
        out = std::move(text);
        return Step::kDamaged;
    };

    // The head: a chunk must at least hold its length word and the first
    // entry word in bytes that the file really has.
    const std::uint64_t left = m_size - m_offset;
    if (left < kChunkHeadSize) return stop(HeadPastEndLine(m_index, m_offset, left), line);
    std::string reason;
    const ReadStatus status = m_source.ReadAt(m_offset, place.head, reason);
    if (status != ReadStatus::kOk)
        return stop(ReadFailedLine(status, m_index, m_offset, m_fileName, reason), line);
    const std::uint64_t length = ChunkLength(ReadLe32(place.head.data() + kLengthWordAt));
    if (length > left) return stop(ChunkPastEndLine(m_index, m_offset, length, left), line);

    // The stride is at least 2,048, so the walk always advances.
    m_next = m_offset + ChunkStride(length);
    place.index = m_index;
    place.offset = m_offset;
    place.length = length;
    return Step::kChunk;
}

ChunkWalk::Step ChunkWalk::Read(ByteSource& source, const std::string& fileName,
                                const ChunkPlace& place, ByteBuffer& chunk, std::string& line) {
    if (place.length > std::numeric_limits<std::size_t>::max() ||
        !chunk.Reserve(static_cast<std::size_t>(place.length))) {
        line = ChunkNoMemoryLine(place.index, place.offset, place.length);
        return Step::kSkipped;
    }
    // The head is already here, so only the rest is read.
    const std::size_t headPart = static_cast<std::size_t>(std::min(place.length, kChunkHeadSize));
    std::memcpy(chunk.data(), place.head.data(), headPart);
    std::string reason;
    const ReadStatus status =
        source.ReadAt(place.offset + headPart, chunk.span().subspan(headPart), reason);
    if (status != ReadStatus::kOk) {
        line = ReadFailedLine(status, place.index, place.offset, fileName, reason);
        return Step::kDamaged;
    }
    return Step::kChunk;
}

ChunkWalk::Step ChunkWalk::Holdable(const ChunkPlace& place, std::string& line) {
    if (place.length <= std::numeric_limits<std::size_t>::max() &&
        !ByteBuffer::Allocate(static_cast<std::size_t>(place.length)).empty())
        return Step::kChunk;
    line = ChunkNoMemoryLine(place.index, place.offset, place.length);
    return Step::kSkipped;
}

EntryWalk::Step EntryWalk::Next(EntryPlace& place, std::string& line) {
    const std::optional<std::uint64_t> at = NextWordAt();
    if (!at) return Step::kEnd;
    return Place(ReadLe32(m_chunk.data() + *at), place, line);
}

std::optional<std::uint64_t> EntryWalk::NextWordAt() {
    if (m_done) return std::nullopt;
    // After the first entry: E is at least 1 and the sum is taken in 64 bits,
    // so the walk always moves forward.
    if (m_index >= 0 && m_c >= m_length) {
        m_done = true;
        return std::nullopt;
    }
    ++m_index;
    // An entry word that does not fit is the ordinary end of a chunk that
    // its entries fill.
    if (EntryWordAt(m_c) + kEntryWordSize > m_length) {
        m_done = true;
        return std::nullopt;
    }
    return EntryWordAt(m_c);
}

EntryWalk::Step EntryWalk::Place(std::uint32_t word, EntryPlace& place, std::string& line) {
    // So is a zero word.
    if (word == 0) {
        m_done = true;
        return Step::kEnd;
    }
    place = PlaceEntry(m_c, word);
    const char* part = nullptr;
    std::uint64_t at = 0;
    if (place.indexBlock + kIndexBlockSize > m_length) {
        part = "index block";
        at = place.indexBlock;
    } else if (place.palette + kPaletteSize > m_length) {
        part = "palette";
        at = place.palette;
    }
    if (part) {
        m_done = true;
        line = EntryPastChunkLine(m_chunkIndex, m_index, part, at, m_length);
        return Step::kDamaged;
    }
    m_c = place.next;
    return Step::kEntry;
}

bool ReadEntryWord(ByteSource& source, const std::string& fileName, const ChunkPlace& chunk,
                   std::uint64_t at, std::uint32_t& word, std::string& line) {
    std::array<std::uint8_t, kEntryWordSize> bytes{};
    if (at + kEntryWordSize <= kChunkHeadSize) {
        std::memcpy(bytes.data(), chunk.head.data() + at, bytes.size());
    } else {
        std::string reason;
        const ReadStatus status = source.ReadAt(chunk.offset + at, bytes, reason);
        if (status != ReadStatus::kOk) {
            line = ReadFailedLine(status, chunk.index, chunk.offset, fileName, reason);
            return false;
        }
    }
    word = ReadLe32(bytes.data());
    return true;
}

bool ReadEntryParts(ByteSource& source, const std::string& fileName, const ChunkPlace& chunk,
                    const EntryPlace& entry, std::span<std::uint8_t> parts, EntryPlace& inParts,
                    std::string& line) {
    // The palette always lies after the start of the index block. When it
    // follows the block closely (as it does in every container the tool was
    // made for: 80 bytes after it), or lies inside it, block and palette are
    // one read, and keep their places relative to each other; else two.
    const std::uint64_t paletteEnd = entry.palette + kPaletteSize;
    const std::uint64_t span =
        std::max(paletteEnd, entry.indexBlock + kIndexBlockSize) - entry.indexBlock;
    inParts = EntryPlace{0, 0, entry.palette - entry.indexBlock, 0};
    std::string reason;
    ReadStatus status;
    if (span <= parts.size()) {
        status = source.ReadAt(chunk.offset + entry.indexBlock,
                               parts.first(static_cast<std::size_t>(span)), reason);
    } else {
        inParts.palette = kIndexBlockSize;
        status =
            source.ReadAt(chunk.offset + entry.indexBlock, parts.first(kIndexBlockSize), reason);
        if (status == ReadStatus::kOk)
            status = source.ReadAt(chunk.offset + entry.palette,
                                   parts.subspan(kIndexBlockSize, kPaletteSize), reason);
    }
    if (status == ReadStatus::kOk) return true;
    line = ReadFailedLine(status, chunk.index, chunk.offset, fileName, reason);
    return false;
}

}  // namespace rezirod
