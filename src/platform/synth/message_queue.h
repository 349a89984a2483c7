#pragma once
// A fixed-size queue of short MIDI messages from one producer thread (the window) to one
// consumer thread (the audio callback). Neither side blocks or allocates.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace ruvo {

template <std::size_t Capacity> class MessageQueue {
    static_assert((Capacity & (Capacity - 1)) == 0, "Capacity must be a power of two");

public:
    /// Producer side: false when the queue is full (the message is dropped).
    bool push(std::uint32_t message) {
        const std::size_t tail = m_tail.load(std::memory_order_relaxed);
        if (tail - m_head.load(std::memory_order_acquire) == Capacity)
            return false;
        m_slots[tail & (Capacity - 1)] = message;
        m_tail.store(tail + 1, std::memory_order_release);
        return true;
    }

    /// Consumer side: hands every queued message to `handle`, oldest first.
    template <typename Handler> void drain(Handler &&handle) {
        std::size_t head = m_head.load(std::memory_order_relaxed);
        const std::size_t tail = m_tail.load(std::memory_order_acquire);
        for (; head != tail; ++head)
            handle(m_slots[head & (Capacity - 1)]);
        m_head.store(head, std::memory_order_release);
    }

    /// True when the consumer has taken every message pushed so far.
    bool empty() const {
        return m_head.load(std::memory_order_acquire) == m_tail.load(std::memory_order_acquire);
    }

private:
    std::array<std::uint32_t, Capacity> m_slots{};
    std::atomic<std::size_t> m_head{0};
    std::atomic<std::size_t> m_tail{0};
};

} // namespace ruvo
