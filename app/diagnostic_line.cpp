#include "app/diagnostic_line.h"

#include <cstdio>

namespace rezirod {

std::string EscapeControls(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const unsigned char byte = static_cast<unsigned char>(ch);
        switch (byte) {
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\t':
                out += "\\t";
                continue;
            default:
                break;
        }
        if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
            continue;
        }
        out += ch;
    }
    return out;
}

std::string DiagnosticLine(std::string_view prefix, std::string_view text) {
    std::string line(prefix);
    line += EscapeControls(text);
    line += '\n';
    return line;
}

void WriteDiagnostic(std::string_view prefix, std::string_view text) {
    const std::string line = DiagnosticLine(prefix, text);
    std::fwrite(line.data(), 1, line.size(), stderr);
    // Windows' C runtime holds an fwrite to an unbuffered stream back until
    // the stream is flushed (its printf writes at once): flushed here, the
    // line lands before anything printed after it, on every system.
    std::fflush(stderr);
}

}  // namespace rezirod
