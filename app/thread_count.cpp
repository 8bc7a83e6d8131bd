/*
 * Turns the text of a setting into a checked thread count, or takes the capped processor count
 * when there is no text.
 */
#include "app/thread_count.h"

#include <algorithm>

#include "platform/processors.h"

namespace rezirod {

unsigned DefaultThreadCount() { return std::min(AvailableProcessors(), kDefaultThreadCap); }

std::optional<unsigned> ThreadCountSetting(const char* value, std::string& line) {
    if (!value) return DefaultThreadCount();
    const std::string text(value);
    unsigned count = 0;
    bool ok = !text.empty();
    for (const char ch : text) {
        // Testing count before adding a digit keeps it from overflowing on long input: 9999 stops
        // at its fourth digit, with count at 999.
        if (ch < '0' || ch > '9' || count > kMaxThreads) {
            ok = false;
            break;
        }
        count = count * 10 + static_cast<unsigned>(ch - '0');
    }
    // Zero is refused here, while leading zeros pass: 007 gives 7.
    if (ok && count >= 1 && count <= kMaxThreads) return count;
    line = "REZIROD_THREADS must be a whole number from 1 to " + std::to_string(kMaxThreads) +
           ", not '" + text + "'";
    return std::nullopt;
}

}  // namespace rezirod
