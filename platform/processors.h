// How many processors this process may run on: those of its affinity mask
// where the system has one (so that `taskset -c 0,1` gives 2), else all that
// are online. At least 1.
#pragma once

namespace rezirod {

unsigned AvailableProcessors();

}  // namespace rezirod
