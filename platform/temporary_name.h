// The name of the temporary that a file is written to before it replaces its
// target: in the same folder, so that the replacement is one rename on one
// file system, and hidden (a leading dot) while it is incomplete:
//
//   <folder>/.<name>.<process id>.<counter>.tmp
#pragma once

#include <string>

namespace rezirod {

// `separators` are the bytes that end the folder part of a path on this system.
inline std::string TemporaryName(const std::string& path, const char* separators,
                                 unsigned long processId, unsigned counter) {
    const std::size_t cut = path.find_last_of(separators);
    const std::string dir = cut == std::string::npos ? "" : path.substr(0, cut + 1);
    const std::string base = cut == std::string::npos ? path : path.substr(cut + 1);
    return dir + "." + base + "." + std::to_string(processId) + "." + std::to_string(counter) +
           ".tmp";
}

}  // namespace rezirod
