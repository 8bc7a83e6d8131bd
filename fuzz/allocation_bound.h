// The fuzz targets' bound on a single allocation.
//
// No allocation the walks or the image readers make may pass 2 MiB: that is
// exactly each walking thread's block for its image and texture buffer
// (container/extract_pipeline.cpp), the same whatever the input; no
// container a fuzz input describes passes 1.5 MiB, and the image readers
// allocate no pixel buffer, only a few rows, the inflate window of a PNG and
// ancillary chunks held to 64 KiB each. An AllocationBound holds that bound
// over the target's own calls while it lives, on every thread, and an
// allocation past it aborts like a crash, naming its size.
//
// The reducer's target holds a bound of its own, kReduceAllocationBound: the
// reducer allocates per image what its histogram needs (texture/reduce.h),
// and its largest block, the colours of a texture whose every pixel may
// change, is 262,145 colours of 20 bytes (5,242,900 bytes) whatever the
// image; 6 MiB leaves room for that and for nothing twice as large.
//
// The targets hold the bound themselves rather than through libFuzzer's
// -malloc_limit_mb, which counts libFuzzer's own buffers as well: the scratch
// vector of its cross-over, sized to the length limit, doubles when that
// limit grows past it, so that the image target's run, its limit grown from
// 1,398,228 to 1,398,248 bytes, once ended on an allocation of 2,796,456 bytes
// that no reader made.
//
// The bound needs the allocation hooks of AddressSanitizer, so it holds in
// the fuzzers and in the replays built with the sanitizers; elsewhere an
// AllocationBound does nothing.
#pragma once

#include <cstddef>

namespace rezirod {

inline constexpr std::size_t kFuzzAllocationBound = 2 * 1024 * 1024;
inline constexpr std::size_t kReduceAllocationBound = 6 * 1024 * 1024;

class AllocationBound {
public:
    explicit AllocationBound(std::size_t bound = kFuzzAllocationBound);
    ~AllocationBound();
    AllocationBound(const AllocationBound&) = delete;
    AllocationBound& operator=(const AllocationBound&) = delete;
};

}  // namespace rezirod
