// Threads that would otherwise be idle, lent to the pieces of one piece of
// work (a reduction's looks, texture/reduce_pieces.h): the thread that has
// the work opens a job of N independent pieces and runs pieces of it
// itself; an idle thread of its owner (a worker with no job of its own)
// asks for a piece, runs it, and asks again.
//
// The thread with the work takes pieces too, and waits only once every
// piece has been taken, for those that others are running: so the job ends
// even when no other thread ever helps, no more threads run than the
// owner's, and nothing depends on who ran which piece. Pieces write only
// their own parts of the work, and the thread with the work reads them
// once every one has ended, after the lock that ended each.
//
// It works under its owner's lock, the one its idle threads wait under:
// `wake` tells them that a job was opened (its owner's notify, called with
// the lock held).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "texture/reduce_pieces.h"

namespace rezirod {

class PieceHelpers final : public PieceRunner {
public:
    using Wake = void (*)(void* owner);
    PieceHelpers(std::mutex& mutex, Wake wake, void* owner)
        : m_mutex(mutex), m_wake(wake), m_owner(owner) {}
    PieceHelpers(const PieceHelpers&) = delete;
    PieceHelpers& operator=(const PieceHelpers&) = delete;

    // Called without the owner's lock.
    void Run(std::size_t count, Piece piece, void* context) override {
        Job job{piece, context, count};
        std::unique_lock<std::mutex> lock(m_mutex);
        Open(job);
        m_wake(m_owner);
        while (job.next < job.count) RunOne(job, lock);
        while (job.done < job.count) m_over.wait(lock);
    }

    // An idle thread's turn, with the owner's lock held (let go while the
    // piece runs): runs one piece of an open job; false when none is open.
    bool Help(std::unique_lock<std::mutex>& lock) {
        if (m_first == nullptr) return false;
        RunOne(*m_first, lock);
        return true;
    }

private:
    struct Job {
        Piece piece;
        void* context;
        std::size_t count;
        std::size_t next = 0;  // the next piece to take
        std::size_t done = 0;  // pieces ended
        Job* later = nullptr;  // the next open job
    };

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
    // Takes the job's next piece (the job is closed to others once every
    // piece is taken), runs it with the lock let go, and counts it ended.
    void RunOne(Job& job, std::unique_lock<std::mutex>& lock) {
        const std::size_t i = job.next++;
        if (job.next == job.count) Close(job);
        lock.unlock();
        job.piece(job.context, i);
        lock.lock();
        // The job is the caller's, on its stack: not touched once the last
        // piece is counted.
        if (++job.done == job.count) m_over.notify_all();
    }

    std::mutex& m_mutex;
    const Wake m_wake;
    void* const m_owner;
    std::condition_variable m_over;  // a job's last piece ended
    Job* m_first = nullptr;          // the open jobs, oldest first
};

}  // namespace rezirod
