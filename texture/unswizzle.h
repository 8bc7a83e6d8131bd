// PSMT8: how the console's graphics memory keeps an 8-bit indexed texture.
//
// The memory stores 8-bit texels in 16 x 16 blocks, and within a block it
// interleaves pairs of rows into 32-bit words: the four bytes of a word come
// from two rows and two column groups, and every other four-row group has its
// columns rotated by four. A band of 16 texture rows therefore occupies one
// run of 16 x 512 = 8,192 bytes, within which the texel at (x, y) lies at
//
//   block:  (x AND NOT 15) x 2              -- 16-column blocks side by side
//   column: posY x 1024 + ((x + swap) AND 7) x 4
//           posY = (((y AND NOT 3) >> 1) + (y AND 1)) AND 7
//           swap = 4 for rows 2 to 5 of every 8, else 0
//   byte:   ((y >> 1) AND 1) + ((x >> 2) AND 2)
//
// and the band itself starts at (y AND NOT 15) x 512. The mapping is
// one-to-one over the 262,144 positions of the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "texture/geometry.h"

namespace rezirod {

// Where the texel in column x, row y of a 512 x 512 texture lies in its
// PSMT8-ordered index block.
constexpr std::size_t Psmt8Offset(std::size_t x, std::size_t y) {
    const std::size_t swap = (((y + 2) >> 2) & 1) * 4;
    const std::size_t posY = (((y & ~std::size_t{3}) >> 1) + (y & 1)) & 7;
    const std::size_t block = (y & ~std::size_t{15}) * kTextureWidth + (x & ~std::size_t{15}) * 2;
    const std::size_t column = posY * 1024 + ((x + swap) & 7) * 4;
    const std::size_t byte = ((y >> 1) & 1) + ((x >> 2) & 2);
    return block + column + byte;
}

using IndexBlock = std::span<std::uint8_t, kIndexBlockSize>;

// Rewrites a PSMT8-ordered index block into plain row order (texel (x, y) at
// y x 512 + x), in place. Its only temporary is 2 KiB on the stack, so it
// cannot fail.
void Unswizzle8(IndexBlock block);

// Unswizzle8 from one block into another (the two must not overlap), for a
// reader that needs the source block as it was.
void Unswizzle8Into(std::span<const std::uint8_t, kIndexBlockSize> from, IndexBlock to);

// The texels of one group of a PSMT8-ordered block, rows 4g to 4g + 3 of
// the texture (g below 128), in row order into `rows`: a part of
// Unswizzle8 for a reader that takes the rows a few at a time.
inline constexpr std::size_t kGroupTexels = 4 * kTextureWidth;
void Unswizzle8Group(std::span<const std::uint8_t, kIndexBlockSize> block, std::size_t g,
                     std::span<std::uint8_t, kGroupTexels> rows);

// Unswizzle8 in plain C++ alone. Unswizzle8 itself uses SSE2 where the
// processor has it (always on x86-64, checked at run time on 32-bit x86) and
// this form elsewhere.
void Unswizzle8Portable(IndexBlock block);

// The inverse of Unswizzle8: rewrites a row-ordered index block into PSMT8
// order, in place, by the same groups of four rows as Unswizzle8 read the
// other way round. Its only temporary is 2 KiB on the stack, so it cannot
// fail. It uses SSE2 where Unswizzle8 does.
void Swizzle8(IndexBlock block);

// Swizzle8 in plain C++ alone.
void Swizzle8Portable(IndexBlock block);

}  // namespace rezirod
