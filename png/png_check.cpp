// A program of the tests: decodes one PNG file with the reader of this build
// and writes its pixels (blue, green, red, alpha) to a file, so that the same
// tests judge the reader of every build, the Windows one under Wine included.
//
//   rezirod_png_check <file.png> <pixels out>   status 0: decoded; 1: refused,
//                                               the reason on standard output
//   rezirod_png_check --supported               prints yes or no
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "png/png_reader.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--supported") {
        std::printf("%s\n", rezirod::PngSupported() ? "yes" : "no");
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: rezirod_png_check <file.png> <pixels out>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "rezirod_png_check: cannot read '%s'\n", argv[1]);
        return 2;
    }
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    std::vector<std::uint8_t> pixels(rezirod::kPixelBufferSize);
    std::string reason;
    if (!rezirod::ReadPngImage(file, rezirod::PixelBuffer(pixels.data(), pixels.size()), reason)) {
        std::printf("refused: %s\n", reason.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(pixels.data()),
              static_cast<std::streamsize>(pixels.size()));
    return out ? 0 : 2;
}
