// POSIX implementation of the text crossings: bytes pass as they are.
#include "platform/text.h"

#include <cerrno>
#include <cstring>

namespace rezirod {

std::string ConsoleBytes(std::string_view text) { return std::string(text); }

bool OutputReaderGone(int error, std::string& reason) {
    if (error != EPIPE) return false;
    reason = std::strerror(error);
    return true;
}

Arguments::Arguments(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) m_texts.emplace_back(argv[i]);
    for (const std::string& text : m_texts) m_pointers.push_back(text.c_str());
    m_pointers.push_back(nullptr);
}

}  // namespace rezirod
