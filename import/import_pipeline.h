// The import on several threads, with exactly the output of one.
//
// Three roles, as in extraction (container/extract_pipeline.h), on the same
// machinery: its ordered delivery (container/ordered_delivery.h), its
// worker threads (container/worker_threads.h) and its chunk buffers
// (container/pipeline_memory.h):
//   - the walker (the thread that calls ContainerImport::Run) checks the
//     chunk heads in file order, reads each chunk whole into a buffer of its
//     own and hands out its work in walk order: for a chunk whose entries
//     share no byte, one job per texture (compared with its image and, when
//     edited, encoded into the chunk at its own index block and palette,
//     which no other entry's parts share); for a chunk whose entries share
//     bytes, one job for the whole chunk, worked through in entry order on
//     one thread as on one thread; after either, the chunk's delivery;
//   - workers (any thread, the walker too when it would otherwise wait)
//     take the jobs in walk order, each with buffers of its own
//     (ImportWork: two images, the kept one, an index block), and keep
//     what each finds (lines, textures walked, images found, textures
//     re-encoded) in the order one thread says it;
//   - the walker is also the one place that delivers: once every job of a
//     chunk is over, and every chunk before it was delivered, it says what
//     they found (their comparisons' lines, then their encodings'), tells
//     the progress and writes the chunk to the output. So the output bytes,
//     every line and what the progress is told are those of one thread.
// The run with one thread is this same code with no second thread: the
// walker reads a chunk, runs its jobs itself and delivers it.
//
// The stop rule: what ends a run on one thread (a chunk that cannot be
// read or held, damage inside a chunk, an output that cannot be written)
// is delivered in its place, and nothing after it is said or written; the
// walker reads no further chunk and no job starts, and the jobs under way
// are let go of unseen.
//
// Memory follows the thread count T, never the number of textures: the
// chunk buffers (container/pipeline_memory.h: at most T, together no more
// than kImportChunkBytesPerThread a thread or two chunks, whichever is
// more) and each thread's
// ImportWork and its reductions' working memory (docs/import.md).
#pragma once

#include <cstdint>
#include <string>

#include "import/import.h"
#include "platform/byte_source.h"

namespace rezirod {

class ImportWork;

// The most memory an import on `threads` threads takes, in all, when no
// chunk is longer than `largestChunk` and no image file is larger than a
// DDS file of extraction's (docs/import.md): the chunk buffers, and for
// each thread its ImportWork (two images of 1 MiB with their files, the
// kept one, an index block and its copy: 5.3 MiB at most, and its
// reductions' kept memory, 4 MiB) and the rest of a reduction's working
// memory, the most for an image whose every pixel is a colour of its own
// (RGBA noise, 262,144 colours: some 20 MiB a thread in all, measured on
// 12 threads, all of it counted here); then the program's own, its piece of
// the output and the lists it prints (an import with no image: 3.1 MiB).
// The chunks read ahead may take this much a thread (extraction's take
// half as much): import_pipeline.cpp says why.
inline constexpr std::uint64_t kImportChunkBytesPerThread = std::uint64_t{3} << 20;
inline constexpr std::uint64_t kImportThreadBytes = std::uint64_t{24} << 20;
inline constexpr std::uint64_t kImportProgramBytes = std::uint64_t{8} << 20;
std::uint64_t ImportMemoryBound(unsigned threads, std::uint64_t largestChunk);

// Walks `input` for `import` on `threads` threads in all (at least one;
// fewer when the system gives no more), the calling thread's work being
// `walkerWork`; true when the run on one thread would return true.
bool ImportOnThreads(ContainerImport& import, ImportWork& walkerWork, ImageSource& images,
                     const ImportOptions& options, ByteSource& input, const std::string& inputName,
                     unsigned threads);

}  // namespace rezirod
