// The tool's console: standard output carries exactly the tool's own texts,
// standard error one line per problem, each beginning "rezirod: ".
#pragma once

#include "container/walk_output.h"

namespace rezirod {

// Writes DDS images as files in the current folder and prints to the console.
class ConsoleOutput final : public WalkOutput {
public:
    bool StoreImage(const std::string& name, std::span<const std::uint8_t> image,
                    std::string& reason) override;
    void Print(std::string_view text) override;
    void Diagnose(std::string_view line) override;

    // Flushes standard output; false, with a diagnostic, when what was
    // printed could not all be written (a full disk, a closed pipe).
    bool Finish();
};

}  // namespace rezirod
