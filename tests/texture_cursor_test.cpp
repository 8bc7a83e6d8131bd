// The page's way to a single texture (web/texture_cursor.h) against the
// extraction itself: for every texture the walk stores, in any order asked,
// the same DDS file byte for byte, and a palette and index block that expand
// to its pixels; nothing for a texture the walk does not reach.
#include "web/texture_cursor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "container/extract_pipeline.h"
#include "support/container_builder.h"
#include "support/hostile_containers.h"
#include "support/recording_output.h"
#include "texture/palette.h"

namespace rezirod {
namespace {

using test::Bytes;

struct Named {
    std::string name;
    Bytes container;
};

// Two entries of one chunk that share bytes, and a palette inside its own
// index block: each texture depends on the rearrangements before it.
Bytes OverlappingContainer() {
    std::mt19937 rng(99);
    Bytes chunk(263548);
    for (auto& b : chunk) b = static_cast<std::uint8_t>(rng());
    test::PutLe32(chunk, 4, static_cast<std::uint32_t>(chunk.size() - 12));
    test::PutLe32(chunk, 32, 4);
    test::PutLe32(chunk, 32 + 16, 0x4053C);
    test::PutLe32(chunk, 32 + 16 + 0x4053C + 12, 0);
    return test::ContainerBuilder()
        .AddChunk(test::ChunkBuilder().AddTexture(test::RandomTexture(3)).Terminate().Build())
        .AddChunk(chunk)
        .bytes();
}

std::vector<Named> Containers() {
    std::vector<Named> all = {{"overlapping", OverlappingContainer()},
                              {"random", test::RandomContainer(17, 6, 4)}};
    for (const test::HostileCase& c : test::HostileCases())
        if (c.file.size <= (std::uint64_t{8} << 20)) all.push_back({c.name, c.file.Flatten()});
    return all;
}

std::pair<std::int32_t, std::int32_t> Numbers(const std::string& name) {
    std::smatch m;
    const std::regex pattern("zorv_img_(\\d+)_(\\d+)\\.dds");
    EXPECT_TRUE(std::regex_match(name, m, pattern)) << name;
    return {std::stoi(m[1]), std::stoi(m[2])};
}

TEST(TextureCursor, GivesWhatExtractionWritesInAnyOrder) {
    for (const Named& c : Containers()) {
        MemorySource source(c.container);
        test::RecordingOutput walked;
        ExtractAll(source, "in.zorv", walked, 1);
        std::vector<std::string> names = walked.stored;
        // In walk order (each converted once), backwards (each from the
        // chunk's start again), and shuffled.
        std::vector<std::vector<std::string>> orders = {names, {names.rbegin(), names.rend()}};
        std::shuffle(names.begin(), names.end(), std::mt19937(5));
        orders.push_back(names);
        for (const auto& order : orders) {
            web::TextureCursor cursor(source, "in.zorv");
            web::TextureCursor::Texture texture;
            for (const std::string& name : order) {
                const auto [chunk, entry] = Numbers(name);
                ASSERT_TRUE(cursor.Find(chunk, entry, texture)) << c.name << ": " << name;
                const auto& image = walked.images.at(name);
                EXPECT_TRUE(std::equal(image.begin(), image.end(), texture.dds.data(),
                                       texture.dds.data() + texture.dds.size()) &&
                            image.size() == texture.dds.size())
                    << c.name << ": " << name;
                const ByteBuffer pixels =
                    ExpandPalette(ConstPalette(texture.palette),
                                  ConstIndexBlock(texture.indices.data(), kIndexBlockSize));
                EXPECT_TRUE(std::equal(pixels.data(), pixels.data() + pixels.size(),
                                       texture.dds.data() + kDdsHeaderSize))
                    << c.name << ": " << name << ": the palette and indices give the pixels";
            }
        }
    }
}

TEST(TextureCursor, FindsNothingTheWalkDoesNotReach) {
    for (const Named& c : Containers()) {
        MemorySource source(c.container);
        test::RecordingOutput walked;
        ExtractAll(source, "in.zorv", walked, 1);
        web::TextureCursor cursor(source, "in.zorv");
        web::TextureCursor::Texture texture;
        // One entry past the last of each chunk that has textures, and a
        // chunk past every chunk the walk stored from.
        std::int32_t lastChunk = -1;
        for (const std::string& name : walked.stored) {
            const auto [chunk, entry] = Numbers(name);
            lastChunk = std::max(lastChunk, chunk);
            const std::string next =
                "zorv_img_" + std::to_string(chunk) + "_" + std::to_string(entry + 1) + ".dds";
            if (!walked.images.count(next)) {
                EXPECT_FALSE(cursor.Find(chunk, entry + 1, texture)) << c.name << ": " << next;
            }
        }
        EXPECT_FALSE(cursor.Find(lastChunk + 1000, 0, texture)) << c.name;
    }
}

}  // namespace
}  // namespace rezirod
