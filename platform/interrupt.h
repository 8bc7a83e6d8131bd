// Interruptions of a run: Ctrl+C, a termination request, the terminal or
// console closing, a closed pipe on standard output. The temporaries that
// the file layer has open at that moment are removed, and the process then
// ends as the interruption ends it (the default action of the signal,
// raised again; on Windows the system's own handling of the console event).
// Files already renamed onto their names stay.
//
// One interface, one implementation per system (interrupt_posix.cpp,
// interrupt_win32.cpp).
#pragma once

namespace rezirod {

// Installs the handlers; called once by the program before it writes files.
// POSIX: SIGINT, SIGTERM, SIGHUP and SIGPIPE, each unless the process was
// started with it ignored (as nohup does with SIGHUP), which stays so.
// Windows: Ctrl+C, Ctrl+Break and the closing of the console.
void RemoveTemporariesOnInterruption();

// Ends the process with `status` after removing every open temporary, as an
// interruption does: for a run that cannot go on (its reader is gone).
[[noreturn]] void EndRemovingTemporaries(int status);

// While one lives, an interruption that arrives for this thread waits and is
// taken when it goes, and a handler running on another thread waits for it
// to go: for making a file visible under its name and telling the reader its
// name as one step, so that the names a reader has received are exactly the
// files stored. Once an interruption is being handled, a new one does not
// begin: the thread waits for the process's end.
class InterruptionsDeferred {
public:
    InterruptionsDeferred();
    ~InterruptionsDeferred();
    InterruptionsDeferred(const InterruptionsDeferred&) = delete;
    InterruptionsDeferred& operator=(const InterruptionsDeferred&) = delete;

private:
    unsigned m_wasBlocked = 0;  // POSIX: which of the signals were held already
};

}  // namespace rezirod
