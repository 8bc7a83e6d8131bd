// Win32 implementation of AvailableProcessors.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <bit>
#include <cstdint>

#include "platform/processors.h"

namespace rezirod {

unsigned AvailableProcessors() {
    DWORD_PTR process = 0, system = 0;
    // Each set bit is one processor, so a mask of 0b1011 gives 3. The mask can be zero when the
    // process has threads in several processor groups.
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0)
        return static_cast<unsigned>(std::popcount(static_cast<std::uintptr_t>(process)));
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    // This count covers the current processor group only.
    return info.dwNumberOfProcessors > 0 ? static_cast<unsigned>(info.dwNumberOfProcessors) : 1u;
}

}  // namespace rezirod
