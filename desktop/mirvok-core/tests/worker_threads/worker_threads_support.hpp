// The set-up of the tests of the threads a sign-in starts: the account's real cache file with its
// store handed over (the store of libtazu-client.so beside the program), the scripted service over
// HTTPS with the test CA, the shared sign-in slot holding credentials for it, and every queue end
// the thread under test does not own held here: the main and real-time queues' receivers, the
// event queue's and the thread's own queue. Thread bodies run on threads of the test; closing the
// test's queue ends lets them end before the fixture waits for them.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../rest_fake_support.hpp"
#include "../worker_jobs/store_jobs_test_support.hpp"
#include "mirvok-core/threads/threads.hpp"
#include "mirvok/json_text.hpp"

namespace mirvok::core::worker_threads_test {

using namespace rest_test;
using namespace std::chrono_literals;

inline constexpr const char* kApiPath = "/api/chat/";

// Polls until `done` holds; false once 10 seconds have passed.
inline bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

inline RestReply delayed(unsigned status, std::string body, std::chrono::milliseconds delay) {
    RestReply r = reply(status, std::move(body));
    r.delay_before_headers = delay;
    return r;
}

// One thread body on a thread of its own.
class Running {
  public:
    template <class Start>
    Running(void (*body)(Start), Start start)
        : ended_(std::async(std::launch::async, [body, start = std::move(start)]() mutable {
              body(std::move(start));
          })) {}
    Running(Running&&) = default;
    ~Running() {
        if (ended_.valid()) {
            ended_.wait();
        }
    }
    bool ends_soon() { return ended_.wait_for(10s) == std::future_status::ready; }
    bool running() { return ended_.wait_for(0s) != std::future_status::ready; }

  private:
    std::future<void> ended_;
};

class WorkerThreadsTest : public store_jobs_test::StoreJobsTest {
  protected:
    WorkerThreadsTest() : service_({.tls = localhost_identity()}) {}
    ~WorkerThreadsTest() override { end_threads(); }

    // Runs the closers and waits for the threads. A fixture whose closers use its own members
    // calls it from its destructor, before those members go.
    void end_threads() {
        for (const auto& close : closers_) {
            close();
        }
        closers_.clear();
        threads_.clear();
    }

    std::shared_ptr<const SavedCredentials> credentials(const std::string& token) const {
        return std::make_shared<const SavedCredentials>(SavedCredentials{
            service_.url(RestOrigin::Api, "localhost") + "/api/chat", "me", "我", token, {}});
    }
    // What a line switch does to the slot: a new record in it.
    void switch_line(const std::string& token) {
        auto next = credentials(token);
        sign_in_->with([&](auto& record) { record = next; });
    }

    // Every later request to `path` (below the API path) gets this reply.
    void answer(const std::string& method, const std::string& path, unsigned status,
                std::string body) {
        service_.script(RestOrigin::Api, method, kApiPath + path, reply(status, std::move(body)));
    }
    // Only the next request to `path` gets this reply.
    void answer_once(const std::string& method, const std::string& path, RestReply next) {
        service_.script_once(RestOrigin::Api, method, kApiPath + path, std::move(next));
    }
    std::vector<RecordedRequest> requests_to(const std::string& method,
                                             const std::string& path) const {
        return service_.requests_to(RestOrigin::Api, method, kApiPath + path);
    }
    static JsonValue body_of(const RecordedRequest& request) {
        return JsonValue::parse(request.body, nullptr, false);
    }

    // Starts `body`; `close` is run before the fixture waits for it, to end its queue.
    template <class Start>
    Running& start(void (*body)(Start), Start start_values, std::function<void()> close) {
        closers_.push_back(std::move(close));
        threads_.push_back(std::make_unique<Running>(body, std::move(start_values)));
        return *threads_.back();
    }

    // Everything on the event queue so far, in order.
    std::vector<EventPtr> take_events() {
        std::vector<EventPtr> taken;
        while (auto event = queue_.second.try_receive()) {
            taken.push_back(std::move(*event));
        }
        return taken;
    }
    // Every event posted so far, kept across calls: for waiting on events that come one by one.
    const std::vector<EventPtr>& collected() {
        for (auto& event : take_events()) {
            collected_.push_back(std::move(event));
        }
        return collected_;
    }
    std::vector<RealtimeCommand> take_commands() {
        std::vector<RealtimeCommand> taken;
        while (auto command = realtime_.second.try_receive()) {
            taken.push_back(std::move(*command));
        }
        return taken;
    }
    std::vector<WorkerRequestKind> take_main_requests() {
        std::vector<WorkerRequestKind> taken;
        while (auto request = main_.second.try_receive()) {
            taken.push_back((*request)->kind());
        }
        return taken;
    }

    FakeRestService service_;
    AccountScope scope_{"s", "me"};
    std::shared_ptr<SharedSignInSlot> sign_in_ =
        std::make_shared<SharedSignInSlot>(credentials("tok"));
    SessionStopFlag stop_ = std::make_shared<std::atomic<bool>>(false);
    std::pair<RequestSender, RequestReceiver> main_ = bounded<RequestPtr>(64);
    std::pair<RealtimeSender, RealtimeReceiver> realtime_ = bounded<RealtimeCommand>(256);

    // Run first when the test ends: they let the threads of the test end.
    std::vector<std::function<void()>> closers_;

  private:
    std::vector<EventPtr> collected_;
    std::vector<std::unique_ptr<Running>> threads_;
};

// The token header a request carried.
inline std::string token_of(const RecordedRequest& request) {
    return header(request, "token").value_or("");
}

// The group conversation the threads act in.
inline const ConversationKey kGroup{"g1", kGroupConversation};

}  // namespace mirvok::core::worker_threads_test
