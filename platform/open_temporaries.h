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

// Counts the calling thread as creating a temporary while it lives (see
// platform/temporary_table.h); a handler that runs on this thread meanwhile
// does not wait for it.
class Creating {
public:
    Creating();
    ~Creating();
    Creating(const Creating&) = delete;
    Creating& operator=(const Creating&) = delete;
};

}  // namespace rezirod
