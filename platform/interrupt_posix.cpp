// POSIX implementation of the interruption handling: the signals.
//
// The handler does only what is async-signal-safe: lock-free atomics,
// unlink(), nanosleep(), sigaction(), raise() and pthread_sigmask().
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

#include "platform/interrupt.h"
#include "platform/interrupt_system.h"
#include "platform/open_temporaries.h"

namespace rezirod {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

constinit thread_local bool t_creating = false;

extern "C" void OnInterruption(int sig) {
    const int savedErrno = errno;
    RemoveAllTemporaries();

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

void SleepMilliseconds(long ms) {
    timespec pause{0, ms * 1000000L};
    ::nanosleep(&pause, nullptr);
}

void RemoveName(const char* path) { ::unlink(path); }

// A handler runs on whichever thread the signal reaches, a writer's too.
void MarkCreatingHere(bool creating) { t_creating = creating; }
int CreatingHere() { return t_creating ? 1 : 0; }

void AwaitInterruptedEnd() {
    for (int i = 0; i < 500; ++i) SleepMilliseconds(10);
}

void EndRemovingTemporaries(int status) {
    RemoveAllTemporaries();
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

void InterruptionsDeferred::HoldInterruptions() {
    const sigset_t set = HandledSignals();
    sigset_t before;
    sigemptyset(&before);
    ::pthread_sigmask(SIG_BLOCK, &set, &before);
    for (unsigned i = 0; i < std::size(kSignals); ++i)
        if (sigismember(&before, kSignals[i]) == 1) m_wasBlocked |= 1u << i;
}

void InterruptionsDeferred::ReleaseInterruptions() {
    sigset_t release;
    sigemptyset(&release);
    for (unsigned i = 0; i < std::size(kSignals); ++i)
        if ((m_wasBlocked & (1u << i)) == 0) sigaddset(&release, kSignals[i]);
    ::pthread_sigmask(SIG_UNBLOCK, &release, nullptr);
}

}  // namespace rezirod
