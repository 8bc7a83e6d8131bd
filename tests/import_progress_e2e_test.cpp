// The importer's progress line: on a terminal (a pseudo-terminal here) one
// line rewritten in place and wiped, every diagnostic whole on its own line;
// in a pipe nothing of it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/container_builder.h"
#include "support/importer_command.h"
#include "support/run_tool.h"

namespace rezirod::test {
namespace {

namespace fs = std::filesystem;

const std::string kPrefix = "rezirod-import: ";

struct TerminalRun {
    int status = -1;       // the exit status, or -1
    std::string terminal;  // every byte standard error wrote to the terminal
    std::string out;       // standard output, which went to a file
};

// Runs the importer in `folder` with standard error (and input) a
// pseudo-terminal in raw mode, so that its bytes arrive as written (no LF
// made CR LF), and standard output a file.
TerminalRun RunUnderTerminal(const std::vector<std::string>& args, const std::string& folder) {
    TerminalRun run;
    std::vector<std::string> words = ImporterCommand();
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string outPath = folder + "/.stdout";
    termios raw{};
    cfmakeraw(&raw);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 200;
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, &raw, &size);
    if (pid < 0) {
        ADD_FAILURE() << "forkpty: " << std::strerror(errno);
        return run;
    }
    if (pid == 0) {
        // The child: only async-signal-safe calls until exec.
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || ::dup2(out, 1) != 1 || ::chdir(folder.c_str()) != 0) ::_exit(127);
        ::close(out);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(terminal, buffer, sizeof buffer);
        if (got > 0) {
            run.terminal.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        break;  // EIO once the program (and every holder of the terminal) is gone
    }
    ::close(terminal);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    const Bytes out = ReadBytes(outPath);
    run.out.assign(out.begin(), out.end());
    fs::remove(outPath);
    return run;
}

// What the terminal shows once `bytes` are written to it: a carriage return
// goes back to the line's start, a newline to the next line, any other byte
// takes the place it is written at. Each line's trailing spaces are dropped
// (a wiped line is spaces), and so is a last line left empty.
std::vector<std::string> Screen(const std::string& bytes) {
    std::vector<std::string> lines(1);
    std::size_t column = 0;
    for (const char c : bytes) {
        std::string& line = lines.back();
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            lines.emplace_back();
            column = 0;
        } else {
            if (column < line.size())
                line[column] = c;
            else
                line.push_back(c);
            ++column;
        }
    }
    for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
    if (lines.back().empty()) lines.pop_back();
    return lines;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
        lines.push_back(text.substr(from, end - from));
    return lines;
}

// Textures enough for the walk to tell its progress many times: 3 chunks of 8.
Bytes ManyTextures() {
    ContainerBuilder container;
    std::uint32_t seed = 100;
    for (int chunk = 0; chunk < 3; ++chunk) {
        ChunkBuilder textures;
        for (int texture = 0; texture < 8; ++texture) textures.AddTexture(RandomTexture(seed++));
        container.AddChunk(textures.Terminate().Build());
    }
    return container.bytes();
}

// In the importer's suite, so that the Windows programs' runs under Wine
// check the pipe too.
TEST(ImportCli, OnATerminalOneProgressLineIsRewrittenAndWipedAndInAPipeThereIsNone) {
    struct Case {
        const char* name;
        const char* damaged;  // an image cut short mid-walk, or null
        int status;
    };
    const Case cases[] = {
        // A warning about a name, and the count line, after the walk.
        {"taken", nullptr, 0},
        // A diagnostic in the middle of the walk, and the line that nothing
        // was written.
        {"refused", "zorv_img_1_3.dds", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_TRUE(WriteBytes(dir / "in.bin", ManyTextures()));
        const ToolResult extracted = RunTool({"in.bin"}, dir.path());
        ASSERT_EQ(extracted.status, 0) << extracted.err;
        fs::copy_file(dir / "zorv_img_0_1.dds", dir / "zorv_img_0_1 (1).dds");
        if (c.damaged != nullptr) fs::resize_file(dir / c.damaged, 100);

        const ToolResult piped = RunCommand(ImporterCommand(), {"in.bin", "out.bin"}, dir.path());
        ASSERT_EQ(piped.status, c.status) << piped.err;
        EXPECT_EQ(piped.err.find('\r'), std::string::npos) << piped.err;
        EXPECT_EQ(piped.err.find("of the container"), std::string::npos) << piped.err;
        ASSERT_GE(Lines(piped.err).size(), 2u) << piped.err;
        fs::remove(dir / "out.bin");
        // Wine gives the program no pseudo-terminal.
        if (ToolIsWindows()) continue;

        const TerminalRun shown = RunUnderTerminal({"in.bin", "out.bin"}, dir.path());
        EXPECT_EQ(shown.status, c.status) << shown.terminal;
        EXPECT_EQ(shown.out, piped.out);
        // Shown at the first texture, before any was done.
        EXPECT_EQ(shown.terminal.rfind("\r" + kPrefix + "0 textures, 0% of the container", 0), 0u)
            << shown.terminal;
        // Every diagnostic whole at a line's start: after the wipe of the
        // progress line or after the line before it.
        for (const std::string& line : Lines(piped.err)) {
            const bool whole = shown.terminal.find("\r" + line + "\n") != std::string::npos ||
                               shown.terminal.find("\n" + line + "\n") != std::string::npos;
            EXPECT_TRUE(whole) << line << "\n" << shown.terminal;
        }
        // And what is left on the terminal is exactly the pipe's lines.
        EXPECT_EQ(Screen(shown.terminal), Lines(piped.err)) << shown.terminal;
        // The last line came after the last wipe: nothing follows it.
        EXPECT_EQ(shown.terminal.back(), '\n');
    }
}

}  // namespace
}  // namespace rezirod::test
