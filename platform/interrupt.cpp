// The part of the interruption handling that is the same on every system:
// the table of open temporaries, the handler's work on it, the writers'
// count of themselves, and the deferral handshake between a thread that
// renames a file and tells its name and a handler on another thread. The
// signal or console-event plumbing, and the system calls the work is made
// of, are in interrupt_posix.cpp and interrupt_win32.cpp
// (platform/interrupt_system.h).
//
// What the handler runs here is async-signal-safe on POSIX: lock-free
// atomics and the system's own primitives, no allocation, no lock.
#include <atomic>

#include "platform/interrupt.h"
#include "platform/interrupt_system.h"
#include "platform/open_temporaries.h"

namespace rezirod {
namespace {

constinit TemporaryTable<NativeChar> g_temporaries;
// Threads between a rename and the telling of its name
// (InterruptionsDeferred). On POSIX the four signals are held on each, so
// the handler never runs on one.
constinit std::atomic<int> g_deferring{0};

// Waits until `done`, for at most about 5 seconds.
template <typename Done>
void WaitUntil(Done done) {
    for (int i = 0; i < 5000 && !done(); ++i) SleepMilliseconds(1);
}

}  // namespace

TemporaryTable<NativeChar>& OpenTemporaries() { return g_temporaries; }

void RemoveAllTemporaries() {
    // A thread on which a file is being renamed and its name printed ends
    // that step first (it starts no other once the flag is set), so that the
    // names printed stay exactly the files stored.
    g_temporaries.BeginStopping();
    WaitUntil([] { return g_deferring.load() == 0; });
    g_temporaries.Stop(RemoveName);
    // A writer on another thread that had not seen the flag when the names
    // were read may make its temporary just now; it sees the flag right
    // after and removes it. Wait for that (an open's time, at most 5 s), but
    // not for this thread: its write was interrupted here and never goes on.
    const int mine = CreatingHere();
    WaitUntil([mine] { return g_temporaries.Creating() <= mine; });
    // A thread still telling the name of a file it has renamed (its reader
    // has stopped reading for longer than the wait above): the name has not
    // been received, so the file goes too. The last act before the end, so
    // that a reader who reads again meanwhile has the least time to get it.
    if (const NativeChar* named = g_temporaries.TakeNaming()) RemoveName(named);
}

Creating::Creating() {
    MarkCreatingHere(true);
    g_temporaries.EnterCreating();
}

Creating::~Creating() {
    g_temporaries.LeaveCreating();
    MarkCreatingHere(false);
}

InterruptionsDeferred::InterruptionsDeferred() {
    HoldInterruptions();
    // A handler running on another thread sets the flag, then waits for no
    // deferral: either it sees this one, or this thread sees the flag and
    // leaves the rest to it.
    g_deferring.fetch_add(1);
    if (g_temporaries.Stopping()) {
        g_deferring.fetch_sub(1);
        AwaitInterruptedEnd();
        g_deferring.fetch_add(1);
    }
}

void InterruptionsDeferred::Renamed(const char* path) {
    m_renamed = NativeFor(path);
    g_temporaries.PublishNaming(m_renamed.get());
}

InterruptionsDeferred::~InterruptionsDeferred() {
    // Taken by the handler: it may still be using the name until the end.
    if (m_renamed && !g_temporaries.WithdrawNaming()) (void)m_renamed.release();
    g_deferring.fetch_sub(1);
    ReleaseInterruptions();
}

}  // namespace rezirod
