/*
 * Writes benchmark containers and measures a program run as a child process. The
 * WriteBenchContainer overloads differ in where their textures come from and meet in
 * WriteContainer, which divides them by ChunkSizes. BenchImageNames goes through the same sizes,
 * so its names line up with the chunks written. FreshFolder empties a folder, RunChild takes one
 * measurement in a folder, and the medians condense repeated values.
 */
#include "bench/child_runs.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "container/messages.h"
#include "support/container_builder.h"

namespace rezirod::bench {

std::vector<std::size_t> ChunkSizes(std::size_t textures) {
    constexpr std::size_t kCycle[] = {7, 13, 10};
    std::vector<std::size_t> sizes;
    for (std::size_t i = 0; textures > 0; ++i) {
        // The last chunk takes whatever is left: 40 textures give 7, 13, 10, 7 and 3.
        const std::size_t n = std::min(textures, kCycle[i % std::size(kCycle)]);
        sizes.push_back(n);
        textures -= n;
    }
    return sizes;
}

namespace {

// A container of `textures` textures, the next one `next()`, in chunks of ChunkSizes.
template <typename Next>
bool WriteContainer(const std::string& path, std::size_t textures, Next next,
                    BenchContainer& made) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    made = BenchContainer{path, textures, 0, 0, 0};
    for (std::size_t count : ChunkSizes(textures)) {
        test::ChunkBuilder chunk;
        for (std::size_t i = 0; i < count; ++i) chunk.AddTexture(next());
        const test::Bytes bytes = chunk.Terminate().Build();
        // Measured before the container builder pads the chunk, whereas made.size adds up the
        // padded bytes.
        made.largestChunk = std::max(made.largestChunk, bytes.size());
        ++made.chunks;
        const test::Bytes padded = test::ContainerBuilder().AddChunk(bytes).bytes();
        made.size += padded.size();
        out.write(reinterpret_cast<const char*>(padded.data()),
                  static_cast<std::streamsize>(padded.size()));
    }
    return static_cast<bool>(out);
}

}  // namespace

bool WriteBenchContainer(const std::string& path, std::size_t textures, std::uint32_t seed,
                         BenchContainer& made) {
    return WriteBenchContainer(path, textures, seed, made, test::RandomTexture);
}

bool WriteBenchContainer(const std::string& path, std::size_t textures, std::uint32_t seed,
                         BenchContainer& made, BenchTexture texture) {
    // The lambda advances this function's own copy of seed, so a seed of 5 yields textures 5, 6, 7
    // and so on.
    return WriteContainer(
        path, textures, [&seed, texture] { return texture(seed++); }, made);
}

bool WriteBenchContainer(const std::string& path, std::size_t textures,
                         const test::Texture& texture, BenchContainer& made) {
    return WriteContainer(
        path, textures, [&texture] { return texture; }, made);
}

std::vector<std::string> BenchImageNames(std::size_t textures) {
    std::vector<std::string> names;
    std::int32_t chunk = 0;
    for (std::size_t count : ChunkSizes(textures)) {
        // The second number starts again at 0 in each chunk: with 10 textures, the names run from
        // 0 to 6 in chunk 0 and from 0 to 2 in chunk 1.
        for (std::size_t i = 0; i < count; ++i)
            names.push_back(OutputFileName(chunk, static_cast<std::int32_t>(i)));
        ++chunk;
    }
    return names;
}

Sample RunChild(const std::vector<std::string>& argv, const std::string& folder,
                const std::string& threads) {
    Sample sample;
    std::vector<char*> args;
    // These pointers borrow the strings of argv, which stay alive until execv has copied them;
    // execv also needs the null entry that ends the list.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // The clock starts before the fork, so the wall time includes creating the child and loading
    // the program.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) return sample;
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        // The child leaves through _exit so that it neither flushes stdio buffers copied from the
        // parent nor runs its exit handlers. Since chdir comes before execv, a relative program
        // path is resolved from the new folder.
        if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0 || ::chdir(folder.c_str()) != 0) _exit(127);
        if (!threads.empty() && ::setenv("REZIROD_THREADS", threads.c_str(), 1) != 0) _exit(127);
        ::execv(args[0], args.data());
        // Reached only when execv fails; the nonzero status then leaves ok false.
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    // The rusage of this one child: ru_maxrss is its own peak, in KiB.
    if (::wait4(pid, &status, 0, &usage) != pid) return sample;
    const auto end = std::chrono::steady_clock::now();
    sample.seconds = std::chrono::duration<double>(end - start).count();
    sample.maxRssKiB = usage.ru_maxrss;
    sample.processorSeconds =
        static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    // A child ended by a signal fails WIFEXITED, so its sample carries times but is not ok.
    sample.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return sample;
}

bool FreshFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    // This also catches a removal that failed: create_directory returns false when the folder is
    // still there.
    if (!std::filesystem::create_directory(folder, ec)) return false;
    // syncfs needs a descriptor on the file system to flush. If the folder cannot be opened, the
    // flush is skipped and the result is still true.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::syncfs(dir);
        ::close(dir);
    }
    return true;
}

// Sorts its own copy, which must hold at least one value. An even count averages the middle two:
// 1, 2, 4, 8 gives 3.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Takes the upper of the middle two for an even count, so 1, 2, 4, 8 gives 4, a value that was
// really measured. This too needs at least one value.
long MedianLong(std::vector<long> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double MiB(double bytes) { return bytes / (1024.0 * 1024.0); }

}  // namespace rezirod::bench
