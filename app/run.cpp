#include <cstdio>
#include <cstdlib>

#include "app/args.h"
#include "app/console.h"
#include "container/zorv.h"

namespace rezirod {

namespace {
constexpr const char* kVersion = "0.01";
}

void PrintUsage() {
    std::fprintf(stdout, "rezirod ver.%s by pemrosk\n", kVersion);
    std::fprintf(stdout, "Usage: zorvext <file>\n");
    std::exit(0);
}

int Run(RunMode mode) {
    ConsoleOutput console;
    CZorv zorv(console);
    if (mode != RunMode::kExtract) return 0;
    const bool whole = zorv.Extract();
    return console.Finish() && whole ? 0 : 1;
}

}  // namespace rezirod
