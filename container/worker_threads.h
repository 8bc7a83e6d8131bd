// The worker threads of a run on several threads (extraction's pipeline,
// container/extract_pipeline.h, and the import's, import/import_pipeline.h):
// started as the work comes, each running its owner's loop, and joined
// together at the end.
//
// A system that gives no more threads is no failure: the threads already
// running, the owner's own among them, do the work, which is the same work
// in the same order whatever the count. So a refusal is noted and no thread
// is asked for again.
//
// Not locked itself: only the thread that owns it starts and joins.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace rezirod {

class WorkerThreads {
public:
    WorkerThreads() = default;
    // The owner has told every loop to end before this.
    ~WorkerThreads() { JoinAll(); }
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Starts threads that run `loop` until `count` of them run, or until
    // the system gives no more.
    template <typename Loop>
    void StartUpTo(std::size_t count, const Loop& loop) {
        while (!m_refused && m_threads.size() < count) {
            try {
                m_threads.emplace_back(loop);
            } catch (const std::system_error&) {
                m_refused = true;
            }
        }
    }
    // Whether StartUpTo would start one now.
    bool Wanted(std::size_t count) const { return !m_refused && m_threads.size() < count; }
    std::size_t Count() const { return m_threads.size(); }

    // Tells every loop to end (`closing`, under `mutex`, which the loops
    // read before they wait on `wake`), wakes them and joins them.
    void Stop(std::mutex& mutex, bool& closing, std::condition_variable& wake) {
        {
            const std::lock_guard<std::mutex> guard(mutex);
            closing = true;
        }
        wake.notify_all();
        JoinAll();
    }

    // Waits for every loop to end.
    void JoinAll() {
        for (std::thread& t : m_threads) t.join();
        m_threads.clear();
    }

private:
    std::vector<std::thread> m_threads;
    bool m_refused = false;  // the system gave no more threads
};

}  // namespace rezirod
