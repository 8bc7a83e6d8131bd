// Win32 implementation of the standard streams' check.
//
// A standard stream has two faces here: the system's standard handle
// (GetStdHandle), which the console code's own calls would use, and the C
// runtime's descriptor 0, 1 or 2, which its stdin, stdout and stderr write
// through and which it took from the handles as they were when the program
// started. A stream that is missing is put right in both: the handle is set
// to one on NUL, and the descriptor is opened on NUL, which also sets the
// standard handle again (the runtime does that for descriptors 0 to 2).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>

#include "platform/standard_streams.h"
#include "platform/wide_win32.h"

namespace rezirod {
namespace {

constexpr DWORD kHandles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};

// No handle, or one that names nothing the system knows (GetFileType fails
// on it; for a pipe, a file, a console or NUL it succeeds).
bool Missing(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return true;
    ::SetLastError(NO_ERROR);
    return ::GetFileType(handle) == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR;
}

bool Fail(std::string& reason) {
    reason = "NUL: " + ErrorText(::GetLastError());
    return false;
}

}  // namespace

bool EnsureStandardStreams(std::string& reason) {
    for (int fd = 0; fd <= 2; ++fd) {
        const DWORD which = kHandles[fd];
        if (Missing(::GetStdHandle(which))) {
            const HANDLE nul = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, 0, nullptr);
            if (nul == INVALID_HANDLE_VALUE) return Fail(reason);
            ::SetStdHandle(which, nul);
        }
        // -1 for a descriptor that is not open, -2 (some runtimes) for one
        // that has no stream behind it.
        const std::intptr_t crt = ::_get_osfhandle(fd);
        if (crt != -2 && !Missing(reinterpret_cast<HANDLE>(crt))) continue;
        // Every lower descriptor is open by now, so the open takes `fd`
        // itself; it is moved there should it not.
        const int opened = ::_open("NUL", _O_RDWR);
        if (opened < 0) return Fail(reason);
        if (opened != fd) {
            const bool moved = ::_dup2(opened, fd) == 0;
            ::_close(opened);
            if (!moved) return Fail(reason);
        }
    }
    return true;
}

// Only a console handle has a console mode: a pipe, a file and NUL (whose
// handle is a character device, as a console's is) have none.
bool StandardErrorIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

}  // namespace rezirod
