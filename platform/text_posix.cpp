// POSIX implementation of the text crossings: bytes pass as they are.
#include "platform/text.h"

namespace rezirod {

std::string ConsoleBytes(std::string_view text) { return std::string(text); }

Arguments::Arguments(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) m_texts.emplace_back(argv[i]);
    for (const std::string& text : m_texts) m_pointers.push_back(text.c_str());
    m_pointers.push_back(nullptr);
}

}  // namespace rezirod
