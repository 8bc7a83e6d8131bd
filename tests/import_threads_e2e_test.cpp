// The built importer on several threads against the built importer on one
// (REZIROD_THREADS=1): for every case, the same output bytes, the same bytes
// on standard output and standard error, the same exit status and the same
// files left in the folder; and a thread count that is no whole number
// refused as extraction refuses it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <span>

#include "dds/dds_maker.h"
#include "support/case_name.h"
#include "support/container_builder.h"
#include "support/importer_command.h"
#include "support/run_tool.h"
#include "support/threads_setting.h"

namespace rezirod::test {
namespace {

namespace fs = std::filesystem;

// The pixels of a DDS file as extraction writes it (B, G, R, A bytes, 512
// x 512), changed by `edit` and written back.
template <typename Edit>
bool EditPixels(const fs::path& file, Edit edit) {
    Bytes dds = ReadBytes(file.string());
    if (dds.size() != kDdsFileSize) return false;
    edit(std::span<std::uint8_t>(dds).subspan(kDdsHeaderSize));
    return WriteBytes(file.string(), dds);
}

// White lettering: a block whose edges blend white over the texture in 16
// steps, colours that no palette of these textures holds.
void Lettering(std::span<std::uint8_t> pixels) {
    for (std::size_t y = 200; y < 240; ++y)
        for (std::size_t x = 100; x < 260; ++x) {
            const std::size_t edge = std::min({x - 100, 259 - x, y - 200, 239 - y});
            const unsigned t = edge >= 15 ? 16 : static_cast<unsigned>(edge + 1);
            std::uint8_t* px = &pixels[(y * 512 + x) * 4];
            for (std::size_t c = 0; c < 4; ++c)
                px[c] = static_cast<std::uint8_t>((255 * t + px[c] * (16 - t)) / 16);
        }
}

// An edit within the palette: the first pixel given the colour of the
// last.
void Recolour(std::span<std::uint8_t> pixels) { std::copy_n(pixels.end() - 4, 4, pixels.begin()); }

// Chunks of 7, 13 and 4 random textures and an empty one (when `cutOff`,
// then a chunk cut short), extracted.
Bytes TheContainer(bool cutOff) {
    ContainerBuilder b;
    std::uint32_t seed = 500;
    for (const std::size_t n : {7u, 13u, 0u, 4u}) {
        if (n == 0) {
            b.AddChunk(EmptyChunk(700));
            continue;
        }
        ChunkBuilder chunk;
        for (std::size_t i = 0; i < n; ++i) chunk.AddTexture(RandomTexture(seed++));
        b.AddChunk(chunk.Terminate().Build());
    }
    if (cutOff) {
        const Bytes last = ChunkBuilder().AddTexture(RandomTexture(seed)).Build();
        b.AddRaw(Bytes(last.begin(), last.begin() + 5000));
    }
    return b.bytes();
}

// A folder with the container extracted, lettering on three textures, an
// edit within the palette on three, another texture's image over one, a
// damaged image file when `damagedImage`, and a name nearly right.
bool Prepare(const TempDir& dir, bool damagedImage, bool cutOff) {
    for (const std::string& name : dir.List()) fs::remove_all(dir / name);
    if (!WriteBytes(dir / "in.bin", TheContainer(false))) return false;
    if (RunTool({"in.bin"}, dir.path()).status != 0) return false;
    if (cutOff && !WriteBytes(dir / "in.bin", TheContainer(true))) return false;
    for (const char* name : {"zorv_img_0_2.dds", "zorv_img_1_9.dds", "zorv_img_3_0.dds"})
        if (!EditPixels(dir / name, Lettering)) return false;
    for (const char* name : {"zorv_img_0_5.dds", "zorv_img_1_0.dds", "zorv_img_1_12.dds"})
        if (!EditPixels(dir / name, Recolour)) return false;
    fs::copy_file(dir / "zorv_img_1_3.dds", dir / "zorv_img_1_4.dds",
                  fs::copy_options::overwrite_existing);
    if (damagedImage) fs::resize_file(dir / "zorv_img_1_7.dds", 1000);
    return WriteBytes(dir / "zorv_img_0_70.dds", Bytes(10, 0));  // no such texture
}

struct Case {
    std::string name;
    std::vector<std::string> args;
    int status;  // of every run
    bool damagedImage = false;
    bool cutOff = false;
};

// Everything a run leaves: the streams, the status, every file by name.
struct Outcome {
    ToolResult run;
    std::map<std::string, Bytes> files;
};

Outcome RunCase(const Case& c, const std::optional<std::string>& threads) {
    const ThreadsSetting setting(threads);
    TempDir dir;
    Outcome o;
    if (!Prepare(dir, c.damagedImage, c.cutOff)) {
        ADD_FAILURE() << "cannot prepare " << c.name;
        return o;
    }
    o.run = RunImporter(c.args, dir.path());
    for (const std::string& name : dir.List()) o.files[name] = ReadBytes(dir / name);
    return o;
}

class ImportThreadCount : public testing::TestWithParam<Case> {};

TEST_P(ImportThreadCount, GivesTheOneThreadRun) {
    const Case& c = GetParam();
    const Outcome one = RunCase(c, "1");
    // The reference is a real run, with the status the case is for, that
    // said what it did.
    EXPECT_EQ(one.run.status, c.status) << one.run.err;
    EXPECT_FALSE(one.run.err.empty());
    EXPECT_EQ(one.files.count("out.bin"), c.status == 0 && c.args[0] != "--dry-run" ? 1u : 0u);
    for (const std::optional<std::string>& threads :
         {std::optional<std::string>("2"), std::optional<std::string>("8"),
          std::optional<std::string>()}) {
        const std::string shown = c.name + ", REZIROD_THREADS=" + threads.value_or("(unset)");
        const Outcome run = RunCase(c, threads);
        EXPECT_EQ(run.run.status, one.run.status) << shown;
        EXPECT_EQ(run.run.out, one.run.out) << shown;
        EXPECT_EQ(run.run.err, one.run.err) << shown;
        EXPECT_TRUE(run.files == one.files) << shown;
    }
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(
    ImportCli, ImportThreadCount,
    testing::Values(
        Case{
            "reduced, another's image replaced", {"--reduce", "--replace", "in.bin", "out.bin"}, 0},
        Case{"refused: colours outside the palette, another's image", {"in.bin", "out.bin"}, 1},
        Case{"dry run", {"--dry-run", "--reduce", "--replace", "in.bin", "out.bin"}, 0},
        Case{"a damaged image", {"--reduce", "--replace", "in.bin", "out.bin"}, 1, true},
        Case{
            "a damaged container", {"--reduce", "--replace", "in.bin", "out.bin"}, 1, false, true}),
    CaseName<Case>);

// A thread count that is no whole number from 1 to 256 is refused before
// anything is looked at, in extraction's words; the output stays as it was.
TEST(ImportCli, AThreadCountThatIsNoWholeNumberIsRefused) {
    std::vector<std::string> bad = {"0", "-1", "abc", " 2", "+3", "257"};
    // Windows keeps no variable with an empty value.
    if (!ToolIsWindows()) bad.push_back("");
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir / "in.bin", ChunkBuilder().Terminate().Build()));
    const Bytes old = {'o', 'l', 'd'};
    ASSERT_TRUE(WriteBytes(dir / "out.bin", old));
    for (const std::string& value : bad) {
        const ThreadsSetting setting(value);
        const ToolResult r = RunImporter({"--images", "missing", "in.bin", "out.bin"}, dir.path());
        EXPECT_EQ(r.status, 1) << "'" << value << "'";
        EXPECT_EQ(r.out, "") << "'" << value << "'";
        EXPECT_EQ(r.err,
                  "rezirod-import: REZIROD_THREADS must be a whole number from 1 to 256, not '" +
                      value + "'\nrezirod-import: nothing written: 'out.bin' is left as it was\n");
        EXPECT_EQ(dir.List(), (std::vector<std::string>{"in.bin", "out.bin"}));
        EXPECT_EQ(ReadBytes(dir / "out.bin"), old);
    }
    for (const std::string value : {"1", "007", "256"}) {
        const ThreadsSetting setting(value);
        const ToolResult r = RunImporter({"in.bin", "out.bin"}, dir.path());
        EXPECT_EQ(r.status, 0) << value << ": " << r.err;
    }
}

}  // namespace
}  // namespace rezirod::test
