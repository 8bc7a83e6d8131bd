// The images that the benchmarks of the reducer (bench/reduce_driver.cpp)
// and of the import on several threads (bench/import_driver.cpp) edit: a
// texture whose palette is full, as a real one's is, and anti-aliased
// lettering over it.
#pragma once

#include "support/container_builder.h"

namespace rezirod::bench {

// 8 families of 31 shades (248 distinct colours, every index used, 7 slots
// repeating others, 6 clear ones with RGB hidden under alpha 0).
test::Texture FullTexture();
// `colour` (red, green, blue, alpha on 0 to 1) over the pixel at `px`
// (B8G8R8A8).
void Over(std::uint8_t* px, const double colour[4]);
// White strokes 5 pixels wide shaped as letters over `pixels` (B8G8R8A8,
// 512 x 512), their coverage taken on a 4 x 4 grid in each pixel.
test::Bytes Lettering(test::Bytes pixels);

}  // namespace rezirod::bench
