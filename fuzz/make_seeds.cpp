// Writes the seed corpora of both fuzz targets: small whole containers that
// reach every part of the walk, and every small case of the hostile table.
// The byte-for-byte target gets them with random textures, each once in
// every output form (its first byte, walk_check.h), the layout target
// (layout.h) with textures of zeros, so that only their structure is left.
//
//   rezirod_fuzz_seeds <walk seed folder> <layout seed folder>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "layout.h"
#include "support/container_builder.h"
#include "support/hostile_containers.h"
#include "walk_check.h"

namespace {

using namespace rezirod::test;

// Seeds stay small enough to be mutated quickly; the table's sparse file of
// gigabytes is not one of them.
constexpr std::uint64_t kLargestSeed = 1 << 20;

Texture BlankTexture(std::uint32_t) { return Texture{}; }

std::vector<std::pair<std::string, Bytes>> Seeds(MakeTexture texture) {
    auto TextureChunk = [texture](std::uint32_t seed) {
        return ChunkBuilder().AddTexture(texture(seed)).Terminate().Build();
    };
    std::vector<std::pair<std::string, Bytes>> seeds;
    seeds.emplace_back("one-texture", ContainerBuilder().AddChunk(TextureChunk(1)).bytes());
    seeds.emplace_back(
        "two-chunks",
        ContainerBuilder()
            .AddChunk(
                ChunkBuilder().AddTexture(texture(2)).AddTexture(texture(3)).Terminate().Build())
            .AddChunk(TextureChunk(4))
            .bytes());
    seeds.emplace_back("no-entries",
                       ContainerBuilder().AddChunk(ChunkBuilder().Terminate().Build()).bytes());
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
    if (texture != BlankTexture)
        for (auto& b : overlap) b = static_cast<std::uint8_t>(rng());
    PutLe32(overlap, 4, static_cast<std::uint32_t>(overlap.size() - 12));
    PutLe32(overlap, 32, 4);
    PutLe32(overlap, 32 + 16, 0x4053C);
    PutLe32(overlap, 32 + 16 + 0x4053C + 12, 0);
    seeds.emplace_back("overlapping-entries", ContainerBuilder().AddChunk(overlap).bytes());
    int n = 0;
    for (const HostileCase& c : HostileCases(texture))
        if (c.file.size <= kLargestSeed)
            seeds.emplace_back("hostile-" + std::to_string(n++), c.file.Flatten());
    return seeds;
}

// Each container after the byte of each output form, named for it.
std::vector<std::pair<std::string, Bytes>> InEveryForm(
    const std::vector<std::pair<std::string, Bytes>>& containers) {
    using rezirod::OutputForm;
    static constexpr std::pair<const char*, OutputForm> kForms[] = {
        {"dds", OutputForm::kDds}, {"png", OutputForm::kPng}, {"indexed", OutputForm::kIndexedPng}};
    std::vector<std::pair<std::string, Bytes>> seeds;
    for (const auto& [name, bytes] : containers)
        for (const auto& [suffix, form] : kForms) {
            const auto byte = static_cast<std::uint8_t>(form);  // WalkFuzzForm's number
            Bytes input{byte};
            input.insert(input.end(), bytes.begin(), bytes.end());
            seeds.emplace_back(name + "-" + suffix, std::move(input));
        }
    return seeds;
}

bool WriteAll(const std::filesystem::path& folder,
              const std::vector<std::pair<std::string, Bytes>>& seeds) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (const auto& [name, bytes] : seeds) {
        if (!WriteBytes((folder / name).string(), bytes)) {
            std::fprintf(stderr, "rezirod_fuzz_seeds: cannot write '%s'\n",
                         (folder / name).c_str());
            return false;
        }
    }
    std::printf("rezirod_fuzz_seeds: %zu seeds in %s\n", seeds.size(), folder.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: rezirod_fuzz_seeds <walk seed folder> <layout seed folder>\n");
        return 2;
    }
    auto layouts = Seeds(BlankTexture);
    for (auto& [name, bytes] : layouts) bytes = rezirod::LayoutOf(bytes);
    const bool written =
        WriteAll(argv[1], InEveryForm(Seeds(RandomTexture))) && WriteAll(argv[2], layouts);
    return written ? 0 : 1;
}
