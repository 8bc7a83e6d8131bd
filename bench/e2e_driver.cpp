// End-to-end throughput: the tool extracting a container of N textures next to
// write-only baselines that only write the same number of DDS-sized files,
// the same way the tool writes them. Four kinds of run, each a child process
// in a fresh folder, in turn, so that whatever else loads the machine falls
// on all of them:
//   - rezirod on T threads (REZIROD_THREADS as this program was given it,
//     else the tool's default: the processors, up to its cap);
//   - rezirod with REZIROD_THREADS=1;
//   - the write-only baseline on T threads, and on one.
//
//   rezirod_e2e <rezirod binary> <work folder> [N [rounds]]
//
// prints, for N and for N / 10, the median wall time and the peak resident
// memory of each kind, the ratios, and the tool's memory bound for T threads.
//
// The baseline is this program again, run as
//
//   rezirod_e2e --write-only <N> [threads]
//
// in the folder it is to fill: it prepares one 1,048,704-byte image and then
// stores it N times through the tool's own file layer (a temporary file,
// renamed onto its name), under the names the tool would give, from
// `threads` threads at once (default 1) that take the names in turn. And
//
//   rezirod_e2e --make-container <path> <N> [drawn]
//
// only writes the container that the benchmark uses, for profiling by hand
// (with `drawn`, the PNG step's drawn one).
//
//   rezirod_e2e --delivery <rezirod binary> <work folder> [N [rounds]]
//
// measures what the delivery of each name as its file is stored costs: the
// tool with standard output a pipe (read by this program as it comes) and a
// file, alternating, and the bare cost of one write(2) per name against one
// write of all of them. And
//
//   rezirod_e2e --empty-chunks <rezirod binary> <work folder> [chunks [rounds]]
//
// times the tool on a container of that many chunks (default 200,000) that
// hold no texture, on T threads and on one, alternating: what the walk costs
// where there is nothing to convert. And
//
//   rezirod_e2e --png <rezirod binary> <work folder> [N [rounds]]
//
// times the tool writing N textures (default 300) as DDS files, as RGBA PNG
// files (-p) and as indexed ones (-i), on T threads, in turn, and prints each
// PNG form's time against the DDS run's, which -p is to keep within 2.5
// times, and the files' sizes: for random textures, indices and colours,
// the PNG forms' worst case, whose data compresses least and slowest, and
// for drawn ones, the sample's four images in turn.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/thread_count.h"
#include "bench/child_runs.h"
#include "container/extract_pipeline.h"
#include "container/messages.h"
#include "container/pipeline_memory.h"
#include "dds/dds_maker.h"
#include "platform/byte_buffer.h"
#include "platform/file.h"
#include "sample/sample_images.h"
#include "support/container_builder.h"

namespace rezirod::bench {
namespace {

namespace fs = std::filesystem;

using Container = BenchContainer;

// The baseline's own work, in the folder it was started in.
int WriteOnly(std::size_t files, unsigned threads) {
    const std::vector<std::string> names = BenchImageNames(files);
    // Any bytes will do: eight at a time from a cheap generator, so that the
    // preparation stays out of the figures. The buffer is the tool's own kind.
    ByteBuffer image = ByteBuffer::Allocate(kDdsFileSize);
    if (image.empty()) return 1;
    std::uint64_t x = 88172645463325252ull;
    for (std::size_t at = 0; at + 8 <= kDdsFileSize; at += 8) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        std::memcpy(image.data() + at, &x, 8);
    }
    std::copy(CDdsMaker::Header().begin(), CDdsMaker::Header().end(), image.data());
    // Every thread writes from the same image, taking the next name in turn.
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    const auto writer = [&] {
        std::string reason;
        for (std::size_t i; (i = next++) < names.size();)
            if (!WriteFileReplacing(names[i].c_str(), image.span(), reason)) {
                std::fprintf(stderr, "rezirod_e2e: cannot write %s: %s\n", names[i].c_str(),
                             reason.c_str());
                failed = true;
            }
    };
    std::vector<std::thread> others;
    for (unsigned t = 1; t < threads; ++t) others.emplace_back(writer);
    writer();
    for (std::thread& t : others) t.join();
    return failed ? 1 : 0;
}

// A timed run in `folder`, made fresh for it.
Sample RunFresh(const std::vector<std::string>& argv, const std::string& folder,
                const std::string& threads = {}) {
    if (!FreshFolder(folder)) return Sample{};
    return RunChild(argv, folder, threads);
}

// The folder holds exactly the expected files, each a whole DDS image.
bool CheckFolder(const std::string& folder, const std::vector<std::string>& names) {
    std::error_code ec;
    std::size_t count = 0;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        (void)e;
        ++count;
    }
    if (ec || count != names.size()) return false;
    for (const std::string& name : names)
        if (fs::file_size(folder + "/" + name, ec) != kDdsFileSize || ec) return false;
    return true;
}

// FNV-1a over every output file in name order, so that runs of different
// builds can be compared byte for byte.
std::uint64_t Digest(const std::string& folder, const std::vector<std::string>& names) {
    std::uint64_t h = 1469598103934665603ull;
    for (const std::string& name : names) {
        const test::Bytes bytes = test::ReadBytes(folder + "/" + name);
        for (std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    }
    return h;
}

// The four kinds of run, in the order they are printed.
enum Kind { kTool, kToolOneThread, kWriteOnly, kWriteOnlyOneThread, kKinds };
const char* const kKindNames[kKinds] = {"rezirod", "rezirod, REZIROD_THREADS=1", "write-only",
                                        "write-only, 1 thread"};

struct Series {
    Container container;
    std::vector<std::string> names;
    std::vector<double> seconds[kKinds];
    std::vector<long> rssKiB[kKinds];
    std::uint64_t digest = 0;
};

int Drive(const std::string& tool, const std::string& self, const std::string& work,
          std::size_t textures, int rounds, unsigned threads) {
    std::error_code ec;
    fs::create_directories(work, ec);
    const std::string workAbs = fs::absolute(work, ec).string();
    const std::string toolAbs = fs::absolute(tool, ec).string();
    std::vector<Series> series(2);
    const std::size_t counts[2] = {textures, std::max<std::size_t>(1, textures / 10)};
    for (std::size_t s = 0; s < 2; ++s) {
        const std::string path = workAbs + "/container-" + std::to_string(counts[s]) + ".bin";
        if (!WriteBenchContainer(path, counts[s], 1000, series[s].container)) {
            std::fprintf(stderr, "rezirod_e2e: cannot write %s\n", path.c_str());
            return 1;
        }
        series[s].names = BenchImageNames(counts[s]);
    }
    const std::string out = workAbs + "/out";
    const std::string t = std::to_string(threads);

    // Round 0 warms the caches and is not counted; the order of the kinds
    // turns from round to round.
    for (int round = 0; round <= rounds; ++round) {
        for (Series& se : series) {
            const std::string n = std::to_string(se.container.textures);
            for (int k = 0; k < kKinds; ++k) {
                const Kind kind = static_cast<Kind>((k + round) % kKinds);
                Sample sample;
                switch (kind) {
                    case kTool:
                        sample = RunFresh({toolAbs, se.container.path}, out, t);
                        break;
                    case kToolOneThread:
                        sample = RunFresh({toolAbs, se.container.path}, out, "1");
                        break;
                    case kWriteOnly:
                        sample = RunFresh({self, "--write-only", n, t}, out);
                        break;
                    default:
                        sample = RunFresh({self, "--write-only", n, "1"}, out);
                        break;
                }
                if (!sample.ok || !CheckFolder(out, se.names)) {
                    std::fprintf(stderr, "rezirod_e2e: the %s run for N = %zu failed\n",
                                 kKindNames[kind], se.container.textures);
                    return 1;
                }
                if (kind <= kToolOneThread) {
                    const std::uint64_t digest = Digest(out, se.names);
                    if (round == 0 && kind == kTool) se.digest = digest;
                    if (round == 0 && kind == kToolOneThread && digest != se.digest) {
                        std::fprintf(stderr, "rezirod_e2e: one thread and %u wrote other files\n",
                                     threads);
                        return 1;
                    }
                }
                if (round == 0) continue;
                se.seconds[kind].push_back(sample.seconds);
                se.rssKiB[kind].push_back(sample.maxRssKiB);
            }
        }
    }
    fs::remove_all(out, ec);

    const PipelineLimits limits = PipelineLimits::For(threads);
    std::printf("rezirod_e2e: %d rounds, medians, in %s; rezirod on %u threads\n", rounds,
                workAbs.c_str(), threads);
    double perTexture[2] = {0, 0};
    for (std::size_t s = 0; s < 2; ++s) {
        const Series& se = series[s];
        const double n = static_cast<double>(se.container.textures);
        double med[kKinds], rss[kKinds];
        for (int k = 0; k < kKinds; ++k) {
            med[k] = Median(se.seconds[k]);
            rss[k] = static_cast<double>(MedianLong(se.rssKiB[k])) * 1024.0;
        }
        perTexture[s] = med[kTool] / n;
        const double chunk = static_cast<double>(se.container.largestChunk);
        // The pipeline's buffers on top of what the one-thread run holds
        // besides its image and its entry buffer (the benchmark's entries
        // share no bytes, so no chunk is read whole).
        const double buffers1 = static_cast<double>(PipelineLimits::For(1).ThreadBuffers());
        const double buffers = static_cast<double>(
            limits.BufferBound(static_cast<std::uint64_t>(se.container.largestChunk)));
        const double base = rss[kToolOneThread] - buffers1;
        // Each further thread: its stack and its allocator's arena, the
        // touched parts of which stay under 256 KiB.
        const double perThread = 256.0 * 1024.0;
        const double bound = base + buffers + static_cast<double>(threads - 1) * perThread;
        std::printf("N=%zu (%zu chunks, largest %.2f MiB), output digest %016llx:\n",
                    se.container.textures, se.container.chunks, MiB(chunk),
                    static_cast<unsigned long long>(se.digest));
        for (int k = 0; k < kKinds; ++k) {
            const std::string name = std::string(kKindNames[k]) +
                                     (k == kTool || k == kWriteOnly ? ", " + t + " threads" : "");
            std::printf("  %-32s %7.1f ms %7.1f us/file   peak RSS %6.2f MiB\n", name.c_str(),
                        med[k] * 1e3, med[k] / n * 1e6, MiB(rss[k]));
        }
        std::printf(
            "  rezirod / write-only (%u threads) %.3f; rezirod, 1 thread / write-only, 1 thread "
            "%.3f; rezirod 1 thread / %u threads %.2fx; write-only 1 thread / %u threads %.2fx\n",
            threads, med[kTool] / med[kWriteOnly], med[kToolOneThread] / med[kWriteOnlyOneThread],
            threads, med[kToolOneThread] / med[kTool], threads,
            med[kWriteOnlyOneThread] / med[kWriteOnly]);
        std::printf(
            "  rezirod's memory bound on %u threads: chunk buffers, %zu images and entry buffers "
            "%.2f MiB + %u x "
            "0.25 MiB + %.2f MiB = %.2f MiB (peak %.2f MiB, %s)\n",
            threads, limits.images, MiB(buffers), threads - 1, MiB(base), MiB(bound),
            MiB(rss[kTool]), rss[kTool] <= bound ? "within" : "OVER");
    }
    std::printf("rezirod time per texture, N=%zu / N=%zu: %.3f\n", series[1].container.textures,
                series[0].container.textures, perTexture[1] / perTexture[0]);
    for (const Series& se : series) fs::remove(se.container.path, ec);
    fs::remove(workAbs, ec);  // only when nothing else is in it
    return 0;
}

// The tool in a fresh `folder`, standard output a pipe (drained here as the
// names come) or a file; wall time, or a negative time on failure.
double TimeToolOutputTo(const std::string& tool, const std::string& container,
                        const std::string& folder, bool toPipe, std::size_t names) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (!fs::create_directory(folder, ec)) return -1;
    const std::string outFile = folder + "/../delivery-stdout";
    int fds[2] = {-1, -1};
    if (toPipe && ::pipe(fds) != 0) return -1;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const int out =
            toPipe ? fds[1] : ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::chdir(folder.c_str()) != 0) _exit(127);
        if (toPipe) ::close(fds[0]);
        const char* argv[] = {tool.c_str(), container.c_str(), nullptr};
        ::execv(argv[0], const_cast<char* const*>(argv));
        _exit(127);
    }
    std::size_t lines = 0;
    if (toPipe) {
        ::close(fds[1]);
        char buffer[4096];
        for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;)
            lines += static_cast<std::size_t>(std::count(buffer, buffer + got, '\n'));
        ::close(fds[0]);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    const auto end = std::chrono::steady_clock::now();
    if (!toPipe) {
        const test::Bytes printed = test::ReadBytes(outFile);
        lines = static_cast<std::size_t>(std::count(printed.begin(), printed.end(), '\n'));
        fs::remove(outFile, ec);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || lines != names) return -1;
    return std::chrono::duration<double>(end - start).count();
}

// The bare cost of a name delivered alone: `names` write(2) calls of one
// name each, against one write of all of them, to `fd`; microseconds per name.
double MicrosPerNameWrite(int fd, const std::vector<std::string>& names) {
    std::string all;
    for (const std::string& name : names) all += name + "\n";
    constexpr int kRepeats = 20;
    std::vector<double> single, joined;
    for (int r = 0; r < kRepeats; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        for (const std::string& name : names) {
            const std::string line = name + "\n";
            if (::write(fd, line.data(), line.size()) < 0) return -1;
        }
        auto t1 = std::chrono::steady_clock::now();
        if (::write(fd, all.data(), all.size()) < 0) return -1;
        auto t2 = std::chrono::steady_clock::now();
        single.push_back(std::chrono::duration<double>(t1 - t0).count());
        joined.push_back(std::chrono::duration<double>(t2 - t1).count());
    }
    return (Median(single) - Median(joined)) / static_cast<double>(names.size()) * 1e6;
}

int MeasureDelivery(const std::string& tool, const std::string& work, std::size_t textures,
                    int rounds) {
    std::error_code ec;
    fs::create_directories(work, ec);
    const std::string workAbs = fs::absolute(work, ec).string();
    const std::string toolAbs = fs::absolute(tool, ec).string();
    const std::string path = workAbs + "/delivery-" + std::to_string(textures) + ".bin";
    Container container;
    if (!WriteBenchContainer(path, textures, 1000, container)) return 1;
    const std::string out = workAbs + "/delivery-out";
    std::vector<double> pipe, file;
    for (int round = 0; round <= rounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            const bool toPipe = (k == 0) == (round % 2 == 0);
            const double t = TimeToolOutputTo(toolAbs, path, out, toPipe, textures);
            if (t < 0) {
                std::fprintf(stderr, "rezirod_e2e: the run to a %s failed\n",
                             toPipe ? "pipe" : "file");
                return 1;
            }
            if (round > 0) (toPipe ? pipe : file).push_back(t);
        }
    }
    fs::remove_all(out, ec);
    fs::remove(path, ec);

    // The bare write per name, to a pipe that a child drains and to a file.
    const std::vector<std::string> names = BenchImageNames(textures);
    int fds[2];
    double toPipe = -1, toFile = -1;
    if (::pipe(fds) == 0) {
        const pid_t drain = ::fork();
        if (drain == 0) {
            ::close(fds[1]);
            char buffer[4096];
            while (::read(fds[0], buffer, sizeof buffer) > 0) {
            }
            _exit(0);
        }
        ::close(fds[0]);
        toPipe = MicrosPerNameWrite(fds[1], names);
        ::close(fds[1]);
        ::waitpid(drain, nullptr, 0);
    }
    const std::string sink = workAbs + "/delivery-sink";
    const int fd = ::open(sink.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        toFile = MicrosPerNameWrite(fd, names);
        ::close(fd);
        fs::remove(sink, ec);
    }
    fs::remove(workAbs, ec);

    const double n = static_cast<double>(textures);
    const double p = Median(pipe), f = Median(file);
    std::printf(
        "rezirod_e2e --delivery: N=%zu, %d rounds, medians: standard output a pipe "
        "%.1f ms (%.1f us/texture), a file %.1f ms (%.1f us/texture), pipe/file %.3f\n",
        textures, rounds, p * 1e3, p / n * 1e6, f * 1e3, f / n * 1e6, p / f);
    std::printf(
        "one write(2) per name instead of one for all: %.2f us/name to a pipe, %.2f "
        "us/name to a file (%.2f%% and %.2f%% of the tool's time per texture)\n",
        toPipe, toFile, toPipe / (p / n * 1e6) * 100, toFile / (f / n * 1e6) * 100);
    return 0;
}

// Writes `chunks` chunks of 2,048 bytes with no entry to `path`.
bool WriteEmptyChunks(const std::string& path, std::size_t chunks) {
    const test::Bytes one = test::ContainerBuilder().AddChunk(test::EmptyChunk(2048)).bytes();
    std::string all;
    all.reserve(one.size() * 1024);
    for (std::size_t i = 0; i < 1024; ++i) all.append(one.begin(), one.end());
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < chunks; done += 1024) {
        const std::size_t n = std::min<std::size_t>(1024, chunks - done);
        ok = std::fwrite(all.data(), one.size(), n, out) == n;
    }
    return std::fclose(out) == 0 && ok;
}

int MeasureEmptyChunks(const std::string& tool, const std::string& work, std::size_t chunks,
                       int rounds, unsigned threads) {
    std::error_code ec;
    fs::create_directories(work, ec);
    const std::string workAbs = fs::absolute(work, ec).string();
    const std::string toolAbs = fs::absolute(tool, ec).string();
    const std::string path = workAbs + "/empty-" + std::to_string(chunks) + ".bin";
    if (!WriteEmptyChunks(path, chunks)) {
        std::fprintf(stderr, "rezirod_e2e: cannot write %s\n", path.c_str());
        return 1;
    }
    const std::string out = workAbs + "/empty-out";
    const std::string t = std::to_string(threads);
    std::vector<double> many, one;
    for (int round = 0; round <= rounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            const bool onOne = (k == 0) == (round % 2 == 0);
            const Sample sample = RunFresh({toolAbs, path}, out, onOne ? "1" : t);
            if (!sample.ok) {
                std::fprintf(stderr, "rezirod_e2e: the run on empty chunks failed\n");
                return 1;
            }
            if (round > 0) (onOne ? one : many).push_back(sample.seconds);
        }
    }
    fs::remove_all(out, ec);
    fs::remove(path, ec);
    fs::remove(workAbs, ec);
    const double m = Median(many), o = Median(one);
    std::printf(
        "rezirod_e2e --empty-chunks: %zu chunks without textures, %d rounds, medians: rezirod "
        "on %u threads %.1f ms, REZIROD_THREADS=1 %.1f ms, %u threads / 1 thread %.3f\n",
        chunks, rounds, threads, m * 1e3, o * 1e3, threads, m / o);
    return 0;
}

// The folder holds exactly `names`, each a file of more than a PNG file's
// opening; their bytes together, or -1.
double FolderBytes(const std::string& folder, const std::vector<std::string>& names) {
    std::error_code ec;
    std::size_t count = 0;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        (void)e;
        ++count;
    }
    if (ec || count != names.size()) return -1;
    double bytes = 0;
    for (const std::string& name : names) {
        const std::uintmax_t size = fs::file_size(folder + "/" + name, ec);
        if (ec || size < 64) return -1;
        bytes += static_cast<double>(size);
    }
    return bytes;
}

// The sample's images in turn, whatever the seed.
test::Texture DrawnTexture(std::uint32_t seed) {
    static const std::vector<test::Texture> drawn = [] {
        std::vector<test::Texture> textures;
        for (const sample::SampleImage& image : sample::SampleImages())
            textures.push_back(sample::ToTexture(image).value_or(test::Texture{}));
        return textures;
    }();
    return drawn[seed % drawn.size()];
}

int MeasurePngOf(const std::string& tool, const std::string& workAbs, std::size_t textures,
                 int rounds, unsigned threads, bool drawn) {
    std::error_code ec;
    const std::string toolAbs = fs::absolute(tool, ec).string();
    const std::string path = workAbs + "/png-container.bin";
    Container container;
    if (!WriteBenchContainer(path, textures, 1000, container,
                             drawn ? DrawnTexture : test::RandomTexture)) {
        std::fprintf(stderr, "rezirod_e2e: cannot write %s\n", path.c_str());
        return 1;
    }
    const std::vector<std::string> dds = BenchImageNames(textures);
    std::vector<std::string> png;
    for (const std::string& name : dds) png.push_back(name.substr(0, name.size() - 3) + "png");
    struct Form {
        const char* shown;
        std::vector<std::string> argv;
        const std::vector<std::string>* names;
        std::vector<double> seconds;
        double bytes = 0;
    };
    Form forms[] = {{"rezirod", {toolAbs, path}, &dds, {}, 0},
                    {"rezirod -p", {toolAbs, "-p", path}, &png, {}, 0},
                    {"rezirod -i", {toolAbs, "-i", path}, &png, {}, 0}};
    const std::string out = workAbs + "/png-out";
    const std::string t = std::to_string(threads);
    // Round 0 warms the caches and is not counted; the order turns.
    for (int round = 0; round <= rounds; ++round) {
        for (std::size_t k = 0; k < 3; ++k) {
            Form& form = forms[(k + static_cast<std::size_t>(round)) % 3];
            const Sample sample = RunFresh(form.argv, out, t);
            const double bytes = FolderBytes(out, *form.names);
            if (!sample.ok || bytes < 0) {
                std::fprintf(stderr, "rezirod_e2e: the %s run failed\n", form.shown);
                return 1;
            }
            form.bytes = bytes;
            if (round > 0) form.seconds.push_back(sample.seconds);
        }
    }
    fs::remove_all(out, ec);
    fs::remove(path, ec);
    std::printf("rezirod_e2e --png: N=%zu %s textures, %d rounds, medians, rezirod on %u threads\n",
                textures, drawn ? "drawn (the sample's four in turn)" : "random", rounds, threads);
    const double ddsTime = Median(forms[0].seconds);
    for (const Form& form : forms) {
        const double m = Median(form.seconds);
        std::printf(
            "  %-12s <container>  %7.1f ms %7.1f us/file  %8.1f MiB written  %.2fx the DDS run's "
            "time\n",
            form.shown, m * 1e3, m / static_cast<double>(textures) * 1e6, MiB(form.bytes),
            m / ddsTime);
    }
    const double ratio = Median(forms[1].seconds) / ddsTime;
    std::printf(
        "  REZIROD_THREADS=%u rezirod -p <container> / REZIROD_THREADS=%u rezirod <container>: "
        "%.2f (at most 2.5: %s)\n",
        threads, threads, ratio, ratio <= 2.5 ? "within" : "OVER");
    return 0;
}

int MeasurePng(const std::string& tool, const std::string& work, std::size_t textures, int rounds,
               unsigned threads) {
    std::error_code ec;
    fs::create_directories(work, ec);
    const std::string workAbs = fs::absolute(work, ec).string();
    for (const bool drawn : {false, true})
        if (const int status = MeasurePngOf(tool, workAbs, textures, rounds, threads, drawn))
            return status;
    fs::remove(workAbs, ec);
    return 0;
}

}  // namespace
}  // namespace rezirod::bench

int main(int argc, char** argv) {
    using namespace rezirod::bench;
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--write-only") == 0)
        return WriteOnly(static_cast<std::size_t>(std::strtoul(argv[2], nullptr, 10)),
                         argc == 4 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : 1);
    if ((argc == 4 || (argc == 5 && std::strcmp(argv[4], "drawn") == 0)) &&
        std::strcmp(argv[1], "--make-container") == 0) {
        Container made;
        return WriteBenchContainer(argv[2], std::strtoul(argv[3], nullptr, 10), 1000, made,
                                   argc == 5 ? DrawnTexture : rezirod::test::RandomTexture)
                   ? 0
                   : 1;
    }
    if (argc >= 4 && argc <= 6 && std::strcmp(argv[1], "--delivery") == 0)
        return MeasureDelivery(argv[2], argv[3],
                               argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 300,
                               argc > 5 ? std::max(1, std::atoi(argv[5])) : 7);
    if (argc >= 4 && argc <= 6 && std::strcmp(argv[1], "--empty-chunks") == 0) {
        std::string line;
        const std::optional<unsigned> threads =
            rezirod::ThreadCountSetting(std::getenv("REZIROD_THREADS"), line);
        if (!threads) return 2;
        return MeasureEmptyChunks(argv[2], argv[3],
                                  argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 200000,
                                  argc > 5 ? std::max(1, std::atoi(argv[5])) : 7, *threads);
    }
    if (argc >= 4 && argc <= 6 && std::strcmp(argv[1], "--png") == 0) {
        std::string line;
        const std::optional<unsigned> threads =
            rezirod::ThreadCountSetting(std::getenv("REZIROD_THREADS"), line);
        if (!threads) return 2;
        return MeasurePng(argv[2], argv[3], argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 300,
                          argc > 5 ? std::max(1, std::atoi(argv[5])) : 7, *threads);
    }
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: rezirod_e2e <rezirod binary> <work folder> [N [rounds]]\n");
        return 2;
    }
    const std::size_t n = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 300;
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 7;
    if (n == 0 || rounds < 1) {
        std::fprintf(stderr, "rezirod_e2e: N and rounds must be at least 1\n");
        return 2;
    }
    std::error_code ec;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec) {
        std::fprintf(stderr, "rezirod_e2e: cannot find its own program file\n");
        return 1;
    }
    // The tool's thread count, as the tool itself would take it.
    std::string line;
    const std::optional<unsigned> threads =
        rezirod::ThreadCountSetting(std::getenv("REZIROD_THREADS"), line);
    if (!threads) {
        std::fprintf(stderr, "rezirod_e2e: %s\n", line.c_str());
        return 2;
    }
    return Drive(argv[1], self, argv[2], n, rounds, *threads);
}
