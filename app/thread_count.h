// How many threads extraction runs on: REZIROD_THREADS when it is set, else
// the processors this process may use, up to kDefaultThreadCap.
#pragma once

#include <optional>
#include <string>

namespace rezirod {

// Past this many threads the files are not written faster on the machines
// measured (docs/performance.md), so the default stops here.
inline constexpr unsigned kDefaultThreadCap = 12;

// The largest value REZIROD_THREADS may take.
inline constexpr unsigned kMaxThreads = 256;

// The default: AvailableProcessors(), at most kDefaultThreadCap.
unsigned DefaultThreadCount();

// Reads `value` (REZIROD_THREADS as set, or null when unset): a whole number
// from 1 to kMaxThreads in decimal digits alone. On a bad value, nothing,
// with `line` the diagnostic.
std::optional<unsigned> ThreadCountSetting(const char* value, std::string& line);

}  // namespace rezirod
