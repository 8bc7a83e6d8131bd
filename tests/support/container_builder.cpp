/*
 * Builds container bytes from the inside out: a texture is encoded into an entry, entries gather
 * behind a 32-byte chunk head, and chunks are laid one after another on 2,048-byte boundaries.
 * Both builders return themselves so that calls chain, and a chunk's length word is settled only
 * in Build, when its size is known. The sample containers at the end put these steps together from
 * seeds, and two helpers carry the bytes to and from disk.
 */
#include "support/container_builder.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

namespace rezirod::test {

void PutLe32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

Bytes EncodeEntry(const Texture& texture) {
    Bytes entry(kPlainEntrySize, 0);
    PutLe32(entry, 0, kPlainEntryWord);
    const Bytes swizzled = Swizzle8(texture.indices);
    std::copy(swizzled.begin(), swizzled.end(), entry.begin() + 248);
    const auto csm = ToCsm1(texture.palette);
    // The palette ends exactly where the entry does: 248 + 262,144 + 80 + 1,024 = 263,496 bytes,
    // which is kPlainEntrySize.
    std::copy(csm.begin(), csm.end(), entry.begin() + 248 + kIndexBlockSize + 80);
    return entry;
}

Bytes RawEntry(std::uint32_t word, std::size_t size) {
    Bytes entry(size, 0);
    if (size >= 4) PutLe32(entry, 0, word);
    return entry;
}

ChunkBuilder& ChunkBuilder::Add(const Bytes& entryBytes) {
    m_body.insert(m_body.end(), entryBytes.begin(), entryBytes.end());
    return *this;
}

ChunkBuilder& ChunkBuilder::Terminate() {
    m_body.insert(m_body.end(), 4, 0);
    return *this;
}

ChunkBuilder& ChunkBuilder::LengthWord(std::uint32_t word) {
    m_lengthWord = word;
    return *this;
}

Bytes ChunkBuilder::Build() const {
    // Sized once and copied into: g++ 12 at -O3 mistakes an insert after a
    // 32-byte vector for an overflow (-Warray-bounds).
    Bytes chunk(32 + m_body.size(), 0);
    std::copy(m_body.begin(), m_body.end(), chunk.begin() + 32);
    // The word counts the bytes after the first 12. One texture and a zero word make 32 + 263,496
    // + 4 = 263,532 bytes, so the word is 263,520.
    PutLe32(chunk, 4, m_lengthWord ? *m_lengthWord : static_cast<std::uint32_t>(chunk.size() - 12));
    return chunk;
}

Bytes EmptyChunk(std::size_t length) {
    // The buffer is at least 36 bytes while the word is written at bytes 4 to 7, then it is cut or
    // left at `length`. A length under 12 would wrap the subtraction.
    Bytes chunk(length < 36 ? 36 : length, 0);
    PutLe32(chunk, 4, static_cast<std::uint32_t>(length - 12));
    chunk.resize(length);
    return chunk;
}

ContainerBuilder& ContainerBuilder::AddChunk(const Bytes& chunk) {
    m_bytes.insert(m_bytes.end(), chunk.begin(), chunk.end());
    // Rounds the whole container up, not the chunk alone: 263,532 bytes become 264,192, and a size
    // already on a boundary stays as it is.
    m_bytes.resize((m_bytes.size() + 2047) / 2048 * 2048, 0);
    return *this;
}

ContainerBuilder& ContainerBuilder::AddRaw(const Bytes& bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

Bytes ThreeTexturesInTwoChunks() {
    return ContainerBuilder()
        .AddChunk(ChunkBuilder()
                      .AddTexture(RandomTexture(1))
                      .AddTexture(RandomTexture(2))
                      .Terminate()
                      .Build())
        .AddChunk(ChunkBuilder().AddTexture(RandomTexture(3)).Build())
        .bytes();
}

Bytes RandomContainer(std::uint32_t seed, int chunks, unsigned mostTextures) {
    std::mt19937 rng(seed);
    ContainerBuilder container;
    // Spaces the texture seeds of neighbouring containers: seed 3 starts at 300, seed 4 at 400.
    std::uint32_t texture = seed * 100;
    for (int c = 0; c < chunks; ++c) {
        const auto count = static_cast<unsigned>(rng() % (mostTextures + 1));
        if (count == 0) {
            container.AddChunk(EmptyChunk(12 + static_cast<std::size_t>(rng() % 5000)));
            continue;
        }
        ChunkBuilder chunk;
        for (unsigned i = 0; i < count; ++i) chunk.AddTexture(RandomTexture(texture++));
        container.AddChunk(chunk.Terminate().Build());
    }
    return container.bytes();
}

bool WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

Bytes ReadBytes(const std::string& path) {
    // The size known, in one read (files of images are read quickly by an
    // unoptimised build too); whatever follows, or all of a file whose size
    // is not known, byte by byte to the end.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    Bytes bytes;
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    // A failed tellg leaves the stream in a failed state, in which nothing more could be read, so
    // the state is cleared before going back to the start.
    in.clear();
    in.seekg(0);
    if (size > 0 && in) {
        bytes.resize(static_cast<std::size_t>(size));
        in.read(reinterpret_cast<char*>(bytes.data()), size);
        // Keeps only what was really read, should the file have shrunk since its size was taken.
        bytes.resize(static_cast<std::size_t>(in.gcount()));
    }
    bytes.insert(bytes.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return bytes;
}

}  // namespace rezirod::test
