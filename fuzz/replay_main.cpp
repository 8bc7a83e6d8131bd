// Runs the fuzz target over saved inputs without the fuzzer, so that every
// input that once broke the walk, and the seed corpus, are replayed by the
// ordinary test build as well.
//
//   rezirod_fuzz_replay <file or folder>...
//
// Folders are read recursively. An input that breaks an invariant aborts the
// run; a folder without inputs is a failure too, so that a wrong path cannot
// pass for a clean replay.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/byte_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

bool Replay(const fs::path& path) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    if (ec || !in) {
        std::fprintf(stderr, "replay: cannot read '%s'\n", path.c_str());
        return false;
    }
    // Exactly as many bytes as the input has, so that a read past its end is
    // past the end of the allocation.
    rezirod::ByteBuffer bytes = rezirod::ByteBuffer::Allocate(static_cast<std::size_t>(size));
    if (bytes.empty() ||
        !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        std::fprintf(stderr, "replay: cannot read '%s'\n", path.c_str());
        return false;
    }
    std::fprintf(stderr, "replay: %s (%ju bytes)\n", path.c_str(), size);
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        const fs::path arg(argv[i]);
        std::error_code ec;
        if (fs::is_directory(arg, ec)) {
            std::vector<fs::path> files;
            for (auto it = fs::recursive_directory_iterator(arg, ec);
                 !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
                if (it->is_regular_file(ec)) files.push_back(it->path());
            if (ec) {
                std::fprintf(stderr, "replay: cannot list '%s': %s\n", argv[i],
                             ec.message().c_str());
                return 1;
            }
            if (files.empty()) {
                std::fprintf(stderr, "replay: no inputs in '%s'\n", argv[i]);
                return 1;
            }
            std::sort(files.begin(), files.end());
            for (const auto& f : files) {
                if (!Replay(f)) return 1;
                ++replayed;
            }
        } else {
            if (!Replay(arg)) return 1;
            ++replayed;
        }
    }
    if (replayed == 0) {
        std::fprintf(stderr, "replay: no inputs found\n");
        return 1;
    }
    std::printf("replay: %zu inputs, no invariant broken\n", replayed);
    return 0;
}
