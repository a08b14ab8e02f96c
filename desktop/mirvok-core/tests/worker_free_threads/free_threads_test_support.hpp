// The set-up of the tests of the worker threads that need no sign-in of their own: the account's
// real cache file with its real store beside it (libtazu-client.so from beside the program), the
// scripted service over HTTPS with the test CA (API and object storage), the event queue, and the
// bodies run on threads of the test. A fixture's own queue ends are its members, so they go
// before the base joins the threads.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../rest_fake_support.hpp"
#include "../worker_jobs/store_jobs_test_support.hpp"
#include "mirvok-core/threads/queues.hpp"

namespace mirvok::core::free_threads_test {

using namespace std::chrono_literals;
using rest_test::RestOrigin;
using rest_test::RestReply;

inline RestReply delayed(unsigned status, std::string body, std::chrono::milliseconds delay) {
    auto r = rest_test::reply(status, std::move(body));
    r.delay_before_headers = delay;
    return r;
}

class FreeThreadsTest : public store_jobs_test::StoreJobsTest {
  protected:
    FreeThreadsTest()
        : service_({.tls = rest_test::localhost_identity()},
                   {.tls = rest_test::localhost_identity()}) {}
    ~FreeThreadsTest() override { threads_.clear(); }

    template <class F>
    void start(F body) {
        threads_.emplace_back(std::move(body));
    }
    // Waits for every thread started so far; each must be able to end.
    void join() { threads_.clear(); }

    // The API's base URL, ending in "/api/".
    std::string api() const { return service_.url(RestOrigin::Api, "localhost") + "/api/"; }
    void serve(const std::string& method, const std::string& path, RestReply reply) {
        service_.script(RestOrigin::Api, method, "/api/" + path, std::move(reply));
    }
    std::size_t requests_to(const std::string& method, const std::string& path) const {
        return service_.requests_to(RestOrigin::Api, method, "/api/" + path).size();
    }
    std::size_t request_count() const { return service_.requests(RestOrigin::Api).size(); }
    void wait_for_requests(std::size_t n) const {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (request_count() < n && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(2ms);
        }
        ASSERT_GE(request_count(), n);
    }

    // The next event, waiting for it; none after the time-out.
    EventPtr next_event(std::chrono::milliseconds timeout = 20s) {
        auto event = queue_.second.receive_until(std::chrono::steady_clock::now() + timeout);
        return event ? std::move(*event) : nullptr;
    }
    // The next event as `describe` gives it, or "none".
    std::string next_posted(std::chrono::milliseconds timeout = 20s) {
        auto event = next_event(timeout);
        return event ? store_jobs_test::describe(*event) : "none";
    }
    void close_events() { queue_.second.close(); }

    rest_test::FakeRestService service_;

  private:
    std::vector<std::jthread> threads_;
};

}  // namespace mirvok::core::free_threads_test
