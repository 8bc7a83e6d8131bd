// Colour reduction: rezirod-import's reductions against pngquant on the same
// images, by the reducer's own measure (premultiplied RGB and alpha on 0 to
// 255, PSNR over the whole texture: texture/reduce.h).
//
//   rezirod_reduce_bench <rezirod> <rezirod-import> <work folder> [rounds]
//
// The images are made here:
//   (a) anti-aliased white lettering over a texture whose palette is full
//       (248 distinct colours, every index used, 7 slots repeating others,
//       6 clear ones with RGB hidden under alpha 0);
//   (b) a blurred half-transparent stroke over three quarters of it;
//   (c) a smooth picture with an alpha ramp and thousands of colours, as a
//       full repaint of the same texture;
//   (d) RGBA noise, every pixel a colour of its own (262,144), none clear,
//       as a full repaint too: the most colours, and the farthest from any
//       palette, that an image can give the nearest-colour search.
// Each is imported into a container holding that texture with --reduce,
// --reduce=edits and --new-palette --reduce, extracted again and compared
// with the image; pngquant --nofs --speed 1 256 reduces the same image as a
// PNG file. The slots-only baseline of --reduce=edits is the reducer run in
// this program with ReduceOptions::slotsOnly. Then the time of a whole
// `rezirod-import --reduce` process on each image against `pngquant 256`
// (its default speed) on the same image, alternating, medians of `rounds`
// (of at most 5 for (d), whose runs take seconds), wall and processor time,
// each with the commands that reproduce it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench/bench_images.h"
#include "bench/child_runs.h"
#include "dds/dds_maker.h"
#include "dds/dds_reader.h"
#include "png/png_reader.h"
#include "support/container_builder.h"
#include "support/image_files.h"
#include "texture/reduce.h"

namespace rezirod::bench {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

const char* const kPngquant = "/usr/bin/pngquant";

int Fail(const std::string& what) {
    std::fprintf(stderr, "rezirod_reduce_bench: %s\n", what.c_str());
    return 1;
}

// (b): a stroke of orange at half opacity over the texture above a wavy
// line three quarters down, its edge blurred over 48 pixels.
Bytes Stroke(Bytes pixels) {
    for (std::size_t y = 0; y < 512; ++y)
        for (std::size_t x = 0; x < 512; ++x) {
            const double edge = 384 + 24 * std::sin(static_cast<double>(x) / 40);
            const double t = std::fmin(1, std::fmax(0, (edge - static_cast<double>(y)) / 48 + 0.5));
            const double smooth = t * t * (3 - 2 * t);
            const double orange[4] = {1, 0.55, 0.1, 0.5 * smooth};
            if (smooth > 0) Over(&pixels[(y * 512 + x) * 4], orange);
        }
    return pixels;
}

// (c): smooth colour fields, alpha rising from 0 at the top to opaque.
Bytes Picture() {
    Bytes pixels(kPixelBufferSize);
    for (std::size_t y = 0; y < 512; ++y)
        for (std::size_t x = 0; x < 512; ++x) {
            const double fx = static_cast<double>(x), fy = static_cast<double>(y);
            std::uint8_t* px = &pixels[(y * 512 + x) * 4];
            px[2] = static_cast<std::uint8_t>(std::lround(127.5 + 127.5 * std::sin(fx / 61)));
            px[1] = static_cast<std::uint8_t>(
                std::lround(127.5 + 127.5 * std::sin(fy / 47 + fx / 113)));
            px[0] = static_cast<std::uint8_t>((x + y) / 4);
            px[3] = static_cast<std::uint8_t>(y / 2);
        }
    return pixels;
}

// (d): random pixels, alpha 1 to 255, each word drawn again until it is one
// no other pixel has.
Bytes Noise() {
    Bytes pixels(kPixelBufferSize);
    std::mt19937 rng(2026);
    std::unordered_set<std::uint32_t> seen;
    for (std::size_t i = 0; i < kTexelCount; ++i) {
        std::uint32_t word = 0;
        do {
            word = static_cast<std::uint32_t>(rng());
            if ((word >> 24) == 0) word |= std::uint32_t{1} << 24;
        } while (!seen.insert(word).second);
        for (std::size_t k = 0; k < 4; ++k)
            pixels[i * 4 + k] = static_cast<std::uint8_t>(word >> (8 * k));
    }
    return pixels;
}

Bytes Expand(const test::Texture& t) { return test::ReferencePixels(t); }

bool WriteDds(const std::string& path, const Bytes& pixels) {
    const ByteBuffer dds = CDdsMaker().Make(ConstPixelBuffer(pixels.data(), kPixelBufferSize));
    return !dds.empty() && test::WriteBytes(path, Bytes(dds.data(), dds.data() + dds.size()));
}

bool WritePng(const std::string& path, const Bytes& bgra) {
    test::PngFile png;
    png.rows.resize(kPixelBufferSize);
    for (std::size_t i = 0; i < kPixelBufferSize; i += 4) {
        png.rows[i] = bgra[i + 2];
        png.rows[i + 1] = bgra[i + 1];
        png.rows[i + 2] = bgra[i];
        png.rows[i + 3] = bgra[i + 3];
    }
    return test::WriteBytes(path, test::EncodePng(png));
}

std::uint64_t Error(const Bytes& a, const Bytes& b) {
    return PixelError(ConstPixelBuffer(a.data(), kPixelBufferSize),
                      ConstPixelBuffer(b.data(), kPixelBufferSize));
}

std::size_t Colours(const Bytes& pixels) {
    std::vector<std::uint32_t> words(kTexelCount);
    std::memcpy(words.data(), pixels.data(), kPixelBufferSize);
    std::sort(words.begin(), words.end());
    return static_cast<std::size_t>(std::unique(words.begin(), words.end()) - words.begin());
}

struct Outcome {
    bool ok = false;
    double psnr = 0;
    std::size_t unedited = 0;  // unedited pixels whose colour changed
};

// The image imported with `options`, extracted again and compared.
Outcome ImportAndMeasure(const std::string& extractor, const std::string& importer,
                         const std::string& folder, const Bytes& before, const Bytes& image,
                         const std::vector<std::string>& options) {
    Outcome o;
    if (!WriteDds(folder + "/zorv_img_0_0.dds", image)) return o;
    // (b) and (c) repaint most of the texture, which the importer takes only
    // with --replace; it changes nothing else.
    std::vector<std::string> argv{importer, "--replace"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"in.bin", "out.bin"});
    if (!RunChild(argv, folder).ok) return o;
    const std::string again = folder + "/again";
    if (!FreshFolder(again)) return o;
    std::error_code ec;
    fs::copy_file(folder + "/out.bin", again + "/out.bin", ec);
    if (ec || !RunChild({extractor, "out.bin"}, again).ok) return o;
    const Bytes file = test::ReadBytes(again + "/zorv_img_0_0.dds");
    Bytes got(kPixelBufferSize);
    std::string reason;
    if (!ReadDdsImage(file, PixelBuffer(got.data(), kPixelBufferSize), reason)) return o;
    o.psnr = ReducedPsnr(Error(image, got));
    for (std::size_t i = 0; i < kPixelBufferSize; i += 4)
        o.unedited +=
            std::memcmp(&before[i], &image[i], 4) == 0 && std::memcmp(&got[i], &image[i], 4) != 0;
    o.ok = true;
    return o;
}

Outcome Pngquant(const std::string& folder, const Bytes& image) {
    Outcome o;
    if (!WritePng(folder + "/image.png", image)) return o;
    if (!RunChild({kPngquant, "--nofs", "--speed", "1", "--force", "--output", "quant.png", "256",
                   "image.png"},
                  folder)
             .ok)
        return o;
    const Bytes file = test::ReadBytes(folder + "/quant.png");
    Bytes got(kPixelBufferSize);
    std::string reason;
    if (!ReadPngImage(file, PixelBuffer(got.data(), kPixelBufferSize), reason)) return o;
    o.psnr = ReducedPsnr(Error(image, got));
    o.ok = true;
    return o;
}

// The reducer in this program with only the free slots fitted.
double SlotsOnly(const test::Texture& t, const Bytes& image) {
    Bytes palette(t.palette.begin(), t.palette.end());
    Bytes indices = t.indices;
    ReduceResult r;
    if (ReduceImage(ConstPixelBuffer(image.data(), kPixelBufferSize),
                    Palette(palette.data(), kPaletteSize),
                    RowIndices(indices.data(), kIndexBlockSize),
                    {ReducePolicy::kEdits, false, true}, r) != Reduction::kOk)
        return -1;
    return ReducedPsnr(r.error);
}

int Drive(const std::string& extractor, const std::string& importer, const std::string& work,
          int rounds) {
    const std::string folder = fs::absolute(work).string();
    if (!FreshFolder(folder)) return Fail("cannot make " + folder);
    const test::Texture texture = FullTexture();
    const Bytes container =
        test::ContainerBuilder().AddChunk(test::ChunkBuilder().AddTexture(texture).Build()).bytes();
    if (!test::WriteBytes(folder + "/in.bin", container)) return Fail("cannot write the container");
    const Bytes before = Expand(texture);
    struct Image {
        const char* name;
        Bytes pixels;
        bool edit;  // an edit of the texture (else a repaint)
    };
    const Image images[] = {
        {"(a) lettering", Lettering(before), true},
        {"(b) stroke", Stroke(before), true},
        {"(c) picture", Picture(), false},
        {"(d) noise", Noise(), false},
    };
    std::printf(
        "rezirod_reduce_bench: PSNR in dB (premultiplied RGB and alpha on 0..255); the "
        "texture has %zu colours\n",
        Colours(before));
    std::printf("%-14s %8s %12s %12s %12s %12s %12s\n", "image", "colours", "--reduce", "=edits",
                "slots-only", "-n --reduce", "pngquant");
    std::fflush(stdout);
    for (const Image& im : images) {
        const Outcome image =
            ImportAndMeasure(extractor, importer, folder, before, im.pixels, {"--reduce"});
        const Outcome edits = im.edit ? ImportAndMeasure(extractor, importer, folder, before,
                                                         im.pixels, {"--reduce=edits"})
                                      : Outcome{};
        const Outcome repaint = ImportAndMeasure(extractor, importer, folder, before, im.pixels,
                                                 {"--new-palette", "--reduce"});
        const Outcome quant = Pngquant(folder, im.pixels);
        if (!image.ok || (im.edit && !edits.ok) || !repaint.ok) return Fail("an import failed");
        if (!quant.ok) return Fail("pngquant failed (is Debian's pngquant installed?)");
        char editsText[32] = "-", slotsText[32] = "-";
        if (im.edit) {
            std::snprintf(editsText, sizeof editsText, "%.2f (%zu)", edits.psnr, edits.unedited);
            std::snprintf(slotsText, sizeof slotsText, "%.2f", SlotsOnly(texture, im.pixels));
        }
        std::printf("%-14s %8zu %12.2f %12s %12s %12.2f %12.2f\n", im.name, Colours(im.pixels),
                    image.psnr, editsText, slotsText, repaint.psnr, quant.psnr);
        std::fflush(stdout);
    }
    std::printf("(=edits: in brackets the unedited pixels whose colour changed)\n");

    // One reduced texture as a whole process, against pngquant at its
    // default speed on the same image, each image in a folder of its own
    // that the printed commands reproduce.
    std::printf(
        "one texture as a whole process, rezirod-import --reduce against pngquant 256, "
        "alternating, medians of wall time (processor time, every thread):\n");
    const char* const folders[] = {"a-lettering", "b-stroke", "c-picture", "d-noise"};
    std::size_t n = 0;
    for (const Image& im : images) {
        const std::string own = folder + "/" + folders[n++];
        std::error_code ec;
        if (!FreshFolder(own) || !fs::copy_file(folder + "/in.bin", own + "/in.bin", ec) ||
            !WriteDds(own + "/zorv_img_0_0.dds", im.pixels) ||
            !WritePng(own + "/image.png", im.pixels))
            return Fail(std::string("cannot write image ") + im.name);
        const int imageRounds = Colours(im.pixels) == kTexelCount ? std::min(rounds, 5) : rounds;
        std::vector<double> tool, quant, toolCpu, quantCpu;
        for (int round = 0; round <= imageRounds; ++round)
            for (int k = 0; k < 2; ++k) {
                const bool runTool = (k == 0) == (round % 2 == 0);
                const Sample s =
                    runTool
                        ? RunChild({importer, "--replace", "--reduce", "in.bin", "out.bin"}, own)
                        : RunChild(
                              {kPngquant, "--force", "--output", "quant.png", "256", "image.png"},
                              own);
                if (!s.ok) return Fail(runTool ? "the import failed" : "pngquant failed");
                if (round == 0) continue;  // the first round warms the caches
                (runTool ? tool : quant).push_back(s.seconds);
                (runTool ? toolCpu : quantCpu).push_back(s.processorSeconds);
            }
        std::printf(
            "  %-14s %2d rounds: rezirod-import --reduce %7.1f ms (%7.1f), pngquant 256 %7.1f ms "
            "(%7.1f), ratio %.2f\n",
            im.name, imageRounds, Median(tool) * 1e3, Median(toolCpu) * 1e3, Median(quant) * 1e3,
            Median(quantCpu) * 1e3, Median(tool) / Median(quant));
        std::printf(
            "    cd %s && %s --replace --reduce in.bin out.bin; %s --force --output "
            "quant.png 256 image.png\n",
            own.c_str(), importer.c_str(), kPngquant);
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace
}  // namespace rezirod::bench

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr,
                     "usage: rezirod_reduce_bench <rezirod> <rezirod-import> <work folder> "
                     "[rounds]\n");
        return 2;
    }
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 11;
    if (rounds < 1) return rezirod::bench::Fail("rounds must be at least 1");
    return rezirod::bench::Drive(std::filesystem::absolute(argv[1]).string(),
                                 std::filesystem::absolute(argv[2]).string(), argv[3], rounds);
}
