#pragma once
// A fixed-size queue of messages from one producer thread (the window, the sequencer's) to one
// consumer thread (an audio or JACK process callback). Neither side blocks or allocates.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace ruvo {

template <typename Message, std::size_t Capacity> class MessageQueue {
    static_assert((Capacity & (Capacity - 1)) == 0, "Capacity must be a power of two");

public:
    /// Producer side: false when the queue is full (the message is dropped).
    bool push(const Message &message) {
        const std::size_t tail = m_tail.load(std::memory_order_relaxed);
        if (tail - m_head.load(std::memory_order_acquire) == Capacity)
            return false;
        m_slots[tail & (Capacity - 1)] = message;
        m_tail.store(tail + 1, std::memory_order_release);
        return true;
    }

    /// Consumer side: the oldest message, null when there is none. Valid until pop().
    const Message *front() const {
        const std::size_t head = m_head.load(std::memory_order_relaxed);
        if (head == m_tail.load(std::memory_order_acquire))
            return nullptr;
        return &m_slots[head & (Capacity - 1)];
    }

    /// Consumer side: drops the oldest message (there must be one).
    void pop() {
        m_head.store(m_head.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    /// True when the consumer has taken every message pushed so far.
    bool empty() const {
        return m_head.load(std::memory_order_acquire) == m_tail.load(std::memory_order_acquire);
    }

private:
    std::array<Message, Capacity> m_slots{};
    std::atomic<std::size_t> m_head{0};
    std::atomic<std::size_t> m_tail{0};
};

} // namespace ruvo
