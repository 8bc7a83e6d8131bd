// What the machine gives on several threads, measured beside a benchmark's
// own runs: the same multiply-add loop on one thread and on `threads` at
// once, each thread with the same work. On a machine whose processors are
// a host's shared ones (a virtual machine's, or one processor's two
// threads), work that keeps the arithmetic units busy gains less than the
// thread count, whatever the program; this is the most any such work could
// gain there at that moment.
#pragma once

namespace rezirod::bench {

// How many times the work of one thread `threads` threads did in the same
// wall time (at most `threads`); 0 when the threads could not be had.
double MachineCeiling(unsigned threads);

}  // namespace rezirod::bench
