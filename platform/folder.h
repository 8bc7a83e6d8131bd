// The names in a folder, for the importer's look at the files that look
// meant for a texture but are not the names it reads.
#pragma once

#include <string>
#include <vector>

namespace rezirod {

// True where the file system finds a name in any case (Windows): a name
// that differs from the one asked for in case alone is then the same file.
#ifdef _WIN32
inline constexpr bool kNamesIgnoreCase = true;
#else
inline constexpr bool kNamesIgnoreCase = false;
#endif

// The names of the entries of folder `path` (UTF-8 on Windows), without "."
// and "..", sorted by their bytes. False, with the system's reason, when it
// cannot be read.
bool ListFolder(const char* path, std::vector<std::string>& names, std::string& reason);

}  // namespace rezirod
