// The built program, run in a fresh folder as a user runs it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "support/hostile_containers.h"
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

// Every container of the hostile table through the built program. A damaged
// one gives status 1 and one line on standard error naming the damage; the
// folder then holds exactly the files of the entries before the damage, each
// whole and byte for byte right, and no temporary; standard output names
// exactly those files. A whole one gives status 0 and nothing on standard error.
class HostileContainer : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileContainer, KeepsWhatCameBeforeTheDamage) {
    const HostileCase& c = GetParam();
    const bool large = c.file.size > (std::uint64_t{1} << 30);
    TempDir dir(large ? HoleFriendlyFolder() : std::filesystem::temp_directory_path().string());
    ASSERT_FALSE(dir.path().empty());
    ASSERT_TRUE(WriteContainerFile(dir / "in.bin", c.file));
    if (large) {
        struct stat st {};
        ASSERT_EQ(::stat((dir / "in.bin").c_str(), &st), 0);
        if (static_cast<std::uint64_t>(st.st_blocks) * 512 > (std::uint64_t{1} << 30))
            GTEST_SKIP() << "the temporary folder's file system keeps no holes";
    }
    const ToolResult r = RunTool({"in.bin"}, dir.path());
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status == 0) {
        EXPECT_EQ(r.err, "");
    } else {
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.rfind("rezirod: damaged container: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.err.back(), '\n');
    }
    std::string printed;
    Names files{"in.bin"};
    for (const KeptFile& k : c.kept) {
        printed += k.name + "\n";
        files.push_back(k.name);
    }
    EXPECT_EQ(r.out, printed);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(dir.List(), files);
    for (const KeptFile& k : c.kept)
        EXPECT_EQ(ReadBytes(dir / k.name), ExpectedImage(RandomTexture(k.textureSeed))) << k.name;
}

std::string CaseName(const testing::TestParamInfo<HostileCase>& info) {
    std::string name = std::to_string(info.index) + "_";
    for (char ch : info.param.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cli, HostileContainer, testing::ValuesIn(HostileCases()), CaseName);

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
