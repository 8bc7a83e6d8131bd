// The file layer's side of the interruption handling (platform/interrupt.h):
// the table of this process's open temporaries.
#pragma once

#include "platform/native_path.h"
#include "platform/temporary_table.h"

namespace rezirod {

TemporaryTable<NativeChar>& OpenTemporaries();

// What a writer does once it has seen the table stopping: the handler is
// ending the process, so the writer waits for that end, for at most a few
// seconds, then returns to fail its write.
void AwaitInterruptedEnd();

// The thread's own slot while it writes a temporary (-1 otherwise), so that
// a handler running on this thread, in the middle of the write, does not wait
// for the slot to be given back.
void SetThreadSlot(int slot);

}  // namespace rezirod
