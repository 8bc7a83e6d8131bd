// Extraction on several threads, with exactly the output of one.
//
// Three roles:
//   - the walker (the calling thread) checks the chunk heads in file order
//     (ChunkWalk::Check), learns where each chunk's entries lie by reading
//     their entry words, and hands out jobs in walk order: one per texture of
//     a chunk whose entries share no byte; one for a whole chunk whose
//     entries share bytes; nothing for a chunk without textures, over which
//     the walk goes on by itself. It walks ahead as far as the jobs in
//     flight may reach before it takes a job itself, so that the workers
//     start, and find their jobs, as early as they can;
//   - workers (any thread, the walker too when it would otherwise wait)
//     take the jobs in walk order: a texture job reads its entry's index
//     block and palette into the thread's own buffer, which stays in its
//     cache, converts them into the thread's image and stores it under its
//     temporary name; a chunk job reads its chunk whole and converts its
//     entries one after the other, in place, so that each sees the chunk as
//     the ones before it left it (container/entry_convert.h);
//   - the walker is also the one place that announces, through the
//     ordered delivery (container/ordered_delivery.h), a reorder buffer of
//     the jobs: in walk order, each image takes its name and its name is
//     printed, and each diagnostic is given, once everything before it was.
// The run with one thread is this same code with no second thread: the
// walker hands out some jobs ahead and runs them itself, in walk order.
//
// The stop rule (kept by the delivery): the walk ends at the first read
// that fails (a chunk head, an entry word, a texture's parts, a whole chunk)
// and at the first chunk that does not fit. That diagnostic is the last
// thing announced; an image is stored only once every job before its own
// has read its bytes, so no file after the end exists, not even for a
// moment; after a damaged entry, no later entry of its chunk is converted.
// A name is announced only once its file is stored, and after every name
// and diagnostic before it in walk order, so both output streams, and how
// they interleave, are those of the one-thread run.
//
// The space rule (Pipeline's TakeBack): images written ahead of their turn
// must not take the space of an earlier one on a disk that fills. A store
// that fails for want of space while later images may be on disk takes
// those back (their temporaries removed, their jobs run again in turn) and
// is tried again alone; from then on images are stored one at a time in
// walk order, so that what is stored is what one thread stores.
//
// Memory follows the thread count, never the number of textures
// (container/pipeline_memory.h).
#pragma once

#include <string>

#include "container/output_form.h"
#include "container/walk_output.h"
#include "platform/byte_source.h"

namespace rezirod {

// Walks every chunk of `source` and extracts it into `output`, with `threads`
// threads in all (at least one; fewer when the system gives no more), each
// texture as a file of `form` (container/entry_image.h). The
// output's StageImage is called from several threads at once, Print and
// Diagnose only from the calling thread. `fileName` is only for diagnostics.
// True when every chunk was whole and every image was stored.
bool ExtractAll(ByteSource& source, const std::string& fileName, WalkOutput& output,
                unsigned threads, OutputForm form = OutputForm::kDds);

}  // namespace rezirod
