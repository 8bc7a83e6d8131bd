// The tool's console: standard output carries exactly the tool's own texts,
// standard error one line per problem, each beginning "rezirod: ".
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "container/walk_output.h"
#include "platform/interrupt.h"

namespace rezirod {

// Writes DDS images as files in the current folder and prints to the console.
//
// Each print reaches standard output at once, whatever it is (a terminal, a
// pipe, a file), and a file's rename onto its name and the print of that name
// are one step for an interruption (which waits between the two): so what a
// reader of standard output has received names exactly the files stored.
// A name that cannot be printed whole (a full disk, a closed pipe) ends the
// run there: its file is removed, as are the temporaries written ahead.
class ConsoleOutput final : public WalkOutput {
public:
    std::unique_ptr<StagedImage> StageImage(const std::string& name,
                                            std::span<const std::uint8_t> image,
                                            std::string& reason) override;
    std::unique_ptr<StagedImage> TryStageImage(const std::string& name,
                                               std::span<const std::uint8_t> image,
                                               std::string& reason, bool& noSpace) override;
    void Print(std::string_view text) override;
    void Diagnose(std::string_view line) override;

    // Flushes standard output; false, with a diagnostic, when what was
    // printed could not all be written (a full disk, a closed pipe).
    bool Finish();

private:
    class StagedDds;
    bool Flush();  // false when standard output failed now or before
    // Ends the run once a name could not be printed whole.
    [[noreturn]] void EndUntold();
    // Temporaries thrown away on any thread that could not be removed: each
    // is named on standard error before the next thing this thread gives.
    void KeepLeftLine(std::string line);
    void GiveLeftLines();

    bool m_outputFailed = false;
    int m_outputError = 0;
    // From a file's rename until its name is printed.
    std::optional<InterruptionsDeferred> m_naming;
    std::string m_namingPath;  // the file renamed, while m_naming lives
    std::mutex m_leftMutex;
    std::vector<std::string> m_leftLines;  // under m_leftMutex
};

}  // namespace rezirod
