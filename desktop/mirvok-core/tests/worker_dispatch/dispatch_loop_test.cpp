// The main dispatch loop's frame: discarded kinds, the tail's unauthorised check, the stop flag,
// the expiry handling, a closed event queue, a real-time queue without receiver and the queues
// closed at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "dispatch_test_support.hpp"
#include "mirvok-core/worker/jobs/shared_jobs.hpp"

namespace mirvok::core::dispatch_test {
namespace {

using K = WorkerEventKind;

// A non-empty directory where the saved record belongs: no deletion can remove it.
void block_path(const std::filesystem::path& path) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path / "inside");
}

TEST_F(DispatchTest, DiscardedRequestsPostNothingAndTheLoopGoesOn) {
    start();
    sign_in();
    submit_marker();
    // Once signed in: a second sign-in of every kind, a restore, kinds routed elsewhere and
    // numbers above the loop's range.
    submit_new<WorkerRequest::LoginWithPassword>(line(), "ann", "secret-pw");
    submit_new<WorkerRequest::LoginWithPasswordAndCaptcha>(line(), "ann", "secret-pw", "c", 3);
    submit_new<WorkerRequest::LoginWithQrCode>(line(), "code");
    submit_new<WorkerRequest::RestoreSession>();
    submit_new<WorkerRequest::FlushReadReports>();
    submit_new<WorkerRequest::CheckGroupStatus>(1);
    submit_new<WorkerRequest::PollQrLogin>(false, 1, "t", line());
    submit_new<WorkerRequest::SendText>(ConversationKey{"u2", 1}, "hi");
    submit_new<WorkerRequest::ClearMediaCache>();
    submit_marker();
    const auto events = events_at_end();
    EXPECT_EQ(requests_to("POST", "user/login").size(), 1u);
    EXPECT_EQ(markers_served(), 2u);
    EXPECT_LT(position_of(events, K::LoggedIn), events.size());
    // After the first marker's captcha answer, only the second marker's.
    std::vector<K> after;
    bool seen_marker = false;
    for (const auto& event : events) {
        if (seen_marker) {
            after.push_back(event->kind());
        }
        seen_marker = seen_marker || event->kind() == K::LoginCaptcha;
    }
    EXPECT_EQ(after, std::vector<K>{K::LoginCaptcha});
}

TEST_F(DispatchTest, AnOutcomeAnsweredUnauthorisedEndsTheSessionAsExpired) {
    answer("POST", "conversation/sync", 401, R"({"msg":"expired"})");
    start();
    sign_in();
    ASSERT_TRUE(ended());
    const auto events = take_events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()->kind(), K::SessionExpired);
    EXPECT_TRUE(failures_of(events).empty()) << failures_of(events).front();
    EXPECT_FALSE(std::filesystem::exists(record_path()));
}

TEST_F(DispatchTest, TheStopFlagEndsTheSessionWithoutServingTheRequest) {
    struct Case {
        const char* name;
        bool with_record;
        bool record_blocked;
        std::vector<std::string> failures;
    } cases[] = {
        {"record deleted", true, false, {}},
        {"no record path", false, false, {}},
        {"record not deletable", true, true, {"session: 无法清除已失效的本机登录凭据："}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(data_dir());
        std::ofstream(record_path()) << "x";
        if (c.record_blocked) {
            block_path(record_path());
        }
        stop_->store(true);
        start(c.with_record);
        submit_new<WorkerRequest::Logout>();
        ASSERT_TRUE(ended());
        const auto events = take_events();
        std::vector<K> expected_kinds(c.failures.size(), K::OperationFailed);
        expected_kinds.push_back(K::SessionExpired);
        EXPECT_EQ(kinds_of(events), expected_kinds);
        const auto failures = failures_of(events);
        for (std::size_t i = 0; i < failures.size() && i < c.failures.size(); ++i) {
            EXPECT_TRUE(failures[i].starts_with(c.failures[i])) << failures[i];
            EXPECT_GT(failures[i].size(), c.failures[i].size()) << "no error text";
        }
        EXPECT_EQ(std::filesystem::exists(record_path()), !c.with_record || c.record_blocked);
        EXPECT_EQ(requests_to("POST", "user/pc/session/logout").size(), 0u);
        close_and_join();
        std::filesystem::remove_all(record_path());
        stop_->store(false);
    }
}

TEST_F(DispatchTest, AClosedEventQueueNeverEndsTheLoop) {
    start();
    events_ = {};  // the window's event pump is gone
    sign_in();
    submit_marker();
    submit_marker();
    EXPECT_EQ(ended_.wait_for(300ms), std::future_status::timeout);
    close_and_join();
    EXPECT_EQ(markers_served(), 2u);
    EXPECT_EQ(requests_to("POST", "user/login").size(), 1u);
}

// A real-time thread that could not load its library ends at once and releases its queue: every
// blocking command the sign-in's sync sends then fails at once, and the loop goes on serving.
TEST_F(DispatchTest, BlockingRealtimeCommandsWithTheRealtimeThreadGoneHoldNothingUp) {
    constexpr int kGroups = 64;
    auto sync = JsonValue::parse(empty_sync());
    for (int i = 0; i < kGroups; ++i) {
        sync["groups"].push_back({{"group_no", "g" + std::to_string(i)}, {"status", 2}});
    }
    answer("POST", "conversation/sync", 200, sync.dump());
    realtime_capacity_ = 1;
    start();
    realtime_ = {};
    sign_in();
    submit_marker();
    ASSERT_EQ(ended_.wait_for(500ms), std::future_status::timeout);
    const auto events = events_at_end();
    EXPECT_EQ(markers_served(), 1u);
    EXPECT_LT(position_of(events, K::LoggedIn), events.size());
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const EventPtr& e) { return e->kind() == K::GroupLeft; }),
              kGroups);
}

TEST_F(DispatchTest, EndingClosesTheServedQueuesButNotTheRealtimeQueue) {
    start();
    submit_new<WorkerRequest::Logout>();
    ASSERT_TRUE(ended());
    EXPECT_EQ(local_jobs_.try_receive().error(), ReceiveError::Ended);
    EXPECT_EQ(attachments_.try_receive().error(), ReceiveError::Ended);
    EXPECT_EQ(media_a_.try_receive().error(), ReceiveError::Ended);
    EXPECT_EQ(media_b_.try_receive().error(), ReceiveError::Ended);
    EXPECT_EQ(voice_.try_receive().error(), ReceiveError::Ended);
    EXPECT_TRUE(post_realtime_command(kept_.realtime,
                                      RealtimeCommand{RealtimeCommand::OpenAccount{"s", "a"}}));
    // Never signed in: sign-out still ends with `LoggedOut`.
    EXPECT_EQ(kinds_of(take_events()), std::vector<K>{K::LoggedOut});
}

}  // namespace
}  // namespace mirvok::core::dispatch_test
