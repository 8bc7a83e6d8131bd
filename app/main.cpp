// rezirod: extracts the textures of a container as DDS or PNG files.
#include <string>

#include "app/args.h"
#include "app/diagnostic_line.h"
#include "container/messages.h"
#include "platform/interrupt.h"
#include "platform/standard_streams.h"
#include "platform/text.h"

namespace {

int Main(const rezirod::Arguments& args) {
    // Before anything is opened, so that no file takes the number of a
    // closed standard stream and receives what is printed there.
    std::string reason;
    if (!rezirod::EnsureStandardStreams(reason)) {
        const std::string line = rezirod::StreamsClosedLine(reason);
        rezirod::WriteDiagnostic("rezirod: ", line);  // where standard error is open
        return 1;
    }
    if (args.Count() < 2) rezirod::PrintUsage();
    const rezirod::ArgScan scan = rezirod::ParseArgs(args.Count(), args.Argv());
    // Before the first file: an interruption from here on leaves no temporary.
    rezirod::RemoveTemporariesOnInterruption();
    return rezirod::Run(scan);
}

}  // namespace

// On Windows the command line comes as UTF-16 (linked with -municode), so
// that any name Windows can hold arrives whole; it goes on as UTF-8.
#ifdef _WIN32
int wmain(int argc, wchar_t** argv) { return Main(rezirod::Arguments(argc, argv)); }
#else
int main(int argc, char** argv) { return Main(rezirod::Arguments(argc, argv)); }
#endif
