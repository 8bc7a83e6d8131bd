// Runs the built program as a user would: in a folder of its own, with
// arguments, capturing both output streams and the exit status.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace rezirod::test {

struct ToolResult {
    int status = -1;  // the exit status, or -1 when the program did not exit normally
    int signal = 0;   // the signal that ended it, or 0
    std::string out;
    std::string err;
};

// REZIROD_TOOL, when set, is the command that runs the program (words split
// at spaces, double quotes around a word that holds spaces, for example
// wine "/a path/rezirod.exe"). When REZIROD_TOOL_CRLF is 1 both output
// streams must end their lines in CR LF, which are read as LF.
// `stdoutTo`, when given, is the file standard output goes to instead of
// being captured (for example /dev/full).
ToolResult RunTool(const std::vector<std::string>& args, const std::string& folder,
                   const std::string& stdoutTo = {});

// Runs `command` with `args` after it as RunTool does (REZIROD_TOOL_CRLF
// included); `command` is the program under test as CommandFrom gives it.
ToolResult RunCommand(std::vector<std::string> command, const std::vector<std::string>& args,
                      const std::string& folder, const std::string& stdoutTo = {});
// Runs `command` with `args` after it as RunCommand does, but with standard
// output a pipe whose reading end is closed before the program starts, so
// that its first write there finds no reader (on POSIX: SIGPIPE, or EPIPE
// when `pipeIgnored` starts it with SIGPIPE ignored; else it has its default
// action). `out` is empty.
ToolResult RunCommandIntoClosedPipe(std::vector<std::string> command,
                                    const std::vector<std::string>& args, const std::string& folder,
                                    bool pipeIgnored);
// The words of the environment variable `variable` (split as for
// REZIROD_TOOL) when it is set and not empty, else `fallback` alone.
std::vector<std::string> CommandFrom(const char* variable, const std::string& fallback);
// Runs the program with both output streams into one file, as a terminal or
// `2>&1` shows them: `out` is what came out, in the order written; `err` is
// empty.
ToolResult RunToolOneStream(const std::vector<std::string>& args, const std::string& folder);

// The system the program under test was built for, from REZIROD_TOOL_SYSTEM:
// "windows-32" or "windows-64" for the Windows programs, unset for the
// program built for the system the tests run on.
enum class ToolSystem { kHost, kWindows32, kWindows64 };
ToolSystem TestedSystem();
bool ToolIsWindows();

// The words of a command as REZIROD_TOOL gives them: split at spaces, a word
// in double quotes may hold spaces, as in: wine "/a path/rezirod.exe".
std::vector<std::string> SplitCommand(const std::string& command);

// The program under test, running, with its standard output a pipe that the
// test reads line by line, so that it can be interrupted at a known point:
// after a given number of names has come. Standard error is kept in a file.
class RunningTool {
public:
    // Starts the program in `folder`. `ignored` are signals that it is
    // started with ignored (as nohup starts a program with SIGHUP ignored);
    // every other one has its default action.
    // `command` is another program to run in its place (as CommandFrom gives it).
    // `prefill` bytes (at least 2) are in the pipe before the program starts,
    // as one line of '#' that ReadLines gives first: a pipe nearly full, so
    // that the program soon waits for its reader.
    RunningTool(const std::vector<std::string>& args, const std::string& folder,
                const std::vector<int>& ignored = {}, std::vector<std::string> command = {},
                std::size_t prefill = 0);
    ~RunningTool();  // kills and reaps a program that is still running
    RunningTool(const RunningTool&) = delete;
    RunningTool& operator=(const RunningTool&) = delete;

    bool Started() const { return m_pid > 0; }
    // Reads lines (without their line end, CR LF read as LF for the Windows
    // programs) until `count` have come in all or the output ends; all the
    // lines so far.
    const std::vector<std::string>& ReadLines(std::size_t count);
    // Reads every line to the end of the output.
    const std::vector<std::string>& ReadToEnd() { return ReadLines(SIZE_MAX); }
    // Whether a line (or the output's end) can be read within `milliseconds`.
    bool LineWaiting(int milliseconds);
    // Closes the test's end of the pipe: the program's next write finds no reader.
    void CloseOutput();
    void Signal(int sig);
    // Stops the program where it stands (SIGSTOP, and waits until it has
    // stopped), and lets it go on (SIGCONT). A signal sent while it is
    // stopped is taken when it goes on.
    bool Pause();
    void Resume();

    struct End {
        int status = -1;  // the exit status, or -1
        int signal = 0;   // the signal that ended it, or 0
    };
    End Wait();
    std::string Err() const;

private:
    int m_pid = -1;
    int m_out = -1;
    bool m_reaped = false;
    End m_ended;            // once reaped
    std::string m_folder;   // where it runs
    std::string m_pending;  // bytes read after the last whole line
    std::vector<std::string> m_lines;
    TempDir m_capture;
};

// Runs any program (`argv[0]`, looked up on PATH unless it holds a slash) the
// same way. The standard descriptors in `closed` (0, 1, 2) are closed when it
// starts, as `<&-`, `>&-` and `2>&-` start it; a stream closed so is not
// captured (its text in the result is empty).
ToolResult RunProgram(std::vector<std::string> argv, const std::string& folder,
                      const std::string& stdoutTo = {}, bool oneStream = false,
                      const std::vector<int>& closed = {});

// Runs `command` with `args` after it as RunCommand does, with the standard
// descriptors in `closed` closed when it starts.
ToolResult RunCommandClosing(std::vector<std::string> command, const std::vector<std::string>& args,
                             const std::string& folder, const std::vector<int>& closed);

}  // namespace rezirod::test
