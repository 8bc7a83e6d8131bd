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

// `threads`: how many threads the walk runs on.
inline void WalkBytes(const Bytes& bytes, WalkRun& run, unsigned threads = 1) {
    MemorySource source(bytes);
    CZorv zorv(run.output, threads);
    run.whole = zorv.Walk(source);
}

}  // namespace rezirod::test
