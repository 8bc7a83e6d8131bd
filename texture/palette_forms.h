// The forms of the palette's expansion and of the import's comparison, one
// for each set of vector instructions they are written for, in one table
// each. Inside the texture code only: ExpandPaletteInto, PixelsMatch and
// SwizzledPixelsMatch (texture/palette.h) run the first form of its table
// that the processor has, and the tests run every form on its own.
//
// The plain C++ form is the reference, last in each table and always there.
// The others are in a build only where its compiler targets x86 (see
// texture/simd.h), and each runs only where the processor reports its
// instructions: SSE2 (always on x86-64), AVX2 for the comparison's gathers,
// AVX-512 with VBMI for the byte permutes of both (not in the Windows builds).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "texture/geometry.h"
#include "texture/palette.h"
#include "texture/simd.h"

namespace rezirod {

#if defined(REZIROD_AVX512)
// The colour table as four planes of 256 bytes, byte c of colour k at
// [c][k], which AVX-512 looks up 64 texels at a time: a plane is two
// 128-byte halves, each one two-register byte permute away.
struct alignas(64) ColourPlanes {
    std::uint8_t bytes[4][kPaletteEntries];
};
#endif

// A palette's colours as the forms look them up, made once for all the
// texels of a texture.
struct PaletteLookup {
    explicit PaletteLookup(ConstPalette palette);
    // Colours already turned into the four bytes of their pixels.
    explicit PaletteLookup(const std::array<std::uint32_t, kPaletteEntries>& pixelWords);
    // Colour k's four pixel bytes as they lie in memory; 0 for index 0,
    // which is always a zero pixel.
    std::array<std::uint32_t, kPaletteEntries> words;
#if defined(REZIROD_AVX512)
    ColourPlanes planes{};  // the same bytes by plane, where the processor has AVX-512
#endif
};

struct ExpandForm {
    const char* name;  // as a test's name shows it
    bool (*available)();
    // The pixels of `count` texels (a multiple of 64) of a row-ordered
    // index block, into `out`.
    void (*expand)(const PaletteLookup& colours, const std::uint8_t* in, std::uint8_t* out,
                   std::size_t count);
};

// The comparison gathers the differences of a run of this many texels
// without a branch and looks at them once per run.
inline constexpr std::size_t kMatchRun = 512;

struct MatchForm {
    const char* name;
    bool (*available)();
    // True when the `count` texels at `in` (a multiple of kMatchRun) give
    // exactly the pixels at `pixels`.
    bool (*match)(const PaletteLookup& colours, const std::uint8_t* in, const std::uint8_t* pixels,
                  std::size_t count);
};

// Fastest first.
std::span<const ExpandForm> ExpandForms();
std::span<const MatchForm> MatchForms();

}  // namespace rezirod
