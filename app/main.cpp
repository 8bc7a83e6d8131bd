// rezirod: extracts the textures of a container as DDS files.
#include "app/args.h"
#include "platform/interrupt.h"
#include "platform/text.h"

namespace {

int Main(const rezirod::Arguments& args) {
    if (args.Count() < 2) rezirod::PrintUsage();
    const rezirod::ArgScan scan = rezirod::ParseArgs(args.Count(), args.Argv());
    // Before the first file: an interruption from here on leaves no temporary.
    rezirod::RemoveTemporariesOnInterruption();
    return rezirod::Run(scan.mode, scan.path);
}

}  // namespace

// On Windows the command line comes as UTF-16 (linked with -municode), so
// that any name Windows can hold arrives whole; it goes on as UTF-8.
#ifdef _WIN32
int wmain(int argc, wchar_t** argv) { return Main(rezirod::Arguments(argc, argv)); }
#else
int main(int argc, char** argv) { return Main(rezirod::Arguments(argc, argv)); }
#endif
