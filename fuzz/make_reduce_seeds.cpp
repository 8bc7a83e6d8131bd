// Writes the seed corpus of the reduce fuzz target (reduce_input.h): edits
// of the kinds the reducer meets, over textures of a full palette, of few
// colours with free slots, of repeated and clear colours.
//
//   rezirod_reduce_fuzz_seeds <seed folder>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "reduce_input.h"
#include "support/container_builder.h"

namespace {

using rezirod::ReduceEdit;
using rezirod::ReduceInput;

// Colours 0 to n - 1, each distinct, alpha on the console's scale (some
// translucent, colour 0 clear).
std::vector<std::array<std::uint8_t, 4>> Colours(std::size_t n) {
    std::vector<std::array<std::uint8_t, 4>> colours;
    for (std::size_t k = 0; k < n; ++k)
        colours.push_back({static_cast<std::uint8_t>(k * 37 + 11),
                           static_cast<std::uint8_t>(k * 91 + 5),
                           static_cast<std::uint8_t>(k * 53 + 200),
                           static_cast<std::uint8_t>(k == 0       ? 0
                                                     : k % 5 == 0 ? 64 + k % 7
                                                                  : 128)});
    return colours;
}

std::vector<std::uint8_t> Tile(std::size_t width, std::size_t height, std::size_t colours) {
    std::vector<std::uint8_t> tile;
    for (std::size_t i = 0; i < width * height; ++i)
        tile.push_back(static_cast<std::uint8_t>(i * 7 % colours));
    return tile;
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> Seeds() {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> seeds;
    const auto add = [&](const char* name, const ReduceInput& input) {
        seeds.emplace_back(name, rezirod::EncodeReduceInput(input));
    };
    // Lettering: a ramp of new colours over a texture that uses every slot.
    ReduceInput full{false, 16, 16, Colours(256), Tile(16, 16, 256), {}};
    full.edits = {ReduceEdit{40, 40, 60, 8, 1 | 3 << 2, {250, 240, 10, 255}}};
    add("full-palette-ramp", full);
    full.dither = true;
    add("full-palette-ramp-dithered", full);
    // A soft stroke of noise and a patch of one colour over few colours.
    ReduceInput few{false, 4, 3, Colours(6), Tile(4, 3, 6), {}};
    few.edits = {ReduceEdit{10, 100, 120, 20, 2 | 40 << 2, {30, 160, 90, 200}},
                 ReduceEdit{0, 0, 3, 3, 0, {1, 2, 3, 255}}};
    add("few-colours-noise", few);
    few.dither = true;
    add("few-colours-noise-dithered", few);
    // An erase: clear pixels over colours, and an edit of translucent ones.
    ReduceInput erase{true, 8, 8, Colours(40), Tile(8, 8, 40), {}};
    erase.edits = {ReduceEdit{50, 50, 30, 30, 3, {9, 8, 7, 0}},
                   ReduceEdit{60, 20, 40, 10, 1 | 1 << 2, {100, 100, 100, 101}}};
    add("erase-and-translucent", erase);
    // Repeated colours: 64 given, the other slots repeat them.
    ReduceInput twins{false, 16, 1, Colours(64), Tile(16, 1, 64), {}};
    twins.edits = {ReduceEdit{0, 0, 255, 40, 2 | 8 << 2, {128, 64, 32, 255}}};
    add("repeated-colours", twins);
    // A repaint: the whole image covered by a ramp.
    ReduceInput whole{false, 1, 1, Colours(1), {0}, {}};
    whole.edits = {ReduceEdit{0, 0, 255, 255, 1 | 1 << 2, {0, 0, 0, 255}}};
    add("whole-image-ramp", whole);
    // One pixel pair edited on a texture of one colour.
    ReduceInput one{false, 1, 1, {{10, 20, 30, 128}, {10, 20, 30, 128}}, {1}, {}};
    one.edits = {ReduceEdit{255, 255, 0, 0, 0, {31, 21, 11, 255}}};
    add("one-edit", one);
    // The most edits, of every kind.
    ReduceInput many{false, 5, 7, Colours(200), Tile(5, 7, 200), {}};
    for (std::uint8_t k = 0; k < rezirod::kMostEdits; ++k)
        many.edits.push_back(ReduceEdit{
            static_cast<std::uint8_t>(k * 29),
            static_cast<std::uint8_t>(k * 17),
            20,
            12,
            static_cast<std::uint8_t>(k % 4 | (k * 5) << 2),
            {static_cast<std::uint8_t>(k * 31), 77, 200, static_cast<std::uint8_t>(255 - k * 20)}});
    add("every-kind", many);
    many.dither = true;
    add("every-kind-dithered", many);
    return seeds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: rezirod_reduce_fuzz_seeds <seed folder>\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const auto seeds = Seeds();
    for (const auto& [name, bytes] : seeds) {
        if (!rezirod::test::WriteBytes((folder / name).string(), bytes)) {
            std::fprintf(stderr, "rezirod_reduce_fuzz_seeds: cannot write '%s'\n",
                         (folder / name).c_str());
            return 1;
        }
    }
    std::printf("rezirod_reduce_fuzz_seeds: %zu seeds in %s\n", seeds.size(), folder.c_str());
    return 0;
}
