// Threads lent to the pieces of a piece of work (container/piece_helpers.h)
// for the tests: `count` threads that do nothing but help, as the import's
// workers do once they have no job of their own, until they are let go.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "container/piece_helpers.h"

namespace rezirod::test {

class LentThreads {
public:
    explicit LentThreads(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) m_threads.emplace_back([this] { Loop(); });
    }
    ~LentThreads() {
        {
            const std::lock_guard<std::mutex> guard(m_mutex);
            m_closing = true;
        }
        m_cv.notify_all();
        for (std::thread& t : m_threads) t.join();
    }
    LentThreads(const LentThreads&) = delete;
    LentThreads& operator=(const LentThreads&) = delete;

    PieceRunner& Runner() { return m_helpers; }

private:
    void Loop() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            if (m_helpers.Help(lock)) continue;
            if (m_closing) return;
            m_helpers.WaitIdle(lock, m_cv);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_closing = false;
    PieceHelpers m_helpers{
        m_mutex,
        [](void* owner, std::size_t) { static_cast<LentThreads*>(owner)->m_cv.notify_all(); },
        this};
    std::vector<std::thread> m_threads;
};

}  // namespace rezirod::test
