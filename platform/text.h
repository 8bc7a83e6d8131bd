// Text between the program and its system: the command line and what is
// printed. Inside the program every text and path is bytes, UTF-8 on Windows;
// these are the two crossings.
//
// One interface, one implementation per system (text_posix.cpp,
// text_win32.cpp).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rezirod {

// The bytes that stand for `text` on the console: unchanged on POSIX; on
// Windows the text taken as UTF-8 in the system's ANSI code page, each
// character that the code page cannot hold as '?' (so a name that it can
// hold prints as the same bytes as ever).
std::string ConsoleBytes(std::string_view text);

// True when a write to standard output that failed with `error` (errno)
// failed because nothing reads it any more (a closed pipe; on POSIX only seen
// when SIGPIPE is ignored); `reason` is then the system's text for it.
bool OutputReaderGone(int error, std::string& reason);

// The program's arguments (the program's name first) as byte strings, with
// argv-style pointers to them. On Windows, built from the UTF-16 command line
// (wmain's arguments) as UTF-8; on POSIX the bytes as given.
class Arguments {
public:
#ifdef _WIN32
    Arguments(int argc, wchar_t** argv);
#else
    Arguments(int argc, char** argv);
#endif
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;

    int Count() const { return static_cast<int>(m_pointers.size()) - 1; }
    const char* const* Argv() const { return m_pointers.data(); }

private:
    std::vector<std::string> m_texts;
    std::vector<const char*> m_pointers;  // into m_texts, then a null
};

}  // namespace rezirod
