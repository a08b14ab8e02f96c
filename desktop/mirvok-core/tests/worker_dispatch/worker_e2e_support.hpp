// A whole worker for end-to-end tests of its requests: `spawn_worker` on the test's data home with
// a saved sign-in record of user "u1" (token "pcs_t1") on the scripted service's line, restored at
// start. The real-time thread is the real loop against the scripted real-time server, or a body
// of the test's own (`ScriptedRealtime`) that hands every command to the test. Requests go in
// through `WorkerHandle::submit`; every event taken is kept in `seen_`. `HeldQueue` is a body for
// any other thread that leaves its queue to fill until the test lets it go.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "dispatch_test_support.hpp"
#include "mirvok-core/realtime/loop.hpp"
#include "mirvok-core/saved_sign_in/saved_credentials.hpp"
#include "mirvok-core/worker/worker.hpp"
#include "testing/fake_realtime_server.hpp"

namespace mirvok::core::dispatch_test {

// A real-time body that passes every command to the test and keeps the loop's senders (so the
// worker's queues stay open) until the command queue ends. Construct before the worker starts.
class ScriptedRealtime {
  public:
    ScriptedRealtime() {
        auto [tx, rx] = unbounded<RealtimeCommand>();
        to_test_ = std::make_shared<Sender<RealtimeCommand>>(std::move(tx));
        commands_ = std::move(rx);
    }
    std::function<void(RealtimeStart)> body() const {
        return [to_test = to_test_](RealtimeStart start) {
            while (auto command = start.commands.receive()) {
                if (!to_test->send(std::move(*command))) {
                    break;
                }
            }
        };
    }
    // The next command within `wait`; none when nothing came.
    std::optional<RealtimeCommand> next(std::chrono::milliseconds wait = std::chrono::seconds(10)) {
        auto command = commands_.receive_until(std::chrono::steady_clock::now() + wait);
        if (!command) {
            return std::nullopt;
        }
        return std::move(*command);
    }
    // The next command that is a `T`, skipping (and dropping) others.
    template <class T>
    std::optional<T> next_of(std::chrono::milliseconds wait = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (auto command = commands_.receive_until(deadline)) {
            if (auto* wanted = std::get_if<T>(&command->value)) {
                return std::move(*wanted);
            }
        }
        return std::nullopt;
    }

  private:
    std::shared_ptr<Sender<RealtimeCommand>> to_test_;
    Receiver<RealtimeCommand> commands_;
};

// A body for a thread of the worker that takes nothing from its queue (`Start::*queue`) until the
// test opens it, and from then on hands every item to the test until the queue ends: for a queue
// that fills up, and to see what reached it. Going out of scope opens it, so the worker can end.
// Construct before the worker starts.
template <class Start, class Item>
class HeldQueue {
  public:
    explicit HeldQueue(Receiver<Item> Start::*queue) : queue_(queue) {
        auto [tx, rx] = unbounded<Item>();
        shared_->to_test = std::move(tx);
        items_ = std::move(rx);
    }
    ~HeldQueue() { open(); }
    HeldQueue(const HeldQueue&) = delete;
    HeldQueue& operator=(const HeldQueue&) = delete;

    std::function<void(Start)> body() const {
        return [shared = shared_, queue = queue_](Start start) {
            {
                std::unique_lock lock(shared->mutex);
                shared->opened.wait(lock, [&] { return shared->open; });
            }
            Receiver<Item>& items = start.*queue;
            while (auto item = items.receive()) {
                if (!shared->to_test.send(std::move(*item))) {
                    drain(items);
                }
            }
        };
    }
    void open() {
        {
            std::lock_guard lock(shared_->mutex);
            shared_->open = true;
        }
        shared_->opened.notify_all();
    }
    // The next item the body took within `wait`; none when nothing came.
    std::optional<Item> next(std::chrono::milliseconds wait = std::chrono::seconds(10)) {
        auto item = items_.receive_until(std::chrono::steady_clock::now() + wait);
        if (!item) {
            return std::nullopt;
        }
        return std::move(*item);
    }

  private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        Sender<Item> to_test;  // used by the body's thread only
    };
    Receiver<Item> Start::*queue_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    Receiver<Item> items_;
};

// A real-time body that keeps the worker's command queue itself for the test instead of serving
// it: `take()` reads what the worker has sent so far, in order, so a command's place before an
// event is exact; `close()` drops the queue, so that the worker's later sends to it fail. Its
// body returns at once; what it keeps goes with it. Construct before the worker starts.
class HeldRealtime {
  public:
    std::function<void(RealtimeStart)> body() const {
        return [held = held_](RealtimeStart start) {
            const std::lock_guard lock(held->mutex);
            held->start = std::move(start);
            held->came = true;
            held->arrived.notify_all();
        };
    }
    // The commands queued so far, without waiting for more.
    std::vector<RealtimeCommand> take() {
        std::vector<RealtimeCommand> taken;
        std::unique_lock lock(held_->mutex);
        if (!arrived(lock) || !held_->start) {
            return taken;
        }
        while (auto command = held_->start->commands.try_receive()) {
            taken.push_back(std::move(*command));
        }
        return taken;
    }
    void close() {
        std::unique_lock lock(held_->mutex);
        EXPECT_TRUE(arrived(lock));
        held_->start.reset();
    }

  private:
    struct Held {
        std::mutex mutex;
        std::condition_variable arrived;
        std::optional<RealtimeStart> start;
        bool came = false;
    };
    bool arrived(std::unique_lock<std::mutex>& lock) {
        return held_->arrived.wait_for(lock, std::chrono::seconds(10), [&] { return held_->came; });
    }
    std::shared_ptr<Held> held_ = std::make_shared<Held>();
};

class WorkerEndToEnd : public DispatchTest {
  protected:
    WorkerEndToEnd() {
        auto started = qv::testing::FakeRealtimeServer::start();
        EXPECT_TRUE(started) << started.error().message();
        realtime_server_ = std::move(started.value());
        answer("GET", "users/u1/im", 200,
               R"({"tcp_addr":"127.0.0.1:)" + std::to_string(realtime_server_->port()) + R"("})");
    }
    ~WorkerEndToEnd() override { stop_worker(); }

    // The table with the real real-time loop and every other body the program's own.
    static WorkerBodies real_bodies() {
        WorkerBodies bodies;
        bodies.realtime = [](RealtimeStart start) { realtime::run(std::move(start)); };
        return bodies;
    }
    // A local history body that hands every newest and older page on to the main queue, as the
    // worker's own does when the cache cannot serve it.
    static std::function<void(LocalHistoryStart)> forwarding_local_history() {
        return [](LocalHistoryStart start) {
            while (auto job = start.jobs.receive()) {
                RequestPtr forwarded;
                if (auto* newest = std::get_if<LocalJob::LoadHistory>(&job->value)) {
                    forwarded = std::make_unique<WorkerRequest::LoadHistory>(newest->conversation);
                } else if (auto* older = std::get_if<LocalJob::LoadOlderHistory>(&job->value)) {
                    forwarded = std::make_unique<WorkerRequest::LoadOlderHistory>(
                        older->conversation, older->before_seq, older->local_bound);
                }
                if (forwarded && !start.main_requests.send(std::move(forwarded))) {
                    break;
                }
            }
        };
    }
    // The table with the test's own real-time body and every other body the program's own.
    static WorkerBodies scripted_bodies(const ScriptedRealtime& realtime) {
        WorkerBodies bodies;
        bodies.realtime = realtime.body();
        return bodies;
    }
    SavedCredentials saved_record() const {
        return SavedCredentials{line(), "u1", "安", "pcs_t1", std::nullopt};
    }

    // Saves the record, starts the worker and waits for the restore's `LoggedIn` (and, with the
    // real real-time loop, for the connection to come online).
    void restore(WorkerBodies bodies = real_bodies(), bool wait_online = true) {
        ASSERT_TRUE(save_credentials(saved_record(), record_path()));
        start_worker(std::move(bodies));
        ASSERT_TRUE(wait_for_kind(WorkerEventKind::LoggedIn)) << "the restore did not sign in";
        if (wait_online) {
            ASSERT_TRUE(wait_for(online)) << "the real-time connection did not come online";
        }
    }
    void start_worker(WorkerBodies bodies) {
        worker_ = spawn_worker(std::move(bodies), record_path());
    }
    // Releases the handle and waits for every thread of the worker.
    void stop_worker() {
        if (!worker_.handle) {
            return;
        }
        worker_.handle.reset();
        EXPECT_TRUE(worker_.threads->wait_until_none(std::chrono::steady_clock::now() + 10s));
        worker_ = {};
    }

    bool submit(RequestPtr request) { return worker_.handle->submit(std::move(request)); }
    template <class T, class... Args>
    bool submit_new(Args&&... args) {
        return submit(std::make_unique<T>(std::forward<Args>(args)...));
    }

    // Takes events until one satisfies `done`; false after `wait`. Everything taken is kept.
    bool wait_for(const std::function<bool(const WorkerEvent&)>& done,
                  std::chrono::milliseconds wait = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (auto event = worker_.events.receive_until(deadline)) {
            seen_.push_back(std::move(*event));
            if (done(*seen_.back())) {
                return true;
            }
        }
        return false;
    }
    bool wait_for_kind(WorkerEventKind kind, std::chrono::milliseconds wait = 10s) {
        return wait_for([kind](const WorkerEvent& event) { return event.kind() == kind; }, wait);
    }
    // The next event of type `T` (kept in `seen_`), or null after `wait`.
    template <class T>
    const T* next(std::chrono::milliseconds wait = 10s) {
        if (!wait_for_kind(T::kKind, wait)) {
            return nullptr;
        }
        return as<T>(*seen_.back());
    }
    // Everything that arrives within `wait` (kept in `seen_` too): for "and nothing else".
    std::vector<const WorkerEvent*> events_within(std::chrono::milliseconds wait) {
        const std::size_t from = seen_.size();
        wait_for([](const WorkerEvent&) { return false; }, wait);
        std::vector<const WorkerEvent*> arrived;
        for (std::size_t i = from; i < seen_.size(); ++i) {
            arrived.push_back(seen_[i].get());
        }
        return arrived;
    }
    // Waits until the main loop has served every request submitted before: a captcha request
    // passes through it and is always answered with `LoginCaptcha`.
    bool main_loop_caught_up() {
        return submit_new<WorkerRequest::RequestLoginCaptcha>(line()) &&
               wait_for_kind(WorkerEventKind::LoginCaptcha);
    }
    static bool online(const WorkerEvent& event) {
        const auto* state = as<WorkerEvent::ConnectionState>(event);
        return state && state->state == 3;
    }

    std::unique_ptr<qv::testing::FakeRealtimeServer> realtime_server_;
    StartedWorker worker_;
    std::vector<EventPtr> seen_;
};

}  // namespace mirvok::core::dispatch_test
