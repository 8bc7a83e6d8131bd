#include "bench/machine_ceiling.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace rezirod::bench {
namespace {

// Sixteen independent chains of multiply-adds, so that the loop is held by
// how many the processor can start each cycle, not by their latency; the
// result is kept so that the work is done.
float MultiplyAdds(std::size_t rounds) {
    std::array<float, 16> a{};
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = 1.0f + static_cast<float>(i) * 1e-3f;
    for (std::size_t r = 0; r < rounds; ++r)
        for (float& x : a) x = x * 0.999999f + 1e-7f;
    float sum = 0;
    for (const float x : a) sum += x;
    return sum;
}

// The wall time of `threads` threads each doing the loop, in seconds;
// negative when the threads could not be had.
double Seconds(unsigned threads, std::size_t rounds) {
    std::vector<float> kept(threads);
    std::vector<std::thread> running;
    const auto start = std::chrono::steady_clock::now();
    try {
        for (unsigned t = 0; t < threads; ++t)
            running.emplace_back([&kept, t, rounds] { kept[t] = MultiplyAdds(rounds); });
    } catch (const std::system_error&) {
        for (std::thread& t : running) t.join();
        return -1;
    }
    for (std::thread& t : running) t.join();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    volatile float sink = kept[0];
    (void)sink;
    return seconds;
}

}  // namespace

double MachineCeiling(unsigned threads) {
    constexpr std::size_t kRounds = std::size_t{1} << 23;  // some 50 ms a thread
    const double one = Seconds(1, kRounds);
    const double many = Seconds(threads, kRounds);
    if (one <= 0 || many <= 0) return 0;
    return static_cast<double>(threads) * one / many;
}

}  // namespace rezirod::bench
