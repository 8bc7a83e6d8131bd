// Standard error's lines: every control character escaped, so that each
// problem is one line whatever the names in it hold.
#include "app/diagnostic_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

namespace rezirod::test {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The text an escaped one stands for, read back as a person reads it; none
// where a backslash begins no escape that EscapeControls writes.
std::optional<std::string> Unescape(const std::string& escaped) {
    std::string text;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '\\') {
            text += escaped[i];
            continue;
        }
        if (++i == escaped.size()) return std::nullopt;
        switch (escaped[i]) {
            case 'n':
                text += '\n';
                break;
            case 'r':
                text += '\r';
                break;
            case 't':
                text += '\t';
                break;
            case 'x': {
                if (i + 2 >= escaped.size()) return std::nullopt;
                const int hi = HexDigit(escaped[i + 1]), lo = HexDigit(escaped[i + 2]);
                if (hi < 0 || lo < 0) return std::nullopt;
                text += static_cast<char>(hi * 16 + lo);
                i += 2;
                break;
            }
            default:
                return std::nullopt;
        }
    }
    return text;
}

bool IsControl(char c) {
    const unsigned char b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
}

TEST(DiagnosticLine, ControlCharactersAreEscaped) {
    const struct {
        std::string text, escaped;
    } cases[] = {
        {"cannot open 'in.bin': No such file or directory",
         "cannot open 'in.bin': No such file or directory"},
        {"a\nrezirod: forged", "a\\nrezirod: forged"},
        {"cr\rtab\tend", "cr\\rtab\\tend"},
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {std::string("nul\0one\x01", 8), "nul\\x00one\\x01"},
        {"\x1f\x7f", "\\x1f\\x7f"},
        // A Windows path keeps its backslashes.
        {"C:\\textures\\in.bin", "C:\\textures\\in.bin"},
        // UTF-8 and every other byte from 0x80 up, as they are.
        {"\xCE\xBA\xCE\xB5_\xE6\xBC\xA2 \x80\x9b\xff",
         "\xCE\xBA\xCE\xB5_\xE6\xBC\xA2 \x80\x9b\xff"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeControls(c.text), c.escaped) << c.escaped;
        EXPECT_EQ(DiagnosticLine("rezirod: ", c.text), "rezirod: " + c.escaped + "\n");
    }
}

// Every byte, alone and in random strings: the escaped text holds no
// control character and is one line, and a text without a backslash of its
// own reads back as itself.
TEST(DiagnosticLine, EveryTextIsOneLineThatReadsBackAsItself) {
    std::vector<std::string> texts;
    for (int b = 0; b < 256; ++b) texts.emplace_back(1, static_cast<char>(b));
    std::mt19937 rng(24);
    for (int n = 0; n < 500; ++n) {
        std::string s(rng() % 40, '\0');
        for (char& c : s) c = static_cast<char>(rng() % 256);
        texts.push_back(s);
    }
    for (const std::string& text : texts) {
        const std::string escaped = EscapeControls(text);
        for (const char c : escaped) ASSERT_FALSE(IsControl(c)) << escaped;
        if (text.find('\\') == std::string::npos) {
            EXPECT_EQ(Unescape(escaped), text) << escaped;
        }
        const std::string line = DiagnosticLine("rezirod-import: ", text);
        EXPECT_EQ(line.find('\n'), line.size() - 1) << escaped;
    }
}

}  // namespace
}  // namespace rezirod::test
