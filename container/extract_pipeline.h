// Extraction on several threads, with exactly the output of one.
//
// The calling thread checks the chunk heads in file order (ChunkWalk::Check:
// where each chunk lies and whether it fits in the file) and is the one place
// that announces: every name and every diagnostic goes to the output from it,
// in walk order. Any thread reads a checked chunk whole (ChunkWalk::Read),
// walks its entries in order (EntryWalk) and converts and stores each entry
// (ConvertEntry, then the image's store, on one thread while the image is in
// the cache). Entries whose bytes lie apart are converted at the same time;
// an entry, or an entry word, that meets the bytes of an earlier entry still
// being converted waits for it, so every entry sees the chunk exactly as
// converting the entries one by one, in order, leaves it. A thread that would
// otherwise wait (the calling thread too, when it has nothing to check or
// announce) takes whatever job is queued: reads, then entry walks, then
// entries. So the run with one thread is this same code with no second
// thread: it checks and reads a chunk, walks its entries, and converts and
// stores each in walk order.
//
// What follows from that order:
//   - a file is stored only once every earlier chunk was read whole, and the
//     walk stops at the first chunk that does not fit or cannot be read, so
//     no file of a later chunk is ever written, not even for a moment; after
//     a damaged entry, no later entry of its chunk is handed on;
//   - a name is announced only once its file is stored, and after every
//     name and diagnostic that comes before it in walk order, so both output
//     streams, and how they interleave, are those of the one-thread run.
//
// Memory follows the thread count T, never the number of textures: at most T
// chunk buffers, each as large as the largest chunk so far, which together
// take no more than 1.5 MiB a thread or two chunks, whichever is more; T
// images of 1,048,704 bytes; and at most 4T chunks between their walk and
// their last announcement, each keeping a few dozen bytes per entry
// (PipelineLimits::BufferBound).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "container/walk_output.h"
#include "platform/byte_source.h"

namespace rezirod {

struct PipelineLimits {
    static constexpr std::uint64_t kChunkBytesPerThread = std::uint64_t{3} << 19;  // 1.5 MiB

    unsigned threads;          // the calling thread and threads − 1 more
    std::size_t chunks;        // chunk buffers
    std::uint64_t chunkBytes;  // their memory together, past the first two
    std::size_t images;        // DDS image buffers
    std::size_t inFlight;      // chunks walked but not yet wholly announced
    std::size_t staged;        // images written, waiting for an earlier one to take their names
    static PipelineLimits For(unsigned threads);
    // The most memory the chunk buffers and images take at once when no
    // chunk is longer than `largestChunk`.
    std::uint64_t BufferBound(std::uint64_t largestChunk) const;
};

// Walks every chunk of `source` and extracts it into `output`, with `threads`
// threads in all (at least one; fewer when the system gives no more). The
// output's StageImage is called from several threads at once, Print and
// Diagnose only from the calling thread. `fileName` is only for diagnostics.
// True when every chunk was whole and every image was stored.
bool ExtractAll(ByteSource& source, const std::string& fileName, WalkOutput& output,
                unsigned threads);

}  // namespace rezirod
