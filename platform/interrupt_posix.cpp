// POSIX implementation of the interruption handling.
//
// The handler does only what is async-signal-safe: lock-free atomics,
// unlink(), nanosleep(), sigaction(), raise() and pthread_sigmask().
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iterator>

#include "platform/interrupt.h"
#include "platform/open_temporaries.h"

namespace rezirod {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

constinit TemporaryTable<char> g_temporaries;
constinit thread_local bool t_creating = false;
// Threads between a rename and the print of its name (InterruptionsDeferred);
// the four signals are held on each, so the handler never runs on one.
constinit std::atomic<int> g_deferring{0};

void SleepMilliseconds(long ms) {
    timespec pause{0, ms * 1000000L};
    ::nanosleep(&pause, nullptr);
}

// Removes every open temporary and waits for the writers.
void RemoveAll() {
    // A thread on which a file is being renamed and its name printed ends
    // that step first (it starts no other once the flag is set), so that the
    // names printed stay exactly the files stored.
    g_temporaries.BeginStopping();
    for (int i = 0; i < 5000 && g_deferring.load() > 0; ++i) SleepMilliseconds(1);
    g_temporaries.Stop([](const char* path) { ::unlink(path); });
    // A writer on another thread that had not seen the flag when the names
    // were read may make its temporary just now; it sees the flag right
    // after and removes it. Wait for that (an open's time, at most 5 s), but
    // not for this thread: its write was interrupted here and never goes on.
    const int mine = t_creating ? 1 : 0;
    for (int i = 0; i < 5000 && g_temporaries.Creating() > mine; ++i) SleepMilliseconds(1);
    // A thread still telling the name of a file it has renamed (its reader
    // has stopped reading for longer than the wait above): the name has not
    // been received, so the file goes too. The last act before the end, so
    // that a reader who reads again meanwhile has the least time to get it.
    if (const char* named = g_temporaries.TakeNaming()) ::unlink(named);
}

extern "C" void OnInterruption(int sig) {
    const int savedErrno = errno;
    RemoveAll();

    // End as the signal ends a process: its default action, taken as soon as
    // it is no longer held (the handler holds all four while it runs).
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(sig, &byDefault, nullptr);
    ::raise(sig);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    errno = savedErrno;
}

sigset_t HandledSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : kSignals) sigaddset(&set, sig);
    return set;
}

}  // namespace

TemporaryTable<NativeChar>& OpenTemporaries() { return g_temporaries; }

Creating::Creating() {
    t_creating = true;
    g_temporaries.EnterCreating();
}

Creating::~Creating() {
    g_temporaries.LeaveCreating();
    t_creating = false;
}

void AwaitInterruptedEnd() {
    for (int i = 0; i < 500; ++i) SleepMilliseconds(10);
}

void EndRemovingTemporaries(int status) {
    RemoveAll();
    ::_exit(status);
}

void RemoveTemporariesOnInterruption() {
    struct sigaction handler {};
    handler.sa_handler = OnInterruption;
    handler.sa_mask = HandledSignals();
    handler.sa_flags = 0;
    for (const int sig : kSignals) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &handler, nullptr);
    }
}

InterruptionsDeferred::InterruptionsDeferred() {
    const sigset_t set = HandledSignals();
    sigset_t before;
    sigemptyset(&before);
    ::pthread_sigmask(SIG_BLOCK, &set, &before);
    for (unsigned i = 0; i < std::size(kSignals); ++i)
        if (sigismember(&before, kSignals[i]) == 1) m_wasBlocked |= 1u << i;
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
    m_renamed = CopyPath(path);
    g_temporaries.PublishNaming(m_renamed.get());
}

InterruptionsDeferred::~InterruptionsDeferred() {
    // Taken by the handler: it may still be using the name until the end.
    if (m_renamed && !g_temporaries.WithdrawNaming()) (void)m_renamed.release();
    g_deferring.fetch_sub(1);
    sigset_t release;
    sigemptyset(&release);
    for (unsigned i = 0; i < std::size(kSignals); ++i)
        if ((m_wasBlocked & (1u << i)) == 0) sigaddset(&release, kSignals[i]);
    ::pthread_sigmask(SIG_UNBLOCK, &release, nullptr);
}

}  // namespace rezirod
