/*
 * Finds one texture by chunk and entry, resuming from the last place where it can. ReachChunk
 * loads the chunk and starts its entry walk, then Find arranges the earlier entries and converts
 * the wanted one. Both change the chunk's bytes in place, so going back means Reset and a fresh
 * read.
 */
#include "web/texture_cursor.h"

#include <algorithm>

#include "container/entry_convert.h"

namespace rezirod::web {

void TextureCursor::Reset() {
    m_entries.reset();
    m_chunks.reset();
    m_chunkIndex = -1;
    m_entry = -1;
}

bool TextureCursor::ReachChunk(std::int32_t chunk) {
    if (m_chunks && chunk == m_chunkIndex) return true;
    // Heads are walked forwards only: from chunk 5, chunk 7 continues the walk, but chunk 3 starts
    // it again.
    if (!m_chunks || chunk < m_chunkIndex) {
        Reset();
        m_chunks = std::make_unique<ChunkWalk>(m_source, m_fileName);
    }
    // This walk was built over m_chunk's bytes, which Read is about to replace.
    m_entries.reset();
    std::string line;
    for (;;) {
        ChunkPlace place;
        if (m_chunks->Check(place, line) != ChunkWalk::Step::kChunk) break;
        // The chunks before it need only their heads, as their entries
        // never reach into another chunk.
        if (place.index < chunk) continue;
        if (ChunkWalk::Read(m_source, m_fileName, place, m_chunk, line) != ChunkWalk::Step::kChunk)
            break;
        m_chunkIndex = chunk;
        m_entry = -1;
        m_entries = std::make_unique<EntryWalk>(m_chunk.span(), chunk);
        return true;
    }
    Reset();
    return false;
}

bool TextureCursor::Find(std::int32_t chunk, std::int32_t entry, Texture& texture) {
    // An entry at or before the last one arranged: its bytes have moved since.
    if (m_chunks && chunk == m_chunkIndex && entry <= m_entry) Reset();
    if (!ReachChunk(chunk)) return false;
    // Done before the entry walk moves, so a failure here loses no place.
    if (!texture.dds.Reserve(kDdsFileSize) || !texture.indices.Reserve(kIndexBlockSize))
        return false;
    const std::span<std::uint8_t> bytes = m_chunk.span();
    std::string line;
    EntryPlace place{};
    while (m_entries->Next(place, line) == EntryWalk::Step::kEntry) {
        m_entry = m_entries->Index();
        if (m_entry < entry) {
            // Skipped entries are still arranged, as an overlapping one can change the bytes of a
            // later entry.
            ArrangeEntry(bytes, place);
            continue;
        }
        const auto image = std::span<std::uint8_t, kDdsFileSize>(texture.dds.data(), kDdsFileSize);
        ConvertEntry(bytes, place, CDdsMaker::StartImage(image));
        // Taken after ConvertEntry, when the palette and indices stand arranged in the chunk.
        const ConstPalette palette = ArrangedPalette(bytes, place);
        std::copy(palette.begin(), palette.end(), texture.palette.begin());
        const ConstIndexBlock indices = ArrangedIndices(bytes, place);
        std::copy(indices.begin(), indices.end(), texture.indices.data());
        return true;
    }
    Reset();
    return false;
}

}  // namespace rezirod::web
