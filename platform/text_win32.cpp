// Win32 implementation of the text crossings, and the UTF-8 / UTF-16
// conversions of the Win32 sources.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/text.h"
#include "platform/wide_win32.h"

namespace rezirod {

namespace {

// Texts longer than an int can count are not made by this program.
int Length(std::size_t size) { return size > INT_MAX ? INT_MAX : static_cast<int>(size); }

}  // namespace

std::wstring WideFromUtf8(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), Length(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), Length(utf8.size()), wide.data(), n);
    return wide;
}

namespace {

std::string FromWide(UINT codePage, std::wstring_view wide) {
    if (wide.empty()) return {};
    const int n = ::WideCharToMultiByte(codePage, 0, wide.data(), Length(wide.size()), nullptr, 0,
                                        nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(codePage, 0, wide.data(), Length(wide.size()), bytes.data(), n,
                              nullptr, nullptr);
    return bytes;
}

bool StartsWith(std::wstring_view text, std::wstring_view start) {
    return text.substr(0, start.size()) == start;
}

}  // namespace

std::string Utf8FromWide(std::wstring_view wide) { return FromWide(CP_UTF8, wide); }

std::wstring WidePath(std::string_view path) {
    std::wstring wide = WideFromUtf8(path);
    // 248 characters is the plain form's limit for a folder, 260 with the
    // end for a file; below both the path goes as given, relative or not.
    if (wide.size() < 248 || StartsWith(wide, L"\\\\?\\")) return wide;
    // The long form is taken literally (no "." or "..", no forward slashes,
    // no current folder), so the system makes the full path first.
    const DWORD need = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (need == 0) return wide;
    std::wstring full(need, L'\0');
    const DWORD got = ::GetFullPathNameW(wide.c_str(), need, full.data(), nullptr);
    if (got == 0 || got >= need) return wide;
    full.resize(got);
    if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// The system's own text for an error code, on one line and without the
// closing period, to sit at the end of a diagnostic like the POSIX texts.
std::string ErrorText(unsigned long error) {
    char text[512];
    // The width flag keeps the text on one line: its line breaks become spaces.
    const DWORD n = ::FormatMessageA(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
        nullptr, error, 0, text, sizeof text, nullptr);
    std::string reason(text, std::min<DWORD>(n, sizeof text));
    for (char& ch : reason)
        if (ch == '\r' || ch == '\n') ch = ' ';
    while (!reason.empty() && (reason.back() == ' ' || reason.back() == '.')) reason.pop_back();
    if (reason.empty()) {
        char code[32];
        std::snprintf(code, sizeof code, "Windows error %lu", static_cast<unsigned long>(error));
        reason = code;
    }
    return reason;
}

bool OutputReaderGone(int, std::string& reason) {
    // The C runtime maps both to EINVAL, and keeps the system's code, which
    // says which, in _doserrno.
    const DWORD error = static_cast<DWORD>(_doserrno);
    // A pipe whose reading end is closed (Windows says "being closed", Wine
    // "no process on the other end"), or a broken one.
    if (error != ERROR_NO_DATA && error != ERROR_PIPE_NOT_CONNECTED && error != ERROR_BROKEN_PIPE)
        return false;
    reason = ErrorText(error);
    return true;
}

std::string ConsoleBytes(std::string_view text) { return FromWide(CP_ACP, WideFromUtf8(text)); }

Arguments::Arguments(int argc, wchar_t** argv) {
    for (int i = 0; i < argc; ++i) m_texts.push_back(Utf8FromWide(argv[i]));
    for (const std::string& text : m_texts) m_pointers.push_back(text.c_str());
    m_pointers.push_back(nullptr);
}

}  // namespace rezirod
