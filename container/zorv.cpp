#include "container/zorv.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "container/layout.h"
#include "container/messages.h"
#include "dds/dds_maker.h"
#include "platform/text.h"
#include "texture/palette.h"
#include "texture/unswizzle.h"

namespace rezirod {

std::string InputPath;

CZorv::~CZorv() = default;

bool CZorv::Open() {
    m_chunk.Release();
    m_fileName.clear();
    std::string reason;
    // The path is shown in the console's bytes (on Windows the ANSI code
    // page, while the path itself is UTF-8).
    const std::string shown = ConsoleBytes(InputPath);
    if (!m_file.Open(InputPath.c_str(), reason)) {
        m_output.Print(OpenFailureText(shown));
        m_output.Diagnose(CannotOpenLine(shown, reason));
        return false;
    }
    m_fileName = shown;
    m_fileSize = m_file.Size();
    return true;
}

bool CZorv::Extract() {
    if (!Open()) return false;
    const bool whole = Walk(m_file);
    m_chunk.Release();
    m_file.Close();
    return whole;
}

bool CZorv::Walk(ByteSource& source) {
    const std::uint64_t size = source.Size();
    bool whole = true;
    std::uint64_t offset = 0;
    std::int32_t index = 0;
    std::string reason;
    for (;;) {
        // The head: a chunk must at least hold its length word and the
        // first entry word in bytes that the file really has.
        const std::uint64_t left = size - offset;
        if (left < kChunkHeadSize) {
            m_output.Diagnose(HeadPastEndLine(index, offset, left));
            return false;
        }
        std::array<std::uint8_t, kChunkHeadSize> head;
        ReadStatus status = source.ReadAt(offset, head, reason);
        if (status != ReadStatus::kOk) {
            m_output.Diagnose(status == ReadStatus::kError
                                  ? ChunkReadFailedLine(index, offset, m_fileName, reason)
                                  : ChunkEndedEarlyLine(index, offset));
            return false;
        }
        const std::uint64_t length = ChunkLength(ReadLe32(head.data() + kLengthWordAt));
        if (length > left) {
            m_output.Diagnose(ChunkPastEndLine(index, offset, length, left));
            return false;
        }

        // The whole chunk. Its head is already here, so only the rest is read.
        if (length > std::numeric_limits<std::size_t>::max() ||
            !m_chunk.Reserve(static_cast<std::size_t>(length))) {
            m_output.Diagnose(ChunkNoMemoryLine(index, offset, length));
            whole = false;
        } else {
            const std::size_t headPart = static_cast<std::size_t>(std::min(length, kChunkHeadSize));
            std::memcpy(m_chunk.data(), head.data(), headPart);
            status = source.ReadAt(offset + headPart, m_chunk.span().subspan(headPart), reason);
            if (status != ReadStatus::kOk) {
                m_output.Diagnose(status == ReadStatus::kError
                                      ? ChunkReadFailedLine(index, offset, m_fileName, reason)
                                      : ChunkEndedEarlyLine(index, offset));
                return false;
            }
            whole = ExtractChunk(m_chunk.span(), index) && whole;
        }

        // The stride is at least 2,048, so the walk always advances.
        offset += ChunkStride(length);
        if (offset >= size) return whole;
        if (index == std::numeric_limits<std::int32_t>::max()) {
            m_output.Diagnose(TooManyChunksLine(offset));
            return false;
        }
        ++index;
    }
}

bool CZorv::ExtractChunk(std::span<std::uint8_t> chunk, std::int32_t chunkIndex) {
    const std::uint64_t length = chunk.size();
    bool whole = true;
    std::uint64_t c = 0;
    for (std::int32_t entry = 0;; ++entry) {
        // An entry word that does not fit is the ordinary end of a chunk that
        // its entries fill; so is a zero word.
        if (EntryWordAt(c) + kEntryWordSize > length) return whole;
        const std::uint32_t word = ReadLe32(chunk.data() + EntryWordAt(c));
        if (word == 0) return whole;

        const EntryPlace place = PlaceEntry(c, word);
        if (place.indexBlock + kIndexBlockSize > length) {
            m_output.Diagnose(
                EntryPastChunkLine(chunkIndex, entry, "index block", place.indexBlock, length));
            return false;
        }
        if (place.palette + kPaletteSize > length) {
            m_output.Diagnose(
                EntryPastChunkLine(chunkIndex, entry, "palette", place.palette, length));
            return false;
        }
        whole = ExtractEntry(chunk, chunkIndex, entry, place.indexBlock, place.palette) && whole;

        // E is at least 1 here and the sum is taken in 64 bits, so the walk
        // always moves forward.
        c = place.next;
        if (c >= length) return whole;
    }
}

bool CZorv::ExtractEntry(std::span<std::uint8_t> chunk, std::int32_t chunkIndex, std::int32_t entry,
                         std::uint64_t indexBlockAt, std::uint64_t paletteAt) {
    if (!m_image.Reserve(kDdsFileSize)) {
        m_output.Diagnose(EntryNoMemoryLine(chunkIndex, entry));
        return false;
    }
    // Both rearrangements work in place, in this order, so bytes shared by
    // overlapping entries are rearranged once per entry that covers them,
    // and later entries see what earlier ones did. The pixels are expanded
    // straight into the image, after its header. (Measured: expanding each
    // run of rows right after it is unswizzled, while it is in the cache, is
    // no faster on blocks fresh from the file.)
    const IndexBlock indices(chunk.data() + indexBlockAt, kIndexBlockSize);
    const Palette palette(chunk.data() + paletteAt, kPaletteSize);
    Unswizzle8(indices);
    ReorderClut(palette);

    const std::span<std::uint8_t, kDdsFileSize> image(m_image.data(), kDdsFileSize);
    ExpandPaletteInto(palette, indices, CDdsMaker::StartImage(image));

    const std::string name = OutputFileName(chunkIndex, entry);
    std::string reason;
    if (!m_output.StoreImage(name, image, reason)) {
        m_output.Diagnose(CannotWriteLine(name, reason));
        return false;
    }
    m_output.Print(WrittenText(name));
    return true;
}

}  // namespace rezirod
