// What extraction makes of one texture entry: its index block put into row
// order and its palette into linear order, both in place in the chunk, then
// every texel expanded into `pixels`.
//
// Working in place is part of the format's meaning: bytes that several
// entries share are rearranged once for each entry that covers them, in entry
// order, and every later entry sees the rearranged bytes.
#pragma once

#include <cstdint>
#include <span>

#include "container/layout.h"
#include "texture/palette.h"

namespace rezirod {

// `place` must lie inside `chunk` (as the entry walk checks).
void ConvertEntry(std::span<std::uint8_t> chunk, const EntryPlace& place, PixelBuffer pixels);

}  // namespace rezirod
