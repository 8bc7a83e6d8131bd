// The colour reduction on a texture whose palette is full, as a real one's
// is: every index used, some colours repeating others, some clear with RGB
// hidden under alpha 0, and an edit of many new colours.
#include "texture/reduce.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/lent_threads.h"
#include "support/texture_encode.h"
#include "texture/clear_pixels.h"

namespace rezirod::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A full palette (FillFullPalette), every index used at random.
Texture FullTexture() {
    Texture t;
    FillFullPalette(t.palette);
    std::mt19937 rng(18);
    for (auto& i : t.indices) i = static_cast<std::uint8_t>(rng());
    return t;
}

Bytes Expand(const Texture& t) {
    const ByteBuffer b = ExpandPalette(ConstPalette(t.palette.data(), kPaletteSize),
                                       ConstIndexBlock(t.indices.data(), kIndexBlockSize));
    return Bytes(b.data(), b.data() + kPixelBufferSize);
}

// White lettering, anti-aliased: a block whose edges blend white over the
// texture in 16 steps, so that the edit brings hundreds of new colours.
Bytes Lettered(Bytes pixels) {
    for (std::size_t y = 200; y < 260; ++y)
        for (std::size_t x = 100; x < 300; ++x) {
            const std::size_t edge = std::min({x - 100, 299 - x, y - 200, 259 - y});
            const unsigned t = edge >= 15 ? 16 : static_cast<unsigned>(edge + 1);
            std::uint8_t* px = &pixels[(y * 512 + x) * 4];
            for (std::size_t c = 0; c < 3; ++c)
                px[c] = static_cast<std::uint8_t>((255 * t + px[c] * (16 - t)) / 16);
            px[3] = static_cast<std::uint8_t>((255 * t + px[3] * (16 - t)) / 16);
        }
    return pixels;
}

struct Reduced {
    Texture texture;
    ReduceResult result;
    Bytes pixels;  // what extraction gives of it
};

Reduced ReduceOf(const Texture& t, const Bytes& image, ReduceOptions options) {
    Reduced r{t, {}, {}};
    EXPECT_EQ(ReduceImage(ConstPixelBuffer(image.data(), kPixelBufferSize),
                          Palette(r.texture.palette.data(), kPaletteSize),
                          RowIndices(r.texture.indices.data(), kIndexBlockSize), options, r.result),
              Reduction::kOk);
    r.pixels = Expand(r.texture);
    return r;
}

TEST(Reduce, EveryPolicyReportsWhatExtractionWillGive) {
    const Texture t = FullTexture();
    const Bytes before = Expand(t);
    const Bytes image = Lettered(before);
    struct Case {
        const char* what;
        ReduceOptions options;
    };
    const Case cases[] = {
        {"edits", {ReducePolicy::kEdits, false, false}},
        {"edits, dithered", {ReducePolicy::kEdits, true, false}},
        {"edits, slots alone", {ReducePolicy::kEdits, false, true}},
        {"image", {ReducePolicy::kImage, false, false}},
        {"image, dithered", {ReducePolicy::kImage, true, false}},
        {"repaint", {ReducePolicy::kRepaint, false, false}},
        {"repaint, dithered", {ReducePolicy::kRepaint, true, false}},
    };
    std::uint64_t editsError = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Reduced r = ReduceOf(t, image, c.options);
        // The error and the counts are those of the extraction's pixels.
        EXPECT_EQ(r.result.error, PixelError(ConstPixelBuffer(image.data(), kPixelBufferSize),
                                             ConstPixelBuffer(r.pixels.data(), kPixelBufferSize)));
        // Two clear pixels are one colour whatever their RGB: a repaint gives
        // the hidden colours' pixels index 0, and none of them changes.
        const auto same = [](const std::uint8_t* a, const std::uint8_t* b) {
            return (a[3] == 0 && b[3] == 0) || std::memcmp(a, b, 4) == 0;
        };
        std::uint32_t changed = 0, unedited = 0;
        for (std::size_t i = 0; i < kTexelCount; ++i) {
            if (same(&r.pixels[i * 4], &image[i * 4])) continue;
            ++changed;
            unedited += same(&before[i * 4], &image[i * 4]);
        }
        EXPECT_EQ(r.result.changed, changed);
        EXPECT_EQ(r.result.unedited, unedited);
        EXPECT_GT(changed, 0u);
        // Index 0 stays the zero pixel's; the stored alphas are the console's.
        EXPECT_EQ(std::memcmp(&r.texture.palette[0], &t.palette[0], 4), 0);
        for (std::size_t k = 0; k < 256; ++k) EXPECT_LE(r.texture.palette[k * 4 + 3], 128) << k;
        if (c.options.policy == ReducePolicy::kEdits) {
            EXPECT_EQ(unedited, 0u) << "an unedited pixel changed colour";
            if (!c.options.dither && !c.options.slotsOnly) editsError = r.result.error;
        }
        if (c.options.policy == ReducePolicy::kImage && !c.options.dither) {
            EXPECT_LE(r.result.error, editsError);
        }
        // The same bytes every time.
        const Reduced again = ReduceOf(t, image, c.options);
        EXPECT_EQ(again.texture.palette, r.texture.palette);
        EXPECT_EQ(again.texture.indices, r.texture.indices);
    }
}

// A few new colours: the slots no unedited pixel needs (the eight that
// repeat a colour) take them exactly, and every pixel keeps its colour; the
// pixels of a repeated slot move to its twin.
TEST(Reduce, EditsFillTheSlotsThatRepeatAColour) {
    const Texture t = FullTexture();
    Bytes image = Expand(t);
    for (std::size_t n = 0; n < 8; ++n) {
        const std::uint8_t colour[4] = {static_cast<std::uint8_t>(10 + n), 200, 33, 255};
        for (std::size_t x = 0; x < 40; ++x) std::memcpy(&image[(n * 512 + 7 + x) * 4], colour, 4);
    }
    const Reduced r = ReduceOf(t, image, {ReducePolicy::kEdits, false, false});
    EXPECT_EQ(r.result.error, 0u);
    EXPECT_EQ(r.result.changed, 0u);
    EXPECT_EQ(r.pixels, image);
    // A ninth new colour cannot fit: some edited pixels change, no other.
    image[(100 * 512 + 5) * 4] = 99;
    const Reduced n = ReduceOf(t, image, {ReducePolicy::kEdits, false, false});
    EXPECT_GT(n.result.changed, 0u);
    EXPECT_EQ(n.result.unedited, 0u);
    EXPECT_GT(n.result.error, 0u);
}

// Clear pixels the texture had clear keep their index and hidden RGB; an
// erased pixel is index 0.
TEST(Reduce, ClearPixelsKeepTheirHiddenColours) {
    const Texture t = FullTexture();
    const Bytes before = Expand(t);
    Bytes image = Lettered(before);
    std::size_t erased = 0;
    while (image[erased * 4 + 3] != 255) ++erased;
    image[erased * 4 + 3] = 0;
    SettleClearPixels(ConstPalette(t.palette.data(), kPaletteSize),
                      ConstIndexBlock(t.indices.data(), kIndexBlockSize), false,
                      WritablePixels(image.data(), kPixelBufferSize));
    for (const ReducePolicy policy : {ReducePolicy::kEdits, ReducePolicy::kImage}) {
        const Reduced r = ReduceOf(t, image, {policy, false, false});
        EXPECT_EQ(r.texture.indices[erased], 0u);
        for (std::size_t i = 0; i < kTexelCount; ++i)
            if (before[i * 4 + 3] == 0 && image[i * 4 + 3] == 0) {
                ASSERT_EQ(std::memcmp(&r.pixels[i * 4], &before[i * 4], 4), 0) << i;
            }
    }
}

// RGBA noise over a block of the texture: a colour for nearly every pixel
// of it, so that the histogram is many pieces long (texture/reduce_pieces.h).
Bytes Noisy(Bytes pixels, std::size_t size) {
    std::mt19937 rng(26);
    for (std::size_t y = 0; y < size; ++y)
        for (std::size_t x = 0; x < size; ++x) {
            const std::uint32_t r = static_cast<std::uint32_t>(rng());
            std::uint8_t* px = &pixels[((y + 40) * 512 + x + 60) * 4];
            for (std::size_t c = 0; c < 4; ++c) px[c] = static_cast<std::uint8_t>(r >> (8 * c));
            px[3] = static_cast<std::uint8_t>(px[3] | 1);  // none clear
        }
    return pixels;
}

// A smooth picture over the lower half, with an alpha ramp: thousands of
// colours close together, where the nearest palette colours are close calls.
Bytes Smooth(Bytes pixels) {
    for (std::size_t y = 256; y < 512; ++y)
        for (std::size_t x = 0; x < 512; ++x) {
            std::uint8_t* px = &pixels[(y * 512 + x) * 4];
            const std::uint8_t a = static_cast<std::uint8_t>(64 + (x + y) / 8);
            px[0] = static_cast<std::uint8_t>(x / 2 * a / 255);
            px[1] = static_cast<std::uint8_t>((y - 256) * a / 255);
            px[2] = static_cast<std::uint8_t>((x + y) / 4 * a / 255);
            px[3] = a;
        }
    return pixels;
}

// The reduction whose looks are run on threads lent to it gives the bytes of
// the one on the calling thread alone, whatever the threads: the pieces are
// the histogram's, and their tallies are added in piece order. So does one
// in a thread's kept working memory, which the reductions before it left
// full of their own marks and indices.
TEST(ThreadedReduce, EveryThreadCountGivesTheOneThreadReduction) {
    const Texture t = FullTexture();
    const Bytes before = Expand(t);
    struct Image {
        const char* what;
        Bytes pixels;
    };
    const Image images[] = {
        {"lettering", Lettered(before)},
        {"noise", Noisy(before, 96)},
        {"smooth picture", Smooth(before)},
    };
    struct Way {
        ReducePolicy policy;
        bool dither;
    };
    const Way ways[] = {{ReducePolicy::kEdits, false},
                        {ReducePolicy::kImage, false},
                        {ReducePolicy::kImage, true},
                        {ReducePolicy::kRepaint, false}};
    ReduceMemory kept;
    ASSERT_TRUE(kept.Ready());
    for (const Image& image : images) {
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(image.what) + ", policy " +
                         std::to_string(static_cast<int>(way.policy)) +
                         (way.dither ? ", dithered" : ""));
            const Reduced alone = ReduceOf(t, image.pixels, {way.policy, way.dither, false});
            EXPECT_GT(alone.result.changed, 0u);
            for (const std::size_t lent :
                 {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{8}}) {
                LentThreads threads(lent);
                PieceRunner* const runner = lent > 0 ? &threads.Runner() : nullptr;
                for (ReduceMemory* const memory : {static_cast<ReduceMemory*>(nullptr), &kept}) {
                    if (lent == 0 && memory == nullptr) continue;  // that is `alone`
                    SCOPED_TRACE(std::to_string(lent) + " lent threads" +
                                 (memory != nullptr ? ", kept memory" : ""));
                    const Reduced r =
                        ReduceOf(t, image.pixels, {way.policy, way.dither, false, runner, memory});
                    EXPECT_EQ(r.texture.palette, alone.texture.palette);
                    EXPECT_EQ(r.texture.indices, alone.texture.indices);
                    EXPECT_EQ(r.result.error, alone.result.error);
                    EXPECT_EQ(r.result.changed, alone.result.changed);
                    EXPECT_EQ(r.result.unedited, alone.result.unedited);
                }
            }
        }
    }
}

// Several reductions at once share the lent threads (as the import's
// textures do), each with the bytes it has alone.
TEST(ThreadedReduce, ReductionsAtOnceShareTheThreads) {
    const Texture t = FullTexture();
    const Bytes image = Noisy(Expand(t), 96);
    const Reduced alone = ReduceOf(t, image, {ReducePolicy::kRepaint, false, false});
    LentThreads threads(3);
    constexpr std::size_t kAtOnce = 3;
    std::vector<Reduced> got(kAtOnce);
    {
        std::vector<std::thread> callers;
        for (std::size_t i = 0; i < kAtOnce; ++i)
            callers.emplace_back([&, i] {
                got[i] =
                    ReduceOf(t, image, {ReducePolicy::kRepaint, false, false, &threads.Runner()});
            });
        for (std::thread& c : callers) c.join();
    }
    for (const Reduced& r : got) {
        EXPECT_EQ(r.texture.palette, alone.texture.palette);
        EXPECT_EQ(r.texture.indices, alone.texture.indices);
    }
}

}  // namespace
}  // namespace rezirod::test
