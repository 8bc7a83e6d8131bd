// A walk output that keeps everything in memory, for tests of the walk.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "container/walk_output.h"

namespace rezirod::test {

class RecordingOutput final : public WalkOutput {
public:
    // Called from several threads at once by a walk on several threads.
    bool StoreImage(const std::string& name, std::span<const std::uint8_t> image,
                    std::string& reason) override {
        if (slow.count(name)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::lock_guard<std::mutex> guard(m_mutex);
        if (failWrites || refuse.count(name)) {
            reason = "refused by the test";
            return false;
        }
        stored.push_back(name);
        images[name].assign(image.begin(), image.end());
        return true;
    }
    void Print(std::string_view text) override {
        printed += text;
        both += text;
    }
    void Diagnose(std::string_view line) override {
        diagnostics.emplace_back(line);
        both += "rezirod: ";
        both += line;
        both += '\n';
    }

    bool failWrites = false;
    std::set<std::string> refuse;     // names whose images cannot be stored
    std::set<std::string> slow;       // names whose images take a while to store
    std::vector<std::string> stored;  // in the order written
    std::map<std::string, std::vector<std::uint8_t>> images;
    std::string printed;
    std::vector<std::string> diagnostics;
    std::string both;  // what was printed and diagnosed, interleaved as the console gives it

private:
    std::mutex m_mutex;
};

}  // namespace rezirod::test
