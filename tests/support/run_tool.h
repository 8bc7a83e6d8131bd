// Runs the built program as a user would: in a folder of its own, with
// arguments, capturing both output streams and the exit status.
#pragma once

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace rezirod::test {

struct ToolResult {
    int status = -1;  // the exit status, or -1 when the program did not exit normally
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

// Runs any program (`argv[0]`, looked up on PATH unless it holds a slash) the
// same way.
ToolResult RunProgram(std::vector<std::string> argv, const std::string& folder,
                      const std::string& stdoutTo = {}, bool oneStream = false);

}  // namespace rezirod::test
