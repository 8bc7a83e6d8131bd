#include "app/console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/file.h"

namespace rezirod {

bool ConsoleOutput::StoreImage(const std::string& name, std::span<const std::uint8_t> image,
                               std::string& reason) {
    return WriteFileReplacing(name.c_str(), image, reason);
}

void ConsoleOutput::Print(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void ConsoleOutput::Diagnose(std::string_view line) {
    // What was printed so far comes first, so that a reader of both streams
    // sees the problem where it happened.
    std::fflush(stdout);
    std::fprintf(stderr, "rezirod: %.*s\n", static_cast<int>(line.size()), line.data());
}

bool ConsoleOutput::Finish() {
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    const int error = errno;
    Diagnose(std::string("cannot write standard output") +
             (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
    return false;
}

}  // namespace rezirod
