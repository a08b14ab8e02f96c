// Worker events through the channel template, against a plain std::mutex + std::condition_variable
// + std::deque queue measured in the same run: a bounded queue of 64 (producers wait while it is
// full) and an unbounded one, with one producer and with four, each time into one consumer. Each
// run moves 200,000 freshly built `std::unique_ptr<WorkerEvent>` items; the ratios at the end are
// the channel's items per second over the plain queue's. BM_TrySendFull times single `try_send`
// calls on a full queue and reports their 99th percentile in nanoseconds.
//
// Run: build/default/bin/mirvok-channel-bench --benchmark_repetitions=5
// (on a busy machine the medians of several runs are what the ratios should compare)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "mirvok-core/channel.hpp"
#include "mirvok-core/vocabulary/event.hpp"
#include "ratio_reporter.hpp"

namespace {

using mirvok::core::WorkerEvent;
using Item = std::unique_ptr<WorkerEvent>;

constexpr std::size_t kItemsPerRun = 200'000;
constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

Item make_item(std::size_t i) {
    return std::make_unique<WorkerEvent::ConnectionState>(static_cast<std::int32_t>(i & 3));
}

// The baseline: what a queue between threads looks like written plainly.
class PlainQueue {
  public:
    explicit PlainQueue(std::size_t capacity) : capacity_(capacity) {}

    void push(Item item) {
        std::unique_lock lock(mutex_);
        if (capacity_ != kUnbounded) {
            not_full_.wait(lock, [&] { return queue_.size() < capacity_; });
        }
        queue_.push_back(std::move(item));
        lock.unlock();
        not_empty_.notify_one();
    }

    std::optional<Item> pop() {
        std::unique_lock lock(mutex_);
        not_empty_.wait(lock, [&] { return !queue_.empty() || closed_; });
        if (queue_.empty()) {
            return std::nullopt;
        }
        Item item = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        if (capacity_ != kUnbounded) {
            not_full_.notify_one();
        }
        return item;
    }

    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        not_empty_.notify_all();
    }

  private:
    const std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable not_empty_;
    std::condition_variable not_full_;
    std::deque<Item> queue_;
    bool closed_ = false;
};

void run_plain(std::size_t capacity, int producers) {
    PlainQueue queue(capacity);
    const std::size_t each = kItemsPerRun / producers;
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&queue, each] {
            for (std::size_t i = 0; i < each; ++i) {
                queue.push(make_item(i));
            }
        });
    }
    std::size_t received = 0;
    while (received < each * producers) {
        benchmark::DoNotOptimize(queue.pop());
        ++received;
    }
    queue.close();
    for (auto& t : threads) {
        t.join();
    }
}

void run_channel(std::size_t capacity, int producers) {
    auto [tx, rx] = capacity == kUnbounded ? mirvok::core::unbounded<Item>()
                                           : mirvok::core::bounded<Item>(capacity);
    const std::size_t each = kItemsPerRun / producers;
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([each, tx = tx]() mutable {
            for (std::size_t i = 0; i < each; ++i) {
                if (!tx.send(make_item(i))) {
                    return;
                }
            }
        });
    }
    { auto last = std::move(tx); }  // the producers hold the only senders
    std::size_t received = 0;
    while (auto item = rx.receive()) {
        benchmark::DoNotOptimize(item);
        ++received;
    }
    for (auto& t : threads) {
        t.join();
    }
    if (received != each * producers) {
        std::abort();
    }
}

void throughput(benchmark::State& state, bool channel, std::size_t capacity, int producers) {
    for (auto _ : state) {
        if (channel) {
            run_channel(capacity, producers);
        } else {
            run_plain(capacity, producers);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kItemsPerRun / producers * producers));
}

// Single refused `try_send` calls on a full bounded queue; the counter p99_ns is the 99th
// percentile of their durations.
void try_send_full(benchmark::State& state) {
    constexpr std::size_t kCalls = 100'000;
    auto [tx, rx] = mirvok::core::bounded<Item>(64);
    for (std::size_t i = 0; i < 64; ++i) {
        if (!tx.try_send(make_item(i))) {
            std::abort();
        }
    }
    Item spare = make_item(0);
    std::vector<std::chrono::nanoseconds> durations;
    durations.reserve(kCalls);
    for (auto _ : state) {
        durations.clear();
        for (std::size_t i = 0; i < kCalls; ++i) {
            const auto start = std::chrono::steady_clock::now();
            auto refused = tx.try_send(std::move(spare));
            const auto end = std::chrono::steady_clock::now();
            durations.push_back(end - start);
            if (refused) {
                std::abort();
            }
            spare = std::move(refused.error().value);
        }
    }
    std::nth_element(durations.begin(), durations.begin() + kCalls * 99 / 100, durations.end());
    state.counters["p99_ns"] = static_cast<double>(durations[kCalls * 99 / 100].count());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCalls));
}

}  // namespace

int main(int argc, char** argv) {
    struct Shape {
        const char* name;
        std::size_t capacity;
        int producers;
    };
    const Shape shapes[] = {
        {"bounded64/1to1", 64, 1},
        {"bounded64/4to1", 64, 4},
        {"unbounded/1to1", kUnbounded, 1},
        {"unbounded/4to1", kUnbounded, 4},
    };
    std::vector<mirvok::bench::Ratio> ratios;
    for (const Shape& shape : shapes) {
        const std::string channel = std::string("BM_Channel/") + shape.name;
        const std::string plain = std::string("BM_PlainQueue/") + shape.name;
        benchmark::RegisterBenchmark(plain.c_str(), throughput, false, shape.capacity,
                                     shape.producers)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(channel.c_str(), throughput, true, shape.capacity,
                                     shape.producers)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        ratios.push_back({channel + "/real_time", plain + "/real_time"});
    }
    benchmark::RegisterBenchmark("BM_TrySendFull", try_send_full)->Unit(benchmark::kMillisecond);
    return mirvok::bench::run_with_ratios(argc, argv, std::move(ratios));
}
