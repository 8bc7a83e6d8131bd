// Win32 implementation of the interruption handling: the console events.
//
// The system runs a console event's handler on a thread of its own, so the
// handler may wait: first for the thread that is renaming a file and
// printing its name (InterruptionsDeferred), then, once it has deleted every
// open temporary, for the writers that are making one just then. It then ends the
// process as the system's own handler does on these events, with
// STATUS_CONTROL_C_EXIT (0xC000013A).
//
// A writer opens its temporary with FILE_SHARE_DELETE, so the handler can
// delete it while it is open. Where the system deletes with POSIX semantics
// the name goes at once; elsewhere (older systems, other file systems, Wine)
// the file is a pending deletion that keeps its name until its last handle
// closes: at the process's end at the latest, which closes every handle
// before the process counts as ended for whoever waits for it. (Wine reaps
// the Unix process first and closes its files just after; the end-to-end
// tests wait for that, tests/support/run_tool.cpp.)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/interrupt.h"
#include "platform/interrupt_system.h"
#include "platform/open_temporaries.h"

namespace rezirod {
namespace {

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    RemoveAllTemporaries();
    // As the system's own handler ends a process on these events, with the
    // same code; at once, with no further run of the C runtime, whose locks
    // another thread may hold (every printed line is already flushed).
    ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

}  // namespace

void SleepMilliseconds(long ms) { ::Sleep(static_cast<DWORD>(ms)); }

void RemoveName(const wchar_t* path) { ::DeleteFileW(path); }

// The handler never runs on a writer's thread.
void MarkCreatingHere(bool) {}
int CreatingHere() { return 0; }

void AwaitInterruptedEnd() { ::Sleep(5000); }

void EndRemovingTemporaries(int status) {
    RemoveAllTemporaries();
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
    ::ExitProcess(static_cast<UINT>(status));
}

void RemoveTemporariesOnInterruption() { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

// The handler runs on a thread of its own: there is nothing to hold.
void InterruptionsDeferred::HoldInterruptions() {}
void InterruptionsDeferred::ReleaseInterruptions() {}

}  // namespace rezirod
