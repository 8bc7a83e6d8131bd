// The table of the temporaries that are open at this moment, which the
// handler of an interruption removes before the process ends.
//
// Writers on any thread publish the name of the temporary they are about to
// make, and withdraw it once the temporary is renamed or removed. The handler
// may run on any thread, at any moment, even inside a writer: so the table is
// a fixed array of atomic pointers (no allocation, no lock), and everything
// the handler does with it is async-signal-safe.
//
// The race between a writer that publishes a new name and a handler that is
// already removing is closed by one flag, sequentially consistent on both
// sides: the handler sets `stopping` before it reads the slots, and a writer
// reads `stopping` after it has published its name (and again after it has
// made its file). Either the handler sees the name, or the writer sees the
// flag; a writer that sees the flag makes no file, or removes the one it made.
// A writer counts itself as creating from before it publishes until it has
// read the flag after making its file; the handler, once it has removed what
// it found, waits until no writer (but one interrupted on its own thread) is
// creating, so that none can make a file after the process has ended.
//
// Beside the temporaries it keeps the one file renamed onto its final name
// whose name is still being written to standard output. A handler that has
// waited for that write as long as it may (the reader of standard output has
// stopped reading) removes that file as its last act, so that the files left
// are still exactly the names the reader receives.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace rezirod {

template <typename Char>
class TemporaryTable {
public:
    static constexpr std::size_t kSlots = 1024;
    static_assert(std::atomic<const Char*>::is_always_lock_free);
    static_assert(std::atomic<bool>::is_always_lock_free);
    static_assert(std::atomic<int>::is_always_lock_free);

    constexpr TemporaryTable() = default;
    TemporaryTable(const TemporaryTable&) = delete;
    TemporaryTable& operator=(const TemporaryTable&) = delete;

    // Publishes `path`, which must stay readable until it is withdrawn. The
    // slot, or -1 when every slot is taken.
    int Publish(const Char* path) noexcept {
        for (std::size_t i = 0; i < kSlots; ++i) {
            const Char* expected = nullptr;
            if (m_slots[i].compare_exchange_strong(expected, path)) return static_cast<int>(i);
        }
        return -1;
    }

    // Takes the name out of `slot`. False when the table is stopping: the
    // handler may still be reading the name, so it must never be freed.
    bool Withdraw(int slot) noexcept {
        m_slots[static_cast<std::size_t>(slot)].store(nullptr);
        return !m_stopping.load();
    }

    bool Stopping() const noexcept { return m_stopping.load(); }

    // From now on every writer gives up; it cannot be undone.
    void BeginStopping() noexcept { m_stopping.store(true); }

    // The handler's work: no name published from now on is kept, and
    // `remove` is called with every name published at this moment.
    template <typename Remove>
    void Stop(Remove remove) noexcept {
        BeginStopping();
        for (auto& slot : m_slots)
            if (const Char* path = slot.load()) remove(path);
    }

    // The file that the announcing thread has just renamed onto its final
    // name and whose name it is telling the reader (InterruptionsDeferred):
    // published after the rename, withdrawn once the name is written. One
    // thread announces, so one slot.
    void PublishNaming(const Char* path) noexcept { m_naming.store(path); }
    // False when the handler took the name: it may still be reading it, so
    // it must never be freed.
    bool WithdrawNaming() noexcept { return m_naming.exchange(nullptr) != nullptr; }
    // The handler's: the name still being told, if any, which is from now on
    // the handler's alone.
    const Char* TakeNaming() noexcept { return m_naming.exchange(nullptr); }

    void EnterCreating() noexcept { m_creating.fetch_add(1); }
    void LeaveCreating() noexcept { m_creating.fetch_sub(1); }
    int Creating() const noexcept { return m_creating.load(); }

private:
    std::array<std::atomic<const Char*>, kSlots> m_slots{};
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_creating{0};
    std::atomic<const Char*> m_naming{nullptr};
};

}  // namespace rezirod
