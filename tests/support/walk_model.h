// Helpers for tests of the walks: the expected DDS image of a texture, and a
// model of the entry walk built only from the slow reference transforms.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/container_builder.h"

namespace rezirod::test {

// The DDS file the tool must write for `texture`.
Bytes ExpectedImage(const Texture& texture);

// The files the entry walk must write for `chunk` (numbered `chunkIndex`),
// worked out entry by entry in place on a copy, in the documented order.
// Assumes every entry lies inside the chunk.
std::vector<std::pair<std::string, Bytes>> ModelEntryWalk(Bytes chunk, int chunkIndex);

}  // namespace rezirod::test
