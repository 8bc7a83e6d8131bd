// The built program interrupted in the middle of real runs: by a signal
// (Ctrl+C, a termination request, a closed terminal; Ctrl+C on the Windows
// programs, which Wine delivers as the console event) and by a reader that
// closes the pipe of standard output.
//
// Each run is interrupted after the test has read a given number of names
// from the pipe, not after a time: the container holds enough textures that
// the run is far from its end then. The program is then stopped (SIGSTOP) at
// a moment when it has a temporary open, sent the signal, and let go on. Afterwards the folder must
// hold no temporary, every file in it must be whole and byte for byte right, the files must be the
// first ones of the walk, and the names the reader got must be exactly those files.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "container/layout.h"
#include "support/container_builder.h"
#include "support/png_output.h"
#include "support/run_tool.h"
#include "support/walk_model.h"

namespace rezirod::test {
namespace {

// Whether the programs under test were built with ThreadSanitizer, whose
// runtime holds a signal until the thread it reached calls into it.
#if defined(__SANITIZE_THREAD__)
constexpr bool kSignalsTakenLate = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kSignalsTakenLate = true;
#else
constexpr bool kSignalsTakenLate = false;
#endif
#else
constexpr bool kSignalsTakenLate = false;
#endif

using Names = std::vector<std::string>;

constexpr std::size_t kPerChunk = 10;

std::uint32_t Seed(std::size_t chunk, std::size_t entry) {
    return static_cast<std::uint32_t>(5000 + chunk * kPerChunk + entry);
}

std::string Name(std::size_t chunk, std::size_t entry) {
    return "zorv_img_" + std::to_string(chunk) + "_" + std::to_string(entry) + ".dds";
}

// One container of 30 chunks of 10 textures (79 MB, 300 MiB of output) for
// every interrupted run, made once, and its names in walk order; one of 6
// chunks for a run that goes to its end.
class BigContainer {
public:
    static BigContainer& Get() {
        static BigContainer container(30);
        return container;
    }
    static BigContainer& Small() {
        static BigContainer container(6);
        return container;
    }
    const std::string& Path() const { return m_path; }
    const Names& WalkOrder() const { return m_order; }
    std::uint32_t SeedOf(const std::string& name) const { return m_seeds.at(name); }

private:
    explicit BigContainer(std::size_t chunks) {
        ContainerBuilder builder;
        for (std::size_t c = 0; c < chunks; ++c) {
            ChunkBuilder chunk;
            for (std::size_t e = 0; e < kPerChunk; ++e) {
                chunk.AddTexture(RandomTexture(Seed(c, e)));
                m_order.push_back(Name(c, e));
                m_seeds[Name(c, e)] = Seed(c, e);
            }
            builder.AddChunk(chunk.Terminate().Build());
        }
        m_path = m_dir / "big.bin";
        if (!WriteBytes(m_path, builder.bytes())) m_path.clear();
    }
    TempDir m_dir;
    std::string m_path;
    Names m_order;
    std::map<std::string, std::uint32_t> m_seeds;
};

// What the folder holds after a run: the files of `form` in walk order and
// every name that starts with a dot (a temporary). Each file is compared with
// its texture.
struct Outcome {
    Names files;
    Names hidden;
};

Outcome Inspect(const TempDir& dir, const BigContainer& big = BigContainer::Get(),
                OutputForm form = OutputForm::kDds) {
    Outcome outcome;
    Names present;
    for (const std::string& name : dir.List()) {
        if (name.starts_with(".")) outcome.hidden.push_back(name);
        if (name.starts_with("zorv_img_")) present.push_back(name);
    }
    for (const std::string& dds : big.WalkOrder()) {
        const std::string name = NameInForm(dds, form);
        if (!std::binary_search(present.begin(), present.end(), name)) continue;
        outcome.files.push_back(name);
        EXPECT_TRUE(HoldsTexture(ReadBytes(dir / name), form, RandomTexture(big.SeedOf(dds))))
            << name;
    }
    EXPECT_EQ(outcome.files.size(), present.size()) << "a file not of the walk";
    return outcome;
}

// The first `n` names of the walk, in `form`.
Names WalkPrefix(std::size_t n, OutputForm form = OutputForm::kDds) {
    const Names& order = BigContainer::Get().WalkOrder();
    Names names;
    for (std::size_t i = 0; i < n && i < order.size(); ++i)
        names.push_back(NameInForm(order[i], form));
    return names;
}

// Stops the program at a moment when it has a temporary open, half written
// or written and not yet renamed, which is when an interruption is the most
// harmful: once the folder shows one of its temporaries, it is stopped, and
// stays stopped if that is still so; otherwise it goes on and is looked at
// again, taking the next name when one waits (a program whose pipe is full
// makes no more files). Its pipe is small, so it cannot have ended meanwhile.
// (It is never stopped before it shows a temporary, so never while it is
// still starting.)
bool PauseWithATemporaryOpen(RunningTool& tool, const TempDir& dir,
                             const std::string& of = "zorv_img_") {
    const auto temporaryThere = [&dir, &of] {
        for (const std::string& name : dir.List())
            if (name.starts_with("." + of)) return true;
        return false;
    };
    for (int round = 0; round < 20000; ++round) {
        if (temporaryThere()) {
            if (!tool.Pause()) return false;
            if (temporaryThere()) return true;
            tool.Resume();
        }
        if (tool.LineWaiting(1)) tool.ReadLines(tool.ReadLines(0).size() + 1);
    }
    return false;
}

// How a run ends when it is interrupted by `sig`: by that signal on POSIX;
// the Windows programs end on Ctrl+C with STATUS_CONTROL_C_EXIT
// (0xC000013A), of which Wine passes on the low byte as the exit status.
void ExpectEndedBy(const RunningTool::End& end, int sig, const std::string& what) {
    if (ToolIsWindows()) {
        EXPECT_EQ(end.signal, 0) << what;
        EXPECT_EQ(end.status, 0x3A) << what;
    } else {
        EXPECT_EQ(end.status, -1) << what;
        EXPECT_EQ(end.signal, sig) << what;
    }
}

TEST(Cli, AnInterruptedRunLeavesNoTemporaryAndNamesEveryFileItLeaves) {
    const BigContainer& big = BigContainer::Get();
    ASSERT_FALSE(big.Path().empty());
    struct Case {
        int sig;
        const char* name;
        std::size_t after;  // names read before the signal
        OutputForm form = OutputForm::kDds;
    };
    const Case cases[] = {
        {SIGINT, "SIGINT", 1},
        {SIGINT, "SIGINT", 9},
        {SIGINT, "SIGINT", 31},
        {SIGTERM, "SIGTERM", 1},
        {SIGTERM, "SIGTERM", 14},
        {SIGHUP, "SIGHUP", 2},
        {SIGHUP, "SIGHUP", 23},
        {SIGINT, "SIGINT", 7, OutputForm::kPng},
        {SIGTERM, "SIGTERM", 12, OutputForm::kPng},
        {SIGINT, "SIGINT", 5, OutputForm::kIndexedPng},
    };
    // Built with ThreadSanitizer (kSignalsTakenLate), a program can end
    // whole before it takes the signal: then the case is run again (such a
    // run has still left nothing behind and named every file). Without the
    // sanitizer the signal is taken as soon as the program goes on.
    constexpr int kTries = 3;
    for (const Case& c : cases) {
        // Wine turns SIGINT into Ctrl+C; Windows knows no other of these.
        if (ToolIsWindows() && c.sig != SIGINT) continue;
        const std::string what =
            std::string(c.name) + " after " + std::to_string(c.after) + ", " + FormShown(c.form);
        for (int attempt = 1; attempt <= kTries; ++attempt) {
            TempDir dir;
            std::vector<std::string> args = FormSwitches(c.form);
            args.push_back(big.Path());
            RunningTool tool(args, dir.path());
            ASSERT_TRUE(tool.Started());
            ASSERT_EQ(tool.ReadLines(c.after).size(), c.after) << what << tool.Err();
            ASSERT_TRUE(PauseWithATemporaryOpen(tool, dir)) << what;
            tool.Signal(c.sig);
            tool.Resume();
            const Names received = tool.ReadToEnd();
            const RunningTool::End end = tool.Wait();
            EXPECT_EQ(tool.Err(), "") << what;
            const Outcome outcome = Inspect(dir, big, c.form);
            EXPECT_EQ(outcome.hidden, Names{}) << what;
            EXPECT_EQ(outcome.files, WalkPrefix(outcome.files.size(), c.form)) << what;
            EXPECT_EQ(received, outcome.files) << what;
            const bool whole = end.status == 0 && end.signal == 0 &&
                               outcome.files.size() == big.WalkOrder().size();
            if (whole && kSignalsTakenLate && attempt < kTries) continue;
            ExpectEndedBy(end, c.sig, what);
            EXPECT_LT(outcome.files.size(), big.WalkOrder().size()) << what << ": not interrupted";
            break;
        }
    }
}

// A reader that stops reading and closes the pipe. On POSIX the program
// then ends by SIGPIPE; one started with SIGPIPE ignored, and the Windows
// programs, end at once with status 1 and one line. Either way no temporary
// stays, and the files are the first of the walk: those the reader got, and
// the few whose names were still in the pipe or being written to it.
TEST(Cli, AClosedPipeEndsTheRunAndLeavesNoTemporary) {
    const BigContainer& big = BigContainer::Get();
    ASSERT_FALSE(big.Path().empty());
    struct Case {
        std::size_t after;  // names read before the pipe is closed
        bool sigpipeIgnored;
    };
    const Case cases[] = {{3, false}, {27, false}, {5, true}, {22, true}};
    for (const Case& c : cases) {
        if (ToolIsWindows() && c.sigpipeIgnored) continue;  // it has no SIGPIPE
        const std::string what = "closed after " + std::to_string(c.after) +
                                 (c.sigpipeIgnored ? ", SIGPIPE ignored" : "");
        TempDir dir;
        std::vector<int> ignored;
        if (c.sigpipeIgnored) ignored.push_back(SIGPIPE);
        RunningTool tool({big.Path()}, dir.path(), ignored);
        ASSERT_TRUE(tool.Started());
        const Names received = tool.ReadLines(c.after);
        ASSERT_EQ(received.size(), c.after) << what << tool.Err();
        ASSERT_TRUE(PauseWithATemporaryOpen(tool, dir)) << what;
        tool.CloseOutput();
        tool.Resume();
        const RunningTool::End end = tool.Wait();
        const std::string err = tool.Err();
        if (ToolIsWindows() || c.sigpipeIgnored) {
            EXPECT_EQ(end.status, 1) << what;
            EXPECT_EQ(err.rfind("rezirod: cannot write standard output: ", 0), 0u) << what << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << what << err;
            if (!ToolIsWindows()) {
                EXPECT_EQ(err, "rezirod: cannot write standard output: Broken pipe\n");
            }
        } else {
            EXPECT_EQ(end.signal, SIGPIPE) << what;
            EXPECT_EQ(err, "") << what;
        }
        const Outcome outcome = Inspect(dir);
        EXPECT_EQ(outcome.hidden, Names{}) << what;
        EXPECT_EQ(received, WalkPrefix(c.after)) << what;
        EXPECT_GE(outcome.files.size(), c.after) << what;
        EXPECT_LT(outcome.files.size(), big.WalkOrder().size()) << what << ": the run went on";
        EXPECT_EQ(outcome.files, WalkPrefix(outcome.files.size())) << what;
    }
}

// Another program cuts the container short while the run reads it (here
// while the run is stopped with its first files in writing): the walk ends
// where its first read failed, in the middle of the run, as at a damaged
// chunk: with that chunk's diagnostic and status 1, every file before that
// read stored whole and right and named, nothing after it stored, and no
// temporary left.
TEST(Cli, AContainerCutShortDuringTheRunEndsTheWalkWhereItsReadFailed) {
    const BigContainer& big = BigContainer::Get();
    ASSERT_FALSE(big.Path().empty());
    const Bytes bytes = ReadBytes(big.Path());
    // Where chunk 20 starts.
    constexpr std::int32_t kCutChunk = 20;
    std::uint64_t at = 0;
    for (std::int32_t c = 0; c < kCutChunk; ++c)
        at += ChunkStride(ChunkLength(ReadLe32(bytes.data() + at + kLengthWordAt)));
    struct Case {
        std::uint64_t into;  // where in chunk 20 the file is cut
        std::size_t kept;    // the files that stay: the walk's first
    };
    // In the first texture's index block; in the sixth texture's, after
    // five whole ones, which are stored.
    const Case cases[] = {{300, 200}, {kFirstEntryAt + 5 * kPlainEntrySize + 1000, 205}};
    for (const auto& [into, kept] : cases) {
        const std::string what = "cut " + std::to_string(into) + " bytes into chunk 20";
        TempDir input;
        ASSERT_TRUE(WriteBytes(input / "big.bin", bytes));
        TempDir dir;
        RunningTool tool({input / "big.bin"}, dir.path());
        ASSERT_TRUE(tool.Started());
        ASSERT_TRUE(PauseWithATemporaryOpen(tool, dir)) << what;
        ASSERT_EQ(::truncate((input / "big.bin").c_str(), static_cast<off_t>(at + into)), 0);
        tool.Resume();
        const Names received = tool.ReadToEnd();
        const RunningTool::End end = tool.Wait();
        EXPECT_EQ(end.status, 1) << what;
        EXPECT_EQ(tool.Err(), "rezirod: chunk 20 at offset " + std::to_string(at) +
                                  ": the file ended before the chunk did\n")
            << what;
        const Names before = WalkPrefix(kept);
        EXPECT_EQ(received, before) << what;
        const Outcome outcome = Inspect(dir);
        EXPECT_EQ(outcome.hidden, Names{}) << what;
        EXPECT_EQ(outcome.files, before) << what;
    }
}

// A reader that stops reading while the run goes on: the pipe fills, and
// the thread that announces waits in the write of a name whose file it has
// already renamed. The interruption that comes meanwhile cannot wait for
// that write longer than a few seconds; the reader stalls longer, and only
// then reads all there is. The names it gets must still be exactly the files
// left. With one thread the signal waits on the announcing thread until the
// reader reads again (the Windows programs' handler has a thread of its own
// whatever the thread count). The pipe (one page) starts all but a few
// names full, so that it fills soon.
TEST(Cli, AReaderStalledPastTheInterruptionsWaitGetsTheNameOfEveryFileLeft) {
    const BigContainer& big = BigContainer::Get();
    ASSERT_FALSE(big.Path().empty());
    const int sig = ToolIsWindows() ? SIGINT : SIGTERM;
    const char* setting = std::getenv("REZIROD_THREADS");
    const std::string old = setting ? setting : "";
    for (const char* threads : {"4", "1"}) {
        const std::string what = std::string("threads: ") + threads;
        ::setenv("REZIROD_THREADS", threads, 1);
        TempDir dir;
        RunningTool tool({big.Path()}, dir.path(), {}, {}, 4096 - 8 * 20);
        if (setting)
            ::setenv("REZIROD_THREADS", old.c_str(), 1);
        else
            ::unsetenv("REZIROD_THREADS");
        ASSERT_TRUE(tool.Started());
        // The pipe is full once the files stop coming.
        const auto stored = [&dir] {
            std::size_t n = 0;
            for (const std::string& name : dir.List()) n += name.starts_with("zorv_img_") ? 1u : 0u;
            return n;
        };
        std::size_t before = 0;
        for (int still = 0, round = 0; still < 20 && round < 1200; ++round) {
            ::usleep(100000);
            const std::size_t now = stored();
            still = now == before && now > 0 ? still + 1 : 0;
            before = now;
        }
        ASSERT_GT(before, 0u) << what << tool.Err();
        ASSERT_LT(before, big.WalkOrder().size()) << what << ": the pipe never filled";
        tool.Signal(sig);
        ::sleep(7);  // longer than the handler waits for the name's write
        Names received = tool.ReadToEnd();
        ASSERT_FALSE(received.empty()) << what;
        EXPECT_EQ(received.front().find_first_not_of('#'), std::string::npos) << what;
        received.erase(received.begin());  // the pipe's filling
        ExpectEndedBy(tool.Wait(), sig, what);
        EXPECT_EQ(tool.Err(), "") << what;
        const Outcome outcome = Inspect(dir);
        EXPECT_EQ(outcome.hidden, Names{}) << what;
        EXPECT_EQ(outcome.files, WalkPrefix(outcome.files.size())) << what;
        EXPECT_EQ(received.size(), outcome.files.size()) << what << ": names and files";
        EXPECT_EQ(received, outcome.files) << what;
    }
}

// A program started with SIGHUP ignored (nohup) keeps it ignored: the signal
// does not end the run, which stores and names every file.
TEST(Cli, AnIgnoredHangupStaysIgnored) {
    if (ToolIsWindows()) GTEST_SKIP() << "Windows has no SIGHUP";
    const BigContainer& small = BigContainer::Small();
    ASSERT_FALSE(small.Path().empty());
    TempDir dir;
    RunningTool tool({small.Path()}, dir.path(), {SIGHUP});
    ASSERT_TRUE(tool.Started());
    ASSERT_EQ(tool.ReadLines(10).size(), 10u) << tool.Err();
    tool.Signal(SIGHUP);
    const Names received = tool.ReadToEnd();
    const RunningTool::End end = tool.Wait();
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(end.signal, 0);
    EXPECT_EQ(received, small.WalkOrder());
    const Outcome outcome = Inspect(dir, small);
    EXPECT_EQ(outcome.hidden, Names{});
    EXPECT_EQ(outcome.files, small.WalkOrder());
}

// The importer writes its output through a temporary too: interrupted, it
// leaves neither that nor the output. (The Windows importer is not run here.)
TEST(Cli, AnInterruptedImportLeavesNoTemporaryAndNoOutput) {
    if (ToolIsWindows()) GTEST_SKIP() << "the importer's own suite runs the Windows importer";
    const BigContainer& big = BigContainer::Get();
    ASSERT_FALSE(big.Path().empty());
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        const std::string what = "signal " + std::to_string(sig);
        TempDir dir;
        // No image lies in the folder, so the output is the container again.
        RunningTool tool({big.Path(), "out.bin"}, dir.path(), {},
                         CommandFrom("REZIROD_IMPORT_TOOL", REZIROD_IMPORT_BINARY));
        ASSERT_TRUE(tool.Started());
        ASSERT_TRUE(PauseWithATemporaryOpen(tool, dir, "out.bin"))
            << what << ": status " << tool.Wait().status << ", " << tool.Err();
        tool.Signal(sig);
        tool.Resume();
        EXPECT_EQ(tool.ReadToEnd(), Names{}) << what;
        const RunningTool::End end = tool.Wait();
        EXPECT_EQ(end.signal, sig) << what;
        EXPECT_EQ(tool.Err(), "") << what;
        EXPECT_EQ(dir.List(), Names{}) << what;
    }
}

}  // namespace
}  // namespace rezirod::test
