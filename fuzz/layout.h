// The layout fuzz target's input: a container given by its size and the runs
// of bytes in it that are not zero. Only the words of chunk heads and entries
// steer the walk, and texture bytes may all be zero, so a container of a
// megabyte is described in a few dozen bytes, every one of which matters.
//
//   bytes 0-3   the container's size, little-endian, modulo kMaxLayoutSize + 1
//   then runs:  4 bytes offset, little-endian, modulo the size;
//               1 byte count n; n bytes put at that offset (cut at the end)
//
// A run cut short by the end of the input keeps the bytes it has. Later runs
// overwrite earlier ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/byte_buffer.h"

namespace rezirod {

// Enough for two chunks of one texture each, or one chunk of four textures;
// the walk's buffers stay within 2 MiB, the fuzzer's allocation limit.
inline constexpr std::uint32_t kMaxLayoutSize = 0x180000;

// The container an input describes, in a buffer of exactly its size; empty
// (and `size` 0) for a container of no bytes, or when the memory cannot be had.
ByteBuffer ContainerFromLayout(std::span<const std::uint8_t> layout, std::size_t& size);

// The input that describes `container` (at most kMaxLayoutSize bytes).
std::vector<std::uint8_t> LayoutOf(std::span<const std::uint8_t> container);

}  // namespace rezirod
