// rezirod: extracts the textures of a container as DDS files.
#include "app/args.h"

int main(int argc, char** argv) {
    if (argc < 2) rezirod::PrintUsage();
    return rezirod::Run(rezirod::ParseArgs(argc, argv));
}
