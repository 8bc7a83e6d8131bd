// Win32 implementation of the interruption handling.
//
// The system runs a console event's handler on a thread of its own, so the
// handler may wait: first for the thread that is renaming a file and
// printing its name (InterruptionsDeferred), then, once it has deleted every
// open temporary, for the writers that are making one just then. It then ends the
// process as the system's own handler does on these events, with
// STATUS_CONTROL_C_EXIT (0xC000013A).
//
// A writer opens its temporary with FILE_SHARE_DELETE, so the handler can
// delete it while it is open: the name goes at once, the file with the
// last handle, at the process's end at the latest.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>

#include "platform/interrupt.h"
#include "platform/open_temporaries.h"
#include "platform/wide_win32.h"

namespace rezirod {
namespace {

constinit TemporaryTable<wchar_t> g_temporaries;
constinit std::atomic<int> g_deferring{0};

template <typename Done>
void WaitUntil(Done done) {
    for (int i = 0; i < 5000 && !done(); ++i) ::Sleep(1);
}

// Removes every open temporary and waits for the writers.
void RemoveAll() {
    g_temporaries.BeginStopping();
    WaitUntil([] { return g_deferring.load() == 0; });
    g_temporaries.Stop([](const wchar_t* path) { ::DeleteFileW(path); });
    WaitUntil([] { return g_temporaries.Creating() == 0; });
    // A thread still telling the name of a file it has renamed (its reader
    // has stopped reading for longer than the wait above): the name has not
    // been received, so the file goes too, just before the end.
    if (const wchar_t* named = g_temporaries.TakeNaming()) ::DeleteFileW(named);
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    RemoveAll();
    // As the system's own handler ends a process on these events, with the
    // same code; at once, with no further run of the C runtime, whose locks
    // another thread may hold (every printed line is already flushed).
    ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

}  // namespace

TemporaryTable<NativeChar>& OpenTemporaries() { return g_temporaries; }

// The handler never runs on a writer's thread.
Creating::Creating() { g_temporaries.EnterCreating(); }
Creating::~Creating() { g_temporaries.LeaveCreating(); }

void AwaitInterruptedEnd() { ::Sleep(5000); }

void EndRemovingTemporaries(int status) {
    RemoveAll();
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
    ::ExitProcess(static_cast<UINT>(status));
}

void RemoveTemporariesOnInterruption() { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

InterruptionsDeferred::InterruptionsDeferred() {
    g_deferring.fetch_add(1);
    // The handler sets the flag, then waits for no deferral: either it sees
    // this one, or this thread sees the flag and leaves the work to it.
    if (g_temporaries.Stopping()) {
        g_deferring.fetch_sub(1);
        AwaitInterruptedEnd();
        g_deferring.fetch_add(1);
    }
}

void InterruptionsDeferred::Renamed(const char* path) {
    m_renamed = CopyPath(WidePath(path));
    g_temporaries.PublishNaming(m_renamed.get());
}

InterruptionsDeferred::~InterruptionsDeferred() {
    // Taken by the handler: it may still be using the name until the end.
    if (m_renamed && !g_temporaries.WithdrawNaming()) (void)m_renamed.release();
    g_deferring.fetch_sub(1);
}

}  // namespace rezirod
