// The built program, run in a fresh folder as a user runs it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/run_tool.h"
#include "support/walk_model.h"

namespace rezirod::test {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

const std::string kUsage = "rezirod ver.0.01 by pemrosk\nUsage: zorvext <file>\n";
const std::string kCannotOpen = "\x82\xaa\x8a\x4a\x82\xaf\x82\xdc\x82\xb9\x82\xf1\n";

// Two chunks: two textures, then one.
Bytes SampleContainer() {
    return ContainerBuilder()
        .AddChunk(ChunkBuilder().AddTexture(RandomTexture(1)).AddTexture(RandomTexture(2)).Terminate().Build())
        .AddChunk(ChunkBuilder().AddTexture(RandomTexture(3)).Terminate().Build())
        .bytes();
}
const std::string kSampleOut = "zorv_img_0_0.dds\nzorv_img_0_1.dds\nzorv_img_1_0.dds\n";

TEST(Cli, CommandLineTable) {
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir / "in.bin", SampleContainer()));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        bool extracts;
    };
    const Case cases[] = {
        {{}, 0, kUsage, false},
        {{"-h"}, 0, kUsage, false},
        {{"in.bin", "-H"}, 0, kUsage, false},             // -h after the path: nothing is run
        {{"-hx", "missing.bin"}, 0, kUsage, false},       // nothing is opened
        {{"-l", "in.bin"}, 0, "", false},
        {{"-L", "missing.bin"}, 0, "", false},
        {{"-l", "-s", "in.bin"}, 0, kSampleOut, true},    // last mode switch wins
        {{"missing.bin", "in.bin"}, 0, kSampleOut, true}, // only the second path is opened
        {{"-q", "in.bin"}, 0, kSampleOut, true},          // unknown switch ignored
        {{"-"}, 1, kCannotOpen, false},                   // no path: empty name
        {{"in.bin", ""}, 1, kCannotOpen, false},          // empty argument replaces the path
        {{"-s", "missing.bin"}, 1, "missing.bin" + kCannotOpen, false},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += "'" + a + "' ";
        for (const auto& name : dir.List())
            if (name != "in.bin") fs::remove(dir / name);
        const ToolResult r = RunTool(c.args, dir.path());
        EXPECT_EQ(r.status, c.status) << shown;
        EXPECT_EQ(r.out, c.out) << shown;
        EXPECT_EQ(r.err.empty(), c.status == 0) << shown << r.err;
        EXPECT_EQ(dir.List().size(), c.extracts ? 4u : 1u) << shown;
    }
}

TEST(Cli, OpenFailureSaysWhyOnStandardError) {
    TempDir dir;
    const ToolResult r = RunTool({"x.bin"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "x.bin" + kCannotOpen);
    EXPECT_EQ(r.err, "rezirod: cannot open 'x.bin': No such file or directory\n");
    fs::create_directory(dir / "folder");
    EXPECT_EQ(RunTool({"folder"}, dir.path()).err, "rezirod: cannot open 'folder': Is a directory\n");
}

TEST(Cli, ALongPathIsOpenedWhole) {
    TempDir dir;
    // 300 bytes of path, past any fixed 260-byte buffer: a cut path would name another file.
    std::string rel;
    while (rel.size() < 300) rel += "sub_folder_name/";
    fs::create_directories(dir / rel);
    ASSERT_TRUE(WriteBytes(dir / (rel + "in.bin"), SampleContainer()));
    const ToolResult r = RunTool({rel + "in.bin"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kSampleOut);
}

TEST(Cli, ExtractsEveryTextureByteForByte) {
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir / "in.bin", SampleContainer()));
    ASSERT_TRUE(WriteBytes(dir / "zorv_img_0_1.dds", Bytes(5, 9)));  // replaced
    const ToolResult r = RunTool({"in.bin"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kSampleOut);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.List(), (Names{"in.bin", "zorv_img_0_0.dds", "zorv_img_0_1.dds", "zorv_img_1_0.dds"}));
    EXPECT_EQ(ReadBytes(dir / "zorv_img_0_0.dds"), ExpectedImage(RandomTexture(1)));
    EXPECT_EQ(ReadBytes(dir / "zorv_img_0_1.dds"), ExpectedImage(RandomTexture(2)));
    EXPECT_EQ(ReadBytes(dir / "zorv_img_1_0.dds"), ExpectedImage(RandomTexture(3)));
}

TEST(Cli, DamagedContainersKeepWhatCameBefore) {
    const Bytes good = ContainerBuilder().AddChunk(ChunkBuilder().AddTexture(RandomTexture(4)).Terminate().Build()).bytes();
    Bytes hugeLength = good;
    hugeLength.resize(good.size() + 2048);
    PutLe32(hugeLength, good.size() + 4, 0xFFFFFFF5);
    struct Case {
        const char* name;
        Bytes bytes;
        Names files;
    };
    const Case cases[] = {
        {"empty file", {}, {}},
        {"head cut short", Bytes(10, 0), {}},
        {"W near 2^32 after a good chunk", hugeLength, {"zorv_img_0_0.dds"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ASSERT_TRUE(WriteBytes(dir / "in.bin", c.bytes));
        const ToolResult r = RunTool({"in.bin"}, dir.path());
        EXPECT_EQ(r.status, 1) << c.name;
        ASSERT_FALSE(r.err.empty()) << c.name;
        EXPECT_EQ(r.err.rfind("rezirod: damaged container: ", 0), 0u) << c.name << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name;
        Names expected = c.files;
        expected.insert(expected.begin(), "in.bin");
        EXPECT_EQ(dir.List(), expected) << c.name;
        if (!c.files.empty()) {
            EXPECT_EQ(ReadBytes(dir / c.files[0]), ExpectedImage(RandomTexture(4)));
        }
    }
}

TEST(Cli, AnOutputThatCannotBeWrittenIsReportedAndSkipped) {
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir / "in.bin", SampleContainer()));
    fs::create_directory(dir / "zorv_img_0_0.dds");  // a folder in the way
    const ToolResult r = RunTool({"in.bin"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "zorv_img_0_1.dds\nzorv_img_1_0.dds\n");
    EXPECT_EQ(r.err.rfind("rezirod: cannot write 'zorv_img_0_0.dds': ", 0), 0u) << r.err;
    EXPECT_TRUE(fs::is_directory(dir / "zorv_img_0_0.dds"));
    EXPECT_EQ(dir.List(), (Names{"in.bin", "zorv_img_0_0.dds", "zorv_img_0_1.dds", "zorv_img_1_0.dds"}));
}

TEST(Cli, AReadOnlyFolderGetsNoFiles) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    TempDir dir;
    fs::create_directory(dir / "out");
    ASSERT_TRUE(WriteBytes(dir / "in.bin", SampleContainer()));
    fs::permissions(dir / "out", fs::perms::owner_read | fs::perms::owner_exec);
    const ToolResult r = RunTool({"../in.bin"}, dir / "out");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 3) << r.err;
    EXPECT_TRUE(fs::is_empty(dir / "out"));
}

}  // namespace
}  // namespace rezirod::test
