#include "support/run_tool.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#ifndef REZIROD_BINARY
#error "REZIROD_BINARY names the program under test"
#endif

namespace rezirod::test {
namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether any process has a file in `folder` open: every descriptor of every
// process this user may look at, by the path it shows in /proc.
bool AFileOpenIn(const std::string& folder) {
    const std::string inside = folder + "/";
    DIR* processes = ::opendir("/proc");
    if (!processes) return false;
    bool open = false;
    while (const dirent* process = ::readdir(processes)) {
        if (process->d_name[0] < '0' || process->d_name[0] > '9') continue;
        const std::string fds = std::string("/proc/") + process->d_name + "/fd";
        DIR* descriptors = ::opendir(fds.c_str());
        if (!descriptors) continue;  // gone, or not this user's
        while (const dirent* fd = ::readdir(descriptors)) {
            if (fd->d_name[0] == '.') continue;
            char target[4096];
            const std::string link = fds + "/" + fd->d_name;
            const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
            if (n > 0 && std::string_view(target, static_cast<std::size_t>(n)).starts_with(inside))
                open = true;
        }
        ::closedir(descriptors);
        if (open) break;
    }
    ::closedir(processes);
    return open;
}

// Wine ends a Windows program in two steps: its Unix process exits (and
// can be reaped), and then the Wine server, which holds every file the
// program opened, closes them. A file that the program deleted while it
// was open (as the handler of an interruption deletes the temporaries being
// written, and as the end of a run whose standard output fails deletes
// those written ahead) is a pending deletion until then, and keeps its name
// in the folder until its last handle closes. Windows signals a process's end
// only once its handles are closed; so, under Wine, the run has ended once
// no process has a file of its folder open, in two looks in a row (the
// server closes a file and then removes its name in one step of its own).
// For at most about 10 seconds. Nothing to wait for with the program built
// for this system, whose files the kernel closes before its exit.
void AwaitTheEndOfTheRunIn(const std::string& folder) {
    if (!ToolIsWindows()) return;
    std::error_code error;
    const std::string canonical = std::filesystem::weakly_canonical(folder, error).string();
    if (error) return;
    for (int round = 0, unopened = 0; round < 5000 && unopened < 2; ++round) {
        unopened = AFileOpenIn(canonical) ? 0 : unopened + 1;
        if (unopened < 2) ::usleep(2000);
    }
}

}  // namespace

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

namespace {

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

std::vector<std::string> CommandFrom(const char* variable, const std::string& fallback) {
    if (const char* tool = std::getenv(variable); tool && *tool) return SplitCommand(tool);
    return {fallback};
}

ToolResult RunTool(const std::vector<std::string>& args, const std::string& folder,
                   const std::string& stdoutTo) {
    return RunCommand(CommandFrom("REZIROD_TOOL", REZIROD_BINARY), args, folder, stdoutTo);
}

ToolResult RunCommand(std::vector<std::string> argv, const std::vector<std::string>& args,
                      const std::string& folder, const std::string& stdoutTo) {
    argv.insert(argv.end(), args.begin(), args.end());
    ToolResult result = RunProgram(argv, folder, stdoutTo);
    if (CrLfLineEnds()) {
        result.out = FromCrLf(result.out);
        result.err = FromCrLf(result.err);
    }
    return result;
}

ToolResult RunCommandClosing(std::vector<std::string> argv, const std::vector<std::string>& args,
                             const std::string& folder, const std::vector<int>& closed) {
    argv.insert(argv.end(), args.begin(), args.end());
    ToolResult result = RunProgram(argv, folder, {}, false, closed);
    if (CrLfLineEnds()) {
        result.out = FromCrLf(result.out);
        result.err = FromCrLf(result.err);
    }
    return result;
}

ToolResult RunToolOneStream(const std::vector<std::string>& args, const std::string& folder) {
    std::vector<std::string> argv = CommandFrom("REZIROD_TOOL", REZIROD_BINARY);
    argv.insert(argv.end(), args.begin(), args.end());
    ToolResult result = RunProgram(argv, folder, {}, true);
    if (CrLfLineEnds()) result.out = FromCrLf(result.out);
    return result;
}

namespace {

// Where a program's standard output goes: a file, or (when `pipe` is set) a
// pipe that nobody reads.
struct StdoutPlace {
    std::string path;
    bool pipe = false;
    bool pipeIgnored = false;  // SIGPIPE ignored, else its default action
};

ToolResult Run(std::vector<std::string> argv, const std::string& folder, const StdoutPlace& place,
               bool oneStream, const std::vector<int>& closed) {
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    TempDir capture;
    const std::string outPath = place.path.empty() ? capture / "stdout" : place.path;
    const std::string errPath = capture / "stderr";
    int pipeFds[2] = {-1, -1};
    if (place.pipe) {
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {};
        ::close(pipeFds[0]);  // no reader, from the start
    }
    const pid_t pid = fork();
    if (pid == 0) {
        if (place.pipe) ::signal(SIGPIPE, place.pipeIgnored ? SIG_IGN : SIG_DFL);
        const int in = open("/dev/null", O_RDONLY);
        const int out =
            place.pipe ? pipeFds[1] : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // One stream: both descriptors share one open file and its offset.
        const int err =
            oneStream ? dup(out) : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || chdir(folder.c_str()) != 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // Only the three standard descriptors go on to the program.
        for (const int fd : {in, out, err})
            if (fd > 2) close(fd);
        for (const int fd : closed) close(fd);
        execvp(cargv[0], cargv.data());
        _exit(127);
    }
    if (place.pipe) ::close(pipeFds[1]);
    ToolResult result;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid) {
        if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    }
    AwaitTheEndOfTheRunIn(folder);
    const auto isClosed = [&closed](int fd) {
        return std::find(closed.begin(), closed.end(), fd) != closed.end();
    };
    if (place.path.empty() && !place.pipe && !isClosed(1)) result.out = Slurp(outPath);
    if (!oneStream && !isClosed(2)) result.err = Slurp(errPath);
    return result;
}

}  // namespace

ToolResult RunProgram(std::vector<std::string> argv, const std::string& folder,
                      const std::string& stdoutTo, bool oneStream, const std::vector<int>& closed) {
    return Run(std::move(argv), folder, StdoutPlace{stdoutTo}, oneStream, closed);
}

ToolResult RunCommandIntoClosedPipe(std::vector<std::string> command,
                                    const std::vector<std::string>& args, const std::string& folder,
                                    bool pipeIgnored) {
    command.insert(command.end(), args.begin(), args.end());
    ToolResult result =
        Run(std::move(command), folder, StdoutPlace{{}, true, pipeIgnored}, false, {});
    if (CrLfLineEnds()) result.err = FromCrLf(result.err);
    return result;
}

RunningTool::RunningTool(const std::vector<std::string>& args, const std::string& folder,
                         const std::vector<int>& ignored, std::vector<std::string> command,
                         std::size_t prefill) {
    std::vector<std::string> argv =
        command.empty() ? CommandFrom("REZIROD_TOOL", REZIROD_BINARY) : std::move(command);
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    const std::string errPath = m_capture / "stderr";
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
    // The smallest pipe the system gives (a page): a program that runs ahead
    // of the test then waits for it, as for a slow reader, and cannot end
    // before the test has done what it does after a given name.
    (void)::fcntl(pipeFds[0], F_SETPIPE_SZ, 4096);
    if (prefill >= 2) {
        const std::string end = CrLfLineEnds() ? "\r\n" : "\n";
        const std::string line = std::string(prefill - end.size(), '#') + end;
        if (::write(pipeFds[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            return;
        }
    }
    const pid_t pid = fork();
    if (pid == 0) {
        for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(sig, SIG_DFL);
        for (const int sig : ignored) ::signal(sig, SIG_IGN);
        const int in = open("/dev/null", O_RDONLY);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || err < 0 || chdir(folder.c_str()) != 0) _exit(127);
        dup2(in, 0);
        dup2(pipeFds[1], 1);
        dup2(err, 2);
        execvp(cargv[0], cargv.data());
        _exit(127);
    }
    ::close(pipeFds[1]);
    m_out = pipeFds[0];
    m_pid = pid;
    m_folder = folder;
}

RunningTool::~RunningTool() {
    CloseOutput();
    if (m_pid > 0 && !m_reaped) {
        ::kill(m_pid, SIGKILL);
        Wait();
    }
}

const std::vector<std::string>& RunningTool::ReadLines(std::size_t count) {
    char buffer[4096];
    while (m_lines.size() < count && m_out >= 0) {
        const std::size_t end = m_pending.find('\n');
        if (end != std::string::npos) {
            std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            if (CrLfLineEnds()) {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                else
                    line += "<LF without CR>";
            }
            m_lines.push_back(line);
            continue;
        }
        const ssize_t got = ::read(m_out, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (!m_pending.empty()) m_lines.push_back(m_pending + "<no line end>");
            m_pending.clear();
            CloseOutput();
            break;
        }
        m_pending.append(buffer, static_cast<std::size_t>(got));
    }
    return m_lines;
}

bool RunningTool::LineWaiting(int milliseconds) {
    if (m_pending.find('\n') != std::string::npos) return true;
    if (m_out < 0) return false;
    pollfd ready{m_out, POLLIN, 0};
    return ::poll(&ready, 1, milliseconds) == 1;
}

void RunningTool::CloseOutput() {
    if (m_out >= 0) ::close(m_out);
    m_out = -1;
}

void RunningTool::Signal(int sig) {
    if (m_pid > 0 && !m_reaped) ::kill(m_pid, sig);
}

bool RunningTool::Pause() {
    if (m_pid <= 0 || m_reaped || ::kill(m_pid, SIGSTOP) != 0) return false;
    int status = 0;
    while (::waitpid(m_pid, &status, WUNTRACED) != m_pid)
        if (errno != EINTR) return false;
    if (WIFSTOPPED(status)) return true;
    // It ended before it stopped: what it ended with is kept for Wait().
    m_reaped = true;
    m_ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m_ended.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    AwaitTheEndOfTheRunIn(m_folder);
    return false;
}

void RunningTool::Resume() {
    if (m_pid > 0 && !m_reaped) ::kill(m_pid, SIGCONT);
}

RunningTool::End RunningTool::Wait() {
    if (m_reaped) return m_ended;
    End end;
    int status = 0;
    if (m_pid <= 0 || m_reaped || ::waitpid(m_pid, &status, 0) != m_pid) return end;
    m_reaped = true;
    if (WIFEXITED(status)) end.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    m_ended = end;
    AwaitTheEndOfTheRunIn(m_folder);
    return end;
}

std::string RunningTool::Err() const {
    std::string err = Slurp(m_capture / "stderr");
    return CrLfLineEnds() ? FromCrLf(err) : err;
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
