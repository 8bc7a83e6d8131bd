// A walk output that keeps everything in memory, for tests of the walk.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "container/walk_output.h"

namespace rezirod::test {

class RecordingOutput final : public WalkOutput {
public:
    bool StoreImage(const std::string& name, std::span<const std::uint8_t> image,
                    std::string& reason) override {
        if (failWrites) {
            reason = "refused by the test";
            return false;
        }
        stored.push_back(name);
        images[name].assign(image.begin(), image.end());
        return true;
    }
    void Print(std::string_view text) override { printed += text; }
    void Diagnose(std::string_view line) override { diagnostics.emplace_back(line); }

    bool failWrites = false;
    std::vector<std::string> stored;  // in the order written
    std::map<std::string, std::vector<std::uint8_t>> images;
    std::string printed;
    std::vector<std::string> diagnostics;
};

}  // namespace rezirod::test
