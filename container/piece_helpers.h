// Threads that would otherwise be idle, lent to the pieces of one piece of
// work (a reduction's looks, texture/reduce_pieces.h): the thread that has
// the work opens a job of N independent pieces and runs pieces of it
// itself; an idle thread of its owner (a worker with no job of its own)
// asks for a piece, runs it, and asks again.
//
// The thread with the work takes pieces too, and waits only once every
// piece has been taken, for those that others are running (watching their
// count a moment before it sleeps on the lock): so the job ends
// even when no other thread ever helps, no more threads run than the
// owner's, and nothing depends on who ran which piece. Pieces write only
// their own parts of the work, and the thread with the work reads them
// once every one has ended, after the lock that ended each.
//
// It works under its owner's lock, the one its idle threads wait under
// (by WaitIdle, which counts them): a job is opened only when some thread
// is idle, else the thread with the work runs every piece with no lock at
// all; `wake` asks that many idle threads to come (its owner's notify,
// called once the lock is let go). The pieces are taken by an atomic count, so
// the lock is taken twice a job, not twice a piece.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "texture/reduce_pieces.h"

namespace rezirod {

class PieceHelpers final : public PieceRunner {
public:
    using Lock = std::unique_lock<std::mutex>;
    // Asks up to `threads` idle threads to come.
    using Wake = void (*)(void* owner, std::size_t threads);
    PieceHelpers(std::mutex& mutex, Wake wake, void* owner)
        : m_mutex(mutex), m_wake(wake), m_owner(owner) {}
    PieceHelpers(const PieceHelpers&) = delete;
    PieceHelpers& operator=(const PieceHelpers&) = delete;

    // Called without the owner's lock.
    void Run(std::size_t count, Piece piece, void* context) override {
        Job job{piece, context, count};
        // No thread idle (as most of a run, every thread with a job of its
        // own): the pieces here and now, without the lock. A thread that
        // becomes idle meanwhile waits for the next job.
        if (m_idle.load(std::memory_order_relaxed) == 0) {
            RunAll(count, piece, context);
            return;
        }
        Lock lock(m_mutex);
        if (m_idle == 0) {
            lock.unlock();
            RunAll(count, piece, context);
            return;
        }
        Open(job);
        const std::size_t idle = m_idle;
        lock.unlock();
        // The job is open and every idle thread waits on the owner's
        // condition: woken after the lock is let go, they need not wait for
        // it again, and no more are woken than there are pieces to lend.
        m_wake(m_owner, count - 1 < idle ? count - 1 : idle);
        std::size_t mine = 0;
        for (std::size_t i = job.next++; i < count; i = job.next++) {
            piece(context, i);
            ++mine;
        }
        // The pieces that others took are short: a brief watch of the count
        // before sleeping spares most waits a wake-up.
        for (std::size_t spin = 0;
             spin < kSpins && job.done.load(std::memory_order_acquire) + mine < count; ++spin)
            Pause();
        lock.lock();
        Close(job);
        job.done += mine;
        while (job.done < count) m_over.wait(lock);
    }

    // An idle thread's turn, with the owner's lock held (let go while the
    // piece runs): runs one piece of an open job; false when none is left.
    bool Help(Lock& lock) {
        for (Job* job = m_first; job != nullptr; job = job->later) {
            const std::size_t i = job->next++;
            if (i >= job->count) continue;
            lock.unlock();
            job->piece(job->context, i);
            lock.lock();
            // The job is its caller's, on its stack: not touched once its
            // last piece is counted.
            if (++job->done == job->count) m_over.notify_all();
            return true;
        }
        return false;
    }

    // An idle thread's wait on `cv`, counted as idle while it waits.
    void WaitIdle(Lock& lock, std::condition_variable& cv) {
        ++m_idle;
        cv.wait(lock);
        --m_idle;
    }

private:
    struct Job {
        Piece piece;
        void* context;
        std::size_t count;
        std::atomic<std::size_t> next = 0;  // the next piece to take
        // Pieces ended: counted under the lock, watched without it too.
        std::atomic<std::size_t> done = 0;
        Job* later = nullptr;  // the next open job
    };

    static constexpr std::size_t kSpins = 2048;  // some 60 us
    static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    static void RunAll(std::size_t count, Piece piece, void* context) {
        for (std::size_t i = 0; i < count; ++i) piece(context, i);
    }
    void Open(Job& job) {
        Job** end = &m_first;
        while (*end != nullptr) end = &(*end)->later;
        *end = &job;
    }
    void Close(Job& job) {
        Job** at = &m_first;
        while (*at != &job) at = &(*at)->later;
        *at = job.later;
    }

    std::mutex& m_mutex;
    const Wake m_wake;
    void* const m_owner;
    std::condition_variable m_over;  // a job's last piece ended
    Job* m_first = nullptr;          // the open jobs, oldest first
    // Threads in WaitIdle: changed under the lock, read without it too.
    std::atomic<std::size_t> m_idle = 0;
};

}  // namespace rezirod
