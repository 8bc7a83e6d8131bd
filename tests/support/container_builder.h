// Builders of container bytes for tests, the sample container and fuzz seeds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/texture_encode.h"

namespace rezirod::test {

using Bytes = std::vector<std::uint8_t>;

// The entry word of an ordinary entry: index block, then the palette 80 bytes
// after it, then nothing. Its entry is 263,496 bytes long.
inline constexpr std::uint32_t kPlainEntryWord = 0x0004053C;
inline constexpr std::size_t kPlainEntrySize = kPlainEntryWord + 12;

void PutLe32(Bytes& bytes, std::size_t at, std::uint32_t value);

// An ordinary entry holding `texture`, swizzled and in CSM1 order.
Bytes EncodeEntry(const Texture& texture);

// An entry of `size` bytes whose word is `word` (any value, for damaged cases),
// with the texture's index block and palette placed where the word says
// when they fit in `size`.
Bytes RawEntry(std::uint32_t word, std::size_t size);

class ChunkBuilder {
public:
    // Adds entry bytes (whose first word is the entry word).
    ChunkBuilder& Add(const Bytes& entryBytes);
    // Adds an ordinary entry of `texture`.
    ChunkBuilder& AddTexture(const Texture& texture) { return Add(EncodeEntry(texture)); }
    // Ends the entries with a zero word.
    ChunkBuilder& Terminate();
    // Sets a length word other than the one that matches the bytes.
    ChunkBuilder& LengthWord(std::uint32_t word);
    // The chunk: 32 head bytes, then what was added. L = its size.
    Bytes Build() const;

private:
    Bytes m_body;
    std::optional<std::uint32_t> m_lengthWord;
};

// A chunk of exactly `length` bytes (length >= 12) with no entries.
Bytes EmptyChunk(std::size_t length);

class ContainerBuilder {
public:
    // Adds a chunk and pads it with zeros to the next 2,048-byte boundary.
    ContainerBuilder& AddChunk(const Bytes& chunk);
    // Adds bytes unpadded: a cut-off chunk, trailing garbage.
    ContainerBuilder& AddRaw(const Bytes& bytes);
    const Bytes& bytes() const { return m_bytes; }

private:
    Bytes m_bytes;
};

// `chunks` chunks of 0 to `mostTextures` random textures each, those of none
// lone empty chunks of random lengths; the same for the same seed.
Bytes RandomContainer(std::uint32_t seed, int chunks, unsigned mostTextures);

// Two chunks: textures 0_0 and 0_1 (random textures 1 and 2, the entries
// ended by a zero word), then 1_0 (random texture 3).
Bytes ThreeTexturesInTwoChunks();

bool WriteBytes(const std::string& path, const Bytes& bytes);
Bytes ReadBytes(const std::string& path);

}  // namespace rezirod::test
