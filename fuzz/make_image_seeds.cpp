// Writes the seed corpora of the image fuzz target and of the colour fuzz
// target. The image target's: DDS files in every form the reader takes, the
// 24-bit ones included, small damaged headers, and PNG files of several
// colour types (some small enough to be mutated quickly), with colour chunks
// of every kind, whole and damaged. The colour target's: the openings of PNG
// files (signature, IHDR, the colour chunks) with each profile stored
// without compression, so that the profile's own bytes are what mutations
// reach (colour_check.h). The profiles are made by Little CMS: sRGB, a wide
// gamut one, a linear one, one of tabulated curves, and a grey one.
//
//   rezirod_image_fuzz_seeds <image seed folder> <colour seed folder>
#include <lcms2.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/image_files.h"

namespace {

using namespace rezirod::test;

using Seeds = std::vector<std::pair<std::string, Bytes>>;
using Chunks = std::vector<std::pair<std::string, Bytes>>;

void DdsSeeds(Seeds& seeds) {
    const Bytes pixels = DistinctPixels();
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
    // 24 bits a pixel, as an editor writes a flattened image: packed rows
    // (786,560 bytes), a pitch of its own, rows packed by default, levels.
    const auto bits24 = [](std::uint32_t r, std::uint32_t b) {
        return DdsFile().Set(80, 0x40).Set(88, 24).Set(20, 1536).Masks(r, 0xFF00, b, 0);
    };
    dds("b8g8r8", bits24(0xFF0000, 0xFF).Store({.pitch = 1536, .pixelBytes = 3}));
    dds("r8g8b8",
        bits24(0xFF, 0xFF0000).Store({.rgbaOrder = true, .pitch = 1536, .pixelBytes = 3}));
    dds("b8g8r8-pitch-1541",
        bits24(0xFF0000, 0xFF).Set(20, 1541).Store({.pitch = 1541, .pixelBytes = 3}));
    dds("b8g8r8-no-pitch-flag",
        bits24(0xFF0000, 0xFF).Set(8, 0x1007).Set(20, 0).Store({.pitch = 1536, .pixelBytes = 3}));
    dds("r8g8b8-mipmaps",
        bits24(0xFF, 0xFF0000)
            .Add(8, 0x20000)
            .Set(28, 10)
            .Store({.rgbaOrder = true, .pitch = 1536, .extraLevels = 9, .pixelBytes = 3}));
    seeds.emplace_back("dds-headers-alone", DdsFile().Headers());
    seeds.emplace_back("dds-dx10-headers-alone", DdsFile().Dx10(91).Headers());
    seeds.emplace_back("dds-dxt1-headers", DdsFile().Set(80, 0x4).Set(84, 0x31545844).Headers());
    seeds.emplace_back("dds-b8g8r8-headers-alone", bits24(0xFF0000, 0xFF).Headers());
}

Bytes Save(cmsHPROFILE p) {
    cmsUInt32Number size = 0;
    Bytes b;
    if (p && cmsSaveProfileToMem(p, nullptr, &size)) {
        b.resize(size);
        if (!cmsSaveProfileToMem(p, b.data(), &size)) b.clear();
    }
    if (p) cmsCloseProfile(p);
    return b;
}

Bytes RgbProfile(cmsToneCurve* curve, const cmsCIExyYTRIPLE& primaries) {
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    Bytes b = Save(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(curve);
    return b;
}

struct Profiles {
    Bytes srgb, wide, linear, tabulated, grey;
};

Profiles MakeProfiles() {
    const cmsCIExyYTRIPLE srgb{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    const cmsCIExyYTRIPLE wide{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    std::vector<cmsUInt16Number> samples(256);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<cmsUInt16Number>(
            std::lround(std::pow(static_cast<double>(i) / 255.0, 1.8) * 65535));
    cmsToneCurve* grey = cmsBuildGamma(nullptr, 2.2);
    Profiles p{Save(cmsCreate_sRGBProfile()), RgbProfile(cmsBuildGamma(nullptr, 2.2), wide),
               RgbProfile(cmsBuildGamma(nullptr, 1.0), srgb),
               RgbProfile(cmsBuildTabulatedToneCurve16(nullptr, 256, samples.data()), srgb),
               Save(cmsCreateGrayProfile(cmsD50_xyY(), grey))};
    cmsFreeToneCurve(grey);
    return p;
}

void PutBe32(Bytes& b, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
}

Bytes Words(std::initializer_list<std::uint32_t> words) {
    Bytes b;
    for (const std::uint32_t w : words) PutBe32(b, w);
    return b;
}

Bytes Deflate(const Bytes& data, int level) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level);
    out.resize(size);
    return out;
}

// An iCCP chunk's data: the name, its terminator, the compression method,
// then the profile as zlib deflates it at `level` (0: stored).
Bytes Iccp(const std::string& name, const Bytes& profile, int level, std::uint8_t method = 0) {
    Bytes b(name.begin(), name.end());
    b.push_back(0);
    b.push_back(method);
    const Bytes z = Deflate(profile, level);
    b.insert(b.end(), z.begin(), z.end());
    return b;
}

// A colour case: the chunks before the image data, and the colour type of
// the image they go with (grey for a grey profile).
struct ColourCase {
    std::string name;
    Chunks chunks;
    std::uint8_t colourType = 3;
};

// Each kind of colour chunk whole, then damaged. `level` deflates the
// profiles (stored for the colour target's seeds).
std::vector<ColourCase> ColourCases(const Profiles& p, int level) {
    const Bytes srgbChrm = Words({31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000});
    const Bytes wideChrm = Words({31270, 32900, 64000, 33000, 21000, 71000, 15000, 6000});
    Bytes cut = Iccp("half", p.wide, level);
    cut.resize(cut.size() / 2);
    Bytes badAdler = Iccp("bad adler", p.wide, level);
    badAdler.back() ^= 0x5A;
    // The first block's header, past the name, its terminator, the method
    // and the zlib header: final, of the reserved type 3.
    const std::string badName = "bad zlib";
    Bytes badZlib = Iccp(badName, p.wide, level);
    badZlib[badName.size() + 4] = 0xFF;
    return {
        {"srgb", {{"sRGB", {0}}}},
        {"gama-srgb", {{"gAMA", Words({45455})}}},
        {"gama-linear", {{"gAMA", Words({100000})}}},
        {"chrm-srgb-gama", {{"gAMA", Words({45455})}, {"cHRM", srgbChrm}}},
        {"chrm-wide", {{"cHRM", wideChrm}}},
        {"chrm-wide-gama-1.8", {{"gAMA", Words({55556})}, {"cHRM", wideChrm}}},
        {"iccp-srgb", {{"iCCP", Iccp("sRGB built-in", p.srgb, level)}}},
        {"iccp-wide", {{"iCCP", Iccp("Wide RGB", p.wide, level)}}},
        {"iccp-linear", {{"iCCP", Iccp("Linear RGB", p.linear, level)}}},
        {"iccp-tabulated", {{"iCCP", Iccp("Tabulated", p.tabulated, level)}}},
        {"iccp-grey", {{"iCCP", Iccp("sGray", p.grey, level)}}, 0},
        {"iccp-and-srgb", {{"iCCP", Iccp("Wide RGB", p.wide, level)}, {"sRGB", {0}}}},
        {"iccp-wide-with-gama-chrm",
         {{"gAMA", Words({45455})}, {"cHRM", srgbChrm}, {"iCCP", Iccp("Wide", p.wide, level)}}},
        // Damaged.
        {"iccp-zlib-cut-in-half", {{"iCCP", cut}}},
        {"iccp-bad-adler", {{"iCCP", badAdler}}},
        {"iccp-bad-zlib", {{"iCCP", badZlib}}},
        {"iccp-method-1", {{"iCCP", Iccp("method 1", p.wide, level, 1)}}},
        {"iccp-empty-name", {{"iCCP", Iccp("", p.wide, level)}}},
        {"iccp-name-80", {{"iCCP", Iccp(std::string(80, 'n'), p.wide, level)}}},
        {"iccp-leading-space", {{"iCCP", Iccp(" Wide", p.wide, level)}}},
        {"iccp-not-a-profile", {{"iCCP", Iccp("noise", Bytes(300, 0x5C), level)}}},
        {"iccp-profile-cut",
         {{"iCCP", Iccp("cut", Bytes(p.srgb.begin(), p.srgb.begin() + 200), level)}}},
        {"iccp-rgb-on-grey", {{"iCCP", Iccp("Wide RGB", p.wide, level)}}, 0},
        {"gama-0", {{"gAMA", Words({0})}}},
        {"gama-short", {{"gAMA", Bytes{0, 1}}}},
        {"chrm-white-y-0", {{"cHRM", Words({31270, 0, 64000, 33000, 30000, 60000, 15000, 6000})}}},
        {"chrm-zeros", {{"cHRM", Bytes(32, 0)}}},
        {"chrm-collinear",
         {{"cHRM", Words({31270, 32900, 10000, 10000, 20000, 20000, 30000, 30000})}}},
        {"chrm-short", {{"cHRM", Bytes(20, 1)}}},
    };
}

// A 512 x 512 image that compresses to little: stripes of a palette, or of
// grey.
PngFile SmallImage(std::uint8_t colourType) {
    PngFile png;
    png.colourType = colourType;
    if (colourType == 3) {
        png.bitDepth = 1;
        png.palette = {0, 0, 0, 255, 128, 0};
        png.transparency = {0};
        for (std::size_t y = 0; y < 512; ++y)
            png.rows.insert(png.rows.end(), 64, (y & 1) ? 0x55 : 0x33);
    } else {
        for (std::size_t y = 0; y < 512; ++y)
            for (std::size_t x = 0; x < 512; ++x)
                png.rows.push_back(static_cast<std::uint8_t>(x ^ (y & 0xF0)));
    }
    return png;
}

void PngSeeds(Seeds& seeds, const Profiles& profiles) {
    PngFile stripes = SmallImage(3);
    seeds.emplace_back("png-palette-1-bit", EncodePng(stripes));
    PngFile flat;
    for (std::size_t y = 0; y < 512; ++y)
        for (std::size_t x = 0; x < 512; ++x) flat.rows.insert(flat.rows.end(), {10, 20, 30, 40});
    seeds.emplace_back("png-rgba-flat", EncodePng(flat));
    // In stored blocks, so that mutations reach the pixels' own bytes (and
    // the zlib checksum tells them).
    PngFile stored = flat;
    stored.stored = true;
    seeds.emplace_back("png-rgba-flat-stored", EncodePng(stored));
    PngFile flat16;
    flat16.bitDepth = 16;
    for (std::size_t i = 0; i < 512 * 512; ++i)
        flat16.rows.insert(flat16.rows.end(), {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xFF});
    flat.width = 16;
    flat.height = 16;
    flat.rows.resize(16 * 16 * 4);
    seeds.emplace_back("png-rgba-16x16", EncodePng(flat));
    // Full images of noise, as editors save photographs.
    seeds.emplace_back("png-gray-16", EncodePng(MakePngCase(0, 16, true).file));
    seeds.emplace_back("png-palette-4", EncodePng(MakePngCase(3, 4, true).file));

    // The colour chunks, over small images; a 16-bit one for the 16-bit
    // conversion.
    for (const ColourCase& c : ColourCases(profiles, 9)) {
        PngFile png = SmallImage(c.colourType);
        png.extraChunks = c.chunks;
        seeds.emplace_back("png-" + c.name, EncodePng(png));
    }
    flat16.extraChunks = {{"iCCP", Iccp("Wide RGB", profiles.wide, 9)}};
    seeds.emplace_back("png-rgba-16-iccp-wide", EncodePng(flat16));
    flat16.extraChunks = {{"gAMA", Words({100000})}};
    seeds.emplace_back("png-rgba-16-gama-linear", EncodePng(flat16));
    // A profile after the image data, where it says nothing of it.
    PngFile late = SmallImage(3);
    Bytes file = EncodePng(late);
    const Bytes iend(file.end() - 12, file.end());
    file.resize(file.size() - 12);
    const Bytes chunk = PngChunk("iCCP", Iccp("Wide RGB", profiles.wide, 9));
    file.insert(file.end(), chunk.begin(), chunk.end());
    file.insert(file.end(), iend.begin(), iend.end());
    seeds.emplace_back("png-iccp-after-idat", file);
}

// The colour target's seeds: each file's opening, up to its image data.
Seeds ColourSeeds(const Profiles& profiles) {
    Seeds seeds;
    for (const ColourCase& c : ColourCases(profiles, 0)) {
        PngFile png = SmallImage(c.colourType);
        png.extraChunks = c.chunks;
        png.rows.clear();
        Bytes file = EncodePng(png);
        // Signature, IHDR, PLTE and tRNS where they are, the chunks; the
        // empty image data and IEND go.
        std::size_t at = 8;
        while (at + 8 <= file.size() &&
               std::string(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           file.begin() + static_cast<std::ptrdiff_t>(at + 8)) != "IDAT") {
            const std::size_t length = static_cast<std::size_t>(file[at]) << 24 |
                                       static_cast<std::size_t>(file[at + 1]) << 16 |
                                       static_cast<std::size_t>(file[at + 2]) << 8 | file[at + 3];
            at += 12 + length;
        }
        file.resize(at);
        seeds.emplace_back(c.name, file);
    }
    return seeds;
}

bool WriteAll(const std::filesystem::path& folder, const Seeds& seeds) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (const auto& [name, bytes] : seeds) {
        if (!WriteBytes((folder / name).string(), bytes)) {
            std::fprintf(stderr, "rezirod_image_fuzz_seeds: cannot write '%s'\n",
                         (folder / name).c_str());
            return false;
        }
    }
    std::printf("rezirod_image_fuzz_seeds: %zu seeds in %s\n", seeds.size(), folder.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: rezirod_image_fuzz_seeds <image seed folder> <colour seed folder>\n");
        return 2;
    }
    const Profiles profiles = MakeProfiles();
    for (const Bytes* p :
         {&profiles.srgb, &profiles.wide, &profiles.linear, &profiles.tabulated, &profiles.grey})
        if (p->empty()) {
            std::fprintf(stderr, "rezirod_image_fuzz_seeds: Little CMS made no profile\n");
            return 1;
        }
    Seeds image;
    DdsSeeds(image);
    PngSeeds(image, profiles);
    return WriteAll(argv[1], image) && WriteAll(argv[2], ColourSeeds(profiles)) ? 0 : 1;
}
