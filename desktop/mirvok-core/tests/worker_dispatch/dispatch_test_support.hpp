// The main dispatch loop's test set-up: a data home of the test's own (cache file, device id and
// protection key inside it), the saved sign-in record "session.dpapi" in its data directory, the
// scripted service over HTTPS with the test CA as the one catalogue line, and a loop running on a
// thread of the test with every queue's other end held here.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../cache_test_support.hpp"
#include "../rest_fake_support.hpp"
#include "mirvok-core/worker/dispatch.hpp"
#include "mirvok/catalog_lists.hpp"
#include "mirvok/json_text.hpp"

namespace mirvok::core::dispatch_test {

using namespace rest_test;
using namespace std::chrono_literals;

inline constexpr const char* kApiPath = "/v1/";

inline std::vector<WorkerEventKind> kinds_of(const std::vector<EventPtr>& events) {
    std::vector<WorkerEventKind> kinds;
    for (const auto& event : events) {
        kinds.push_back(event->kind());
    }
    return kinds;
}

// The failures among `events`, as "scope: text".
inline std::vector<std::string> failures_of(const std::vector<EventPtr>& events) {
    std::vector<std::string> texts;
    for (const auto& event : events) {
        if (const auto* failed = as<WorkerEvent::OperationFailed>(*event)) {
            texts.push_back(std::string(label(failed->scope)) + ": " + failed->message);
        }
    }
    return texts;
}

// Position of the first event of `kind`, or the list's size.
inline std::size_t position_of(const std::vector<EventPtr>& events, WorkerEventKind kind) {
    std::size_t i = 0;
    while (i < events.size() && events[i]->kind() != kind) {
        ++i;
    }
    return i;
}

// An empty conversation sync answer.
inline std::string empty_sync() {
    return JsonValue{{"conversations", JsonValue::array()},
                     {"users", JsonValue::array()},
                     {"groups", JsonValue::array()},
                     {"history_clear_boundaries", JsonValue::array()},
                     {"cmd_version", 1}}
        .dump();
}

class DispatchTest : public cache::test::CacheTest {
  protected:
    DispatchTest() : service_({.tls = localhost_identity()}) {
        replace_catalog_lines({CatalogLine{"线路", line()}}, {});
        answer("POST", "user/login", 200, R"({"data":{"uid":"u1","token":"pcs_t1","name":"安"}})");
        answer("GET", "users/u1", 200, R"({"name":"安安","short_no":"7"})");
        answer("GET", "users/u1/im", 200, R"({"tcp_addr":"127.0.0.1:9"})");
        answer("POST", "conversation/sync", 200, empty_sync());
        answer("POST", "conversation/syncack", 200, "{}");
        answer("POST", "user/pc/session/logout", 200, "{}");
    }
    ~DispatchTest() override {
        close_and_join();
        replace_catalog_lines({}, {});
    }

    // The one catalogue line: the service's API base, without trailing "/".
    std::string line() const { return service_.url(RestOrigin::Api, "localhost") + "/v1"; }
    std::filesystem::path record_path() const { return data_dir() / "session.dpapi"; }

    void answer(const std::string& method, const std::string& path, unsigned status,
                std::string body) {
        service_.script(RestOrigin::Api, method, kApiPath + path, reply(status, std::move(body)));
    }
    std::vector<RecordedRequest> requests_to(const std::string& method,
                                             const std::string& path) const {
        return service_.requests_to(RestOrigin::Api, method, kApiPath + path);
    }

    // Starts the loop; `with_record` false gives it no session record path.
    void start(bool with_record = true) {
        auto [main_tx, main_rx] = bounded<RequestPtr>(64);
        auto [events_tx, events_rx] = unbounded<EventPtr>();
        auto [realtime_tx, realtime_rx] = bounded<RealtimeCommand>(realtime_capacity_);
        auto [local_tx, local_rx] = bounded<LocalJob>(16);
        auto [read_tx, read_rx] = bounded<RequestPtr>(64);
        auto [avatar_tx, avatar_rx] = bounded<RequestPtr>(16);
        auto [group_tx, group_rx] = bounded<RequestPtr>(1);
        auto [attachment_tx, attachment_rx] = bounded<AttachmentJob>(4);
        auto [media_a_tx, media_a_rx] = bounded<MediaJob>(16);
        auto [media_b_tx, media_b_rx] = bounded<MediaJob>(16);
        auto [voice_tx, voice_rx] = bounded<VoiceKey>(1);
        main_ = main_tx;
        events_ = std::move(events_rx);
        realtime_ = std::move(realtime_rx);
        local_jobs_ = std::move(local_rx);
        attachments_ = std::move(attachment_rx);
        media_a_ = std::move(media_a_rx);
        media_b_ = std::move(media_b_rx);
        voice_ = std::move(voice_rx);
        kept_ = Kept{local_tx, attachment_tx, media_a_tx, media_b_tx, voice_tx, realtime_tx};
        DispatchContext context{with_record ? std::optional(record_path()) : std::nullopt,
                                std::move(main_rx),
                                stop_,
                                std::move(events_tx),
                                std::move(attachment_tx),
                                std::move(media_a_tx),
                                std::move(media_b_tx),
                                VoiceQueue(std::move(voice_tx)),
                                account_scope_,
                                login_,
                                std::move(local_tx),
                                std::move(realtime_tx),
                                std::move(group_rx),
                                std::move(avatar_rx),
                                std::move(read_rx),
                                std::move(main_tx),
                                std::move(read_tx),
                                std::move(avatar_tx),
                                std::move(group_tx),
                                std::make_shared<InFlightAttachments>(),
                                bodies_};
        ended_ = std::async(std::launch::async, [context = std::move(context)]() mutable {
            run_dispatch_loop(std::move(context));
        });
    }

    void submit(RequestPtr request) { ASSERT_TRUE(post_request(main_, std::move(request))); }
    template <class T, class... Args>
    void submit_new(Args&&... args) {
        submit(std::make_unique<T>(std::forward<Args>(args)...));
    }
    void sign_in() { submit_new<WorkerRequest::LoginWithPassword>(line(), "ann", "secret-pw"); }

    // Whether the loop ended by itself within a few seconds.
    bool ended() { return ended_.valid() && ended_.wait_for(10s) == std::future_status::ready; }
    // Closes the main queue and waits for the loop and every thread it started.
    void close_and_join() {
        main_.close();
        if (ended_.valid()) {
            ended_.wait();
        }
        EXPECT_TRUE(bodies_->live_threads->wait_until_none(std::chrono::steady_clock::now() + 10s));
    }
    // Everything posted so far (call once the loop is idle or ended).
    std::vector<EventPtr> take_events() {
        std::vector<EventPtr> taken;
        while (auto event = events_.try_receive()) {
            taken.push_back(std::move(*event));
        }
        return taken;
    }
    // The events of every request served so far: ends the loop by closing its queue.
    std::vector<EventPtr> events_at_end() {
        close_and_join();
        return take_events();
    }
    std::vector<RealtimeCommand> take_commands() {
        std::vector<RealtimeCommand> taken;
        while (auto command = realtime_.try_receive()) {
            taken.push_back(std::move(*command));
        }
        return taken;
    }
    // A request that leaves a trace on the service: it shows that the loop served it.
    void submit_marker() { submit_new<WorkerRequest::RequestLoginCaptcha>(line()); }
    std::size_t markers_served() const { return requests_to("GET", "user/captcha").size(); }

    std::size_t realtime_capacity_ = 64;
    FakeRestService service_;
    SessionStopFlag stop_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<AccountScopeSlot> account_scope_ = std::make_shared<AccountScopeSlot>();
    std::shared_ptr<LoginSlot> login_ = std::make_shared<LoginSlot>();
    std::shared_ptr<const WorkerBodies> bodies_ = std::make_shared<const WorkerBodies>();
    RequestSender main_;
    EventReceiver events_;
    RealtimeReceiver realtime_;
    LocalJobReceiver local_jobs_;
    AttachmentJobReceiver attachments_;
    MediaJobReceiver media_a_;
    MediaJobReceiver media_b_;
    VoiceReceiver voice_;
    // Copies of the loop's senders: a queue of these ends only when the loop closes it.
    struct Kept {
        LocalJobSender local_jobs;
        AttachmentJobSender attachments;
        MediaJobSender media_a;
        MediaJobSender media_b;
        Sender<VoiceKey> voice;
        RealtimeSender realtime;
    } kept_;
    std::future<void> ended_;
};

// The group and the one-to-one conversation the requests act in.
inline const ConversationKey kGroup{"g1", kGroupConversation};
inline const ConversationKey kPeer{"u2", kPersonConversation};

}  // namespace mirvok::core::dispatch_test
