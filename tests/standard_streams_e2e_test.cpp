// Both built programs started with standard streams closed (`<&-`, `>&-`,
// `2>&-`), as a careless parent or a script may start them. Each must first
// open the null device in every gap, so that the container, a temporary or
// the importer's output never takes the number of a standard stream: else
// the names printed (and with standard error closed, the diagnostics) would
// be written into the files the run stores. The extractor runs on several
// threads, where a worker's temporary is open while the names are printed.
// Each run with streams closed must store exactly what a run with every
// stream open stores, byte for byte, and end with the same status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "support/container_builder.h"
#include "support/run_tool.h"
#include "support/walk_model.h"

#ifndef REZIROD_IMPORT_BINARY
#error "REZIROD_IMPORT_BINARY names the importer under test"
#endif

namespace rezirod::test {
namespace {

using Names = std::vector<std::string>;

constexpr std::size_t kDdsBytes = 128 + 512 * 512 * 4;

// Sets REZIROD_THREADS for the programs run while it lives.
class Threads {
public:
    explicit Threads(const char* count) {
        if (const char* old = std::getenv("REZIROD_THREADS")) m_old = old;
        ::setenv("REZIROD_THREADS", count, 1);
    }
    ~Threads() {
        if (m_old)
            ::setenv("REZIROD_THREADS", m_old->c_str(), 1);
        else
            ::unsetenv("REZIROD_THREADS");
    }
    Threads(const Threads&) = delete;
    Threads& operator=(const Threads&) = delete;

private:
    std::optional<std::string> m_old;
};

// 8 chunks of 5 textures. Damaged: every third chunk's entries end in an
// entry that lies past the chunk, so that diagnostics come all through the
// run while workers write, and the walk goes on after each.
Bytes ManyTextures(bool damaged) {
    ContainerBuilder builder;
    for (std::uint32_t c = 0; c < 8; ++c) {
        ChunkBuilder chunk;
        for (std::uint32_t e = 0; e < 5; ++e) chunk.AddTexture(RandomTexture(700 + c * 5 + e));
        if (damaged && c % 3 == 1) chunk.Add(RawEntry(0x0FFFFF00, 64));
        builder.AddChunk(chunk.Terminate().Build());
    }
    return builder.bytes();
}

// The folder's names and their bytes.
std::vector<std::pair<std::string, Bytes>> Stored(const TempDir& dir) {
    std::vector<std::pair<std::string, Bytes>> stored;
    for (const std::string& name : dir.List()) stored.emplace_back(name, ReadBytes(dir / name));
    return stored;
}

std::string Shown(const std::vector<int>& closed) {
    std::string shown = "closed:";
    for (const int fd : closed) {
        shown += ' ';
        shown += std::to_string(fd);
    }
    return shown;
}

// A container for the runs, made once, and what a run on 4 threads with
// every stream open leaves from it.
struct Reference {
    Bytes container;
    TempDir dir;
    ToolResult run;
};

const Reference& ReferenceRun(bool damaged) {
    static const auto make = [](bool d) {
        auto r = std::make_unique<Reference>();
        r->container = ManyTextures(d);
        if (WriteBytes(r->dir / "c.bin", r->container)) r->run = RunTool({"c.bin"}, r->dir.path());
        return r;
    };
    static const std::unique_ptr<Reference> whole = make(false), broken = make(true);
    return damaged ? *broken : *whole;
}

TEST(Cli, ClosedStandardStreamsReceiveNothingOfTheFiles) {
    // Wine opens files of its own before the program starts, which take the
    // descriptors closed before `wine` and become the program's standard
    // handles, so it cannot show a program started without one.
    if (ToolIsWindows()) GTEST_SKIP() << "Wine takes closed descriptors for itself";
    const Threads threads("4");
    struct Case {
        bool damaged;
        std::vector<int> closed;
    };
    const Case cases[] = {
        {false, {0, 1}},   {false, {1}},   {false, {0, 1, 2}},
        {true, {0, 1, 2}}, {true, {1, 2}}, {true, {0, 2}},
    };
    for (const Case& c : cases) {
        const std::string what = Shown(c.closed) + (c.damaged ? ", damaged" : "");
        TempDir dir;
        const Reference& reference = ReferenceRun(c.damaged);
        ASSERT_TRUE(WriteBytes(dir / "c.bin", reference.container));
        const ToolResult& open = reference.run;
        const ToolResult closed = RunCommandClosing(CommandFrom("REZIROD_TOOL", REZIROD_BINARY),
                                                    {"c.bin"}, dir.path(), c.closed);
        ASSERT_EQ(open.status, c.damaged ? 1 : 0) << what << open.err;
        EXPECT_EQ(closed.status, open.status) << what << closed.err;
        const auto expected = Stored(reference.dir);
        const auto stored = Stored(dir);
        ASSERT_EQ(stored.size(), expected.size()) << what;
        for (std::size_t i = 0; i < stored.size(); ++i) {
            EXPECT_EQ(stored[i].first, expected[i].first) << what;
            if (stored[i].first == "c.bin") continue;
            EXPECT_EQ(stored[i].second.size(), kDdsBytes) << what << ": " << stored[i].first;
            EXPECT_TRUE(stored[i].second == expected[i].second) << what << ": " << stored[i].first;
        }
        // What the streams left open carry is what they carry in the run
        // with all of them open.
        const auto isOpen = [&c](int fd) {
            return std::find(c.closed.begin(), c.closed.end(), fd) == c.closed.end();
        };
        if (isOpen(1)) {
            EXPECT_EQ(closed.out, open.out) << what;
        }
        if (isOpen(2)) {
            EXPECT_EQ(closed.err, open.err) << what;
        }
    }
}

// The importer with an edit, so that it prints the edited texture's name:
// the output container with streams closed is the one it writes with all
// of them open, and the run ends as that one does.
TEST(ImportCli, ClosedStandardStreamsReceiveNothingOfTheOutput) {
    // Wine opens files of its own before the program starts, which take the
    // descriptors closed before `wine` and become the program's standard
    // handles, so it cannot show a program started without one.
    if (ToolIsWindows()) GTEST_SKIP() << "Wine takes closed descriptors for itself";
    const std::vector<std::string> extractor = CommandFrom("REZIROD_TOOL", REZIROD_BINARY);
    const std::vector<std::string> importer =
        CommandFrom("REZIROD_IMPORT_TOOL", REZIROD_IMPORT_BINARY);
    const Threads threads("4");  // for the extractor
    TempDir dir;
    const Bytes& container = ReferenceRun(false).container;
    ASSERT_TRUE(WriteBytes(dir / "c.bin", container));
    ASSERT_EQ(RunCommand(extractor, {"c.bin"}, dir.path()).status, 0);
    // The edit: two pixels of different colours change places, so the image
    // keeps to its palette.
    const std::string edited = "zorv_img_3_2.dds";
    Bytes image = ReadBytes(dir / edited);
    ASSERT_EQ(image.size(), kDdsBytes);
    std::size_t other = 132;
    while (other < image.size() && std::equal(image.begin() + 128, image.begin() + 132,
                                              image.begin() + static_cast<std::ptrdiff_t>(other)))
        other += 4;
    ASSERT_LT(other, image.size());
    std::swap_ranges(image.begin() + 128, image.begin() + 132,
                     image.begin() + static_cast<std::ptrdiff_t>(other));
    ASSERT_TRUE(WriteBytes(dir / edited, image));

    const ToolResult open = RunCommand(importer, {"c.bin", "reference.bin"}, dir.path());
    ASSERT_EQ(open.status, 0) << open.err;
    ASSERT_EQ(open.out, edited + "\n");
    const Bytes expected = ReadBytes(dir / "reference.bin");
    ASSERT_NE(expected, container);
    for (const std::vector<int>& closed : {std::vector<int>{0, 1}, std::vector<int>{1},
                                           std::vector<int>{0, 1, 2}, std::vector<int>{1, 2}}) {
        const std::string what = Shown(closed);
        const ToolResult r = RunCommandClosing(importer, {"c.bin", "out.bin"}, dir.path(), closed);
        EXPECT_EQ(r.status, 0) << what << r.err;
        // Standard error, where it is open, has the counts line of the run
        // with every stream open, and nothing more.
        const bool errClosed = std::find(closed.begin(), closed.end(), 2) != closed.end();
        EXPECT_EQ(r.err, errClosed ? std::string() : open.err) << what;
        EXPECT_TRUE(ReadBytes(dir / "out.bin") == expected) << what;
        std::remove((dir / "out.bin").c_str());
    }
}

}  // namespace
}  // namespace rezirod::test
