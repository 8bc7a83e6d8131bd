/*
 * Prints the usage text, or carries out one extraction and turns its outcome into the exit status.
 * Run settles the thread count first, then gives it to CZorv along with the console.
 */
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/args.h"
#include "app/console.h"
#include "app/thread_count.h"
#include "container/zorv.h"

namespace rezirod {

namespace {
constexpr const char* kVersion = "0.01";
}

// Ends the process with status 0, so control does not return to the caller.
void PrintUsage() {
    std::fprintf(stdout, "rezirod ver.%s by pemrosk\n", kVersion);
    std::fprintf(stdout, "Usage: zorvext <file>\n");
    std::exit(0);
}

int Run(const ArgScan& scan) {
    if (scan.mode != RunMode::kExtract) return 0;
    ConsoleOutput console;
    // A bad thread count is refused before the input is opened.
    std::string line;
    const std::optional<unsigned> threads =
        ThreadCountSetting(std::getenv("REZIROD_THREADS"), line);
    if (!threads) {
        console.Diagnose(line);
        return 1;
    }
    CZorv zorv(console, *threads, scan.form);
    const bool whole = zorv.Extract(scan.path);
    // Finish stands first so that it runs even after a failed extraction.
    return console.Finish() && whole ? 0 : 1;
}

}  // namespace rezirod
