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
// at spaces, for example "wine /path/rezirod.exe"); standard output is then
// compared with CR LF line ends read as LF when REZIROD_TOOL_CRLF is 1.
ToolResult RunTool(const std::vector<std::string>& args, const std::string& folder);

// Runs any program (`argv[0]`, looked up on PATH unless it holds a slash) the
// same way.
ToolResult RunProgram(std::vector<std::string> argv, const std::string& folder);


}  // namespace rezirod::test
