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

// What an open handle is when it is not a file on a disk, for the reason a
// refusal gives.
std::string NotRegular(DWORD type) {
    return std::string(type == FILE_TYPE_PIPE ? "a pipe" : "a device") + ", not a regular file";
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
    // A device (NUL, CON, a serial port) or a pipe opens too: refused.
    if (const DWORD type = ::GetFileType(h); type != FILE_TYPE_DISK) {
        reason = NotRegular(type);
        ::CloseHandle(h);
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

// A full disk, or the user's quota met.
bool ForWantOfSpace(DWORD error) {
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

// 0, or the system's code for the write that failed.
DWORD WriteAllTo(HANDLE h, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD want = static_cast<DWORD>(std::min(bytes.size() - done, kMaxIo));
        DWORD put = 0;
        if (!::WriteFile(h, bytes.data() + done, want, &put, nullptr)) {
            const DWORD error = ::GetLastError();
            return error != 0 ? error : ERROR_WRITE_FAULT;
        }
        if (put == 0) return ERROR_WRITE_FAULT;
        done += put;
    }
    return 0;
}

}  // namespace

NativePath NativeFor(std::string_view path) { return CopyPath(WidePath(path)); }

bool StagedFile::RemoveTemporary(std::string& reason) {
    if (m_handle != kClosed) {
        ::CloseHandle(Handle(m_handle));
        m_handle = kClosed;
    }
    // Gone already is removed: the handler of an interruption may have been first.
    if (::DeleteFileW(m_temporary.get())) return true;
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return true;
    reason = ErrorText(error);
    return false;
}

std::string StagedFile::TemporaryFor(const char* path, unsigned count) {
    // The folder part ends at the last separator of either kind, or at the
    // colon of a drive-relative name such as "C:name".
    return TemporaryName(path, "/\\:", ::GetCurrentProcessId(), count);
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
    m_noSpace = ForWantOfSpace(error);
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Made::kTaken
                                                                       : Made::kFailed;
}

bool StagedFile::Close(std::string& reason) {
    if (m_handle == kClosed) return true;
    const HANDLE h = Handle(m_handle);
    m_handle = kClosed;
    if (::CloseHandle(h)) return true;
    const DWORD error = ::GetLastError();
    m_noSpace = ForWantOfSpace(error);
    reason = ErrorText(error);
    return false;
}

// Windows reads ahead by its own measure; the hint is not passed on.
void InputFile::WillRead(std::uint64_t, std::uint64_t) {}

// Windows gives a new file's clusters as it is written; setting its
// allocation first was not measured to help, so nothing is asked for.
void StagedFile::Preallocate(std::uint64_t) {}

namespace {

// What has the name `path` (the name itself: a link, a reparse point, is not
// followed). `attributes` are kept when it is a file that may be replaced;
// false with the reason when it is something else, or cannot be looked at.
// `found` false: nothing has the name (or its folder is missing, which
// making the temporary reports).
bool ExamineReplaced(const wchar_t* path, DWORD& attributes, bool& found, std::string& reason) {
    found = false;
    // Its attributes only, which any sharing allows; a folder and a device
    // open this way too, so that they can be told apart.
    const HANDLE h = ::CreateFileW(
        path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
        reason = ErrorText(error);
        return false;
    }
    found = true;
    const DWORD type = ::GetFileType(h);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = type == FILE_TYPE_DISK && ::GetFileInformationByHandle(h, &info);
    const DWORD error = ::GetLastError();
    ::CloseHandle(h);
    if (type != FILE_TYPE_DISK) {
        reason = NotRegular(type);
        return false;
    }
    if (!known) {
        reason = ErrorText(error);
        return false;
    }
    attributes = info.dwFileAttributes;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        reason = "a folder, not a regular file";
    } else if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        reason = "a link, not a regular file; name the file it points to, to replace that";
    } else if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        reason = "the file is read-only";
    } else {
        return true;
    }
    return false;
}

}  // namespace

bool StagedFile::CheckReplaced(std::string& reason) {
    DWORD attributes = 0;
    return ExamineReplaced(m_target.get(), attributes, m_replacesFile, reason);
}

// The attributes that say how a file is shown and indexed go over; the
// archive bit is set, as on any changed file. Read-only never comes here.
bool StagedFile::KeepReplaced(std::string& reason) {
    DWORD attributes = 0;
    bool found = false;
    if (!ExamineReplaced(m_target.get(), attributes, found, reason)) return false;
    const DWORD kept = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                     FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (!found || kept == 0) return true;
    if (::SetFileAttributesW(m_temporary.get(), kept | FILE_ATTRIBUTE_ARCHIVE)) return true;
    reason = "cannot give the new file the old one's attributes: " + LastErrorText();
    return false;
}

bool StagedFile::WriteAll(std::span<const std::uint8_t> bytes, std::string& reason) {
    const DWORD error = WriteAllTo(Handle(m_handle), bytes);
    if (error == 0) return true;
    m_noSpace = ForWantOfSpace(error);
    reason = ErrorText(error);
    return false;
}

// Replaces a file (or link) of that name in one step; a folder of that
// name is refused.
bool StagedFile::RenameOver(std::string& reason) {
    if (::MoveFileExW(m_temporary.get(), m_target.get(), MOVEFILE_REPLACE_EXISTING)) return true;
    reason = LastErrorText();
    return false;
}

std::string StagedFile::NotOpenReason() { return ErrorText(ERROR_INVALID_HANDLE); }

std::string StagedFile::NoTemporaryReason() { return ErrorText(ERROR_FILE_NOT_FOUND); }

bool RemoveFile(const char* path, std::string& reason) {
    if (::DeleteFileW(WidePath(path).c_str())) return true;
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return true;
    reason = ErrorText(error);
    return false;
}

bool NoSuchFile(const char* path) {
    if (::GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace rezirod
