/*
 * Makes a uniquely named folder and removes its whole tree on destruction. An empty path means
 * that creation failed, and the destructor then touches nothing.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>

namespace rezirod::test {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path().string()) {}

TempDir::TempDir(const std::string& parent) {
    std::string pattern = (std::filesystem::path(parent) / "rezirod-test-XXXXXX").string();
    // mkdtemp fills in the X's in place, so the pattern is the real path only once it succeeds.
    if (mkdtemp(pattern.data())) m_path = pattern;
}

TempDir::~TempDir() {
    if (m_path.empty()) return;
    std::error_code ec;
    // Folders made read-only by a test must be writable again to be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    // The walk above yields only what lies inside the folder, so the folder itself needs its own
    // change.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

std::vector<std::string> TempDir::List() const {
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that cannot be opened gives an empty list, not an exception.
    for (const auto& e : std::filesystem::directory_iterator(m_path, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace rezirod::test
