// What the two end-to-end benchmark drivers (bench/e2e_driver.cpp and
// bench/import_driver.cpp) share: the chunk sizes of their containers, and
// the timing of one run of a program as a child process.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace rezirod::bench {

// The entries of each chunk of a container of `textures` textures, chunk by
// chunk: 7, 13 and 10 in turn (30 textures fill one cycle), so that the
// walk's buffers see a chunk grow and shrink.
std::vector<std::size_t> ChunkSizes(std::size_t textures);

struct Sample {
    double seconds = 0;
    long maxRssKiB = 0;
    bool ok = false;  // it ran and ended with status 0
};

// Runs `argv` in `folder` with standard output to /dev/null, and measures
// its wall time and peak resident memory. `threads`, when not empty, is the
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
