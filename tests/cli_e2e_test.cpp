// The built program, run in a fresh folder as a user runs it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "support/case_name.h"
#include "support/control_names.h"
#include "support/hostile_containers.h"
#include "support/png_output.h"
#include "support/run_tool.h"
#include "support/small_disk.h"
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
        .AddChunk(ChunkBuilder()
                      .AddTexture(RandomTexture(1))
                      .AddTexture(RandomTexture(2))
                      .Terminate()
                      .Build())
        .AddChunk(ChunkBuilder().AddTexture(RandomTexture(3)).Terminate().Build())
        .bytes();
}
const std::string kSampleOut = "zorv_img_0_0.dds\nzorv_img_0_1.dds\nzorv_img_1_0.dds\n";

// A diagnostic that ends in the system's reason: on the host the exact text
// of its C library; on Windows the system's own text, which varies with the
// system and its language, so only its presence and shape are checked.
void ExpectReasonLine(const std::string& err, const std::string& prefix,
                      const std::string& hostReason) {
    if (!ToolIsWindows()) {
        EXPECT_EQ(err, prefix + hostReason + "\n");
        return;
    }
    ASSERT_EQ(err.rfind(prefix, 0), 0u) << err;
    const std::string reason = err.substr(prefix.size());
    ASSERT_GE(reason.size(), 2u) << err;
    EXPECT_EQ(reason.find('\n'), reason.size() - 1) << err;  // one line
    EXPECT_EQ(std::string(".\r ").find(reason[reason.size() - 2]), std::string::npos)
        << err;                                               // trimmed like the host's texts
    EXPECT_NE(reason.rfind("Windows error ", 0), 0u) << err;  // the system had a text for it
}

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
        {{"in.bin", "-H"}, 0, kUsage, false},        // -h after the path: nothing is run
        {{"-hx", "missing.bin"}, 0, kUsage, false},  // nothing is opened
        {{"-l", "in.bin"}, 0, "", false},
        {{"-L", "missing.bin"}, 0, "", false},
        {{"-l", "-s", "in.bin"}, 0, kSampleOut, true},     // last mode switch wins
        {{"missing.bin", "in.bin"}, 0, kSampleOut, true},  // only the second path is opened
        {{"-q", "in.bin"}, 0, kSampleOut, true},           // unknown switch ignored
        {{"-"}, 1, kCannotOpen, false},                    // no path: empty name
        {{"in.bin", ""}, 1, kCannotOpen, false},           // empty argument replaces the path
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

// The form switches on the built program: which files each command line
// writes, and what they hold.
TEST(Cli, FormSwitchTable) {
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir / "in.bin", SampleContainer()));
    const std::string png = "zorv_img_0_0.png\nzorv_img_0_1.png\nzorv_img_1_0.png\n";
    struct Case {
        std::vector<std::string> args;
        std::string out;
        OutputForm form;  // of the files, when `out` names any
    };
    const Case cases[] = {
        {{"in.bin"}, kSampleOut, OutputForm::kDds},
        {{"-p", "in.bin"}, png, OutputForm::kPng},
        {{"in.bin", "-P"}, png, OutputForm::kPng},
        {{"-png", "in.bin"}, png, OutputForm::kPng},
        {{"-i", "in.bin"}, png, OutputForm::kIndexedPng},
        {{"-p", "-i", "in.bin"}, png, OutputForm::kIndexedPng},  // the last form switch wins
        {{"-i", "in.bin", "-p"}, png, OutputForm::kPng},
        {{"--png", "in.bin"}, kSampleOut, OutputForm::kDds},  // the second byte is a dash
        {{"-p", "-l", "in.bin"}, "", OutputForm::kPng},       // -l does nothing
        {{"-p", "in.bin", "-h"}, kUsage, OutputForm::kPng},   // -h wins wherever it stands
        {{"-h", "-i", "in.bin"}, kUsage, OutputForm::kIndexedPng},
    };
    const std::uint32_t seeds[] = {1, 2, 3};
    const Names written = {"zorv_img_0_0.dds", "zorv_img_0_1.dds", "zorv_img_1_0.dds"};
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += "'" + a + "' ";
        for (const auto& name : dir.List())
            if (name != "in.bin") fs::remove(dir / name);
        const ToolResult r = RunTool(c.args, dir.path());
        EXPECT_EQ(r.status, 0) << shown << r.err;
        EXPECT_EQ(r.out, c.out) << shown;
        EXPECT_EQ(r.err, "") << shown;
        Names files{"in.bin"};
        if (c.out != "" && c.out != kUsage)
            for (std::size_t i = 0; i < 3; ++i) {
                const std::string name = NameInForm(written[i], c.form);
                files.push_back(name);
                EXPECT_TRUE(HoldsTexture(ReadBytes(dir / name), c.form, RandomTexture(seeds[i])))
                    << shown << name;
            }
        std::sort(files.begin(), files.end());
        EXPECT_EQ(dir.List(), files) << shown;
    }
}

TEST(Cli, OpenFailureSaysWhyOnStandardError) {
    TempDir dir;
    const ToolResult r = RunTool({"x.bin"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "x.bin" + kCannotOpen);
    ExpectReasonLine(r.err, "rezirod: cannot open 'x.bin': ", "No such file or directory");
    fs::create_directory(dir / "folder");
    const ToolResult folder = RunTool({"folder"}, dir.path());
    EXPECT_EQ(folder.status, 1);
    ExpectReasonLine(folder.err, "rezirod: cannot open 'folder': ", "Is a directory");
}

// A name that holds control characters is printed on standard output as it
// is, before the Japanese message; standard error gets one line, the name
// escaped in it. The same for a folder of such a name, which exists.
TEST(Cli, ANameWithControlCharactersIsOneLineOnStandardError) {
    if (ToolIsWindows()) GTEST_SKIP() << "Windows holds no control character in a name";
    TempDir dir;
    for (const ControlName& c : ControlNames()) {
        SCOPED_TRACE(c.shown);
        const ToolResult r = RunTool({c.name}, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.name + kCannotOpen);
        EXPECT_EQ(r.err, "rezirod: cannot open '" + c.shown + "': No such file or directory\n");
        fs::create_directory(dir / c.name);
        const ToolResult folder = RunTool({c.name}, dir.path());
        EXPECT_EQ(folder.status, 1);
        EXPECT_EQ(folder.out, c.name + kCannotOpen);
        EXPECT_EQ(folder.err, "rezirod: cannot open '" + c.shown + "': Is a directory\n");
    }
}

TEST(Cli, ALongPathIsOpenedWhole) {
    TempDir dir;
    // 300 bytes of path, past any fixed 260-byte buffer: a cut path would name another file.
    std::string rel;
    while (rel.size() < 300) rel += "sub_folder_name/";
    fs::create_directories(dir / rel);
    ASSERT_TRUE(WriteBytes(dir / (rel + "in.bin"), SampleContainer()));
    // On Windows past MAX_PATH (260 characters with the end): the program
    // opens it in the \\?\ form.
    const ToolResult r = RunTool({rel + "in.bin"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kSampleOut);
    EXPECT_EQ(ReadBytes(dir / "zorv_img_1_0.dds"), ExpectedImage(RandomTexture(3)));
}

// A container whose name (and folder) hold characters of several scripts,
// which no ANSI code page holds all of: on Windows it arrives whole through
// the UTF-16 command line and opens through the wide calls. A missing one is
// named in the console's bytes: the bytes as given on POSIX; on Windows the
// ANSI code page, with '?' for what it cannot hold.
TEST(Cli, ANameInAnyScriptOpens) {
    TempDir dir;
    const std::string folder = dir / "Ordner_\xC3\xB6_\xCE\xBA\xCE\xB5\xE6\xBC\xA2";
    fs::create_directory(folder);
    // "κείμενο_ö_жук_漢字.bin"
    const std::string name =
        "\xCE\xBA\xCE\xB5\xCE\xAF\xCE\xBC\xCE\xB5\xCE\xBD\xCE\xBF_\xC3\xB6_"
        "\xD0\xB6\xD1\x83\xD0\xBA_\xE6\xBC\xA2\xE5\xAD\x97.bin";
    ASSERT_TRUE(WriteBytes(folder + "/" + name, SampleContainer()));
    const ToolResult r = RunTool({name}, folder);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kSampleOut);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadBytes(folder + "/zorv_img_0_1.dds"), ExpectedImage(RandomTexture(2)));

    const std::string missing = "no_" + name;
    const ToolResult m = RunTool({missing}, folder);
    EXPECT_EQ(m.status, 1);
    if (!ToolIsWindows()) {
        EXPECT_EQ(m.out, missing + kCannotOpen);
        ExpectReasonLine(m.err,
                         "rezirod: cannot open '" + missing + "': ", "No such file or directory");
        return;
    }
    ASSERT_GT(m.out.size(), kCannotOpen.size()) << m.out;
    const std::string shown = m.out.substr(0, m.out.size() - kCannotOpen.size());
    EXPECT_EQ(m.out.substr(shown.size()), kCannotOpen);
    EXPECT_EQ(shown.rfind("no_", 0), 0u) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 4), ".bin") << shown;
    EXPECT_NE(shown.find('?'), std::string::npos) << shown;
    EXPECT_LT(shown.size(), missing.size()) << shown;  // not the UTF-8 bytes
    ExpectReasonLine(m.err, "rezirod: cannot open '" + shown + "': ", "");
}

TEST(Cli, ExtractsEveryTextureByteForByte) {
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir / "in.bin", SampleContainer()));
    ASSERT_TRUE(WriteBytes(dir / "zorv_img_0_1.dds", Bytes(5, 9)));  // replaced
    const ToolResult r = RunTool({"in.bin"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kSampleOut);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.List(),
              (Names{"in.bin", "zorv_img_0_0.dds", "zorv_img_0_1.dds", "zorv_img_1_0.dds"}));
    EXPECT_EQ(ReadBytes(dir / "zorv_img_0_0.dds"), ExpectedImage(RandomTexture(1)));
    EXPECT_EQ(ReadBytes(dir / "zorv_img_0_1.dds"), ExpectedImage(RandomTexture(2)));
    EXPECT_EQ(ReadBytes(dir / "zorv_img_1_0.dds"), ExpectedImage(RandomTexture(3)));
}

// Every container of the hostile table through the built program. A damaged
// one gives status 1 and one line on standard error naming the damage; the
// folder then holds exactly the files of the entries before the damage, each
// whole and byte for byte right (a PNG file: holding the texture exactly),
// and no temporary; standard output names exactly those files. A whole one
// gives status 0 and nothing on standard error. Each case in every output
// form, the PNG forms on the cases of up to 64 MiB.
struct HostileInForm {
    HostileCase hostile;
    OutputForm form;
    std::string name;
};

std::vector<HostileInForm> HostileInForms() {
    std::vector<HostileInForm> cases;
    for (const OutputForm form : kOutputForms)
        for (const HostileCase& c : HostileCases())
            if (form == OutputForm::kDds || c.file.size <= (std::uint64_t{64} << 20))
                cases.push_back({c, form, c.name + ", " + FormShown(form)});
    return cases;
}

void PrintTo(const HostileInForm& c, std::ostream* os) { *os << c.name; }

class HostileContainer : public testing::TestWithParam<HostileInForm> {};

TEST_P(HostileContainer, KeepsWhatCameBeforeTheDamage) {
    const HostileCase& c = GetParam().hostile;
    const OutputForm form = GetParam().form;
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
    std::vector<std::string> args = FormSwitches(form);
    args.push_back("in.bin");
    const ToolResult r = RunTool(args, dir.path());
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
        printed += NameInForm(k.name, form) + "\n";
        files.push_back(NameInForm(k.name, form));
    }
    EXPECT_EQ(r.out, printed);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(dir.List(), files);
    for (const KeptFile& k : c.kept)
        EXPECT_TRUE(HoldsTexture(ReadBytes(dir / NameInForm(k.name, form)), form,
                                 RandomTexture(k.textureSeed)))
            << k.name;
}

INSTANTIATE_TEST_SUITE_P(Cli, HostileContainer, testing::ValuesIn(HostileInForms()),
                         CaseName<HostileInForm>);

TEST(Cli, AnOutputThatCannotBeWrittenIsReportedAndSkipped) {
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir / "in.bin", SampleContainer()));
    fs::create_directory(dir / "zorv_img_0_0.dds");  // a folder in the way
    const ToolResult r = RunTool({"in.bin"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "zorv_img_0_1.dds\nzorv_img_1_0.dds\n");
    EXPECT_EQ(r.err.rfind("rezirod: cannot write 'zorv_img_0_0.dds': ", 0), 0u) << r.err;
    EXPECT_TRUE(fs::is_directory(dir / "zorv_img_0_0.dds"));
    EXPECT_EQ(dir.List(),
              (Names{"in.bin", "zorv_img_0_0.dds", "zorv_img_0_1.dds", "zorv_img_1_0.dds"}));
}

// A standard output that takes no name (every write fails for space) ends
// the run at the first one, as a closed pipe does: its file is removed, and
// the temporaries written ahead, so that no file is left whose name did not
// arrive.
TEST(Cli, AStandardOutputThatCannotBeWrittenEndsTheRunAtTheFirstName) {
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir / "in.bin", SampleContainer()));
    const ToolResult r = RunTool({"in.bin"}, dir.path(), "/dev/full");
    EXPECT_EQ(r.status, 1);
    if (ToolIsWindows()) {
        // The Windows C runtime fails the flush without saying why.
        EXPECT_EQ(r.err.rfind("rezirod: cannot write standard output", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    } else {
        EXPECT_EQ(r.err, "rezirod: cannot write standard output: No space left on device\n");
    }
    EXPECT_EQ(dir.List(), Names{"in.bin"});
}

// A standard output that fills after some names, the last of them cut: the
// files stored are exactly the names received whole, and the run ends there.
TEST(Cli, AStandardOutputThatFillsEndsTheRunWithTheNamesReceived) {
    if (ToolIsWindows()) GTEST_SKIP() << "the small disk is the host's";
    SmallDisk disk(4096);  // one page
    if (!disk.Mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here (not root)";
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir / "in.bin", SampleContainer()));
    // The names file has room for two names and 5 bytes of the third.
    const std::string filler(4096 - 2 * 17 - 5, '#');
    ASSERT_TRUE(WriteBytes(disk / "names", Bytes(filler.begin(), filler.end())));
    std::vector<std::string> argv = {"sh", "-c", "out=$1; shift; exec \"$@\" >>\"$out\"", "sh",
                                     disk / "names"};
    for (const std::string& word : CommandFrom("REZIROD_TOOL", REZIROD_BINARY))
        argv.push_back(word);
    argv.push_back("in.bin");
    const ToolResult r = RunProgram(argv, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "rezirod: cannot write standard output: No space left on device\n");
    const Bytes names = ReadBytes(disk / "names");
    EXPECT_EQ(std::string(names.begin() + static_cast<std::ptrdiff_t>(filler.size()), names.end()),
              "zorv_img_0_0.dds\nzorv_img_0_1.dds\nzorv_");
    EXPECT_EQ(dir.List(), (Names{"in.bin", "zorv_img_0_0.dds", "zorv_img_0_1.dds"}));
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

// A container far larger than what it stores: the written parts at their
// offsets, holes (zeros that take no disk space) everywhere else.
class SparseContainer {
public:
    static constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

    // Adds `chunk` at the end, padded to the next 2,048-byte boundary; returns its number.
    int Add(const Bytes& chunk) {
        m_parts.push_back({m_end, chunk});
        m_end += (chunk.size() + 2047) / 2048 * 2048;
        return m_count++;
    }
    // Adds a chunk of `length` bytes of which only the 36-byte head is written:
    // its length word, and the zero entry word that ends its entries at once.
    int AddHole(std::uint64_t length) {
        Bytes head(36, 0);
        PutLe32(head, 4, static_cast<std::uint32_t>(length - 12));
        m_parts.push_back({m_end, head});
        m_end += (length + 2047) / 2048 * 2048;
        return m_count++;
    }
    // Walks on to `offset` (a multiple of 2,048) with empty chunks. Each is read
    // whole, holes and all, so they are large enough to be few, and small
    // enough to be cheap to hold: a few hundred reads of 8 MiB per 2 GiB.
    void FillTo(std::uint64_t offset) {
        constexpr std::uint64_t kStep = 8u << 20;
        while (m_end < offset) AddHole(std::min(kStep, offset - m_end));
    }
    std::uint64_t end() const { return m_end; }

    bool Write(const std::string& path, std::uint64_t size) const {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        bool ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
        for (const auto& [at, bytes] : m_parts)
            ok = ok && ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)) ==
                           static_cast<ssize_t>(bytes.size());
        return ::close(fd) == 0 && ok;
    }

private:
    std::vector<std::pair<std::uint64_t, Bytes>> m_parts;
    std::uint64_t m_end = 0;
    int m_count = 0;
};

Bytes TextureChunk(std::uint32_t seed) {
    return ChunkBuilder().AddTexture(RandomTexture(seed)).Terminate().Build();
}

std::string ImageName(int chunk) { return "zorv_img_" + std::to_string(chunk) + "_0.dds"; }

// Past the points where 32-bit offsets fail: a chunk starts exactly at 2^31,
// where a signed 32-bit offset turns negative; the index block of the next
// crosses 2^32, and the one after it starts past 2^32, where an unsigned
// 32-bit offset wraps back into the first chunk. The file ends in a cut-off
// head, whose offset past 4 GiB the diagnostic must name.
TEST(Cli, WalksPastTwoAndFourGiB) {
    constexpr std::uint64_t kGiB = SparseContainer::kGiB;
    TempDir dir;
    SparseContainer c;
    std::vector<std::pair<int, std::uint32_t>> textures;  // chunk number, texture seed
    textures.emplace_back(c.Add(TextureChunk(31)), 31);
    c.FillTo(2 * kGiB);
    ASSERT_EQ(c.end(), 2 * kGiB);
    textures.emplace_back(c.Add(TextureChunk(32)), 32);
    c.FillTo(4 * kGiB - 128 * 1024);
    textures.emplace_back(c.Add(TextureChunk(33)), 33);
    ASSERT_GT(c.end(), 4 * kGiB);
    textures.emplace_back(c.Add(TextureChunk(34)), 34);
    const std::uint64_t tailAt = c.end();
    ASSERT_TRUE(c.Write(dir / "in.bin", tailAt + 10));

    const ToolResult r = RunTool({"in.bin"}, dir.path());
    EXPECT_EQ(r.status, 1);
    std::string out;
    Names expected = {"in.bin"};
    for (const auto& [chunk, seed] : textures) {
        out += ImageName(chunk) + "\n";
        expected.push_back(ImageName(chunk));
    }
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, "rezirod: damaged container: chunk " +
                         std::to_string(textures.back().first + 1) + " at offset " +
                         std::to_string(tailAt) + ": only 10 bytes left, a chunk head needs 36\n");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.List(), expected);
    for (const auto& [chunk, seed] : textures)
        EXPECT_EQ(ReadBytes(dir / ImageName(chunk)), ExpectedImage(RandomTexture(seed))) << chunk;
}

// Where size_t has 32 bits, a chunk longer than the address space can hold
// (or than size_t can count) cannot be read whole: it is skipped with a clear
// line and the status of a damaged container, and the walk goes on after it.
// A 64-bit build holds such a chunk and reads it, which the test spares.
TEST(Cli, AChunkLargerThanTheAddressSpaceIsSkipped) {
    if (TestedSystem() != ToolSystem::kWindows32)
        GTEST_SKIP() << "only a 32-bit build cannot hold 3 GiB";
    constexpr std::uint64_t kGiB = SparseContainer::kGiB;
    for (const std::uint64_t length : {3 * kGiB, 4 * kGiB}) {
        TempDir dir;
        SparseContainer c;
        const int first = c.Add(TextureChunk(41));
        const std::uint64_t bigAt = c.end();
        const int big = c.AddHole(length);
        const int after = c.Add(TextureChunk(42));
        ASSERT_TRUE(c.Write(dir / "in.bin", c.end()));

        const ToolResult r = RunTool({"in.bin"}, dir.path());
        EXPECT_EQ(r.status, 1) << length;
        EXPECT_EQ(r.out, ImageName(first) + "\n" + ImageName(after) + "\n") << length;
        EXPECT_EQ(r.err, "rezirod: chunk " + std::to_string(big) + " at offset " +
                             std::to_string(bigAt) + ": not enough memory for its " +
                             std::to_string(length) + " bytes; chunk skipped\n");
        EXPECT_EQ(ReadBytes(dir / ImageName(first)), ExpectedImage(RandomTexture(41)));
        EXPECT_EQ(ReadBytes(dir / ImageName(after)), ExpectedImage(RandomTexture(42)));
    }
}

}  // namespace
}  // namespace rezirod::test
