#include "allocation_bound.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define REZIROD_ALLOCATION_HOOKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define REZIROD_ALLOCATION_HOOKS 1
#endif

#ifdef REZIROD_ALLOCATION_HOOKS
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

// The sanitizers' runtime (clang's and gcc's alike) calls these after every
// allocation and before every release; gcc ships no header that declares it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             std::size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace rezirod {

#ifdef REZIROD_ALLOCATION_HOOKS
namespace {

std::atomic<bool> g_held{false};
std::atomic<std::size_t> g_bound{kFuzzAllocationBound};

// Runs inside the allocator, after every allocation of every thread: it
// must not allocate while the bound is held, so the line is formatted on the
// stack and written straight to descriptor 2.
void OnAllocation(const volatile void*, std::size_t size) {
    const std::size_t bound = g_bound.load();
    if (size <= bound || !g_held.exchange(false)) return;
    char line[128];
    const int length = std::snprintf(line, sizeof line,
                                     "allocation bound: %zu bytes allocated at once, past the "
                                     "bound of %zu\n",
                                     size, bound);
    if (length > 0) {
        const ssize_t written = write(2, line, static_cast<std::size_t>(length));
        static_cast<void>(written);
    }
    std::abort();
}

void OnRelease(const volatile void*) {}

bool InstallHooks() { return __sanitizer_install_malloc_and_free_hooks(OnAllocation, OnRelease); }

}  // namespace

AllocationBound::AllocationBound(std::size_t bound) {
    static const bool installed = InstallHooks();
    if (!installed) {
        static_cast<void>(std::fputs("allocation bound: the allocator takes no hook\n", stderr));
        std::abort();
    }
    g_bound.store(bound);
    g_held.store(true);
}

AllocationBound::~AllocationBound() { g_held.store(false); }
#else
AllocationBound::AllocationBound(std::size_t) {}
AllocationBound::~AllocationBound() = default;
#endif

}  // namespace rezirod
