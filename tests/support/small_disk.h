// A small file system of its own for a test, to fill: a tmpfs of a given
// size mounted on a fresh folder, unmounted and removed when the object goes.
// Only root (or a process with CAP_SYS_ADMIN) may mount one; elsewhere
// Mounted() is false and the test that needs it is skipped.
#pragma once

#include <cstdint>
#include <string>

#include "support/temp_dir.h"

namespace rezirod::test {

class SmallDisk {
public:
    explicit SmallDisk(std::uint64_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return m_mounted; }
    const std::string& path() const { return m_folder.path(); }
    std::string operator/(const std::string& name) const { return m_folder / name; }
    std::vector<std::string> List() const { return m_folder.List(); }

private:
    TempDir m_folder;
    bool m_mounted = false;
};

}  // namespace rezirod::test
