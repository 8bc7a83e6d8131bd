// Win32 implementation of the file layer.
//
// Paths are byte strings in the ANSI code page, as the command line hands
// them over, so the ANSI forms of the file functions take them unchanged.
// Sizes and offsets are 64-bit throughout; a 32-bit build, whose size_t is
// 32 bits, moves its reads and writes in pieces that fit a DWORD.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

#include "platform/file.h"
#include "platform/temporary_name.h"

namespace rezirod {
namespace {

// The system's own text for an error code, on one line and without the
// closing period, to sit at the end of a diagnostic like the POSIX texts.
std::string ErrorText(DWORD error) {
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

std::string LastErrorText() { return ErrorText(::GetLastError()); }

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// One read or write call moves at most this much: well inside a DWORD, and
// the same piece size as on POSIX.
constexpr std::size_t kMaxIo = std::size_t{1} << 30;

OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return where;
}

}  // namespace

bool InputFile::Open(const char* path, std::string& reason) {
    Close();
    // A folder cannot be opened this way (there is no backup-semantics flag),
    // so the open itself refuses it.
    const HANDLE h = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        reason = LastErrorText();
        return false;
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(h, &size)) {
        reason = LastErrorText();
        ::CloseHandle(h);
        return false;
    }
    m_handle = reinterpret_cast<std::intptr_t>(h);
    m_size = size.QuadPart > 0 ? static_cast<std::uint64_t>(size.QuadPart) : 0;
    return true;
}

void InputFile::Close() {
    if (m_handle != kClosed) {
        ::CloseHandle(Handle(m_handle));
        m_handle = kClosed;
        m_size = 0;
    }
}

ReadStatus InputFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> dst,
                             std::string& reason) {
    std::size_t done = 0;
    while (done < dst.size()) {
        const std::uint64_t at = offset + done;
        if (at > static_cast<std::uint64_t>(INT64_MAX)) return ReadStatus::kShort;
        const DWORD want = static_cast<DWORD>(std::min(dst.size() - done, kMaxIo));
        // The offset travels with the call, so no file position is kept.
        OVERLAPPED where = At(at);
        DWORD got = 0;
        if (!::ReadFile(Handle(m_handle), dst.data() + done, want, &got, &where)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_HANDLE_EOF) return ReadStatus::kShort;
            reason = ErrorText(error);
            return ReadStatus::kError;
        }
        if (got == 0) return ReadStatus::kShort;
        done += got;
    }
    return ReadStatus::kOk;
}

namespace {

// A name in the same folder as `path` that no other file has yet, made
// exclusively so that two runs in one folder cannot share a temporary.
HANDLE CreateTemporary(const std::string& path, std::string& tmpPath, std::string& reason) {
    // Several threads store files at once: each takes its own number.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The folder part ends at the last separator of either kind, or at the
        // colon of a drive-relative name such as "C:name".
        tmpPath = TemporaryName(path, "/\\:", ::GetCurrentProcessId(), counter++);
        // The new file takes the folder's default permissions.
        const HANDLE h = ::CreateFileA(tmpPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) return h;
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
        reason = ErrorText(error);
        return INVALID_HANDLE_VALUE;
    }
    reason = ErrorText(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE h, std::span<const std::uint8_t> bytes, std::string& reason) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD want = static_cast<DWORD>(std::min(bytes.size() - done, kMaxIo));
        DWORD put = 0;
        if (!::WriteFile(h, bytes.data() + done, want, &put, nullptr)) {
            reason = LastErrorText();
            return false;
        }
        if (put == 0) {
            reason = ErrorText(ERROR_WRITE_FAULT);
            return false;
        }
        done += put;
    }
    return true;
}

}  // namespace

bool WriteFileReplacing(const char* path, std::span<const std::uint8_t> bytes,
                        std::string& reason) {
    std::string tmpPath;
    const HANDLE h = CreateTemporary(path, tmpPath, reason);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = WriteAll(h, bytes, reason);
    if (!::CloseHandle(h) && ok) {
        reason = LastErrorText();
        ok = false;
    }
    // Replaces a file (or link) of that name in one step; a folder of that
    // name is refused.
    if (ok && !::MoveFileExA(tmpPath.c_str(), path, MOVEFILE_REPLACE_EXISTING)) {
        reason = LastErrorText();
        ok = false;
    }
    if (!ok) ::DeleteFileA(tmpPath.c_str());
    return ok;
}

}  // namespace rezirod
