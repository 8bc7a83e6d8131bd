// The importer's command line:
//
//   rezirod-import [-n | --new-palette] [-r | --reduce[=image|edits]] [--dither]
//                  [--replace] [--palette] [--dry-run] [--images DIR] [-h | --help]
//                  [-V | --version] [--] <container> <output>
//
// Ordinary conventions for a new command: short options may be grouped
// (-nV), "--" ends the options, "-" alone is an operand, exactly two operands.
#pragma once

#include <string>

#include "import/import_options.h"

namespace rezirod {

struct ImportArgs {
    enum class Action {
        kImport,
        kHelp,     // -h, --help: the help on standard output, status 0
        kVersion,  // -V, --version: the version on standard output, status 0
        kMisuse,   // an unknown option or a wrong operand count: `problem`, status 2
    };
    Action action = Action::kImport;
    ImportOptions options;
    bool dryRun = false;  // --dry-run: everything but the write
    std::string images;   // --images DIR: the images' folder; empty: the current one
    std::string container;
    std::string output;
    std::string problem;
};

// Options are read in order: help or version ends the scan where it stands,
// so "-h" works whatever follows it.
ImportArgs ParseImportArgs(int argc, const char* const* argv);

std::string ImportUsageLine();  // "Usage: rezirod-import ...", with its line end
std::string ImportHelpText();
std::string ImportVersionText();

}  // namespace rezirod
