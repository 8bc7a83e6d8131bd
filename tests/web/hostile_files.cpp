// rezirod_hostile_files: writes the damaged containers of the end-to-end
// tests (support/hostile_containers.h) into a folder, for the page's tests
// to open in the browser and in the tool alike.
//
//   rezirod_hostile_files <folder> <largest size in bytes>
//
// Each case whose file is no larger than the given size goes to
// <folder>/<case>/<case>.zorv (the larger ones are files of gigabytes, which
// the page reads as the tool does but in no time a test can spend); their
// names are printed, one a line.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/hostile_containers.h"

int main(int argc, char** argv) {
    using namespace rezirod::test;
    if (argc != 3) {
        std::fprintf(stderr, "usage: rezirod_hostile_files <folder> <largest size in bytes>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const unsigned long long largest = std::strtoull(argv[2], nullptr, 10);
    for (const HostileCase& c : HostileCases()) {
        if (c.file.size > largest) continue;
        std::error_code error;
        std::filesystem::create_directories(folder / c.name, error);
        const std::string path = (folder / c.name / (c.name + ".zorv")).string();
        if (error || !WriteContainerFile(path, c.file)) {
            std::fprintf(stderr, "rezirod_hostile_files: cannot write '%s'\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", c.name.c_str());
    }
    return 0;
}
