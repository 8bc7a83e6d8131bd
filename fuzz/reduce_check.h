// What the reduce fuzz target checks: the reducer (texture/reduce.h) over a
// texture and an edit of it (reduce_input.h), called as the importer calls
// it, with each policy (kEdits, --reduce=edits; kImage, --reduce; kRepaint,
// --new-palette --reduce), all three with dithering or all without, as the
// input says. A reducer that
// breaks one of these promises aborts like a crash:
//   - with kEdits no unedited pixel (one whose colour is the texture's own
//     there) changes colour;
//   - without dithering, kImage's total error is never above kEdits' on the
//     same input;
//   - every index is valid: colour 0 keeps its bytes, a colour the reducer
//     stores is one a palette can hold (alpha 0 to 128 as stored), and a
//     clear pixel of the image stays exactly as it is (kEdits, kImage) or is
//     index 0 (kRepaint);
//   - the same input reduced twice gives the same palette, indices and
//     figures.
// The error is measured here apart from the reducer, as its header defines
// it, from the palette and indices it gives. Reads outside the buffers,
// overflows and leaks are for AddressSanitizer and UndefinedBehaviorSanitizer
// to find; allocations for the target's allocation bound (allocation_bound.h).
#pragma once

#include <cstdint>
#include <span>

namespace rezirod {

void CheckReductions(std::span<const std::uint8_t> input);

}  // namespace rezirod
