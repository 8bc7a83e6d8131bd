// The command line: rezirod [-s | -l | -h] [-p | -i] <file>
#pragma once

#include <cstdint>
#include <string>

#include "container/output_form.h"

namespace rezirod {

enum class RunMode : std::uint8_t {
    kExtract = 1,  // the default, and -s
    kList = 2,     // -l: does no work at all
};

struct ArgScan {
    RunMode mode = RunMode::kExtract;
    OutputForm form = OutputForm::kDds;  // -p: RGBA PNG files, -i: indexed ones
    std::string path;
    bool usage = false;  // -h was given: nothing else counts
};

// Scans the arguments after the program's name. A switch is an argument that
// starts with a dash, and only its second byte counts: h or H asks for the
// usage at once, l or L selects kList, s or S kExtract, p or P writes RGBA
// PNG files and i or I indexed ones instead of DDS files, anything else is
// ignored. Any other argument is the path; the last one wins, and so do the
// last mode switch and the last form switch.
ArgScan ScanArgs(int argc, const char* const* argv);

// ScanArgs, which prints the usage and ends the process when asked to (so
// `usage` is never set in what it returns).
ArgScan ParseArgs(int argc, const char* const* argv);

// Prints the banner and the usage line and ends the process with status 0.
[[noreturn]] void PrintUsage();

// Carries out the scan's mode on the container at its path, writing files of
// its form; returns the process's exit status.
int Run(const ArgScan& scan);

}  // namespace rezirod
