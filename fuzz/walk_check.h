// What both fuzz targets check: the chunk walk, and through it every chunk's
// entry walk, run over container bytes held in memory on three threads.
//
// The walk writes every texture in one output form (container/
// output_form.h) and hands its images to an output that keeps nothing; that
// output checks every promise the tool makes about what it produces, and a
// walk that breaks one aborts like a crash:
//   - every image is exactly one file of the form: a DDS file (1,048,704
//     bytes) opening with the tool's own 128 header bytes, or a PNG file
//     opening with the signature and an intact IHDR of a 512 x 512 image of
//     8 bits, RGBA (colour type 6) or indexed (3) as the form says, and
//     ending with IEND;
//   - images are named zorv_img_<chunk>_<entry> with the form's extension,
//     each offered once, with entries counted 0, 1, 2, ... within each chunk;
//   - standard output holds exactly the names of the images stored, each
//     only once its image is stored, in walk order (the output refuses a
//     third of the images, chosen by name, as a full disk would);
//   - the walk reports damage (returns false) exactly when it gave at least one
//     diagnostic, and every diagnostic is one line.
// Reads outside the input, overflows and leaks are for AddressSanitizer and
// UndefinedBehaviorSanitizer to find; allocations beyond what an input can
// justify for the targets' allocation bound (allocation_bound.h).
#pragma once

#include <cstdint>

#include "container/output_form.h"
#include "platform/byte_source.h"

namespace rezirod {

void CheckWalk(ByteSource& source, OutputForm form = OutputForm::kDds);

// The walk target's input is one byte that chooses the output form, then
// the container: the byte's remainder by 3 is the form's number (DDS, RGBA
// PNG, indexed PNG), so that every byte means one.
constexpr OutputForm WalkFuzzForm(std::uint8_t byte) { return static_cast<OutputForm>(byte % 3); }
static_assert(WalkFuzzForm(0) == OutputForm::kDds && WalkFuzzForm(1) == OutputForm::kPng &&
              WalkFuzzForm(2) == OutputForm::kIndexedPng && WalkFuzzForm(255) == OutputForm::kDds);

}  // namespace rezirod
