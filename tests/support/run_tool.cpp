#include "support/run_tool.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#ifndef REZIROD_BINARY
#error "REZIROD_BINARY names the program under test"
#endif

namespace rezirod::test {
namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Words split at spaces; a word may be quoted with double quotes to hold
// spaces, as in: wine "/a path/rezirod.exe".
std::vector<std::string> SplitCommand(const std::string& command) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (const char ch : command) {
        if (ch == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (ch == ' ' && !quoted) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += ch;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

std::vector<std::string> ToolCommand() {
    if (const char* tool = std::getenv("REZIROD_TOOL"); tool && *tool) return SplitCommand(tool);
    return {REZIROD_BINARY};
}

bool CrLfLineEnds() {
    const char* crlf = std::getenv("REZIROD_TOOL_CRLF");
    return crlf && std::string(crlf) == "1";
}

// Every line end must be CR LF; each becomes LF. A line end without its CR
// is marked, so that the comparison fails and shows where.
std::string FromCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += "<LF without CR>";
        out += text[i];
    }
    return out;
}

}  // namespace

ToolResult RunTool(const std::vector<std::string>& args, const std::string& folder,
                   const std::string& stdoutTo) {
    std::vector<std::string> argv = ToolCommand();
    argv.insert(argv.end(), args.begin(), args.end());
    ToolResult result = RunProgram(argv, folder, stdoutTo);
    if (CrLfLineEnds()) {
        result.out = FromCrLf(result.out);
        result.err = FromCrLf(result.err);
    }
    return result;
}

ToolResult RunToolOneStream(const std::vector<std::string>& args, const std::string& folder) {
    std::vector<std::string> argv = ToolCommand();
    argv.insert(argv.end(), args.begin(), args.end());
    ToolResult result = RunProgram(argv, folder, {}, true);
    if (CrLfLineEnds()) result.out = FromCrLf(result.out);
    return result;
}

ToolResult RunProgram(std::vector<std::string> argv, const std::string& folder,
                      const std::string& stdoutTo, bool oneStream) {
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    TempDir capture;
    const std::string outPath = stdoutTo.empty() ? capture / "stdout" : stdoutTo;
    const std::string errPath = capture / "stderr";
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // One stream: both descriptors share one open file and its offset.
        const int err =
            oneStream ? dup(out) : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || chdir(folder.c_str()) != 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execvp(cargv[0], cargv.data());
        _exit(127);
    }
    ToolResult result;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    if (stdoutTo.empty()) result.out = Slurp(outPath);
    if (!oneStream) result.err = Slurp(errPath);
    return result;
}

ToolSystem TestedSystem() {
    const char* system = std::getenv("REZIROD_TOOL_SYSTEM");
    const std::string name = system ? system : "";
    if (name == "windows-32") return ToolSystem::kWindows32;
    if (name == "windows-64") return ToolSystem::kWindows64;
    return ToolSystem::kHost;
}

bool ToolIsWindows() { return TestedSystem() != ToolSystem::kHost; }

}  // namespace rezirod::test
