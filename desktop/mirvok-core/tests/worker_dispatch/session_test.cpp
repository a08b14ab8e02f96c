// Sign-in, restore of the saved record, sign-out and the login captcha, through the loop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dispatch_test_support.hpp"
#include "mirvok-core/cache/avatars.hpp"
#include "mirvok-core/cache/protected_column.hpp"
#include "mirvok-core/saved_sign_in/saved_credentials.hpp"

namespace mirvok::core::dispatch_test {
namespace {

using K = WorkerEventKind;

// Descriptions of every event and failure text, to look for secrets in.
std::string all_texts(const std::vector<EventPtr>& events) {
    std::string texts;
    for (const auto& text : failures_of(events)) {
        texts += text + "\n";
    }
    return texts;
}

class SessionTest : public DispatchTest {
  protected:
    void save_record(const std::string& endpoint, std::optional<std::string> cache_endpoint = {}) {
        ASSERT_TRUE(save_credentials(
            SavedCredentials{endpoint, "u1", "存名", "pcs_saved", std::move(cache_endpoint)},
            record_path()));
    }
    std::optional<SavedCredentials> saved() {
        auto read = read_saved_credentials(record_path());
        EXPECT_TRUE(read);
        return read ? *read : std::nullopt;
    }
};

TEST_F(SessionTest, PasswordSignInEstablishesTheSessionInOrder) {
    ::testing::internal::CaptureStderr();
    start();
    sign_in();
    const auto events = events_at_end();
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_TRUE(failures_of(events).empty()) << all_texts(events);
    const std::size_t confirmed = position_of(events, K::LineConfirmed);
    const std::size_t logged_in = position_of(events, K::LoggedIn);
    ASSERT_LT(logged_in, events.size());
    EXPECT_LT(confirmed, logged_in);
    EXPECT_EQ(as<WorkerEvent::LineConfirmed>(*events[confirmed])->line_url, line());
    const auto* who = as<WorkerEvent::LoggedIn>(*events[logged_in]);
    EXPECT_EQ(who->user_id, "u1");
    EXPECT_EQ(who->display_name, "安");

    // The record: the line URL, the token, no cache endpoint.
    EXPECT_EQ(saved(), (SavedCredentials{line(), "u1", "安", "pcs_t1", std::nullopt}));

    const AccountScope scope{line(), "u1"};
    EXPECT_EQ(account_scope_->with([](AccountScopeState& s) { return s.scope; }), scope);
    const LoginSessionRef session = login_->with([](LoginSessionRef& s) { return s; });
    ASSERT_TRUE(session);
    EXPECT_EQ(session->endpoint, line());
    EXPECT_EQ(session->token, "pcs_t1");
    EXPECT_EQ(session->scope, scope);

    auto job = local_jobs_.try_receive();
    ASSERT_TRUE(job);
    const auto* open = std::get_if<LocalJob::OpenCache>(&job->value);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->scope, scope);
    EXPECT_EQ(std::filesystem::path(open->db_path), std::filesystem::path(cache_path()));

    const auto commands = take_commands();
    ASSERT_GE(commands.size(), 2u);
    const auto* account = std::get_if<RealtimeCommand::OpenAccount>(&commands[0].value);
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->server, line());
    EXPECT_EQ(account->account, "u1");
    const auto* connect = std::get_if<RealtimeCommand::ConnectWithApiBase>(&commands[1].value);
    ASSERT_NE(connect, nullptr);
    EXPECT_EQ(connect->endpoint.token, "pcs_t1");
    EXPECT_EQ(connect->endpoint.tcp_port, 9);
    EXPECT_EQ(connect->api_base.href(), line());

    EXPECT_EQ(all_texts(events).find("secret-pw"), std::string::npos);
    EXPECT_EQ(err.find("secret-pw"), std::string::npos);
    EXPECT_EQ(err.find("pcs_t1"), std::string::npos);
}

TEST_F(SessionTest, RestoreChecksTheRecordBeforeAskingTheService) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::vector<K> kinds;  // the events up to the first of them missing
        std::string failure;
        bool file_kept;
    } cases[] = {
        {"endpoint with trailing slashes",
         [&] { save_record(line() + "//"); },
         {K::LineConfirmed, K::LoggedIn},
         "",
         true},
        {"no catalogue line",
         [&] { save_record("https://localhost:1/v1"); },
         {K::SignInRequired},
         "",
         true},
        {"empty catalogue lists",
         [&] {
             save_record(line());
             replace_catalog_lines({}, {});
         },
         {K::SignInRequired},
         "",
         true},
        {"garbage",
         [&] { std::ofstream(record_path()) << "garbage bytes"; },
         {K::OperationFailed},
         "login: 无法读取本机登录凭据，请重新登录",
         true},
        {"no record", [] {}, {K::SignInRequired}, "", false},
        {"rejected as unauthorised",
         [&] {
             save_record(line());
             answer("GET", "users/u1", 401, "{}");
         },
         {K::OperationFailed},
         "login: 登录已过期，请重新登录",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(data_dir());
        c.prepare();
        start();
        submit_new<WorkerRequest::RestoreSession>();
        const auto events = events_at_end();
        std::vector<K> got = kinds_of(events);
        if (c.kinds.front() == K::LineConfirmed) {
            EXPECT_LT(position_of(events, K::LineConfirmed), position_of(events, K::LoggedIn));
            EXPECT_LT(position_of(events, K::LoggedIn), events.size());
            EXPECT_EQ(position_of(events, K::SignInRequired), events.size());
        } else {
            EXPECT_EQ(got, c.kinds);
        }
        if (!c.failure.empty()) {
            EXPECT_EQ(failures_of(events), std::vector<std::string>{c.failure});
        }
        EXPECT_EQ(position_of(events, K::SessionExpired), events.size());
        EXPECT_EQ(std::filesystem::exists(record_path()), c.file_kept);
        std::filesystem::remove(record_path());
        replace_catalog_lines({CatalogLine{"线路", line()}}, {});
        answer("GET", "users/u1", 200, R"({"name":"安安","short_no":"7"})");
    }
}

TEST_F(SessionTest, RestoreUsesTheProfileNameOrTheSavedOneWithoutTheService) {
    std::filesystem::create_directories(data_dir());
    save_record(line());
    start();
    submit_new<WorkerRequest::RestoreSession>();
    auto events = events_at_end();
    auto at = position_of(events, K::LoggedIn);
    ASSERT_LT(at, events.size());
    EXPECT_EQ(as<WorkerEvent::LoggedIn>(*events[at])->display_name, "安安");
    // A restore writes no record of its own.
    EXPECT_EQ(saved()->token, "pcs_saved");

    RestReply dropped;
    dropped.drop_after = 0;
    dropped.body = "{}";
    service_.script(RestOrigin::Api, "GET", std::string(kApiPath) + "users/u1", dropped);
    start();
    submit_new<WorkerRequest::RestoreSession>();
    events = events_at_end();
    at = position_of(events, K::LoggedIn);
    ASSERT_LT(at, events.size());
    EXPECT_EQ(as<WorkerEvent::LoggedIn>(*events[at])->display_name, "存名");
}

TEST_F(SessionTest, AnUnauthorisedEndpointRequestExpiresTheSessionAfterTheSignInEvents) {
    answer("GET", "users/u1/im", 401, "{}");
    start();
    sign_in();
    ASSERT_TRUE(ended());
    const auto events = take_events();
    const std::size_t unavailable = position_of(events, K::RealtimeUnavailable);
    ASSERT_LT(unavailable, events.size());
    EXPECT_TRUE(as<WorkerEvent::RealtimeUnavailable>(*events[unavailable])->unavailable);
    EXPECT_LT(position_of(events, K::LoggedIn), unavailable);
    ASSERT_LT(unavailable + 1, events.size());
    const auto* failed = as<WorkerEvent::OperationFailed>(*events[unavailable + 1]);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->scope, OperationScope::Connect);
    EXPECT_EQ(events.back()->kind(), K::SessionExpired);
    EXPECT_EQ(failures_of(events).size(), 1u) << all_texts(events);
    EXPECT_FALSE(std::filesystem::exists(record_path()));
}

TEST_F(SessionTest, AnUnopenableCacheStillSignsInAndHandsOver) {
    std::filesystem::create_directories(std::filesystem::path(cache_path()) / "inside");
    start();
    sign_in();
    const auto events = events_at_end();
    const auto failures = failures_of(events);
    ASSERT_FALSE(failures.empty());
    EXPECT_TRUE(failures.front().starts_with("cache: 本地缓存不可用：")) << failures.front();
    EXPECT_LT(position_of(events, K::LineConfirmed), position_of(events, K::LoggedIn));
    EXPECT_LT(position_of(events, K::LoggedIn), events.size());
    EXPECT_EQ(local_jobs_.try_receive().error(), ReceiveError::Ended);
    const auto commands = take_commands();
    EXPECT_TRUE(std::any_of(commands.begin(), commands.end(), [](const RealtimeCommand& c) {
        return std::holds_alternative<RealtimeCommand::ConnectWithApiBase>(c.value);
    }));
    const LoginSessionRef session = login_->with([](LoginSessionRef& s) { return s; });
    ASSERT_TRUE(session);
    EXPECT_EQ(session->scope, std::nullopt);
}

TEST_F(SessionTest, ACachedListLooksUpAvatarsOfItsFirst24RowsOnly) {
    {
        cache::CacheDb cache = open(line(), "u1");
        const std::uint8_t png[] = {0x89, 'P', 'N', 'G'};
        for (int i = 0; i < 30; ++i) {
            const ConversationKey key{i == 3 ? "u1" : "c" + std::to_string(i), 1};
            auto title = cache::protect_text(key.channel_id);
            auto preview = cache::protect_text("");
            auto st = cache::prepare(
                cache.connection,
                "INSERT INTO conversation_v1 (server,account,channel,kind,title,preview,unread,"
                "position,pinned,muted) VALUES (?1,'u1',?2,?3,?4,?5,0,?6,0,0)");
            ASSERT_TRUE(st && title && preview);
            ASSERT_TRUE(st->execute({line(), key.channel_id, key.kind, *title, *preview, i}));
            ASSERT_TRUE(cache::store_avatar(cache, key, "v1", png));
        }
    }
    start();
    sign_in();
    const auto events = events_at_end();
    const std::size_t logged_in = position_of(events, K::LoggedIn);
    const std::size_t snapshot = position_of(events, K::ConversationListSnapshot);
    ASSERT_LT(snapshot, events.size());
    const auto& rows = as<WorkerEvent::ConversationListSnapshot>(*events[snapshot])->rows;
    ASSERT_EQ(rows.size(), 30u);
    std::vector<ConversationKey> wanted;
    bool own_counted = false;
    for (std::size_t i = 0; i < 24; ++i) {
        if (rows[i].key == ConversationKey{"u1", 1}) {
            own_counted = true;
        } else {
            wanted.push_back(rows[i].key);
        }
    }
    ASSERT_TRUE(own_counted) << "the own row is not among the first 24";
    std::vector<ConversationKey> looked_up;
    for (std::size_t i = logged_in; i < snapshot; ++i) {
        if (const auto* loaded = as<WorkerEvent::AvatarLoaded>(*events[i])) {
            looked_up.push_back(loaded->subject);
        }
    }
    EXPECT_EQ(looked_up, wanted);
    // The own avatar comes before the sign-in events.
    EXPECT_LT(position_of(events, K::AvatarLoaded), position_of(events, K::LineConfirmed));
}

TEST_F(SessionTest, SignOutDeletesTheRecordRevokesAndEnds) {
    start();
    sign_in();
    submit_new<WorkerRequest::Logout>();
    ASSERT_TRUE(ended());
    const auto events = take_events();
    EXPECT_EQ(events.back()->kind(), K::LoggedOut);
    EXPECT_FALSE(std::filesystem::exists(record_path()));
    const auto revoked = requests_to("POST", "user/pc/session/logout");
    ASSERT_EQ(revoked.size(), 1u);
    EXPECT_EQ(header(revoked[0], "token"), "pcs_t1");
}

TEST_F(SessionTest, AFailedRevocationGoesToStandardErrorOnly) {
    answer("POST", "user/pc/session/logout", 500, R"({"msg":"down"})");
    ::testing::internal::CaptureStderr();
    start();
    sign_in();
    submit_new<WorkerRequest::Logout>();
    ASSERT_TRUE(ended());
    const std::string err = ::testing::internal::GetCapturedStderr();
    const auto events = take_events();
    EXPECT_EQ(events.back()->kind(), K::LoggedOut);
    EXPECT_TRUE(failures_of(events).empty()) << all_texts(events);
    ASSERT_TRUE(err.starts_with("Unable to revoke the Windows device session: ")) << err;
    EXPECT_TRUE(err.ends_with("\n"));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_GT(err.size(), std::string("Unable to revoke the Windows device session: \n").size());
}

TEST_F(SessionTest, AnUndeletableRecordKeepsTheSessionWhole) {
    start();
    sign_in();
    submit_marker();
    ASSERT_EQ(ended_.wait_for(0ms), std::future_status::timeout);
    // Wait until signed in, then block the record.
    for (int i = 0; i < 500 && markers_served() < 1; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    std::filesystem::remove_all(record_path());
    std::filesystem::create_directories(record_path() / "inside");
    submit_new<WorkerRequest::Logout>();
    submit_marker();
    const auto events = events_at_end();
    EXPECT_EQ(markers_served(), 2u);
    EXPECT_EQ(position_of(events, K::LoggedOut), events.size());
    const auto failures = failures_of(events);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(failures[0].starts_with("logout: 无法清除本机登录凭据：")) << failures[0];
    EXPECT_EQ(requests_to("POST", "user/pc/session/logout").size(), 0u);
}

TEST_F(SessionTest, ACaptchaOfANoCaptchaLineSaysNoneIsRequired) {
    start();
    submit_marker();
    const auto events = events_at_end();
    ASSERT_EQ(kinds_of(events), std::vector<K>{K::LoginCaptcha});
    const auto* captcha = as<WorkerEvent::LoginCaptcha>(*events[0]);
    EXPECT_EQ(captcha->line_url, line());
    EXPECT_EQ(captcha->captcha,
              (expected<std::optional<SliderCaptcha>, std::string>(std::nullopt)));
}

}  // namespace
}  // namespace mirvok::core::dispatch_test
