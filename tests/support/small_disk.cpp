/*
 * Mounts a tmpfs over a fresh temporary folder and unmounts it in the destructor body, which runs
 * before the folder member removes itself.
 */
#include "support/small_disk.h"

#include <sys/mount.h>

namespace rezirod::test {

SmallDisk::SmallDisk(std::uint64_t bytes) {
    if (m_folder.path().empty()) return;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    m_mounted = ::mount("tmpfs", m_folder.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                        options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
    if (m_mounted) ::umount2(m_folder.path().c_str(), MNT_DETACH);
}

}  // namespace rezirod::test
