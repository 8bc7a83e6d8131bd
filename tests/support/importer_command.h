// The importer under test, for the suites built with REZIROD_IMPORT_BINARY:
// the built program, or the command REZIROD_IMPORT_TOOL gives in its place
// (a Windows program under Wine).
#pragma once

#include <string>
#include <vector>

#include "support/run_tool.h"

#ifndef REZIROD_IMPORT_BINARY
#error "REZIROD_IMPORT_BINARY names the importer under test"
#endif

namespace rezirod::test {

inline std::vector<std::string> ImporterCommand() {
    return CommandFrom("REZIROD_IMPORT_TOOL", REZIROD_IMPORT_BINARY);
}

inline ToolResult RunImporter(const std::vector<std::string>& args, const std::string& folder) {
    return RunCommand(ImporterCommand(), args, folder);
}

}  // namespace rezirod::test
