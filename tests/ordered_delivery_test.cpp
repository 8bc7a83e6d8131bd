#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "container/ordered_delivery.h"

namespace rezirod {
namespace {

struct TestJob {
    int id = 0;
};

// A result names its item and its place among the item's results.
struct TestResult {
    int value = 0;
    bool staged = false;
    bool Staged() const { return staged; }
};

using TestDelivery = OrderedDelivery<TestJob, TestResult>;

class OrderedDeliveryTest : public ::testing::Test {
protected:
    // Delivers what is ready, appending it to `m_delivered`, and what was
    // staged at each result's delivery to `m_stagedWhileDelivering`.
    Delivered DeliverReady() {
        return m_delivery.Deliver(m_lock, [&](TestResult& r) {
            m_delivered.push_back(r.value);
            m_stagedWhileDelivering.push_back(m_delivery.Staged());
        });
    }
    std::vector<TestDelivery::Item*> AddItems(int n) {
        std::vector<TestDelivery::Item*> items;
        for (int i = 0; i < n; ++i) items.push_back(&m_delivery.Add(TestJob{i}));
        return items;
    }
    void Restart() {
        m_delivery = TestDelivery();
        m_delivered.clear();
        m_stagedWhileDelivering.clear();
    }

    std::mutex m_mutex;
    std::unique_lock<std::mutex> m_lock{m_mutex};
    TestDelivery m_delivery;
    std::vector<int> m_delivered;
    std::vector<std::size_t> m_stagedWhileDelivering;
};

// Four items, each giving two results (10 i and 10 i + 1), finished in every
// order: what is delivered after each step is the longest prefix of the
// sequence that is there, and in the end everything, in sequence order.
TEST_F(OrderedDeliveryTest, DeliversInSequenceWhateverOrderItemsFinish) {
    std::array<int, 4> order = {0, 1, 2, 3};
    do {
        Restart();
        std::vector<TestDelivery::Item*> items = AddItems(4);
        std::array<bool, 4> over{};
        for (const int i : order) {
            TestDelivery::Item& item = *items[static_cast<std::size_t>(i)];
            EXPECT_EQ(item.Seq(), static_cast<std::uint64_t>(i));
            m_delivery.Read(item, false);
            m_delivery.Put(item, {10 * i, true});
            m_delivery.Put(item, {10 * i + 1, false});
            m_delivery.End(item);
            over[static_cast<std::size_t>(i)] = true;
            DeliverReady();
            // Every result of the items over before the first one not over.
            std::vector<int> expected;
            for (int j = 0; j < 4 && over[static_cast<std::size_t>(j)]; ++j) {
                expected.push_back(10 * j);
                expected.push_back(10 * j + 1);
            }
            EXPECT_EQ(m_delivered, expected);
        }
        EXPECT_TRUE(m_delivery.Empty());
        EXPECT_EQ(m_delivery.Staged(), 0u);
    } while (std::next_permutation(order.begin(), order.end()));
}

// The first item's results go out as they are put, before it is over; the
// next item's wait for it to end.
TEST_F(OrderedDeliveryTest, TheFirstItemIsDeliveredAsItGoes) {
    std::vector<TestDelivery::Item*> items = AddItems(2);
    m_delivery.Put(*items[1], {10, false});
    m_delivery.End(*items[1]);
    EXPECT_EQ(DeliverReady(), Delivered::kNothing);
    m_delivery.Put(*items[0], {0, false});
    EXPECT_EQ(DeliverReady(), Delivered::kResults);
    EXPECT_EQ(m_delivered, (std::vector<int>{0}));
    EXPECT_TRUE(m_delivery.Awaited(*items[0]));
    EXPECT_FALSE(m_delivery.Awaited(*items[1]));
    m_delivery.End(*items[0]);
    EXPECT_TRUE(m_delivery.Awaited(*items[1]));
    EXPECT_EQ(DeliverReady(), Delivered::kResults);
    EXPECT_EQ(m_delivered, (std::vector<int>{0, 10}));
    // An item over with nothing left is let go of.
    TestDelivery::Item& last = m_delivery.Add(TestJob{2});
    m_delivery.End(last);
    EXPECT_EQ(DeliverReady(), Delivered::kLetGo);
    EXPECT_TRUE(m_delivery.Empty());
    EXPECT_EQ(m_delivery.Next(), 3u);
}

// Item 2 cannot read its input: its results are the last delivered, item 1's
// too though it ends later; what items 3 and 4 put is thrown away and they
// are let go of once over. An item before the stop point that stops moves it
// there.
TEST_F(OrderedDeliveryTest, StopsAtTheStopPoint) {
    std::vector<TestDelivery::Item*> items = AddItems(5);
    m_delivery.Read(*items[2], true);
    EXPECT_TRUE(m_delivery.Stopped());
    EXPECT_FALSE(m_delivery.Beyond(*items[2]));
    EXPECT_TRUE(m_delivery.Beyond(*items[3]));
    m_delivery.Put(*items[2], {20, false});
    m_delivery.End(*items[2]);
    m_delivery.Put(*items[3], {30, true});
    EXPECT_EQ(m_delivery.Staged(), 0u);  // thrown away, never counted
    m_delivery.End(*items[3]);
    m_delivery.Put(*items[0], {0, false});
    m_delivery.End(*items[0]);
    m_delivery.Put(*items[1], {10, false});
    m_delivery.End(*items[1]);
    DeliverReady();
    EXPECT_EQ(m_delivered, (std::vector<int>{0, 10, 20}));
    // Item 4 is still worked on: held until it is over.
    EXPECT_EQ(m_delivery.Held(), 1u);
    m_delivery.End(*items[4]);
    EXPECT_EQ(DeliverReady(), Delivered::kLetGo);
    EXPECT_TRUE(m_delivery.Empty());
    EXPECT_EQ(m_delivered, (std::vector<int>{0, 10, 20}));

    TestDelivery earlier;
    TestDelivery::Item& a = earlier.Add(TestJob{0});
    TestDelivery::Item& b = earlier.Add(TestJob{1});
    earlier.Read(b, true);
    earlier.Read(a, true);
    EXPECT_TRUE(earlier.Beyond(b));
    earlier.Read(b, true);  // a stop after the stop point does not move it
    EXPECT_TRUE(earlier.Beyond(b));
}

// A result is decided once its item and every item before it have read
// their input, whatever order the reads come in.
TEST_F(OrderedDeliveryTest, ReadThroughWaitsForEveryEarlierRead) {
    std::vector<TestDelivery::Item*> items = AddItems(3);
    m_delivery.Read(*items[1], false);
    m_delivery.Read(*items[2], false);
    EXPECT_FALSE(m_delivery.ReadThrough(*items[1]));
    EXPECT_FALSE(m_delivery.ReadThrough(*items[2]));
    m_delivery.Read(*items[0], false);
    EXPECT_TRUE(m_delivery.ReadThrough(*items[0]));
    EXPECT_TRUE(m_delivery.ReadThrough(*items[2]));
    // A new item has read nothing yet; once it has, it is through too.
    TestDelivery::Item& next = m_delivery.Add(TestJob{3});
    EXPECT_FALSE(m_delivery.ReadThrough(next));
    m_delivery.Read(next, false);
    EXPECT_TRUE(m_delivery.ReadThrough(next));
}

// Staged results are counted from Put until their delivery is over (still
// counted while delivered), or until thrown away; others are not counted.
TEST_F(OrderedDeliveryTest, CountsWhatIsStaged) {
    std::vector<TestDelivery::Item*> items = AddItems(3);
    m_delivery.Put(*items[0], {0, true});
    m_delivery.Put(*items[0], {1, false});
    m_delivery.Put(*items[1], {10, true});
    m_delivery.Put(*items[2], {20, true});
    m_delivery.Put(*items[2], {21, true});
    EXPECT_EQ(m_delivery.Staged(), 4u);
    EXPECT_TRUE(m_delivery.StagedAfter(*items[1]));
    EXPECT_TRUE(items[1]->HoldsStaged());
    // Item 2 is to be worked on again: what it put is thrown away.
    m_delivery.Reopen(*items[2]);
    EXPECT_EQ(m_delivery.Staged(), 2u);
    EXPECT_FALSE(m_delivery.StagedAfter(*items[1]));
    EXPECT_FALSE(items[2]->HoldsResults());
    m_delivery.End(*items[0]);
    DeliverReady();
    EXPECT_EQ(m_delivered, (std::vector<int>{0, 1, 10}));
    EXPECT_EQ(m_stagedWhileDelivering, (std::vector<std::size_t>{2, 2, 2}));
    EXPECT_EQ(m_delivery.Staged(), 0u);
}

}  // namespace
}  // namespace rezirod
