// Results made on several threads, delivered by one thread in sequence
// order: a reorder buffer.
//
// Items are numbered as they are added, from 0, and each holds a job of its
// user's. Any thread may work on any item and put its results, in the
// item's own order; one thread delivers them: every result of the first
// item not yet let go of, then, once that item is over (no result is to
// come), those of the next. So the results come out in the order that one
// thread working through the items in turn gives them, however the work
// interleaves.
//
// The stop rule. An item that finds the run must end there (its input could
// not be read) becomes the stop point: its results are the last delivered.
// Whatever an item after it puts is thrown away, and such an item is let go
// of unseen once it is over. A result is decided only once its own item and
// every item before it have read their input (ReadThrough): until then a
// read that fails may still make an earlier item the stop point.
//
// The staged count: the results put and not yet delivered or thrown away
// that hold something the run must bound (Result::Staged(): for extraction
// an image written under its temporary name). They are counted until their
// delivery is over, so that the bound holds for those being delivered too.
//
// Not locked itself: one lock guards it and its user's state together, as a
// step of the run changes both at once. Deliver lets go of that lock while
// it delivers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

namespace rezirod {

// What Deliver did.
enum class Delivered {
    kNothing,  // no result was ready and no item was over
    kLetGo,    // items wholly delivered before were let go of; no result was ready
    kResults,  // results were delivered (and their staged ones uncounted)
};

// `Job` is the user's part of an item; `Result` says with Staged() whether it
// counts as staged.
template <typename Job, typename Result>
class OrderedDelivery {
public:
    static constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

    // One item: its job, with its place in the sequence and its results.
    // References stay valid from Add until the item is let go of.
    class Item : public Job {
    public:
        Item(Job job, std::uint64_t seq) : Job(std::move(job)), m_seq(seq) {}
        std::uint64_t Seq() const { return m_seq; }
        // No result is to come.
        bool Over() const { return m_over; }
        // A result put is not yet delivered.
        bool HoldsResults() const { return !m_results.empty(); }
        // A result put and not yet delivered is staged.
        bool HoldsStaged() const {
            return std::any_of(m_results.begin(), m_results.end(),
                               [](const Result& r) { return r.Staged(); });
        }

    private:
        friend class OrderedDelivery;
        std::uint64_t m_seq;
        bool m_read = false;
        bool m_over = false;
        std::deque<Result> m_results;  // in the order put
    };

    // A new item, the last in the sequence.
    Item& Add(Job job) {
        m_items.emplace_back(std::move(job), m_next++);
        AdvanceFirstUnread();
        return m_items.back();
    }
    // The item of sequence number `seq`, while it is held; else null.
    Item* At(std::uint64_t seq) {
        if (m_items.empty() || seq < m_items.front().m_seq) return nullptr;
        const std::uint64_t at = seq - m_items.front().m_seq;
        return at < m_items.size() ? &m_items[static_cast<std::size_t>(at)] : nullptr;
    }
    // The sequence number of the first item held, or of the next added.
    std::uint64_t First() const { return m_items.empty() ? m_next : m_items.front().m_seq; }
    // The sequence number the next item added takes: the number added so far.
    std::uint64_t Next() const { return m_next; }
    // Items added and not yet let go of.
    std::size_t Held() const { return m_items.size(); }
    bool Empty() const { return m_items.empty(); }
    // Results staged and not yet delivered or thrown away.
    std::size_t Staged() const { return m_staged; }

    // The item has read its input; when `stops`, it could not, and is the
    // stop point (unless one before it already is).
    void Read(Item& item, bool stops) {
        item.m_read = true;
        if (stops) m_stopAt = std::min(m_stopAt, item.m_seq);
        AdvanceFirstUnread();
    }
    // Appends a result of the item, or throws it away beyond the stop point.
    void Put(Item& item, Result result) {
        if (Beyond(item)) return;
        if (result.Staged()) ++m_staged;
        item.m_results.push_back(std::move(result));
    }
    // No result of the item is to come.
    void End(Item& item) { item.m_over = true; }
    // Throws away the results the item has put and not yet delivered: it is
    // to be worked on again, and to put them again.
    void Reopen(Item& item) {
        Discard(item);
        item.m_over = false;
    }

    bool Stopped() const { return m_stopAt != kNone; }
    // The item lies after the stop point: nothing of it is delivered.
    bool Beyond(const Item& item) const { return item.m_seq > m_stopAt; }
    // This item and every item before it have read their input.
    bool ReadThrough(const Item& item) const { return m_firstUnread > item.m_seq; }
    // Every item before this one is over: delivery waits for it alone.
    bool Awaited(const Item& item) const {
        for (const Item& i : m_items) {
            if (&i == &item) return true;
            if (!i.m_over) return false;
        }
        return true;
    }
    // An item after this one holds a staged result.
    bool StagedAfter(const Item& item) const {
        bool after = false;
        for (const Item& i : m_items) {
            if (after && i.HoldsStaged()) return true;
            after = after || &i == &item;
        }
        return false;
    }
    // Calls `f` on every item held after sequence number `seq`.
    template <typename F>
    void ForEachAfter(std::uint64_t seq, F f) {
        for (Item& i : m_items)
            if (i.m_seq > seq) f(i);
    }

    // Delivers, in sequence order, every result that is there up to the
    // first still to come, calling `deliver(Result&)` for each with `lock`
    // let go, and lets go of the items wholly delivered; an item beyond the
    // stop point is let go of, its results thrown away, once it is over.
    // Called and returns with `lock` held; only one thread delivers.
    template <typename F>
    Delivered Deliver(std::unique_lock<std::mutex>& lock, F deliver) {
        std::vector<Result> ready;
        std::size_t staged = 0;
        const std::size_t held = m_items.size();
        while (!m_items.empty()) {
            Item& item = m_items.front();
            if (Beyond(item)) {
                if (!item.m_over) break;
                Discard(item);
                m_items.pop_front();
                continue;
            }
            for (; !item.m_results.empty(); item.m_results.pop_front()) {
                if (item.m_results.front().Staged()) ++staged;
                ready.push_back(std::move(item.m_results.front()));
            }
            if (!item.m_over) break;
            m_items.pop_front();
        }
        if (ready.empty()) return m_items.size() != held ? Delivered::kLetGo : Delivered::kNothing;
        lock.unlock();
        for (Result& r : ready) deliver(r);
        lock.lock();
        m_staged -= staged;
        return Delivered::kResults;
    }

private:
    void Discard(Item& item) {
        for (const Result& r : item.m_results)
            if (r.Staged()) --m_staged;
        item.m_results.clear();
    }
    // Every item let go of was read.
    void AdvanceFirstUnread() {
        m_firstUnread = std::max(m_firstUnread, First());
        for (const Item* i = At(m_firstUnread); i != nullptr && i->m_read; i = At(m_firstUnread))
            ++m_firstUnread;
    }

    std::deque<Item> m_items;         // in sequence order, from Add until let go of
    std::uint64_t m_next = 0;         // the sequence number of the next item added
    std::uint64_t m_firstUnread = 0;  // every item before it has read its input
    std::uint64_t m_stopAt = kNone;   // the stop point
    std::size_t m_staged = 0;
};

}  // namespace rezirod
