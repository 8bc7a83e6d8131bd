// Import throughput: rezirod-import putting 30 edited textures back into a
// container of 300 (chunks of 7, 13 and 10 textures, as the extraction
// benchmark), next to a baseline that reads the same 300 image files and
// writes a file of the container's size the same way the importer does.
// Both run as child processes in the folder of the images, alternating, so
// that whatever else loads the machine falls on both.
//
//   rezirod_import_bench <rezirod> <rezirod-import> <work folder> [N [rounds]]
//
// prints the median wall time of each, the ratio importer / baseline and the
// peak resident memory of each. The baseline is this program again, run as
//
//   rezirod_import_bench --baseline <container> <output>
//
// in the folder of the images.
//
//   rezirod_import_bench --threads <rezirod> <rezirod-import> <work folder> [rounds [N...]]
//
// times the import on several threads instead (DriveThreads): for each N
// (by default 64 and 300), N lettered textures with --reduce on the
// default thread count against REZIROD_THREADS=1, medians of `rounds` (3),
// with the machine's own ceiling measured in the same rounds
// (bench/machine_ceiling.h).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/thread_count.h"
#include "bench/bench_images.h"
#include "bench/child_runs.h"
#include "bench/machine_ceiling.h"
#include "dds/dds_maker.h"
#include "import/import_pipeline.h"
#include "platform/byte_buffer.h"
#include "platform/file.h"
#include "support/container_builder.h"

namespace rezirod::bench {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kEditEvery = 10;  // one texture in ten is edited

// The edit: the image upside down, which keeps every pixel a colour of its
// palette.
bool FlipImage(const std::string& path) {
    test::Bytes dds = test::ReadBytes(path);
    if (dds.size() != kDdsFileSize) return false;
    const std::size_t row = 512 * 4;
    for (std::size_t y = 0; y < 256; ++y)
        std::swap_ranges(
            dds.begin() + static_cast<std::ptrdiff_t>(kDdsHeaderSize + y * row),
            dds.begin() + static_cast<std::ptrdiff_t>(kDdsHeaderSize + (y + 1) * row),
            dds.begin() + static_cast<std::ptrdiff_t>(kDdsHeaderSize + (511 - y) * row));
    return test::WriteBytes(path, dds);
}

// A DDS file's bytes with the RGB of every clear pixel zeroed: the import
// reads alpha 0 as clear whatever the RGB, so a flipped clear pixel comes
// back with the hidden RGB of the place it landed on, or none.
test::Bytes Cleared(test::Bytes dds) {
    for (std::size_t i = kDdsHeaderSize; i + 4 <= dds.size(); i += 4)
        if (dds[i + 3] == 0) std::fill_n(dds.begin() + static_cast<std::ptrdiff_t>(i), 3, 0);
    return dds;
}

// The baseline's own work: every image file read whole through the file
// layer, then as many bytes as the container holds written through a
// replacing file in pieces of 1 MiB.
int Baseline(const std::string& containerPath, const std::string& outputPath) {
    std::error_code ec;
    std::size_t textures = 0;
    for (const auto& e : fs::directory_iterator(".", ec))
        if (e.path().extension() == ".dds") ++textures;
    ByteBuffer file;
    std::uint64_t sum = 0;
    std::string reason;
    for (const std::string& name : BenchImageNames(textures)) {
        InputFile in;
        if (!in.Open(name.c_str(), reason) || !file.Reserve(static_cast<std::size_t>(in.Size())) ||
            in.ReadAt(0, file.span(), reason) != ReadStatus::kOk)
            return 1;
        sum += file.data()[file.size() / 2];
    }
    InputFile container;
    if (!container.Open(containerPath.c_str(), reason)) return 1;
    const std::uint64_t size = container.Size();
    container.Close();
    ByteBuffer piece = ByteBuffer::AllocateZeroed(std::size_t{1} << 20);
    piece.data()[0] = static_cast<std::uint8_t>(sum);
    StagedFile out;
    if (!out.Begin(outputPath.c_str(), reason)) return 1;
    for (std::uint64_t done = 0; done < size;) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(size - done, piece.size()));
        if (!out.Append(piece.span().first(n), reason)) return 1;
        done += n;
    }
    return out.Commit(reason) ? 0 : 1;
}

int Fail(const char* what) {
    std::fprintf(stderr, "rezirod_import_bench: %s\n", what);
    return 1;
}

int Drive(const std::string& extractor, const std::string& importer, const std::string& self,
          const std::string& work, std::size_t textures, int rounds) {
    std::error_code ec;
    fs::remove_all(work, ec);
    fs::create_directories(work + "/images", ec);
    const std::string root = fs::absolute(work, ec).string();
    const std::string images = root + "/images";
    const std::string containerPath = root + "/container.bin";
    const std::string outputPath = root + "/out.bin";
    BenchContainer made;
    if (!WriteBenchContainer(containerPath, textures, 2000, made))
        return Fail("cannot write the container");
    if (!RunChild({fs::absolute(extractor).string(), containerPath}, images).ok)
        return Fail("the extraction failed");
    const std::vector<std::string> names = BenchImageNames(textures);
    std::size_t edited = 0;
    for (std::size_t i = 0; i < names.size(); i += kEditEvery, ++edited)
        if (!FlipImage(images + "/" + names[i])) return Fail("cannot edit an image");

    std::vector<double> tool, base;
    std::vector<long> toolRss, baseRss;
    const std::string importerAbs = fs::absolute(importer).string();
    for (int round = 0; round <= rounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            const bool runTool = (k == 0) == (round % 2 == 0);
            fs::remove(outputPath, ec);
            const Sample s =
                // Each edit turns its image upside down, a whole repaint, which
                // the importer takes with --replace.
                runTool ? RunChild({importerAbs, "--replace", containerPath, outputPath}, images)
                        : RunChild({self, "--baseline", containerPath, outputPath}, images);
            if (!s.ok || fs::file_size(outputPath, ec) != made.size)
                return Fail(runTool ? "the import failed" : "the baseline failed");
            if (runTool && round == 0) {
                // The output holds exactly the edited images: extracted
                // again, every file equals the one imported.
                const std::string again = root + "/again";
                fs::create_directories(again, ec);
                if (!RunChild({fs::absolute(extractor).string(), outputPath}, again).ok)
                    return Fail("the output cannot be extracted");
                for (const std::string& name : names)
                    if (Cleared(test::ReadBytes(again + "/" + name)) !=
                        Cleared(test::ReadBytes(images + "/" + name)))
                        return Fail("the output does not hold the edited images");
                fs::remove_all(again, ec);
            }
            if (round == 0) continue;
            (runTool ? tool : base).push_back(s.seconds);
            (runTool ? toolRss : baseRss).push_back(s.maxRssKiB);
        }
    }
    const double t = Median(tool), b = Median(base);
    const double rss = static_cast<double>(MedianLong(toolRss)) * 1024.0;
    std::printf(
        "rezirod_import_bench: %d rounds, medians. N=%zu (%zu edited, %zu chunks, largest "
        "%.2f MiB, container %.1f MiB): rezirod-import %.1f ms, baseline (read %zu images, write "
        "%.1f MiB) %.1f ms, import/baseline %.3f; peak RSS rezirod-import %.2f MiB (largest "
        "chunk + %.2f MiB), baseline %.2f MiB\n",
        rounds, textures, edited, made.chunks, MiB(static_cast<double>(made.largestChunk)),
        MiB(static_cast<double>(made.size)), t * 1e3, textures, MiB(static_cast<double>(made.size)),
        b * 1e3, t / b, MiB(rss), MiB(rss - static_cast<double>(made.largestChunk)),
        MiB(static_cast<double>(MedianLong(baseRss)) * 1024.0));
    fs::remove_all(root, ec);
    return 0;
}

// Every pixel of the DDS file at `path` (as extraction writes it) replaced
// by `pixels`.
bool RepaintImage(const std::string& path, const test::Bytes& pixels) {
    test::Bytes dds = test::ReadBytes(path);
    if (dds.size() != kDdsFileSize || pixels.size() != kPixelBufferSize) return false;
    std::copy(pixels.begin(), pixels.end(),
              dds.begin() + static_cast<std::ptrdiff_t>(kDdsHeaderSize));
    return test::WriteBytes(path, dds);
}

// `text` in single quotes, for a command line that can be pasted (the
// benchmark's paths hold no quote).
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The import on several threads: a container of `textures` copies of a
// texture whose palette is full, every one edited with anti-aliased
// lettering, imported with --reduce on the default thread count and with
// REZIROD_THREADS=1, alternating, medians of `rounds`. The outputs must be
// identical; the peak memory of each is printed beside the bound.
int DriveThreads(const std::string& self, const std::string& extractor, const std::string& importer,
                 const std::string& work, std::size_t textures, int rounds) {
    std::error_code ec;
    const std::string root =
        fs::absolute(work, ec).string() + "/lettered-" + std::to_string(textures);
    const std::string images = root + "/images";
    fs::create_directories(work, ec);
    if (!FreshFolder(root) || !fs::create_directories(images, ec))
        return Fail("cannot make the work folder");
    const std::string containerPath = root + "/container.bin";
    const test::Texture texture = FullTexture();
    BenchContainer made;
    if (!WriteBenchContainer(containerPath, textures, texture, made))
        return Fail("cannot write the container");
    if (!RunChild({fs::absolute(extractor).string(), containerPath}, images).ok)
        return Fail("the extraction failed");
    const test::Bytes lettered = Lettering(test::ReferencePixels(texture));
    for (const std::string& name : BenchImageNames(textures))
        if (!RepaintImage(images + "/" + name, lettered)) return Fail("cannot edit an image");

    const std::string outOne = root + "/out-1.bin", outDefault = root + "/out-default.bin";
    const unsigned threads = DefaultThreadCount();
    std::vector<double> one, many, ceiling;
    std::vector<long> oneRss, manyRss;
    for (int round = 0; round <= rounds; ++round) {
        if (round > 0) ceiling.push_back(MachineCeiling(threads));
        for (int k = 0; k < 2; ++k) {
            const bool single = (k == 0) == (round % 2 == 0);
            const std::string& out = single ? outOne : outDefault;
            fs::remove(out, ec);
            const Sample s =
                RunChild({importer, "--reduce", containerPath, out}, images, single ? "1" : "");
            if (!s.ok || fs::file_size(out, ec) != made.size) return Fail("the import failed");
            if (round == 0) continue;  // the first round warms the caches
            (single ? one : many).push_back(s.seconds);
            (single ? oneRss : manyRss).push_back(s.maxRssKiB);
        }
    }
    const bool same = test::ReadBytes(outOne) == test::ReadBytes(outDefault);
    const double bound = static_cast<double>(ImportMemoryBound(threads, made.largestChunk));
    std::printf(
        "rezirod_import_bench: %zu lettered textures, --reduce, %d rounds, medians: default "
        "(%u threads) %.1f ms, REZIROD_THREADS=1 %.1f ms, ratio %.2f; outputs %s; peak RSS "
        "default %.1f MiB (bound %.1f MiB), REZIROD_THREADS=1 %.1f MiB (bound %.1f MiB); the "
        "machine meanwhile: a multiply-add loop on %u threads did %.2f times the work of one\n"
        "  reproduce: %s --threads %s %s %s %d %zu (REZIROD_BENCH_KEEP=1 keeps the folder; "
        "there: cd %s && [REZIROD_THREADS=1] %s --reduce %s out.bin)\n",
        textures, rounds, threads, Median(many) * 1e3, Median(one) * 1e3,
        Median(one) / Median(many), same ? "byte-identical" : "DIFFERENT",
        MiB(static_cast<double>(MedianLong(manyRss)) * 1024.0), MiB(bound),
        MiB(static_cast<double>(MedianLong(oneRss)) * 1024.0),
        MiB(static_cast<double>(ImportMemoryBound(1, made.largestChunk))), threads, Median(ceiling),
        Quoted(self).c_str(), Quoted(fs::absolute(extractor).string()).c_str(),
        Quoted(importer).c_str(), Quoted(fs::absolute(work).string()).c_str(), rounds, textures,
        Quoted(images).c_str(), Quoted(importer).c_str(), Quoted(containerPath).c_str());
    std::fflush(stdout);
    if (!same) return Fail("the outputs of one thread and of the default differ");
    if (std::getenv("REZIROD_BENCH_KEEP") == nullptr) fs::remove_all(root, ec);
    return 0;
}

}  // namespace
}  // namespace rezirod::bench

int main(int argc, char** argv) {
    using namespace rezirod::bench;
    if (argc == 4 && std::strcmp(argv[1], "--baseline") == 0) return Baseline(argv[2], argv[3]);
    if (argc >= 5 && std::strcmp(argv[1], "--threads") == 0) {
        // rezirod_import_bench --threads <rezirod> <rezirod-import> <work folder> [rounds [N...]]
        // The default is the one the importer takes when REZIROD_THREADS is unset.
        ::unsetenv("REZIROD_THREADS");
        std::error_code ec;
        const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
        if (ec) return Fail("cannot find its own program file");
        const int rounds = argc > 5 ? std::atoi(argv[5]) : 3;
        if (rounds < 1) return Fail("rounds must be at least 1");
        std::vector<std::size_t> counts;
        for (int i = 6; i < argc; ++i) counts.push_back(std::strtoul(argv[i], nullptr, 10));
        if (counts.empty()) counts = {64, 300};
        for (const std::size_t n : counts) {
            if (n == 0) return Fail("N must be at least 1");
            if (DriveThreads(self, argv[2], std::filesystem::absolute(argv[3]).string(), argv[4], n,
                             rounds) != 0)
                return 1;
        }
        return 0;
    }
    if (argc < 4 || argc > 6) {
        std::fprintf(stderr,
                     "usage: rezirod_import_bench <rezirod> <rezirod-import> <work folder> "
                     "[N [rounds]]\n"
                     "       rezirod_import_bench --threads <rezirod> <rezirod-import> <work "
                     "folder> [rounds [N...]]\n");
        return 2;
    }
    const std::size_t n = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 300;
    const int rounds = argc > 5 ? std::atoi(argv[5]) : 7;
    if (n == 0 || rounds < 1) return Fail("N and rounds must be at least 1");
    std::error_code ec;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec) return Fail("cannot find its own program file");
    return Drive(argv[1], argv[2], self, argv[3], n, rounds);
}
