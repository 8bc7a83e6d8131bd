// A walk output that keeps everything in memory, for tests of the walk.
#pragma once

#include <chrono>
#include <map>
#include <memory>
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
    std::unique_ptr<StagedImage> StageImage(const std::string& name,
                                            std::span<const std::uint8_t> image,
                                            std::string& reason) override {
        if (slow.count(name)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::lock_guard<std::mutex> guard(m_mutex);
        if (failWrites || refuse.count(name)) {
            reason = "refused by the test";
            return nullptr;
        }
        return std::make_unique<Staged>(*this, name, image);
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
    // Stored once committed, on the walk's thread.
    class Staged final : public StagedImage {
    public:
        Staged(RecordingOutput& output, const std::string& name,
               std::span<const std::uint8_t> image)
            : m_output(output), m_name(name), m_image(image.begin(), image.end()) {}
        bool Commit(std::string&) override {
            const std::lock_guard<std::mutex> guard(m_output.m_mutex);
            m_output.stored.push_back(m_name);
            m_output.images[m_name] = std::move(m_image);
            return true;
        }

    private:
        RecordingOutput& m_output;
        std::string m_name;
        std::vector<std::uint8_t> m_image;
    };

    std::mutex m_mutex;
};

}  // namespace rezirod::test
