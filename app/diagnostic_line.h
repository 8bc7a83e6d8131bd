// Standard error's lines: one line per problem, the program's name first,
// for both programs.
//
// A problem's text often holds what the user gave: a container's or an
// output's path, the names of the files in the folder, an option, the value
// of REZIROD_THREADS. Any of those may hold a control character. Printed
// raw, a newline would end the line and start another that reads as the
// program's own, a carriage return would overwrite it on a terminal, and an
// escape would drive the terminal. So every control character (the bytes 0
// to 31 and 127) is written as an escape: \n, \r and \t for those three, and
// \x followed by two lower-case hex digits for the others (\x1b for the
// escape character). Every other byte goes as it is: UTF-8 on POSIX, the
// ANSI code page's bytes on Windows. The backslash stays as it is too, so
// that a Windows path reads as the user typed it; the price is that a name
// holding a backslash and an n reads like an escaped newline, while a real
// newline can never reach the line.
//
// Standard output is left alone: the names printed there, and the message
// for an input that cannot be opened, keep their bytes.
#pragma once

#include <string>
#include <string_view>

namespace rezirod {

// `text` with its control characters escaped.
std::string EscapeControls(std::string_view text);

// The whole line for standard error: `prefix` (the program's, e.g.
// "rezirod: "), `text` escaped, and the line end.
std::string DiagnosticLine(std::string_view prefix, std::string_view text);

// Writes DiagnosticLine(prefix, text) to standard error.
void WriteDiagnostic(std::string_view prefix, std::string_view text);

}  // namespace rezirod
