#include "mirvok-core/channel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace mirvok::core {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Counts how many of its kind are alive, so a case can see exactly when a queued value goes.
struct Tracked {
    explicit Tracked(int v, std::shared_ptr<std::atomic<int>> alive)
        : value(v), live(std::move(alive)) {
        ++*live;
    }
    Tracked(Tracked&& other) noexcept : value(other.value), live(std::move(other.live)) {}
    Tracked& operator=(Tracked&&) = delete;
    ~Tracked() {
        if (live) {
            --*live;
        }
    }
    int value;
    std::shared_ptr<std::atomic<int>> live;
};

// Waits until `done` or a generous limit, so a broken wake-up fails instead of hanging.
template <class F>
bool eventually(F done) {
    const auto limit = Clock::now() + 5s;
    while (!done()) {
        if (Clock::now() > limit) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

struct Case {
    const char* name;
    std::function<void()> run;
};

const std::vector<Case>& channel_cases() {
    static const std::vector<Case> cases = {
        {"the 65th item on a 64-queue is refused with its value back",
         [] {
             auto [tx, rx] = bounded<std::unique_ptr<int>>(64);
             for (int i = 0; i < 64; ++i) {
                 ASSERT_TRUE(tx.try_send(std::make_unique<int>(i)));
             }
             auto extra = std::make_unique<int>(64);
             int* const address = extra.get();
             auto refused = tx.try_send(std::move(extra));
             ASSERT_FALSE(refused);
             EXPECT_EQ(refused.error().error, SendError::Full);
             EXPECT_EQ(refused.error().value.get(), address);
             EXPECT_EQ(**rx.receive(), 0);
             EXPECT_TRUE(tx.try_send(std::move(refused.error().value)));
         }},
        {"a single slot keeps the newest item and releases the one it replaces at once",
         [] {
             auto alive = std::make_shared<std::atomic<int>>(0);
             auto [tx, rx] = bounded<Tracked>(1);
             ASSERT_TRUE(tx.send_replacing(Tracked(1, alive)));
             ASSERT_TRUE(tx.send_replacing(Tracked(2, alive)));
             EXPECT_EQ(alive->load(), 1);
             EXPECT_EQ(rx.try_receive()->value, 2);
             EXPECT_EQ(rx.try_receive().error(), ReceiveError::Empty);
         }},
        {"replacing fails only once closed, handing the value back",
         [] {
             auto [tx, rx] = bounded<int>(1);
             ASSERT_TRUE(tx.send_replacing(1));
             EXPECT_TRUE(rx.close());
             auto refused = tx.send_replacing(2);
             ASSERT_FALSE(refused);
             EXPECT_EQ(refused.error(), 2);
         }},
        {"after close, sends fail and the receiver drains before it sees the end",
         [] {
             auto [tx, rx] = unbounded<int>();
             for (int i = 0; i < 3; ++i) {
                 ASSERT_TRUE(tx.try_send(i));
             }
             EXPECT_TRUE(tx.close());
             auto refused = tx.try_send(9);
             ASSERT_FALSE(refused);
             EXPECT_EQ(refused.error().error, SendError::Closed);
             EXPECT_EQ(refused.error().value, 9);
             EXPECT_FALSE(tx.send(10));
             EXPECT_EQ(rx.receive(), 0);
             EXPECT_EQ(*rx.try_receive(), 1);
             EXPECT_EQ(*rx.receive_until(Clock::now()), 2);
             EXPECT_EQ(rx.receive(), std::nullopt);
             EXPECT_EQ(rx.try_receive().error(), ReceiveError::Ended);
             EXPECT_EQ(rx.receive_until(Clock::now() + 1h).error(), ReceiveError::Ended);
         }},
        {"the end comes only after the last sender is gone and the queue is drained",
         [] {
             auto [tx, rx] = bounded<int>(4);
             auto copy = tx;
             ASSERT_TRUE(tx.try_send(1));
             { auto gone = std::move(tx); }
             EXPECT_EQ(rx.receive(), 1);
             EXPECT_EQ(rx.try_receive().error(), ReceiveError::Empty);
             ASSERT_TRUE(copy.try_send(2));
             { auto gone = std::move(copy); }
             EXPECT_EQ(rx.receive(), 2);
             EXPECT_EQ(rx.receive(), std::nullopt);
             EXPECT_EQ(rx.try_receive().error(), ReceiveError::Ended);
         }},
        {"once the last receiver is gone, sends fail and queued items are released",
         [] {
             auto alive = std::make_shared<std::atomic<int>>(0);
             auto [tx, rx] = bounded<Tracked>(8);
             auto second = rx;
             ASSERT_TRUE(tx.try_send(Tracked(1, alive)));
             ASSERT_TRUE(tx.try_send(Tracked(2, alive)));
             { auto gone = std::move(rx); }
             EXPECT_EQ(alive->load(), 2);
             { auto gone = std::move(second); }
             EXPECT_EQ(alive->load(), 0);
             auto refused = tx.try_send(Tracked(3, alive));
             ASSERT_FALSE(refused);
             EXPECT_EQ(refused.error().error, SendError::Closed);
             EXPECT_EQ(refused.error().value.value, 3);
             EXPECT_FALSE(tx.send(Tracked(4, alive)));
             EXPECT_FALSE(tx.send_replacing(Tracked(5, alive)));
             EXPECT_TRUE(tx.is_closed());
         }},
        {"a send blocked on a full queue wakes with its value back when the queue closes",
         [] {
             auto [tx, rx] = bounded<int>(1);
             ASSERT_TRUE(tx.try_send(1));
             std::atomic<bool> finished = false;
             expected<void, int> outcome;
             std::thread sender([&, tx = tx]() mutable {
                 outcome = tx.send(2);
                 finished = true;
             });
             std::this_thread::sleep_for(20ms);
             EXPECT_FALSE(finished.load());
             EXPECT_TRUE(rx.close());
             sender.join();
             ASSERT_FALSE(outcome);
             EXPECT_EQ(outcome.error(), 2);
             EXPECT_EQ(rx.receive(), 1);
         }},
        {"a send blocked on a full queue goes through once an item is taken",
         [] {
             auto [tx, rx] = bounded<int>(1);
             ASSERT_TRUE(tx.try_send(1));
             std::thread sender([tx = tx]() mutable { EXPECT_TRUE(tx.send(2)); });
             std::this_thread::sleep_for(10ms);
             EXPECT_EQ(rx.receive(), 1);
             EXPECT_EQ(rx.receive(), 2);
             sender.join();
         }},
        {"a receive blocked on an empty queue wakes with the end when the queue closes",
         [] {
             auto [tx, rx] = unbounded<int>();
             std::atomic<bool> finished = false;
             std::optional<int> got = 0;
             std::thread receiver([&, rx = rx]() mutable {
                 got = rx.receive();
                 finished = true;
             });
             std::this_thread::sleep_for(20ms);
             EXPECT_FALSE(finished.load());
             EXPECT_TRUE(tx.close());
             receiver.join();
             EXPECT_EQ(got, std::nullopt);
         }},
        {"receive_until gives up at its deadline, and takes an item that comes before it",
         [] {
             auto [tx, rx] = bounded<int>(2);
             const auto start = Clock::now();
             EXPECT_EQ(rx.receive_until(start + 30ms).error(), ReceiveError::TimedOut);
             EXPECT_GE(Clock::now() - start, 30ms);
             std::thread late([tx = tx]() mutable {
                 std::this_thread::sleep_for(10ms);
                 EXPECT_TRUE(tx.try_send(7));
             });
             EXPECT_EQ(*rx.receive_until(Clock::now() + 5s), 7);
             late.join();
         }},
        {"counts follow copies, moves and releases; close answers whether it closed",
         [] {
             auto [tx, rx] = bounded<int>(2);
             EXPECT_EQ(tx.sender_count(), 1u);
             EXPECT_EQ(rx.receiver_count(), 1u);
             auto tx2 = tx;
             auto rx2 = rx;
             auto tx3 = std::move(tx2);
             EXPECT_EQ(rx.sender_count(), 2u);
             EXPECT_EQ(tx.receiver_count(), 2u);
             EXPECT_EQ(tx2.sender_count(), 0u);
             tx3 = tx;  // replaces one sender with another
             EXPECT_EQ(tx.sender_count(), 2u);
             { auto gone = std::move(rx2); }
             EXPECT_EQ(tx.receiver_count(), 1u);
             EXPECT_FALSE(tx.is_closed());
             EXPECT_FALSE(rx.is_closed());
             EXPECT_TRUE(rx.close());
             EXPECT_FALSE(tx.close());
             EXPECT_FALSE(rx.close());
             EXPECT_TRUE(tx.is_closed());
             EXPECT_TRUE(rx.is_closed());
             auto empty = tx2.try_send(1);
             ASSERT_FALSE(empty);
             EXPECT_EQ(empty.error().error, SendError::Closed);
         }},
        {"values are released outside the queue's lock",
         [] {
             // Each item's destructor asks its own queue for a count: under the queue's lock that
             // would deadlock.
             struct Probe {
                 Sender<Probe>* queue = nullptr;
                 std::atomic<int>* released = nullptr;
                 Probe(Sender<Probe>* q, std::atomic<int>* r) : queue(q), released(r) {}
                 Probe(Probe&& o) noexcept : queue(o.queue), released(o.released) {
                     o.queue = nullptr;
                 }
                 Probe& operator=(Probe&&) = delete;
                 ~Probe() {
                     if (queue) {
                         (void)queue->sender_count();
                         ++*released;
                     }
                 }
             };
             std::atomic<int> released = 0;
             auto [tx, rx] = bounded<Probe>(1);
             ASSERT_TRUE(tx.send_replacing(Probe(&tx, &released)));
             ASSERT_TRUE(tx.send_replacing(Probe(&tx, &released)));
             EXPECT_EQ(released.load(), 1);
             { auto gone = std::move(rx); }
             EXPECT_EQ(released.load(), 2);
         }},
    };
    return cases;
}

TEST(ChannelTest, Cases) {
    for (const Case& c : channel_cases()) {
        SCOPED_TRACE(c.name);
        c.run();
    }
}

// Eight producers and four consumers: every item arrives exactly once, and one producer's items
// arrive in the order it sent them.
void run_many_to_many(std::pair<Sender<std::uint64_t>, Receiver<std::uint64_t>> queue) {
    constexpr int kProducers = 8;
    constexpr int kConsumers = 4;
    constexpr int kItems = 100'000;
    auto& [tx, rx] = queue;

    std::vector<std::vector<std::uint64_t>> received(kConsumers);
    std::vector<std::thread> consumers;
    for (int c = 0; c < kConsumers; ++c) {
        consumers.emplace_back([&received, c, rx = rx]() mutable {
            while (auto item = rx.receive()) {
                received[c].push_back(*item);
            }
        });
    }
    { auto gone = std::move(rx); }
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([p, tx = tx]() mutable {
            for (int i = 0; i < kItems; ++i) {
                const std::uint64_t item = (std::uint64_t(p) << 32) | std::uint32_t(i);
                if (i % 2 == 0) {
                    ASSERT_TRUE(tx.send(item));
                } else {
                    // The non-blocking road, retried while full.
                    auto value = item;
                    for (;;) {
                        auto refused = tx.try_send(value);
                        if (refused) {
                            break;
                        }
                        ASSERT_EQ(refused.error().error, SendError::Full);
                        value = refused.error().value;
                        std::this_thread::yield();
                    }
                }
            }
        });
    }
    {
        auto gone = std::move(tx);  // the producers' copies are the last senders
    }
    for (auto& t : producers) {
        t.join();
    }
    for (auto& t : consumers) {
        t.join();
    }

    std::vector<std::vector<bool>> seen(kProducers, std::vector<bool>(kItems, false));
    std::size_t total = 0;
    for (const auto& list : received) {
        std::vector<int> last(kProducers, -1);
        for (std::uint64_t item : list) {
            const int p = static_cast<int>(item >> 32);
            const int i = static_cast<int>(item & 0xffffffffu);
            ASSERT_LT(p, kProducers);
            ASSERT_LT(i, kItems);
            ASSERT_FALSE(seen[p][i]) << "item received twice";
            seen[p][i] = true;
            ASSERT_GT(i, last[p]) << "one producer's items out of order";
            last[p] = i;
            ++total;
        }
    }
    EXPECT_EQ(total, std::size_t(kProducers) * kItems);
}

TEST(ChannelTest, ManyProducersAndConsumersOnABoundedQueueReceiveEveryItemOnce) {
    run_many_to_many(bounded<std::uint64_t>(64));
}

TEST(ChannelTest, ManyProducersAndConsumersOnAnUnboundedQueueReceiveEveryItemOnce) {
    run_many_to_many(unbounded<std::uint64_t>());
}

// One close wakes every end that waits: all senders blocked on a full queue, and all receivers
// blocked on an empty one.
TEST(ChannelTest, OneCloseWakesEveryBlockedEnd) {
    constexpr int kWaiters = 4;
    auto [full_tx, full_rx] = bounded<int>(1);
    ASSERT_TRUE(full_tx.try_send(0));
    auto [empty_tx, empty_rx] = bounded<int>(1);

    std::atomic<int> senders_failed = 0;
    std::atomic<int> receivers_ended = 0;
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&, i, tx = full_tx]() mutable {
            auto refused = tx.send(i + 1);
            if (!refused && refused.error() == i + 1) {
                ++senders_failed;
            }
        });
        waiters.emplace_back([&, rx = empty_rx]() mutable {
            if (!rx.receive()) {
                ++receivers_ended;
            }
        });
    }
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(senders_failed.load(), 0);
    EXPECT_EQ(receivers_ended.load(), 0);

    EXPECT_TRUE(full_rx.close());
    EXPECT_TRUE(eventually([&] { return senders_failed.load() == kWaiters; }));
    EXPECT_TRUE(empty_tx.close());
    EXPECT_TRUE(eventually([&] { return receivers_ended.load() == kWaiters; }));
    for (auto& t : waiters) {
        t.join();
    }
    EXPECT_EQ(full_rx.receive(), 0);  // the queued item is still drained after close
}

}  // namespace
}  // namespace mirvok::core
