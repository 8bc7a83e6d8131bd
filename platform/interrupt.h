// Interruptions of a run: Ctrl+C, a termination request, the terminal or
// console closing, a closed pipe on standard output. The temporaries that
// the file layer has open at that moment are removed, and the process then
// ends as the interruption ends it (the default action of the signal,
// raised again; on Windows the system's own handling of the console event).
// Files already renamed onto their names stay.
//
// One interface; what is the same on every system is in interrupt.cpp, the
// signals and the console events in interrupt_posix.cpp and
// interrupt_win32.cpp.
#pragma once

#include "platform/native_path.h"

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
//
// The telling may take for ever (a reader that stops reading leaves a full
// pipe), and a handler on another thread waits for it a few seconds at most.
// So the file is named to it (Renamed) once it has its name: a handler that
// stops waiting removes that file just before the process ends, as its name
// has not been received. A name written only in part counts as not received
// (a reader of lines has no line of it). One thread at a time names files.
class InterruptionsDeferred {
public:
    InterruptionsDeferred();
    ~InterruptionsDeferred();
    InterruptionsDeferred(const InterruptionsDeferred&) = delete;
    InterruptionsDeferred& operator=(const InterruptionsDeferred&) = delete;

    // `path` (UTF-8, as the file layer takes it) has just been renamed onto
    // and is about to be told; until this object goes, an interruption that
    // cannot wait for it removes it.
    void Renamed(const char* path);

private:
    // Per system: holds the interruptions that would run a handler on this
    // thread (POSIX: the four signals, noting those held already), and
    // gives back what was not held before. Windows runs its handler on a
    // thread of its own: nothing.
    void HoldInterruptions();
    void ReleaseInterruptions();

    unsigned m_wasBlocked = 0;  // POSIX: which of the signals were held already
    NativePath m_renamed;       // while it is published to the handler
};

}  // namespace rezirod
