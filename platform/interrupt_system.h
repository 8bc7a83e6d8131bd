// Between the part of the interruption handling that is the same on every
// system (interrupt.cpp) and each system's own (interrupt_posix.cpp,
// interrupt_win32.cpp): the handler's work, which the system's handler
// calls, and the few system calls that work is made of, which each system
// defines. On POSIX the work runs inside a signal handler, so every one of
// them is async-signal-safe there.
#pragma once

#include "platform/native_path.h"

namespace rezirod {

// The handler's work: removes every open temporary, waits for the writers,
// and removes the file whose name is still being told if the wait for it
// ran out (platform/temporary_table.h). The system's handler then ends the
// process.
void RemoveAllTemporaries();

// Per system: a pause of about `ms` milliseconds.
void SleepMilliseconds(long ms);
// Per system: removes the file `path`; there is no one to tell a failure to.
void RemoveName(const NativeChar* path);
// Per system: marks the calling thread as making a temporary (Creating) or
// no longer, and how many writers are making one on the calling thread (0
// or 1), which a handler running on it has interrupted and must not wait
// for. Windows runs the handler on a thread of its own: always 0.
void MarkCreatingHere(bool creating);
int CreatingHere();

}  // namespace rezirod
