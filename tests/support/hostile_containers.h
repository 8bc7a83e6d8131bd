// Containers damaged in every way the walk must survive, and the outcome the
// tool must give for each: one table shared by the end-to-end tests, which run
// the built program over every case, and by the fuzzer, whose seed corpus the
// small cases are.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/container_builder.h"

namespace rezirod::test {

// A container file as its size and the runs of bytes in it that are not
// zero; the rest is left as a hole when the file is written, so that a file
// of gigabytes takes almost no disk.
struct ContainerFile {
    std::uint64_t size = 0;
    std::vector<std::pair<std::uint64_t, Bytes>> pieces;  // (offset, bytes), at rising offsets

    static ContainerFile Of(const Bytes& bytes) { return {bytes.size(), {{0, bytes}}}; }
    // The whole file in memory; for small files only.
    Bytes Flatten() const;
};

// Writes `file` at `path`: sized first, then each piece at its offset.
bool WriteContainerFile(const std::string& path, const ContainerFile& file);

// A file the tool must have written, and the seed of the texture whose image
// it must hold byte for byte.
struct KeptFile {
    std::string name;
    std::uint32_t textureSeed;
};

struct HostileCase {
    std::string name;
    ContainerFile file;
    int status;                  // 1 for damage, 0 for a container that is whole
    std::string says;            // a part of the one line on standard error; empty for status 0
    std::vector<KeptFile> kept;  // every file the run leaves, in the order written
};

// Every case, the large ones included, with the textures that `texture` makes
// from a KeptFile's seed.
using MakeTexture = Texture (*)(std::uint32_t seed);
std::vector<HostileCase> HostileCases(MakeTexture texture = RandomTexture);

// How a case is shown in test output: by its name.
void PrintTo(const HostileCase& c, std::ostream* os);

// A folder for files that are mostly hole: /dev/shm when there is one, where
// reading a hole costs a copy of zeros and no memory; else the system's
// temporary folder, where reading 4 GiB of hole takes a few seconds.
std::string HoleFriendlyFolder();

}  // namespace rezirod::test
