#pragma once
// A bounded queue that hands blocks of samples from the threads that make them to the threads
// that use them: a push waits while the queue is full, a pop while it is empty, so a fast
// producer runs at most `capacity` blocks ahead and the memory stays small. A producer that waits
// for room is woken once the queue has drained to half: each wake-up (a system call and a
// thread switch on both sides) then lets it push half the queue, not one block.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace ruvo {

template <typename T> class BlockQueue {
public:
    explicit BlockQueue(std::size_t capacity) : m_capacity(capacity ? capacity : 1) {}

    /// Adds `item`, waiting for room; false once the queue was closed (the item is dropped).
    bool push(T item) {
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [this] { return m_closed || m_items.size() < m_capacity; });
        return appendLocked(std::move(item));
    }

    /// The oldest item, waiting for one; nullopt once the queue was closed, or finished and
    /// emptied.
    std::optional<T> pop() {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [this] { return m_closed || m_finished || !m_items.empty(); });
        return takeOldestLocked();
    }

    /// Adds `item` if there is room now; false (the item dropped) when there is none.
    bool tryPush(T item) {
        std::lock_guard lock(m_mutex);
        return appendLocked(std::move(item));
    }

    /// The oldest item if there is one now.
    std::optional<T> tryPop() {
        std::lock_guard lock(m_mutex);
        return takeOldestLocked();
    }

    /// The producers are done: pops return what is left, then nullopt.
    void finish() {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_ready.notify_all();
    }

    /// Stops both sides at once: waiting pushes and pops return, what is queued is dropped.
    void close() {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_items.clear();
        m_ready.notify_all();
        m_room.notify_all();
    }

private:
    /// With the lock held: appends `item` when the queue is open and has room.
    bool appendLocked(T item) {
        if (m_closed || m_items.size() >= m_capacity)
            return false;
        m_items.push_back(std::move(item));
        m_ready.notify_one();
        return true;
    }

    /// With the lock held: the oldest item, if the queue is open and has one.
    std::optional<T> takeOldestLocked() {
        if (m_closed || m_items.empty())
            return std::nullopt;
        T item = std::move(m_items.front());
        m_items.pop_front();
        wakeProducer();
        return item;
    }

    /// Called with the lock held after a pop. A waiting producer waits for a full queue to lose
    /// an item, and every pop down to half passes this mark, so no wait outlasts the drain.
    void wakeProducer() {
        if (m_items.size() == m_capacity / 2)
            m_room.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_room;
    std::deque<T> m_items;
    std::size_t m_capacity;
    bool m_finished = false;
    bool m_closed = false;
};

} // namespace ruvo
