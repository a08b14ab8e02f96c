// The worker-job tests' set-up: a data home of the test's own holding a real cache file of the
// account "me" on server "s" (and, once a job opens it, the real store beside it, libtazu-client.so
// loaded from beside the test program), the scripted service over HTTPS with the test CA, a
// client signed in on it, the real-time queue's receiving end and the event queue.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../cache_test_support.hpp"
#include "../rest_fake_support.hpp"
#include "mirvok-core/cache/protected_column.hpp"
#include "mirvok-core/http/api_client.hpp"
#include "mirvok-core/threads/queues.hpp"
#include "mirvok/json_text.hpp"

namespace mirvok::core::jobs_test {

using namespace rest_test;

inline constexpr const char* kApiPath = "/api/chat/";

class JobsTest : public cache::test::CacheTest {
  protected:
    JobsTest() : service_({.tls = localhost_identity()}) {
        EXPECT_TRUE(client_.set_base_url(service_.url(RestOrigin::Api, "localhost") + kApiPath));
        client_.set_session("me", "tok");
    }

    // Every later request to `path` (below the API path) gets this reply.
    void answer(const std::string& method, const std::string& path, unsigned status,
                std::string body) {
        service_.script(RestOrigin::Api, method, kApiPath + path, reply(status, std::move(body)));
    }
    // Only the next request to `path` gets this reply.
    void answer_once(const std::string& method, const std::string& path, unsigned status,
                     std::string body) {
        service_.script_once(RestOrigin::Api, method, kApiPath + path,
                             reply(status, std::move(body)));
    }
    std::vector<RecordedRequest> requests_to(const std::string& method,
                                             const std::string& path) const {
        return service_.requests_to(RestOrigin::Api, method, kApiPath + path);
    }
    static JsonValue body_of(const RecordedRequest& request) {
        return JsonValue::parse(request.body, nullptr, false);
    }

    // Everything posted so far, in order.
    std::vector<EventPtr> take_events() {
        std::vector<EventPtr> taken;
        while (auto event = events_rx_.try_receive()) {
            taken.push_back(std::move(*event));
        }
        return taken;
    }
    static std::vector<WorkerEventKind> kinds(const std::vector<EventPtr>& events) {
        std::vector<WorkerEventKind> out;
        for (const auto& event : events) {
            out.push_back(event->kind());
        }
        return out;
    }
    std::vector<RealtimeCommand> take_commands() {
        std::vector<RealtimeCommand> taken;
        while (auto command = realtime_rx_.try_receive()) {
            taken.push_back(std::move(*command));
        }
        return taken;
    }

    void sql(const std::string& text) { run(cache_.connection, text); }
    std::vector<std::string> rows(const std::string& query) {
        return CacheTest::rows(cache_.connection, query);
    }
    // A conversation row of the account as the cache's writers leave it.
    void insert_conversation(const ConversationKey& key, std::int64_t position, bool pinned = false,
                             bool muted = false) {
        auto title = cache::protect_text(key.channel_id);
        auto preview = cache::protect_text("");
        auto st = cache::prepare(
            cache_.connection,
            "INSERT INTO conversation_v1 (server,account,channel,kind,title,preview,unread,"
            "position,pinned,muted) VALUES ('s','me',?1,?2,?3,?4,0,?5,?6,?7)");
        ASSERT_TRUE(st && title && preview);
        ASSERT_TRUE(
            st->execute({key.channel_id, key.kind, *title, *preview, position, pinned, muted}));
    }

    cache::CacheDb cache_ = open("s", "me");
    FakeRestService service_;
    ApiClient client_;
    std::pair<RealtimeSender, RealtimeReceiver> realtime_pair_ = bounded<RealtimeCommand>(64);
    RealtimeSender& realtime_ = realtime_pair_.first;
    RealtimeReceiver& realtime_rx_ = realtime_pair_.second;
    std::pair<EventSender, EventReceiver> events_pair_ = unbounded<EventPtr>();
    EventSender& events_ = events_pair_.first;
    EventReceiver& events_rx_ = events_pair_.second;
};

// A one-to-one and a group conversation of the synchronised list.
inline const ConversationKey kAlice{"alice", kPersonConversation};
inline const ConversationKey kG1{"g1", kGroupConversation};

}  // namespace mirvok::core::jobs_test
