// POSIX implementation of AvailableProcessors.
#include <sched.h>
#include <unistd.h>

#include "platform/processors.h"

namespace rezirod {

unsigned AvailableProcessors() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    // This fails where the kernel's mask is larger than cpu_set_t; the online count below then
    // serves.
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
#endif
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 on failure, which the cast alone would make huge.
    return online > 0 ? static_cast<unsigned>(online) : 1u;
}

}  // namespace rezirod
