// Writes the fuzzer's seed corpus into a folder: small whole containers that
// reach every part of the walk, and every small case of the hostile table.
//
//   rezirod_fuzz_seeds <folder>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/container_builder.h"
#include "support/hostile_containers.h"

namespace {

using namespace rezirod::test;

// Seeds stay small enough to be mutated quickly; the table's sparse file of
// gigabytes is not one of them.
constexpr std::uint64_t kLargestSeed = 1 << 20;

Bytes TextureChunk(std::uint32_t seed) {
    return ChunkBuilder().AddTexture(RandomTexture(seed)).Terminate().Build();
}

std::vector<std::pair<std::string, Bytes>> WholeContainers() {
    std::vector<std::pair<std::string, Bytes>> seeds;
    seeds.emplace_back("one-texture", ContainerBuilder().AddChunk(TextureChunk(1)).bytes());
    seeds.emplace_back("two-chunks", ContainerBuilder()
                                         .AddChunk(ChunkBuilder().AddTexture(RandomTexture(2)).AddTexture(RandomTexture(3)).Terminate().Build())
                                         .AddChunk(TextureChunk(4))
                                         .bytes());
    seeds.emplace_back("no-entries", ContainerBuilder().AddChunk(ChunkBuilder().Terminate().Build()).bytes());
    // L = 12, 2048 and 2049: strides of 2,048, 2,048 and 4,096.
    seeds.emplace_back("short-chunks", ContainerBuilder()
                                           .AddChunk(EmptyChunk(12))
                                           .AddChunk(EmptyChunk(2048))
                                           .AddChunk(EmptyChunk(2049))
                                           .AddChunk(TextureChunk(5))
                                           .bytes());
    // Overlapping entries: entry 0's palette lies inside its own index block,
    // entry 1 starts 16 bytes on.
    std::mt19937 rng(99);
    Bytes overlap(263548);
    for (auto& b : overlap) b = static_cast<std::uint8_t>(rng());
    PutLe32(overlap, 4, static_cast<std::uint32_t>(overlap.size() - 12));
    PutLe32(overlap, 32, 4);
    PutLe32(overlap, 32 + 16, 0x4053C);
    PutLe32(overlap, 32 + 16 + 0x4053C + 12, 0);
    seeds.emplace_back("overlapping-entries", ContainerBuilder().AddChunk(overlap).bytes());
    return seeds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: rezirod_fuzz_seeds <folder>\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path folder(argv[1]);
    std::error_code ec;
    fs::create_directories(folder, ec);
    auto seeds = WholeContainers();
    int n = 0;
    for (const HostileCase& c : HostileCases())
        if (c.file.size <= kLargestSeed) seeds.emplace_back("hostile-" + std::to_string(n++), c.file.Flatten());
    for (const auto& [name, bytes] : seeds) {
        if (!WriteBytes((folder / name).string(), bytes)) {
            std::fprintf(stderr, "rezirod_fuzz_seeds: cannot write '%s'\n", (folder / name).c_str());
            return 1;
        }
    }
    std::printf("rezirod_fuzz_seeds: %zu seeds in %s\n", seeds.size(), folder.c_str());
    return 0;
}
