// Win32 implementation of the file layer.
//
// Paths are UTF-8 byte strings (the program's command line is converted from
// UTF-16, platform/text.h); each is converted back and handed to the wide
// file functions, in the \\?\ form when it is long (platform/wide_win32.h),
// so that any name the system can hold opens, at any folder depth.
// Sizes and offsets are 64-bit throughout; a 32-bit build, whose size_t is
// 32 bits, moves its reads and writes in pieces that fit a DWORD.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/file.h"
#include "platform/temporary_name.h"
#include "platform/wide_win32.h"

namespace rezirod {
namespace {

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
    const HANDLE h = ::CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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

void StagedFile::Discard() {
    if (m_slot < 0) return;
    if (m_handle != kClosed) {
        ::CloseHandle(Handle(m_handle));
        m_handle = kClosed;
    }
    ::DeleteFileW(m_temporary.get());
    Withdraw();
}

NativePath StagedFile::TemporaryFor(const char* path, unsigned count) {
    // The folder part ends at the last separator of either kind, or at the
    // colon of a drive-relative name such as "C:name".
    return CopyPath(WidePath(TemporaryName(path, "/\\:", ::GetCurrentProcessId(), count)));
}

StagedFile::Made StagedFile::MakeExclusive(std::string& reason) {
    // The new file takes the folder's default permissions. Others may delete
    // it while it is open: the handler of an interruption does.
    const HANDLE h = ::CreateFileW(m_temporary.get(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                   CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        m_handle = reinterpret_cast<std::intptr_t>(h);
        return Made::kMade;
    }
    const DWORD error = ::GetLastError();
    reason = ErrorText(error);
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Made::kTaken
                                                                       : Made::kFailed;
}

bool StagedFile::Close(std::string& reason) {
    if (m_handle == kClosed) return true;
    const HANDLE h = Handle(m_handle);
    m_handle = kClosed;
    if (::CloseHandle(h)) return true;
    reason = LastErrorText();
    return false;
}

bool StagedFile::Begin(const char* path, std::string& reason) {
    Discard();
    m_target = CopyPath(WidePath(path));
    return Create(path, reason) || Interrupted(reason);
}

// Windows reads ahead by its own measure; the hint is not passed on.
void InputFile::WillRead(std::uint64_t, std::uint64_t) {}

// Windows gives a new file's clusters as it is written; setting its
// allocation first was not measured to help, so nothing is asked for.
void StagedFile::Preallocate(std::uint64_t) {}

bool StagedFile::Append(std::span<const std::uint8_t> bytes, std::string& reason) {
    if (m_handle == kClosed) {
        reason = ErrorText(ERROR_INVALID_HANDLE);
        return false;
    }
    if (WriteAll(Handle(m_handle), bytes, reason)) return true;
    Discard();
    return Interrupted(reason);
}

bool StagedFile::Commit(std::string& reason) {
    if (m_slot < 0) {
        reason = ErrorText(ERROR_FILE_NOT_FOUND);
        return false;
    }
    // Replaces a file (or link) of that name in one step; a folder of that
    // name is refused.
    bool ok = Close(reason);
    if (ok && !::MoveFileExW(m_temporary.get(), m_target.get(), MOVEFILE_REPLACE_EXISTING)) {
        reason = LastErrorText();
        ok = false;
    }
    if (!ok) {
        Discard();
        return Interrupted(reason);
    }
    Withdraw();
    return true;
}

bool NoSuchFile(const char* path) {
    if (::GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace rezirod
