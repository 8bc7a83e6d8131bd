#include "support/run_tool.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#ifndef REZIROD_BINARY
#error "REZIROD_BINARY names the program under test"
#endif

namespace rezirod::test {
namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> ToolCommand() {
    std::vector<std::string> words;
    if (const char* tool = std::getenv("REZIROD_TOOL"); tool && *tool) {
        std::istringstream in(tool);
        for (std::string w; in >> w;) words.push_back(w);
    } else {
        words.push_back(REZIROD_BINARY);
    }
    return words;
}

std::string FromCrLf(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

}  // namespace

ToolResult RunTool(const std::vector<std::string>& args, const std::string& folder) {
    std::vector<std::string> argv = ToolCommand();
    argv.insert(argv.end(), args.begin(), args.end());
    ToolResult result = RunProgram(argv, folder);
    if (const char* crlf = std::getenv("REZIROD_TOOL_CRLF"); crlf && std::string(crlf) == "1")
        result.out = FromCrLf(result.out);
    return result;
}

ToolResult RunProgram(std::vector<std::string> argv, const std::string& folder) {
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    TempDir capture;
    const std::string outPath = capture / "stdout";
    const std::string errPath = capture / "stderr";
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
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
    result.out = Slurp(outPath);
    result.err = Slurp(errPath);
    return result;
}

}  // namespace rezirod::test
