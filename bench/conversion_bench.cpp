// The conversion of one texture, operation by operation and all together, next
// to a 1 MiB memcpy as the yardstick, all measured in one run.
//
// Every benchmark iteration converts one texture, so the time column is the
// time per texture; bytes per second counts the bytes each operation writes.
// After the table the program prints each median as a multiple of the
// memcpy's median.
#include <benchmark/benchmark.h>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dds/dds_maker.h"
#include "support/texture_encode.h"
#include "texture/palette.h"
#include "texture/unswizzle.h"

namespace rezirod {
namespace {

// One texture as it lies in a container, and the buffers the walk reuses.
struct Fixture {
    Fixture() {
        const test::Texture texture = test::RandomTexture(2024);
        swizzled = test::Swizzle8(texture.indices);
        const auto csm1 = test::ToCsm1(texture.palette);
        csm1Palette.assign(csm1.begin(), csm1.end());
        block = swizzled;
        palette = csm1Palette;
        pixels.assign(kPixelBufferSize, 0);
        image.assign(kDdsFileSize, 0);
        memcpySource.assign(std::size_t{1} << 20, 0x5A);
        memcpyTarget.assign(std::size_t{1} << 20, 0);
    }
    IndexBlock Block() { return IndexBlock(block.data(), kIndexBlockSize); }
    Palette Clut() { return Palette(palette.data(), kPaletteSize); }
    PixelBuffer Pixels() { return PixelBuffer(pixels.data(), kPixelBufferSize); }
    std::span<std::uint8_t, kDdsFileSize> Image() {
        return std::span<std::uint8_t, kDdsFileSize>(image.data(), kDdsFileSize);
    }

    std::vector<std::uint8_t> swizzled, csm1Palette;
    std::vector<std::uint8_t> block, palette, pixels, image;
    std::vector<std::uint8_t> memcpySource, memcpyTarget;
};

Fixture& Data() {
    static Fixture fixture;
    return fixture;
}

void SetBytes(benchmark::State& state, std::size_t perIteration) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(perIteration));
}

// Each operation works in place, and running it again on its own output costs
// the same, so the buffers are not restored between iterations.
void BM_Unswizzle8(benchmark::State& state) {
    Fixture& f = Data();
    for (auto _ : state) {
        Unswizzle8(f.Block());
        benchmark::DoNotOptimize(f.block.data());
        benchmark::ClobberMemory();
    }
    SetBytes(state, kIndexBlockSize);
}

void BM_Unswizzle8Portable(benchmark::State& state) {
    Fixture& f = Data();
    for (auto _ : state) {
        Unswizzle8Portable(f.Block());
        benchmark::DoNotOptimize(f.block.data());
        benchmark::ClobberMemory();
    }
    SetBytes(state, kIndexBlockSize);
}

void BM_ReorderClut(benchmark::State& state) {
    Fixture& f = Data();
    for (auto _ : state) {
        ReorderClut(f.Clut());
        benchmark::DoNotOptimize(f.palette.data());
        benchmark::ClobberMemory();
    }
    SetBytes(state, kPaletteSize);
}

void BM_ExpandPalette(benchmark::State& state) {
    Fixture& f = Data();
    f.block = test::ReferenceUnswizzle8(f.swizzled);
    for (auto _ : state) {
        ExpandPaletteInto(ConstPalette(f.Clut()), ConstIndexBlock(f.Block()), f.Pixels());
        benchmark::DoNotOptimize(f.pixels.data());
        benchmark::ClobberMemory();
    }
    SetBytes(state, kPixelBufferSize);
}

// CDdsMaker::Make as a separate step: the header and a copy of the pixels
// into an image buffer kept from one texture to the next.
void BM_CDdsMakerMake(benchmark::State& state) {
    Fixture& f = Data();
    for (auto _ : state) {
        CDdsMaker::MakeInto(f.Pixels(), f.Image());
        benchmark::DoNotOptimize(f.image.data());
        benchmark::ClobberMemory();
    }
    SetBytes(state, kDdsFileSize);
}

// The four as the entry walk runs them: the pixels are expanded straight into
// the image after its header, so the DDS step costs only the header.
void BM_AllFour(benchmark::State& state) {
    Fixture& f = Data();
    for (auto _ : state) {
        Unswizzle8(f.Block());
        ReorderClut(f.Clut());
        ExpandPaletteInto(ConstPalette(f.Clut()), ConstIndexBlock(f.Block()),
                          CDdsMaker::StartImage(f.Image()));
        benchmark::DoNotOptimize(f.image.data());
        benchmark::ClobberMemory();
    }
    SetBytes(state, kDdsFileSize);
}

// The four one after another with a pixel buffer between them.
void BM_AllFourSeparate(benchmark::State& state) {
    Fixture& f = Data();
    for (auto _ : state) {
        Unswizzle8(f.Block());
        ReorderClut(f.Clut());
        ExpandPaletteInto(ConstPalette(f.Clut()), ConstIndexBlock(f.Block()), f.Pixels());
        CDdsMaker::MakeInto(f.Pixels(), f.Image());
        benchmark::DoNotOptimize(f.image.data());
        benchmark::ClobberMemory();
    }
    SetBytes(state, kDdsFileSize);
}

// The import's questions about one texture: whether an image is exactly the
// expansion (index blocks in row order, and still in PSMT8 order), and, for
// an edited one, the index of every pixel (the image upside down, so that
// every pixel moves; the indices are put back before each run, which costs
// a 256 KiB copy).
struct ImportFixture {
    ImportFixture() {
        const test::Texture texture = test::RandomTexture(2025);
        rows = texture.indices;
        psmt8 = test::Swizzle8(texture.indices);
        palette.assign(texture.palette.begin(), texture.palette.end());
        pixels.assign(kPixelBufferSize, 0);
        ExpandPaletteInto(ConstPalette(palette.data(), kPaletteSize),
                          ConstIndexBlock(rows.data(), kIndexBlockSize),
                          PixelBuffer(pixels.data(), kPixelBufferSize));
        flipped = pixels;
        const std::size_t row = kTextureWidth * 4;
        for (std::size_t y = 0; y < kTextureHeight; ++y)
            std::memcpy(&flipped[y * row], &pixels[(kTextureHeight - 1 - y) * row], row);
    }
    ConstPalette Clut() const { return ConstPalette(palette.data(), kPaletteSize); }
    std::vector<std::uint8_t> rows, psmt8, palette, pixels, flipped;
};

ImportFixture& ImportData() {
    static ImportFixture fixture;
    return fixture;
}

// One of the comparisons, on an image that is exactly the expansion of
// `indices` (row order or PSMT8 order, as the comparison takes them).
using Comparison = bool (*)(ConstPalette, ConstIndexBlock,
                            std::span<const std::uint8_t, kPixelBufferSize>);
void TimeComparison(benchmark::State& state, Comparison compare,
                    const std::vector<std::uint8_t>& indices) {
    const ImportFixture& f = ImportData();
    for (auto _ : state) {
        const bool same = compare(
            f.Clut(), ConstIndexBlock(indices.data(), kIndexBlockSize),
            std::span<const std::uint8_t, kPixelBufferSize>(f.pixels.data(), kPixelBufferSize));
        if (!same) state.SkipWithError("the expansion does not match itself");
        benchmark::DoNotOptimize(same);
    }
    SetBytes(state, kPixelBufferSize);
}

void BM_PixelsMatch(benchmark::State& state) {
    TimeComparison(state, &PixelsMatch, ImportData().rows);
}

void BM_SwizzledPixelsMatch(benchmark::State& state) {
    TimeComparison(state, &SwizzledPixelsMatch, ImportData().psmt8);
}

void BM_MatchPixelsEdited(benchmark::State& state) {
    const ImportFixture& f = ImportData();
    std::vector<std::uint8_t> indices(kIndexBlockSize);
    for (auto _ : state) {
        std::memcpy(indices.data(), f.rows.data(), kIndexBlockSize);
        PixelMiss miss;
        const bool all = MatchPixels(f.Clut(), ConstPixelBuffer(f.flipped.data(), kPixelBufferSize),
                                     RowIndices(indices.data(), kIndexBlockSize), miss);
        if (!all) state.SkipWithError("a pixel of the palette was missed");
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    SetBytes(state, kIndexBlockSize);
}

void BM_Memcpy1MiB(benchmark::State& state) {
    Fixture& f = Data();
    for (auto _ : state) {
        std::memcpy(f.memcpyTarget.data(), f.memcpySource.data(), f.memcpyTarget.size());
        benchmark::DoNotOptimize(f.memcpyTarget.data());
        benchmark::ClobberMemory();
    }
    SetBytes(state, f.memcpyTarget.size());
}

BENCHMARK(BM_Memcpy1MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Unswizzle8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Unswizzle8Portable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReorderClut)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExpandPalette)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CDdsMakerMake)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AllFour)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AllFourSeparate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixelsMatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SwizzledPixelsMatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MatchPixelsEdited)->Unit(benchmark::kMicrosecond);

// Prints the table as usual and keeps, per benchmark, the median (or the
// single run when there are no repetitions) for the ratios.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(Colour() ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_median[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration)
                m_single[name].push_back(run.GetAdjustedRealTime());
        }
    }

    void PrintRatios() const {
        const double yardstick = Time("BM_Memcpy1MiB");
        if (yardstick <= 0) return;
        std::printf("\nmedian time per texture as a multiple of one 1 MiB memcpy (%.1f us):\n",
                    yardstick);
        for (const char* name :
             {"BM_Unswizzle8", "BM_Unswizzle8Portable", "BM_ReorderClut", "BM_ExpandPalette",
              "BM_CDdsMakerMake", "BM_AllFour", "BM_AllFourSeparate", "BM_PixelsMatch",
              "BM_SwizzledPixelsMatch", "BM_MatchPixelsEdited"}) {
            const double t = Time(name);
            if (t > 0) std::printf("  %-20s %8.1f us  %6.3f x memcpy\n", name, t, t / yardstick);
        }
    }

private:
    static bool Colour() {
#if defined(_WIN32)
        return false;
#else
        return ::isatty(STDOUT_FILENO) != 0;
#endif
    }

    double Time(const std::string& name) const {
        if (auto it = m_median.find(name); it != m_median.end()) return it->second;
        auto it = m_single.find(name);
        if (it == m_single.end() || it->second.empty()) return 0;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    std::map<std::string, double> m_median;
    std::map<std::string, std::vector<double>> m_single;
};

}  // namespace
}  // namespace rezirod

int main(int argc, char** argv) {
    // Repetitions interleaved at random, so that load from elsewhere on the
    // machine falls on every benchmark alike; flags given on the command
    // line come later and win.
    std::vector<char*> args{argv[0]};
    static char reps[] = "--benchmark_repetitions=9";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    static char minTime[] = "--benchmark_min_time=0.2";
    for (char* a : {reps, interleave, aggregates, minTime}) args.push_back(a);
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    rezirod::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
