// One texture of a container, as extraction gives it, for the page's full
// view and its downloads.
//
// The page keeps thumbnails only; a texture wanted whole is made again with
// the walk's own steps (ChunkWalk, EntryWalk, ArrangeEntry, ConvertEntry):
// the chunk heads are checked up to the texture's chunk, that chunk is read,
// and its entries are arranged in place in order up to the texture's, which
// is expanded. So the pixels are those that extraction writes, overlapping
// entries included. The cursor stays where it stopped, so that asking for
// the textures in walk order (saving them all) converts each once.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "container/walk_steps.h"
#include "dds/dds_maker.h"
#include "platform/byte_buffer.h"
#include "platform/byte_source.h"
#include "texture/geometry.h"

namespace rezirod::web {

class TextureCursor {
public:
    TextureCursor(ByteSource& source, std::string fileName)
        : m_source(source), m_fileName(std::move(fileName)) {}

    // What Find gives of a texture: the DDS file extraction writes for it,
    // and the palette and index block its pixels come from (in linear and
    // in row order, alpha on the console's scale).
    struct Texture {
        ByteBuffer dds;
        ByteBuffer indices;
        std::array<std::uint8_t, kPaletteSize> palette{};
    };
    // Entry `entry` of chunk `chunk` into `texture`. False when the walk
    // does not reach that entry, or the buffers cannot be had.
    bool Find(std::int32_t chunk, std::int32_t entry, Texture& texture);

private:
    bool ReachChunk(std::int32_t chunk);
    void Reset();

    ByteSource& m_source;
    std::string m_fileName;
    std::unique_ptr<ChunkWalk> m_chunks;
    ByteBuffer m_chunk;
    std::int32_t m_chunkIndex = -1;  // the chunk in m_chunk, −1 for none
    std::unique_ptr<EntryWalk> m_entries;
    std::int32_t m_entry = -1;  // the last entry arranged
};

}  // namespace rezirod::web
