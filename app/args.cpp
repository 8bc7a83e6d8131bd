/*
 * Turns the command line into an ArgScan in one pass from left to right, later arguments
 * overwriting earlier ones; ScanArgs only records a usage request, and ParseArgs acts on it.
 */
#include "app/args.h"

namespace rezirod {

ArgScan ScanArgs(int argc, const char* const* argv) {
    ArgScan scan;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-') {
            scan.path = arg;
            continue;
        }
        // A lone dash reads its terminating zero here and falls to the default, as does --help,
        // whose second byte is another dash.
        switch (arg[1]) {
            case 'h':
            case 'H':
                scan.usage = true;
                return scan;
            case 'l':
            case 'L':
                scan.mode = RunMode::kList;
                break;
            case 's':
            case 'S':
                scan.mode = RunMode::kExtract;
                break;
            case 'p':
            case 'P':
                scan.form = OutputForm::kPng;
                break;
            case 'i':
            case 'I':
                scan.form = OutputForm::kIndexedPng;
                break;
            default:
                break;
        }
    }
    return scan;
}

ArgScan ParseArgs(int argc, const char* const* argv) {
    ArgScan scan = ScanArgs(argc, argv);
    if (scan.usage) PrintUsage();
    return scan;
}

}  // namespace rezirod
