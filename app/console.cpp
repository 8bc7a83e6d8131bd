#include "app/console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/diagnostic_line.h"
#include "platform/file.h"
#include "platform/text.h"

namespace rezirod {

// A DDS file written under its temporary name. Its rename and the print of
// its name that follows are one step for an interruption.
class ConsoleOutput::StagedDds final : public StagedImage {
public:
    StagedDds(ConsoleOutput& console, const std::string& name) : m_console(console), m_name(name) {}
    // Thrown away (on any thread): a temporary that stays is named.
    ~StagedDds() override {
        std::string line;
        if (!file.Discard(line)) m_console.KeepLeftLine(std::move(line));
    }
    bool Commit(std::string& reason) override {
        m_console.m_naming.emplace();
        if (file.Commit(reason)) {
            m_console.m_naming->Renamed(m_name.c_str());
            m_console.m_namingPath = m_name;
            return true;  // its name is printed next
        }
        m_console.m_naming.reset();
        return false;
    }
    StagedFile file;

private:
    ConsoleOutput& m_console;
    std::string m_name;
};

std::unique_ptr<StagedImage> ConsoleOutput::StageImage(const std::string& name,
                                                       std::span<const std::uint8_t> image,
                                                       std::string& reason) {
    bool noSpace = false;
    return TryStageImage(name, image, reason, noSpace);
}

std::unique_ptr<StagedImage> ConsoleOutput::TryStageImage(const std::string& name,
                                                          std::span<const std::uint8_t> image,
                                                          std::string& reason, bool& noSpace) {
    auto staged = std::make_unique<StagedDds>(*this, name);
    if (staged->file.Write(name.c_str(), image, reason)) return staged;
    noSpace = staged->file.NoSpace();
    return nullptr;
}

void ConsoleOutput::Print(std::string_view text) {
    GiveLeftLines();
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (!Flush()) EndUntold();
    m_naming.reset();
    m_namingPath.clear();
}

// A name not printed whole has not been received (a reader of lines has no
// line of it): its file goes, while an interruption is still held, and the
// run ends as at a closed pipe, every temporary written ahead removed. A
// SIGPIPE held back meanwhile ends the process silently once let go.
void ConsoleOutput::EndUntold() {
    std::string removal;
    const std::string untold = m_namingPath;
    const bool removed = untold.empty() || RemoveFile(untold.c_str(), removal);
    m_naming.reset();
    std::string reason;
    if (!OutputReaderGone(m_outputError, reason) && m_outputError != 0)
        reason = std::strerror(m_outputError);
    Diagnose("cannot write standard output" + (reason.empty() ? "" : ": " + reason));
    if (!removed)
        Diagnose("cannot remove '" + untold + "', whose name was not written: " + removal);
    GiveLeftLines();
    std::fflush(stderr);
    EndRemovingTemporaries(1);
}

void ConsoleOutput::KeepLeftLine(std::string line) {
    const std::lock_guard<std::mutex> guard(m_leftMutex);
    m_leftLines.push_back(std::move(line));
}

void ConsoleOutput::GiveLeftLines() {
    std::vector<std::string> lines;
    {
        const std::lock_guard<std::mutex> guard(m_leftMutex);
        lines.swap(m_leftLines);
    }
    for (const std::string& line : lines) Diagnose(line);
}

void ConsoleOutput::Diagnose(std::string_view line) {
    // What was printed so far comes first, so that a reader of both streams
    // sees the problem where it happened.
    std::fflush(stdout);
    WriteDiagnostic("rezirod: ", line);
}

bool ConsoleOutput::Flush() {
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    // The first failure is the one reported; errno 0 when the C library
    // gave no reason.
    if (!m_outputFailed) m_outputError = errno;
    m_outputFailed = true;
    return false;
}

bool ConsoleOutput::Finish() {
    GiveLeftLines();
    Flush();
    if (!m_outputFailed) return true;
    const int error = m_outputError;
    Diagnose(std::string("cannot write standard output") +
             (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
    return false;
}

}  // namespace rezirod
