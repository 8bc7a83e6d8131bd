// Runs the chunk walk over container bytes held in memory.
#pragma once

#include "container/zorv.h"
#include "platform/byte_source.h"
#include "support/container_builder.h"
#include "support/recording_output.h"

namespace rezirod::test {

struct WalkRun {
    bool whole = false;
    RecordingOutput output;
};

// `threads`: how many threads the walk runs on; `form`, what it writes.
inline void WalkBytes(const Bytes& bytes, WalkRun& run, unsigned threads = 1,
                      OutputForm form = OutputForm::kDds) {
    MemorySource source(bytes);
    CZorv zorv(run.output, threads, form);
    run.whole = zorv.Walk(source);
}

}  // namespace rezirod::test
