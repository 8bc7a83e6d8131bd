// Writes the seed corpus of the image fuzz target: DDS files in every form
// the reader takes, small damaged headers, and PNG files of several colour
// types (some small enough to be mutated quickly).
//
//   rezirod_image_fuzz_seeds <seed folder>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/image_files.h"

namespace {

using namespace rezirod::test;

std::vector<std::pair<std::string, Bytes>> Seeds() {
    const Bytes pixels = DistinctPixels();
    std::vector<std::pair<std::string, Bytes>> seeds;
    auto dds = [&](const char* name, const DdsFile& file) {
        seeds.emplace_back(std::string("dds-") + name, file.Build(pixels));
    };
    dds("b8g8r8a8", DdsFile());
    dds("r8g8b8a8", DdsFile().Masks(0xFF, 0xFF00, 0xFF0000, 0xFF000000).Store({.rgbaOrder = true}));
    dds("b8g8r8x8",
        DdsFile().Set(80, 0x40).Masks(0xFF0000, 0xFF00, 0xFF, 0).Store({.alphaUnused = true}));
    dds("linear-size", DdsFile().Set(8, 0x81007).Set(20, 0x100000));
    dds("pitch-2052", DdsFile().Set(20, 2052).Store({.pitch = 2052}));
    dds("mipmaps", DdsFile().Add(8, 0x20000).Set(28, 10).Store({.extraLevels = 9}));
    dds("dx10-87", DdsFile().Dx10(87));
    dds("dx10-28", DdsFile().Dx10(28).Store({.rgbaOrder = true}));
    seeds.emplace_back("dds-headers-alone", DdsFile().Headers());
    seeds.emplace_back("dds-dx10-headers-alone", DdsFile().Dx10(91).Headers());
    seeds.emplace_back("dds-dxt1-headers", DdsFile().Set(80, 0x4).Set(84, 0x31545844).Headers());

    // Small PNG files: rows that repeat compress to a few hundred bytes.
    PngFile stripes;
    stripes.colourType = 3;
    stripes.bitDepth = 1;
    stripes.palette = {0, 0, 0, 255, 128, 0};
    stripes.transparency = {0};
    for (std::size_t y = 0; y < 512; ++y)
        stripes.rows.insert(stripes.rows.end(), 64, (y & 1) ? 0x55 : 0x33);
    seeds.emplace_back("png-palette-1-bit", EncodePng(stripes));
    PngFile flat;
    for (std::size_t y = 0; y < 512; ++y)
        for (std::size_t x = 0; x < 512; ++x) flat.rows.insert(flat.rows.end(), {10, 20, 30, 40});
    seeds.emplace_back("png-rgba-flat", EncodePng(flat));
    flat.width = 16;
    flat.height = 16;
    flat.rows.resize(16 * 16 * 4);
    seeds.emplace_back("png-rgba-16x16", EncodePng(flat));
    // Full images of noise, as editors save photographs.
    seeds.emplace_back("png-gray-16", EncodePng(MakePngCase(0, 16, true).file));
    seeds.emplace_back("png-palette-4", EncodePng(MakePngCase(3, 4, true).file));
    return seeds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: rezirod_image_fuzz_seeds <seed folder>\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const auto seeds = Seeds();
    for (const auto& [name, bytes] : seeds) {
        if (!WriteBytes((folder / name).string(), bytes)) {
            std::fprintf(stderr, "rezirod_image_fuzz_seeds: cannot write '%s'\n",
                         (folder / name).c_str());
            return 1;
        }
    }
    std::printf("rezirod_image_fuzz_seeds: %zu seeds in %s\n", seeds.size(), folder.c_str());
    return 0;
}
