// What both fuzz targets check: the chunk walk, and through it every chunk's
// entry walk, run over container bytes held in memory on three threads.
//
// The walk hands its images to an output that keeps nothing; that output
// checks every promise the tool makes about what it produces, and a walk that
// breaks one aborts like a crash:
//   - every image is exactly one DDS file (1,048,704 bytes) opening with the
//     tool's own 128 header bytes;
//   - images are named zorv_img_<chunk>_<entry>.dds, each offered once, with
//     entries counted 0, 1, 2, ... within each chunk;
//   - standard output holds exactly the names of the images stored, each
//     only once its image is stored, in walk order (the output refuses a
//     third of the images, chosen by name, as a full disk would);
//   - the walk reports damage (returns false) exactly when it gave at least one
//     diagnostic, and every diagnostic is one line.
// Reads outside the input, overflows and leaks are for AddressSanitizer and
// UndefinedBehaviorSanitizer to find; allocations beyond what an input can
// justify for the targets' allocation bound (allocation_bound.h).
#pragma once

#include "platform/byte_source.h"

namespace rezirod {

void CheckWalk(ByteSource& source);

}  // namespace rezirod
