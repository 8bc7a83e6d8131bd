// The built program on several threads against the built program on one
// (REZIROD_THREADS=1): for every container, the same files, the same bytes on
// standard output and standard error, interleaved the same way, and the same
// exit status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <random>

#include "support/case_name.h"
#include "support/hostile_containers.h"
#include "support/png_output.h"
#include "support/run_tool.h"
#include "support/small_disk.h"
#include "support/threads_setting.h"

namespace rezirod::test {
namespace {

namespace fs = std::filesystem;

// Chunks of 0 to 5 random textures, some of them lone empty chunks.
Bytes RandomContainer(std::uint32_t seed, int chunks) {
    return test::RandomContainer(seed, chunks, 5);
}

// A container is made only when its test runs: listing the tests stays quick.
struct Case {
    std::string name;
    std::function<ContainerFile()> make;
    std::vector<std::string> inTheWay;  // names that a folder holds, so that they cannot be written
    OutputForm form = OutputForm::kDds;
};

ContainerFile CutOffRandom() {
    Bytes damaged = RandomContainer(12, 14);
    const Bytes tail = ChunkBuilder().AddTexture(RandomTexture(5)).Build();
    damaged.insert(damaged.end(), tail.begin(), tail.begin() + 3000);  // a cut-off chunk
    return ContainerFile::Of(damaged);
}

ContainerFile OneChunkOf40() {
    ChunkBuilder many;
    for (std::uint32_t i = 0; i < 40; ++i) many.AddTexture(RandomTexture(300 + i));
    return ContainerFile::Of(ContainerBuilder().AddChunk(many.Terminate().Build()).bytes());
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    cases.push_back(
        {"random, 16 chunks", [] { return ContainerFile::Of(RandomContainer(11, 16)); }, {}});
    cases.push_back(
        {"random, folders in the way, cut off",
         CutOffRandom,
         {"zorv_img_0_0.dds", "zorv_img_2_1.dds", "zorv_img_5_0.dds", "zorv_img_9_2.dds"}});
    cases.push_back({"one chunk of 40, folders in the way",
                     OneChunkOf40,
                     {"zorv_img_0_3.dds", "zorv_img_0_17.dds", "zorv_img_0_39.dds"}});
    // The same three in the PNG forms, whose files take longer to make.
    for (const OutputForm form : {OutputForm::kPng, OutputForm::kIndexedPng})
        for (std::size_t i = 0; i < 3; ++i) {
            Case c = cases[i];
            c.name += std::string(", ") + FormShown(form);
            for (std::string& name : c.inTheWay) name = NameInForm(name, form);
            c.form = form;
            cases.push_back(c);
        }
    const std::vector<HostileCase> hostile = HostileCases();
    for (std::size_t i = 0; i < hostile.size(); ++i)
        if (hostile[i].file.size <= (std::uint64_t{64} << 20))
            cases.push_back({"hostile: " + hostile[i].name,
                             [i] { return HostileCases()[i].file; },
                             {"zorv_img_0_0.dds"}});
    return cases;
}

// Everything a run leaves: the streams, the status, every file by name.
struct Outcome {
    ToolResult separate;
    std::string oneStream;
    int oneStreamStatus = -1;
    std::map<std::string, Bytes> files;  // folders as empty
};

void Prepare(const TempDir& dir, const Case& c, const ContainerFile& file) {
    for (const std::string& name : dir.List()) fs::remove_all(dir / name);
    ASSERT_TRUE(WriteContainerFile(dir / "in.bin", file));
    for (const std::string& name : c.inTheWay) fs::create_directory(dir / name);
}

Outcome RunCase(const Case& c, const ContainerFile& file,
                const std::optional<std::string>& threads) {
    const ThreadsSetting setting(threads);
    TempDir dir;
    Outcome o;
    Prepare(dir, c, file);
    std::vector<std::string> args = FormSwitches(c.form);
    args.push_back("in.bin");
    o.separate = RunTool(args, dir.path());
    for (const std::string& name : dir.List())
        o.files[name] = fs::is_directory(dir / name) ? Bytes() : ReadBytes(dir / name);
    // Again, both streams into one file: the interleaving.
    Prepare(dir, c, file);
    const ToolResult one = RunToolOneStream(args, dir.path());
    o.oneStream = one.out;
    o.oneStreamStatus = one.status;
    return o;
}

// Each case its own test, so that a slow build (the sanitizers') runs them
// side by side.
class ThreadCount : public testing::TestWithParam<Case> {};

TEST_P(ThreadCount, GivesTheOneThreadRun) {
    const Case& c = GetParam();
    const ContainerFile file = c.make();
    const Outcome one = RunCase(c, file, "1");
    // The reference is a real run: it wrote files, and the damaged ones said so.
    EXPECT_GT(one.files.size(), 1u) << c.name;
    EXPECT_EQ(one.separate.status != 0, !one.separate.err.empty()) << c.name;
    for (const std::optional<std::string>& threads :
         {std::optional<std::string>("2"), std::optional<std::string>("5"),
          std::optional<std::string>()}) {
        const std::string shown = c.name + ", REZIROD_THREADS=" + threads.value_or("(unset)");
        const Outcome run = RunCase(c, file, threads);
        EXPECT_EQ(run.separate.status, one.separate.status) << shown;
        EXPECT_EQ(run.separate.out, one.separate.out) << shown;
        EXPECT_EQ(run.separate.err, one.separate.err) << shown;
        EXPECT_EQ(run.oneStream, one.oneStream) << shown;
        EXPECT_EQ(run.oneStreamStatus, one.oneStreamStatus) << shown;
        EXPECT_TRUE(run.files == one.files) << shown;
    }
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Cli, ThreadCount, testing::ValuesIn(Cases()), CaseName<Case>);

// The reference run itself, on a small case: a folder in the way is reported
// where its name would have been printed.
TEST(Cli, OneStreamShowsEachProblemWhereItHappened) {
    const Bytes bytes = ThreeTexturesInTwoChunks();
    for (const char* threads : {"1", "4"}) {
        const ThreadsSetting setting(std::string{threads});
        TempDir dir;
        ASSERT_TRUE(WriteBytes(dir / "in.bin", bytes));
        fs::create_directory(dir / "zorv_img_0_1.dds");
        const ToolResult r = RunToolOneStream({"in.bin"}, dir.path());
        EXPECT_EQ(r.status, 1);
        const std::string prefix = "zorv_img_0_0.dds\nrezirod: cannot write 'zorv_img_0_1.dds': ";
        EXPECT_EQ(r.out.rfind(prefix, 0), 0u) << threads << ": " << r.out;
        const std::string suffix = "\nzorv_img_1_0.dds\n";
        ASSERT_GE(r.out.size(), prefix.size() + suffix.size()) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - suffix.size()), suffix) << threads << ": " << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;
    }
}

TEST(Cli, AThreadCountThatIsNoWholeNumberIsRefusedBeforeAnythingIsOpened) {
    std::vector<std::string> bad = {"0",  "-1", "abc", "1.5", " 2",
                                    "2 ", "+3", "0x4", "257", "99999999999999999999"};
    // Windows keeps no variable with an empty value.
    if (!ToolIsWindows()) bad.push_back("");
    TempDir dir;
    for (const std::string& value : bad) {
        const ThreadsSetting setting(value);
        const ToolResult r = RunTool({"missing.bin"}, dir.path());
        EXPECT_EQ(r.status, 1) << "'" << value << "'";
        EXPECT_EQ(r.out, "") << "'" << value << "'";
        EXPECT_EQ(r.err, "rezirod: REZIROD_THREADS must be a whole number from 1 to 256, not '" +
                             value + "'\n");
        EXPECT_TRUE(dir.List().empty());
    }
    // A value with control characters: one line, each of them escaped.
    const std::pair<std::string, std::string> controls[] = {
        {"1\nrezirod: no problem", "1\\nrezirod: no problem"},
        {"\t2", "\\t2"},
        {"3\r", "3\\r"},
        {"\x1b[2J4", "\\x1b[2J4"},
        {"\\n", "\\n"},  // a backslash of its own stays as it is
    };
    for (const auto& [value, shown] : controls) {
        const ThreadsSetting setting(value);
        const ToolResult r = RunTool({"missing.bin"}, dir.path());
        EXPECT_EQ(r.status, 1) << shown;
        EXPECT_EQ(r.out, "") << shown;
        EXPECT_EQ(r.err, "rezirod: REZIROD_THREADS must be a whole number from 1 to 256, not '" +
                             shown + "'\n");
        EXPECT_TRUE(dir.List().empty());
    }
    ASSERT_TRUE(WriteBytes(dir / "in.bin", ChunkBuilder().Terminate().Build()));
    for (const std::string value : {"1", "3", "007", "256"}) {
        const ThreadsSetting setting(value);
        const ToolResult r = RunTool({"in.bin"}, dir.path());
        EXPECT_EQ(r.status, 0) << value << ": " << r.err;
        EXPECT_EQ(r.err, "") << value;
    }
}

// On a disk that fills, the files stored are those one thread stores: the
// first textures in walk order that fit, each later one refused for space in
// its place, whatever the thread count, however the threads ran ahead.
TEST(Cli, AFillingDiskStoresWhatOneThreadStores) {
    constexpr std::uint64_t kFilePages = (1048704 + 4095) / 4096;  // a DDS file on a tmpfs
    constexpr std::uint64_t kFit = 8;
    ContainerBuilder container;
    ChunkBuilder six;
    for (std::uint32_t i = 0; i < 6; ++i) six.AddTexture(RandomTexture(40 + i));
    for (std::uint32_t c = 0; c < 10; ++c) {
        if (c == 3) container.AddChunk(six.Terminate().Build());
        container.AddChunk(ChunkBuilder().AddTexture(RandomTexture(c)).Build());
    }
    TempDir input;
    ASSERT_TRUE(WriteBytes(input / "in.bin", container.bytes()));
    Outcome one;
    for (const std::optional<std::string>& threads :
         {std::optional<std::string>("1"), std::optional<std::string>("2"),
          std::optional<std::string>("4"), std::optional<std::string>("12")}) {
        const ThreadsSetting setting(threads);
        SmallDisk disk((kFit * kFilePages + kFilePages / 2) * 4096);
        if (!disk.Mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here (not root)";
        Outcome run;
        run.separate = RunTool({input / "in.bin"}, disk.path());
        for (const std::string& name : disk.List()) run.files[name] = ReadBytes(disk / name);
        const std::string shown = "REZIROD_THREADS=" + *threads;
        EXPECT_EQ(run.separate.status, 1) << shown;
        EXPECT_EQ(run.files.size(), kFit) << shown << run.separate.err;
        if (*threads == "1") {
            one = run;
            continue;
        }
        EXPECT_EQ(run.separate.out, one.separate.out) << shown;
        EXPECT_EQ(run.separate.err, one.separate.err) << shown;
        EXPECT_TRUE(run.files == one.files) << shown;
    }
    // One thread: the first in walk order, and every later one refused.
    EXPECT_EQ(one.separate.out,
              "zorv_img_0_0.dds\nzorv_img_1_0.dds\nzorv_img_2_0.dds\nzorv_img_3_0.dds\n"
              "zorv_img_3_1.dds\nzorv_img_3_2.dds\nzorv_img_3_3.dds\nzorv_img_3_4.dds\n");
    // The system's words for a full disk: on Windows its own (under Wine
    // "Disk full"), the same on every line.
    std::string reason = "No space left on device";
    if (ToolIsWindows()) {
        const std::size_t from = one.separate.err.find("': ");
        ASSERT_NE(from, std::string::npos) << one.separate.err;
        reason = one.separate.err.substr(from + 3, one.separate.err.find('\n') - from - 3);
    }
    std::string refused;
    for (const char* name :
         {"zorv_img_3_5.dds", "zorv_img_4_0.dds", "zorv_img_5_0.dds", "zorv_img_6_0.dds",
          "zorv_img_7_0.dds", "zorv_img_8_0.dds", "zorv_img_9_0.dds", "zorv_img_10_0.dds"})
        refused += std::string("rezirod: cannot write '") + name + "': " + reason + "\n";
    EXPECT_EQ(one.separate.err, refused);
}

}  // namespace
}  // namespace rezirod::test
