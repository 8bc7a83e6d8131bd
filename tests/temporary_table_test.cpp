// The table of open temporaries that the handler of an interruption empties:
// what it lists, and the race between writers and a handler that stops the
// table while they publish, make and rename their files.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/temporary_table.h"

namespace rezirod {
namespace {

using Table = TemporaryTable<char>;

TEST(TemporaryTable, StopRemovesExactlyWhatIsPublished) {
    auto table = std::make_unique<Table>();
    const char a[] = "a", b[] = "b", c[] = "c";
    const int sa = table->Publish(a);
    const int sb = table->Publish(b);
    const int sc = table->Publish(c);
    ASSERT_GE(sa, 0);
    EXPECT_NE(sa, sb);
    EXPECT_NE(sb, sc);
    EXPECT_TRUE(table->Withdraw(sb));  // renamed: not a temporary any more
    EXPECT_FALSE(table->Stopping());

    std::vector<std::string> removed;
    table->Stop([&](const char* path) { removed.push_back(path); });
    EXPECT_EQ(removed, (std::vector<std::string>{"a", "c"}));
    EXPECT_TRUE(table->Stopping());
    // Once stopping, a withdrawn name may still be read by the handler.
    EXPECT_FALSE(table->Withdraw(sc));
    table->EnterCreating();
    table->EnterCreating();
    table->LeaveCreating();
    EXPECT_EQ(table->Creating(), 1);
}

// The file whose name is being told is either withdrawn by its writer or
// taken by the handler, never both: once taken, the writer learns so and
// leaves the name allocated for the handler.
TEST(TemporaryTable, TheNameBeingToldIsTakenByTheHandlerOrWithdrawnNeverBoth) {
    auto table = std::make_unique<Table>();
    const char told[] = "told", stalled[] = "stalled";
    EXPECT_EQ(table->TakeNaming(), nullptr);
    table->PublishNaming(told);
    EXPECT_TRUE(table->WithdrawNaming());  // its name was written
    EXPECT_EQ(table->TakeNaming(), nullptr);
    table->PublishNaming(stalled);
    EXPECT_EQ(table->TakeNaming(), stalled);  // the handler stopped waiting
    EXPECT_FALSE(table->WithdrawNaming());
    EXPECT_EQ(table->TakeNaming(), nullptr);
}

TEST(TemporaryTable, AFullTableRefusesAndASlotGivenBackIsTakenAgain) {
    auto table = std::make_unique<Table>();
    const char name[] = "x";
    for (std::size_t i = 0; i < Table::kSlots; ++i) ASSERT_GE(table->Publish(name), 0) << i;
    EXPECT_EQ(table->Publish(name), -1);
    EXPECT_TRUE(table->Withdraw(7));
    EXPECT_EQ(table->Publish(name), 7);
}

// Writers on several threads follow the file layer's steps: count as
// creating, publish the name, look at the flag, make the file, look again,
// stop counting, rename, withdraw. The handler runs on one of them (a signal
// lands on any thread), at one of those steps, and that writer never goes
// on; the handler stops the table and waits until no other writer is
// creating, and the process would end there. At that moment no made and
// unrenamed file may be left: each was removed either by the handler or by
// its own writer.
TEST(TemporaryTable, NoTemporarySurvivesAStopOnAnyThreadAtAnyStep) {
    constexpr std::size_t kWriters = 6;
    constexpr std::size_t kFiles = 3000;
    enum State : int { kNone, kMade, kRenamed };
    struct File {
        char name[24];
        std::atomic<int> state{kNone};
    };
    for (int step = 0; step < 4; ++step) {
        auto table = std::make_unique<Table>();
        auto files = std::make_unique<File[]>(kWriters * kFiles);
        for (std::size_t i = 0; i < kWriters * kFiles; ++i)
            std::snprintf(files[i].name, sizeof files[i].name, "%zu", i);
        std::atomic<int> leftAtTheEnd{-1};

        // The handler, on a thread that is creating (`mine` 1) or not: what
        // is left once it is done is what the ended process would leave.
        auto handler = [&](int mine) {
            table->Stop([&](const char* path) {
                int expected = kMade;
                files[std::strtoul(path, nullptr, 10)].state.compare_exchange_strong(expected,
                                                                                     kNone);
            });
            while (table->Creating() > mine) std::this_thread::yield();
            int left = 0;
            for (std::size_t i = 0; i < kWriters * kFiles; ++i)
                left += files[i].state.load() == kMade;
            leftAtTheEnd.store(left);
        };
        // Writer 0 is interrupted at its 500th file, at `step`.
        auto writer = [&](std::size_t w) {
            for (std::size_t k = 0; k < kFiles; ++k) {
                const bool interrupted = w == 0 && k == 500;
                File& file = files[w * kFiles + k];
                table->EnterCreating();
                if (interrupted && step == 0) return handler(1);
                const int slot = table->Publish(file.name);
                ASSERT_GE(slot, 0);
                if (interrupted && step == 1) return handler(1);
                if (table->Stopping()) {
                    table->Withdraw(slot);
                    table->LeaveCreating();
                    return;
                }
                file.state.store(kMade);
                if (interrupted && step == 2) return handler(1);
                if (table->Stopping()) {
                    file.state.store(kNone);
                    table->Withdraw(slot);
                    table->LeaveCreating();
                    return;
                }
                table->LeaveCreating();
                int expected = kMade;  // the rename of a file the handler removed fails
                file.state.compare_exchange_strong(expected, kRenamed);
                if (interrupted && step == 3) return handler(0);
                table->Withdraw(slot);
            }
        };
        std::vector<std::thread> writers;
        for (std::size_t w = 0; w < kWriters; ++w) writers.emplace_back(writer, w);
        for (auto& t : writers) t.join();
        EXPECT_EQ(leftAtTheEnd.load(), 0) << "interrupted at step " << step;
    }
}

}  // namespace
}  // namespace rezirod
