// What the two end-to-end benchmark drivers (bench/e2e_driver.cpp and
// bench/import_driver.cpp) share: their containers, and the timing of one
// run of a program as a child process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/texture_encode.h"

namespace rezirod::bench {

// The entries of each chunk of a container of `textures` textures, chunk by
// chunk: 7, 13 and 10 in turn (30 textures fill one cycle), so that the
// walk's buffers see a chunk grow and shrink.
std::vector<std::size_t> ChunkSizes(std::size_t textures);

struct BenchContainer {
    std::string path;
    std::size_t textures = 0;
    std::size_t chunks = 0;
    std::size_t largestChunk = 0;  // bytes
    std::uint64_t size = 0;        // bytes, the padding of the last chunk included
};

// Writes to `path` a container of `textures` random textures (indices and
// palettes from `seed` on) in chunks of ChunkSizes.
bool WriteBenchContainer(const std::string& path, std::size_t textures, std::uint32_t seed,
                         BenchContainer& made);
// The same with the textures that `texture` makes of the seeds in turn.
using BenchTexture = test::Texture (*)(std::uint32_t seed);
bool WriteBenchContainer(const std::string& path, std::size_t textures, std::uint32_t seed,
                         BenchContainer& made, BenchTexture texture);

// The same container with every texture a copy of `texture`.
bool WriteBenchContainer(const std::string& path, std::size_t textures,
                         const test::Texture& texture, BenchContainer& made);

// The names extraction gives the DDS files of such a container, in walk order.
std::vector<std::string> BenchImageNames(std::size_t textures);

struct Sample {
    double seconds = 0;
    long maxRssKiB = 0;
    double processorSeconds = 0;  // user and system, on every thread
    bool ok = false;              // it ran and ended with status 0
};

// Runs `argv` in `folder` with standard output to /dev/null, and measures
// its wall time, processor time and peak resident memory. `threads`, when not empty, is the
// child's REZIROD_THREADS.
Sample RunChild(const std::vector<std::string>& argv, const std::string& folder,
                const std::string& threads = {});

// Makes `folder` anew and empty, and has the file system finish what the
// removal of the last run's files left for it to do, so that the next timed
// run does not pay for it. False when the folder cannot be made.
bool FreshFolder(const std::string& folder);

double Median(std::vector<double> v);
long MedianLong(std::vector<long> v);
double MiB(double bytes);

}  // namespace rezirod::bench
