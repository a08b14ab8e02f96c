// What the end-to-end tests of the account, wallet, line, conversation and forward requests
// share: a restored worker whose restore has settled, the events and failures after a mark, the
// account's cache file opened by the test, and the scripted replies these tests use.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "mirvok-core/cache/database.hpp"
#include "worker_e2e_support.hpp"

namespace mirvok::core::dispatch_test {

using K = WorkerEventKind;

// A reply whose connection drops before the body: the request may or may not have been served.
inline RestReply dropped_connection() {
    RestReply r = reply(200, std::string(64, ' '));
    r.drop_after = 0;
    return r;
}
// A refusal carrying the service's text.
inline RestReply refusal(unsigned status, const std::string& text) {
    return reply(status, JsonValue{{"msg", text}}.dump());
}

class RequestsEndToEnd : public WorkerEndToEnd {
  protected:
    // Restores, waits until the restore's conversation sync was answered and marks the point
    // after which the test's own events begin.
    void restore_settled(WorkerBodies bodies = real_bodies(), bool wait_online = true) {
        restore(std::move(bodies), wait_online);
        if (position_of(seen_, K::ConversationListSnapshot) == seen_.size()) {
            ASSERT_TRUE(wait_for_kind(K::ConversationListSnapshot)) << "the restore never synced";
        }
        events_within(300ms);
        mark();
    }

    // Restored with a real-time thread that keeps its queue, then dropped it: every later send
    // to the real-time loop is refused.
    void restore_with_realtime_gone() {
        WorkerBodies bodies;
        bodies.realtime = held_realtime_.body();
        restore_settled(std::move(bodies), false);
        held_realtime_.close();
    }

    void mark() { mark_ = seen_.size(); }
    std::vector<const WorkerEvent*> since_mark() const {
        std::vector<const WorkerEvent*> events;
        for (std::size_t i = mark_; i < seen_.size(); ++i) {
            events.push_back(seen_[i].get());
        }
        return events;
    }
    std::vector<WorkerEventKind> kinds_since_mark() const {
        std::vector<WorkerEventKind> kinds;
        for (const WorkerEvent* event : since_mark()) {
            kinds.push_back(event->kind());
        }
        return kinds;
    }
    // "scope: text" of every failure since the mark.
    std::vector<std::string> failures_since_mark() const {
        std::vector<std::string> texts;
        for (const WorkerEvent* event : since_mark()) {
            if (const auto* failed = as<WorkerEvent::OperationFailed>(*event)) {
                texts.push_back(std::string(label(failed->scope)) + ": " + failed->message);
            }
        }
        return texts;
    }
    // The next failure (kept in `seen_`) as "scope: text", or "" after `wait`.
    std::string next_failure(std::chrono::milliseconds wait = 10s) {
        const auto* failed = next<WorkerEvent::OperationFailed>(wait);
        return failed ? std::string(label(failed->scope)) + ": " + failed->message : "";
    }

    // The account's cache file, opened beside the worker's own connection.
    cache::CacheDb own_cache() {
        auto opened = cache::open_database(line(), "u1");
        EXPECT_TRUE(opened) << (opened ? "" : opened.error());
        if (!opened) {
            std::abort();
        }
        return std::move(*opened);
    }

    // Every recorded request carried the account's token.
    static void expect_token(const std::vector<RecordedRequest>& requests) {
        for (const auto& request : requests) {
            EXPECT_EQ(header(request, "token"), "pcs_t1") << request.target;
        }
    }

    std::size_t mark_ = 0;
    HeldRealtime held_realtime_;
};

}  // namespace mirvok::core::dispatch_test
