#include "support/hostile_containers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "container/messages.h"

namespace rezirod::test {

Bytes ContainerFile::Flatten() const {
    Bytes bytes(static_cast<std::size_t>(size), 0);
    for (const auto& [at, piece] : pieces)
        std::copy(piece.begin(), piece.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
}

bool WriteContainerFile(const std::string& path, const ContainerFile& file) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = ::ftruncate(fd, static_cast<off_t>(file.size)) == 0;
    for (const auto& [at, piece] : file.pieces) {
        if (!ok) break;
        ok = ::pwrite(fd, piece.data(), piece.size(), static_cast<off_t>(at)) ==
             static_cast<ssize_t>(piece.size());
    }
    return ::close(fd) == 0 && ok;
}

namespace {

constexpr std::uint64_t kTextureChunkStride = 264192;  // a one-texture chunk, padded

// A chunk holding one texture, then a zero word.
Bytes TextureChunk(MakeTexture texture, std::uint32_t seed) {
    return ChunkBuilder().AddTexture(texture(seed)).Terminate().Build();
}

Bytes Concat(std::vector<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A first chunk of texture `kFirst`, padded, then `damaged`.
constexpr std::uint32_t kFirst = 41;
Bytes AfterGoodChunk(MakeTexture texture, const Bytes& damaged) {
    return Concat({ContainerBuilder().AddChunk(TextureChunk(texture, kFirst)).bytes(), damaged});
}

// A chunk of 2,048 bytes and no entries whose length word says `lengthWord`.
Bytes LyingChunk(std::uint32_t lengthWord) {
    Bytes chunk = EmptyChunk(2048);
    PutLe32(chunk, 4, lengthWord);
    return chunk;
}

// Chunk 0 holds texture kFirst and then an entry with the word `word` cut to
// `keep` bytes; chunk 1 holds texture kSecond.
constexpr std::uint32_t kSecond = 42;
Bytes DamagedEntryThenGoodChunk(MakeTexture texture, std::uint32_t word, std::size_t keep) {
    Bytes entry = EncodeEntry(texture(43));
    PutLe32(entry, 0, word);
    entry.resize(keep);
    return ContainerBuilder()
        .AddChunk(ChunkBuilder().AddTexture(texture(kFirst)).Add(entry).Build())
        .AddChunk(TextureChunk(texture, kSecond))
        .bytes();
}

// Empty chunks of at most 8 MiB each that fill [from, to), both on 2,048-byte
// boundaries. A hole reads as zeros, and a zero length word would make a
// chunk of 12 bytes every 2,048: a million chunks per 2 GiB, each a read of
// its own. Larger chunks cross the space in a few hundred reads, and the
// tool holds only one of them at a time.
void Bridge(ContainerFile& file, std::uint64_t from, std::uint64_t to, std::int32_t& chunk) {
    constexpr std::uint64_t kBridge = std::uint64_t{8} << 20;
    for (std::uint64_t at = from; at < to; ++chunk) {
        const std::uint64_t length = std::min(kBridge, to - at);
        Bytes head(36, 0);
        PutLe32(head, 4, static_cast<std::uint32_t>(length - 12));
        file.pieces.emplace_back(at, head);
        at += length;
    }
}

// A file of a little over 4 GiB, nearly all hole: texture chunks at 0, at
// 2 GiB and at 4 GiB, then 20 bytes too few for a chunk head. A size or an
// offset kept in 32 bits would end the walk after the first chunk.
HostileCase PastFourGiB(MakeTexture texture) {
    constexpr std::uint64_t k2GiB = std::uint64_t{1} << 31, k4GiB = std::uint64_t{1} << 32;
    HostileCase c{"a sparse file past 4 GiB, cut at its end", {}, 1, "", {}};
    ContainerFile& file = c.file;
    std::int32_t chunk = 0;
    const std::uint32_t seeds[] = {51, 52, 53};
    const std::uint64_t starts[] = {0, k2GiB, k4GiB};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) Bridge(file, starts[i - 1] + kTextureChunkStride, starts[i], chunk);
        file.pieces.emplace_back(starts[i], TextureChunk(texture, seeds[i]));
        c.kept.push_back({OutputFileName(chunk, 0), seeds[i]});
        ++chunk;
    }
    const std::uint64_t tail = k4GiB + kTextureChunkStride;
    file.pieces.emplace_back(tail, Bytes(20, 0xAB));
    file.size = tail + 20;
    c.says = "chunk " + std::to_string(chunk) + " at offset " + std::to_string(tail) +
             ": only 20 bytes left";
    return c;
}

}  // namespace

std::vector<HostileCase> HostileCases(MakeTexture texture) {
    const std::vector<KeptFile> first = {{"zorv_img_0_0.dds", kFirst}};
    const std::vector<KeptFile> both = {{"zorv_img_0_0.dds", kFirst},
                                        {"zorv_img_1_0.dds", kSecond}};
    Bytes cutOff = TextureChunk(texture, 44);
    cutOff.resize(5000);
    // The last entry of chunk 0 leaves two bytes: too few for another entry word.
    Bytes tight = ChunkBuilder().AddTexture(texture(kFirst)).Build();
    tight.insert(tight.end(), {0xEE, 0xEE});
    PutLe32(tight, 4, static_cast<std::uint32_t>(tight.size() - 12));

    std::vector<HostileCase> cases = {
        {"an empty file", ContainerFile::Of({}), 1, "chunk 0 at offset 0: only 0 bytes left", {}},
        {"a file shorter than one head",
         ContainerFile::Of(Bytes(35, 0x5A)),
         1,
         "chunk 0 at offset 0: only 35 bytes left",
         {}},
        {"a length word that puts L past the end",
         ContainerFile::Of(AfterGoodChunk(texture, LyingChunk(4096))), 1,
         "chunk 1 at offset 264192: its length 4108 passes the end of the file (2048 bytes left)",
         first},
        {"a chunk cut off inside", ContainerFile::Of(AfterGoodChunk(texture, cutOff)), 1,
         "chunk 1 at offset 264192: its length 263532 passes the end of the file (5000 bytes left)",
         first},
        {"W = 0xFFFFFFFF", ContainerFile::Of(AfterGoodChunk(texture, LyingChunk(0xFFFFFFFF))), 1,
         "chunk 1 at offset 264192: its length 4294967307 passes", first},
        {"W = 0xFFFFFFF4 (L is 2^32, 0 in 32 bits)",
         ContainerFile::Of(AfterGoodChunk(texture, LyingChunk(0xFFFFFFF4))), 1,
         "chunk 1 at offset 264192: its length 4294967296 passes", first},
        {"W = 0xFFFFFFF5 (L is 1 in 32 bits)",
         ContainerFile::Of(AfterGoodChunk(texture, LyingChunk(0xFFFFFFF5))), 1,
         "chunk 1 at offset 264192: its length 4294967297 passes", first},
        {"trailing bytes shorter than a head",
         ContainerFile::Of(AfterGoodChunk(texture, Bytes(20, 0xAB))), 1,
         "chunk 1 at offset 264192: only 20 bytes left", first},
        {"an index block past L",
         ContainerFile::Of(DamagedEntryThenGoodChunk(texture, kPlainEntryWord, 1000)), 1,
         "chunk 0 entry 1: its index block at chunk offset 263776 passes the chunk's end (264528 "
         "bytes)",
         both},
        {"a palette past L",
         ContainerFile::Of(
             DamagedEntryThenGoodChunk(texture, kPlainEntryWord, 248 + 262144 + 80 + 1023)),
         1,
         "chunk 0 entry 1: its palette at chunk offset 526000 passes the chunk's end (527023 "
         "bytes)",
         both},
        {"a palette that E's upper half puts past L",
         ContainerFile::Of(DamagedEntryThenGoodChunk(texture, 0x0010053C, kPlainEntrySize)), 1,
         "chunk 0 entry 1: its palette at chunk offset 1312432 passes the chunk's end (527024 "
         "bytes)",
         both},
        {"E = 0xFFFFFFF0 (near 2^32)",
         ContainerFile::Of(DamagedEntryThenGoodChunk(texture, 0xFFFFFFF0, kPlainEntrySize)), 1,
         "chunk 0 entry 1: its palette at chunk offset 4295165616 passes the chunk's end (527024 "
         "bytes)",
         both},
        {"E = 0xFFFFFFF4 (c + E + 12 is c in 32 bits)",
         ContainerFile::Of(DamagedEntryThenGoodChunk(texture, 0xFFFFFFF4, kPlainEntrySize)), 1,
         "chunk 0 entry 1: its palette at chunk offset 4295165616 passes the chunk's end (527024 "
         "bytes)",
         both},
        {"an entry word that does not fit before L is the quiet end",
         ContainerFile::Of(
             ContainerBuilder().AddChunk(tight).AddChunk(TextureChunk(texture, kSecond)).bytes()),
         0, "", both},
        PastFourGiB(texture),
    };
    return cases;
}

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

std::string HoleFriendlyFolder() {
    std::error_code ec;
    if (std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK | X_OK) == 0)
        return "/dev/shm";
    return std::filesystem::temp_directory_path(ec).string();
}

}  // namespace rezirod::test
