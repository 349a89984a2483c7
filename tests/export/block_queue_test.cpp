// The bounded queue between the export's threads: items come out in the order they went in,
// a producer never runs more than the capacity ahead of its consumer, a waiting push or pop
// goes on once the other side makes room or an item, and close and finish end the waits.
// Built with ThreadSanitizer by `make test-tsan`.

#include "export/block_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace ruvo::testing {
namespace {

/// Ends the program with `what` when it is still alive after a minute: a thread stuck on the
/// queue would otherwise hang the test until CTest's timeout, without a word.
class Deadline {
public:
    explicit Deadline(const char *what)
        : m_watch([this, what] {
              std::unique_lock lock(m_mutex);
              if (!m_over.wait_for(lock, std::chrono::minutes(1), [this] { return m_done; })) {
                  std::fprintf(stderr, "stuck: %s\n", what);
                  std::abort();
              }
          }) {}
    ~Deadline() {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_over.notify_all();
        m_watch.join();
    }
    Deadline(const Deadline &) = delete;
    Deadline &operator=(const Deadline &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_over;
    bool m_done = false;
    std::thread m_watch;
};

/// Waits, yielding, until `done` holds: for another thread to reach a point it announces.
template <typename Done> void spinUntil(Done done) {
    while (!done())
        std::this_thread::yield();
}

TEST(BlockQueue, TheTryingPushAndPopKeepTheOrderAndTheCapacity) {
    // capacity asked, capacity held (0 holds one)
    for (auto [asked, held] : {std::pair{0, 1}, {1, 1}, {2, 2}, {5, 5}}) {
        SCOPED_TRACE(asked);
        BlockQueue<int> queue(asked);
        EXPECT_FALSE(queue.tryPop()) << "an empty queue";
        int next = 0;
        while (queue.tryPush(next))
            ++next;
        EXPECT_EQ(next, held) << "a full queue takes no more";
        // round after round, each pop makes room for one push, and the items keep their order
        // as the queue's storage goes round
        int expected = 0;
        for (int round = 0; round < 3 * held; ++round) {
            EXPECT_EQ(queue.tryPop(), expected++);
            EXPECT_TRUE(queue.tryPush(next++));
            EXPECT_FALSE(queue.tryPush(-1));
        }
        while (const auto item = queue.tryPop())
            EXPECT_EQ(*item, expected++);
        EXPECT_EQ(expected, next) << "every item came out once";
    }
}

TEST(BlockQueue, AProducerRunsAtMostTheCapacityAheadAndEveryItemArrivesInOrder) {
    constexpr int kItems = 20000;
    for (const int capacity : {1, 2, 7, 64}) {
        SCOPED_TRACE(capacity);
        const Deadline deadline("a push or a pop of one producer and one consumer");
        BlockQueue<int> queue(capacity);
        std::atomic<int> pushesStarted{0};
        std::atomic<int> popsStarted{0};
        std::atomic<int> mostAhead{0};
        std::thread producer([&] {
            for (int i = 0; i < kItems; ++i) {
                pushesStarted.store(i + 1);
                if (!queue.push(i))
                    return; // closed by a failure of the consumer's
                // at least i + 1 - popsStarted items were in the queue when this push returned
                const int ahead = i + 1 - popsStarted.load();
                if (ahead > mostAhead.load())
                    mostAhead.store(ahead);
            }
            queue.finish();
        });
        // The consumer starts once the producer has filled the queue and started the push
        // that would pass the capacity: that push may return only after a pop. From then on
        // both run freely, each waiting for the other now and then.
        spinUntil([&] { return pushesStarted.load() >= capacity + 1; });
        int expected = 0;
        for (;;) {
            popsStarted.fetch_add(1);
            const auto item = queue.pop();
            if (!item)
                break;
            if (*item != expected) {
                ADD_FAILURE() << "item " << *item << " came where " << expected << " belonged";
                queue.close(); // the producer's waiting push ends too
                break;
            }
            ++expected;
        }
        producer.join();
        EXPECT_EQ(expected, kItems);
        EXPECT_LE(mostAhead.load(), capacity);
    }
}

TEST(BlockQueue, TheTryingAndTheWaitingPushAndPopMixAcrossThreads) {
    // a producer that pushes every other item with a trying push (again until it is taken) and
    // a consumer that pops every other item with a trying pop, beside the waiting ones
    constexpr int kItems = 20000;
    const Deadline deadline("trying and waiting pushes and pops of two threads");
    BlockQueue<int> queue(3);
    std::atomic<bool> failed{false};
    std::thread producer([&] {
        for (int i = 0; i < kItems && !failed; ++i) {
            if (i % 2 == 0) {
                queue.push(i);
                continue;
            }
            while (!queue.tryPush(i) && !failed)
                std::this_thread::yield();
        }
        queue.finish();
    });
    int expected = 0;
    for (;;) {
        std::optional<int> item;
        if (expected % 2 == 0)
            item = queue.pop();
        else
            while (!(item = queue.tryPop()))
                std::this_thread::yield();
        if (!item)
            break;
        if (*item != expected) {
            ADD_FAILURE() << "item " << *item << " came where " << expected << " belonged";
            failed = true;
            queue.close();
            break;
        }
        ++expected;
    }
    producer.join();
    EXPECT_EQ(expected, kItems);
}

TEST(BlockQueue, SeveralProducersAndConsumersLoseNothingAndKeepEachProducersOrder) {
    constexpr int kProducers = 3;
    constexpr int kConsumers = 2;
    constexpr int kItemsEach = 10000;
    const Deadline deadline("pushes and pops of three producers and two consumers");
    struct Item {
        int producer;
        int number;
    };
    BlockQueue<Item> queue(4);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&queue, p] {
            for (int i = 0; i < kItemsEach; ++i)
                queue.push({p, i});
        });
    // what each consumer got, by producer
    std::vector<std::vector<std::vector<int>>> got(kConsumers,
                                                   std::vector<std::vector<int>>(kProducers));
    std::vector<std::thread> consumers;
    for (int c = 0; c < kConsumers; ++c)
        consumers.emplace_back([&queue, &mine = got[c]] {
            while (const auto item = queue.pop())
                mine[item->producer].push_back(item->number);
        });
    for (std::thread &producer : producers)
        producer.join();
    queue.finish();
    for (std::thread &consumer : consumers)
        consumer.join();

    for (int p = 0; p < kProducers; ++p) {
        std::vector<bool> seen(kItemsEach, false);
        for (int c = 0; c < kConsumers; ++c) {
            const std::vector<int> &numbers = got[c][p];
            EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()))
                << "consumer " << c << " got producer " << p << "'s items out of order";
            for (const int number : numbers) {
                EXPECT_FALSE(seen[number]) << "item " << number << " came out twice";
                seen[number] = true;
            }
        }
        EXPECT_EQ(std::count(seen.begin(), seen.end(), true), kItemsEach) << "producer " << p;
    }
}

TEST(BlockQueue, CloseEndsTheWaitingPushesAndPopsAndDropsWhatIsQueued) {
    const Deadline deadline("a push or a pop that close should have ended");
    {
        // pops waiting on an empty queue
        BlockQueue<int> queue(2);
        std::atomic<int> started{0};
        std::vector<std::optional<int>> popped(3, 7);
        std::vector<std::thread> poppers;
        for (std::optional<int> &result : popped)
            poppers.emplace_back([&] {
                started.fetch_add(1);
                result = queue.pop();
            });
        spinUntil([&] { return started.load() == 3; });
        queue.close();
        for (std::thread &popper : poppers)
            popper.join();
        for (const std::optional<int> &result : popped)
            EXPECT_FALSE(result);
    }
    {
        // pushes waiting on a full queue
        BlockQueue<int> queue(2);
        ASSERT_TRUE(queue.tryPush(1));
        ASSERT_TRUE(queue.tryPush(2));
        std::atomic<int> started{0};
        std::atomic<int> accepted{0};
        std::vector<std::thread> pushers;
        for (int i = 0; i < 3; ++i)
            pushers.emplace_back([&] {
                started.fetch_add(1);
                if (queue.push(3))
                    accepted.fetch_add(1);
            });
        spinUntil([&] { return started.load() == 3; });
        queue.close();
        for (std::thread &pusher : pushers)
            pusher.join();
        EXPECT_EQ(accepted.load(), 0);
        // what was queued is gone, and the closed queue takes nothing more
        EXPECT_FALSE(queue.tryPop());
        EXPECT_FALSE(queue.pop());
        EXPECT_FALSE(queue.push(4));
        EXPECT_FALSE(queue.tryPush(4));
    }
}

TEST(BlockQueue, FinishLetsThePopsTakeWhatIsLeftAndThenEndsThem) {
    const Deadline deadline("a pop that finish should have ended");
    BlockQueue<int> queue(4);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(queue.tryPush(i));
    queue.finish();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(queue.pop(), i);
    EXPECT_FALSE(queue.pop());
    EXPECT_FALSE(queue.tryPop());

    // a pop waiting on an empty queue, ended by the producers' finish
    BlockQueue<int> empty(4);
    std::atomic<bool> started{false};
    std::optional<int> result = 7;
    std::thread popper([&] {
        started = true;
        result = empty.pop();
    });
    spinUntil([&] { return started.load(); });
    empty.finish();
    popper.join();
    EXPECT_FALSE(result);
}

} // namespace
} // namespace ruvo::testing
