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
    bool Commit(std::string& reason) override {
        m_console.m_naming.emplace();
        if (file.Commit(reason)) {
            m_console.m_naming->Renamed(m_name.c_str());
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
    auto staged = std::make_unique<StagedDds>(*this, name);
    if (!staged->file.Write(name.c_str(), image, reason)) return nullptr;
    return staged;
}

void ConsoleOutput::Print(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    const bool written = Flush();
    // A SIGPIPE held back meanwhile ends the process here.
    m_naming.reset();
    // A reader that is gone will take no more names: the run ends here.
    std::string reason;
    if (!written && OutputReaderGone(m_outputError, reason)) {
        Diagnose("cannot write standard output: " + reason);
        std::fflush(stderr);
        EndRemovingTemporaries(1);
    }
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
    Flush();
    if (!m_outputFailed) return true;
    const int error = m_outputError;
    Diagnose(std::string("cannot write standard output") +
             (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
    return false;
}

}  // namespace rezirod
