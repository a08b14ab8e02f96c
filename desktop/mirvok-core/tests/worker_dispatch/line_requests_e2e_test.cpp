// The login screen's and the line's requests through a whole worker: the login QR code, the
// thread-starting probe, catalogue and connectivity requests, and the two-phase move to a second
// line (a second scripted service and real-time server) with its saved record.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "mirvok-core/saved_sign_in/saved_credentials.hpp"
#include "worker_requests_e2e_support.hpp"

namespace mirvok::core::dispatch_test {
namespace {

// Expected when the target line is in the catalogue's second list while the current line is in its
// first. RefusedSwitchesAskNeitherTheNewLineNorTheRealtimeLoop arranges that through the second
// argument of replace_catalog_lines.
constexpr const char* kOtherEnvironment = "line_switch: 请退出当前账号后，再切换至其他环境的线路";

// Adds a second REST service and a second real-time server to the inherited pair, so a test can
// tell which side a request or connection reached by counting on both. The account u1 exists on
// both sides, with a different name on the second.
class LineRequests : public RequestsEndToEnd {
  protected:
    LineRequests() : second_({.tls = localhost_identity()}) {
        auto started = qv::testing::FakeRealtimeServer::start();
        // EXPECT_TRUE is used because GoogleTest's ASSERT macros return from the function and so
        // do not compile in a constructor.
        EXPECT_TRUE(started) << started.error().message();
        second_realtime_ = std::move(started.value());
        answer_second("GET", "users/u1", 200, R"({"name":"新线路上的安","short_no":"7"})");
        answer_second(
            "GET", "users/u1/im", 200,
            R"({"tcp_addr":"127.0.0.1:)" + std::to_string(second_realtime_->port()) + R"("})");
        answer_second("POST", "conversation/sync", 200, empty_sync());
        answer_second("POST", "conversation/syncack", 200, "{}");
        // Both lines go into the first list, which lets a switch between them go ahead. A test
        // that wants a refusal replaces the lists again.
        replace_catalog_lines({CatalogLine{"线路", line()}, CatalogLine{"线路二", second_line()}},
                              {});
    }

    // Has no trailing slash. Tests compare it directly with the confirmed and the saved address,
    // so its form matters.
    std::string second_line() const { return second_.url(RestOrigin::Api, "localhost") + "/v1"; }
    void answer_second(const std::string& method, const std::string& path, unsigned status,
                       std::string body) {
        second_.script(RestOrigin::Api, method, kApiPath + path, reply(status, std::move(body)));
    }
    std::vector<RecordedRequest> second_requests_to(const std::string& method,
                                                    const std::string& path) const {
        return second_.requests_to(RestOrigin::Api, method, kApiPath + path);
    }
    // The read result has two layers: the outer one fails on a read error, the inner one is empty
    // when there is no record. Either case records a test failure and returns a default record, so
    // the caller's comparisons can still run without dereferencing nothing.
    SavedCredentials saved() const {
        auto read = read_saved_credentials(record_path());
        EXPECT_TRUE(read && *read);
        return read && *read ? **read : SavedCredentials{};
    }

    FakeRestService second_;
    std::unique_ptr<qv::testing::FakeRealtimeServer> second_realtime_;
};

TEST_F(LineRequests, ASwitchMovesTheConnectionSavesTheLineAndSendsLaterRequestsThere) {
    restore_settled();
    // The two extra slashes check normalisation: ".../v1//" goes in, and the event and the saved
    // record must both hold ".../v1".
    ASSERT_TRUE(submit_new<WorkerRequest::SwitchLine>(second_line() + "//"));
    const auto* confirmed = next<WorkerEvent::LineConfirmed>();
    ASSERT_NE(confirmed, nullptr);
    EXPECT_EQ(confirmed->line_url, second_line());
    EXPECT_EQ(failures_since_mark(), std::vector<std::string>{});

    // The account was proven on the new line with the same token.
    expect_token(second_requests_to("GET", "users/u1"));
    expect_token(second_requests_to("GET", "users/u1/im"));
    ASSERT_EQ(second_realtime_->connection_count(), 1u);
    EXPECT_TRUE(second_realtime_->handshaken(0));
    const auto record = second_realtime_->record(0);
    ASSERT_TRUE(record.connect);
    EXPECT_EQ(record.connect->token, "pcs_t1");

    // A switch moves endpoint but leaves cache_endpoint on the first line. The two fields may
    // therefore differ after a switch, and code that reads the record must not take one for the
    // other. The name comes from the profile the second service returned during the switch.
    const SavedCredentials now = saved();
    EXPECT_EQ(now.endpoint, second_line());
    EXPECT_EQ(now.cache_endpoint, line());
    EXPECT_EQ(now.token, "pcs_t1");
    EXPECT_EQ(now.name, "新线路上的安");

    // Counted before the next profile request, so an unchanged count afterwards proves the first
    // service was not asked. The second service ends at two: one request from the switch itself
    // and one from LoadOwnProfile.
    const std::size_t first_profiles = requests_to("GET", "users/u1").size();
    mark();
    ASSERT_TRUE(submit_new<WorkerRequest::LoadOwnProfile>());
    const auto* profile = next<WorkerEvent::OwnProfileLoaded>();
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->name, "新线路上的安");
    EXPECT_EQ(requests_to("GET", "users/u1").size(), first_profiles);
    EXPECT_EQ(second_requests_to("GET", "users/u1").size(), 2u);
    // The old server's connection is left for the new one.
    for (int i = 0; i < 100 && !realtime_server_->closed(0); ++i) {
        // Polls at most 100 times, 50 ms apart, so about five seconds. No event tells the test
        // that the old connection has closed, and the confirmation may come before it.
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(realtime_server_->closed(0));
}

TEST_F(LineRequests, AWorkerWithoutARecordPathSkipsTheSaveAndStillCommits) {
    // With no record path there is nothing to restore from, so this worker has to sign in with a
    // password before it can switch.
    worker_ = spawn_worker(real_bodies(), std::nullopt);
    ASSERT_TRUE(submit_new<WorkerRequest::LoginWithPassword>(line(), "ann", "secret-pw"));
    ASSERT_TRUE(wait_for(online));
    mark();
    ASSERT_TRUE(submit_new<WorkerRequest::SwitchLine>(second_line()));
    const auto* confirmed = next<WorkerEvent::LineConfirmed>();
    ASSERT_NE(confirmed, nullptr);
    EXPECT_EQ(confirmed->line_url, second_line());
    // Checks that the missing path really led to no file, and that the worker did not fall back to
    // the fixture's usual location.
    EXPECT_FALSE(std::filesystem::exists(record_path()));
    ASSERT_TRUE(wait_for(online));
    EXPECT_EQ(second_realtime_->connection_count(), 1u);
    EXPECT_TRUE(second_realtime_->handshaken(0));
}

TEST_F(LineRequests, AFailedSaveLeavesTheConnectionOnTheFirstServer) {
    restore_settled();
    // Putting a directory where the record file belongs makes the save fail. The file has to be
    // removed first, since create_directory cannot replace it.
    std::filesystem::remove(record_path());
    std::filesystem::create_directory(record_path());
    ASSERT_TRUE(submit_new<WorkerRequest::SwitchLine>(second_line()));
    const std::string failure = next_failure();
    // Just the prefix is compared, because the reason after it comes from the failed file
    // operation and can vary. The size check that follows makes sure some reason is given.
    EXPECT_TRUE(failure.starts_with("line_switch: 无法保存线路：")) << failure;
    EXPECT_GT(failure.size(), std::string("line_switch: 无法保存线路：").size());
    for (const WorkerEvent* event : since_mark()) {
        EXPECT_NE(event->kind(), K::LineConfirmed);
    }
    // The real-time loop returned to the first server and is online there again.
    ASSERT_TRUE(wait_for(online));
    // The newest connection is the one to examine, since returning to the first server may have
    // opened another. With two connections made, for example, last is 1 and connection 0 is the
    // one from before the attempt.
    const std::size_t last = realtime_server_->connection_count() - 1;
    EXPECT_FALSE(realtime_server_->closed(last));
    EXPECT_TRUE(realtime_server_->handshaken(last));
    // Later requests still go to the first line.
    const std::size_t second_profiles = second_requests_to("GET", "users/u1").size();
    ASSERT_TRUE(submit_new<WorkerRequest::LoadOwnProfile>());
    ASSERT_NE(next<WorkerEvent::OwnProfileLoaded>(), nullptr);
    EXPECT_EQ(second_requests_to("GET", "users/u1").size(), second_profiles);
}

TEST_F(LineRequests, TheRealtimeLoopsAnswerDecidesBeforeAnythingChanges) {
    // The test plays the real-time loop itself: it receives the worker's SwitchLine command and
    // decides how, or whether, to answer it. No connection to the second real-time server is
    // needed.
    ScriptedRealtime realtime;
    restore_settled(scripted_bodies(realtime), false);
    // A snapshot of the whole record, so the comparisons below catch a change to any field that
    // takes part in its equality, not just to endpoint.
    const SavedCredentials before = saved();
    const struct {
        const char* name;
        bool answer;  // false: the command is dropped unanswered
        std::string failure;
    } cases[] = {
        {"refused", true, "line_switch: 连接新线路失败"},
        {"dropped", false, "line_switch: 实时服务不可用"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mark();
        ASSERT_TRUE(submit_new<WorkerRequest::SwitchLine>(second_line()));
        auto command = realtime.next_of<RealtimeCommand::SwitchLine>();
        ASSERT_TRUE(command);
        EXPECT_EQ(command->api_base.href().starts_with(second_line()), true);
        if (c.answer) {
            // The loop's answer has no prefix. The worker adds "line_switch: " before it reports
            // the failure, as the expected text in the table shows.
            ASSERT_TRUE(command->reply.try_send(unexpected(std::string("连接新线路失败"))));
        }
        // Destroying the command also destroys its reply sender. In the "dropped" row nothing was
        // sent before that, so the worker finds the channel closed and reports the service as
        // unavailable. In the "refused" row the answer is already in the channel.
        command.reset();
        EXPECT_EQ(next_failure(), c.failure);
        EXPECT_EQ(saved(), before);
    }
    const std::size_t first_profiles = requests_to("GET", "users/u1").size();
    ASSERT_TRUE(submit_new<WorkerRequest::LoadOwnProfile>());
    ASSERT_NE(next<WorkerEvent::OwnProfileLoaded>(), nullptr);
    // Exactly one more request at the first service shows that two failed switches left the
    // worker's base address where it was.
    EXPECT_EQ(requests_to("GET", "users/u1").size(), first_profiles + 1);

    // The commit signal follows the save; a worker that commits keeps the new line.
    mark();
    ASSERT_TRUE(submit_new<WorkerRequest::SwitchLine>(second_line()));
    auto command = realtime.next_of<RealtimeCommand::SwitchLine>();
    ASSERT_TRUE(command);
    // Success here is the first phase: the loop says it can use the new line. The worker then
    // writes the record and sends the commit signal, which the test waits for next.
    ASSERT_TRUE(command->reply.try_send(expected<void, std::string>()));
    auto signal = command->commit.receive_until(std::chrono::steady_clock::now() + 10s);
    ASSERT_TRUE(signal) << "no commit signal";
    // Read without any wait, so the test fails if the worker signals the commit before the record
    // is on disk.
    EXPECT_EQ(saved().endpoint, second_line());
    ASSERT_NE(next<WorkerEvent::LineConfirmed>(), nullptr);
}

TEST_F(LineRequests, RefusedSwitchesAskNeitherTheNewLineNorTheRealtimeLoop) {
    ScriptedRealtime realtime;
    restore_settled(scripted_bodies(realtime), false);
    const SavedCredentials before = saved();
    replace_catalog_lines({CatalogLine{"线路", line()}}, {CatalogLine{"测试", second_line()}});
    // The rows fail for different reasons: a line from the catalogue's other list, plain HTTP to a
    // host that is not local, and text that is no address. All are decided from the address and
    // catalogue alone, which the empty request list below confirms.
    const struct {
        std::string url;
        std::string failure;
    } cases[] = {
        {second_line(), kOtherEnvironment},
        {"http://example.com/v1", "line_switch: 请输入 HTTPS API 地址（本机开发允许 HTTP）"},
        {"not a url", "line_switch: API 地址无效"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        ASSERT_TRUE(submit_new<WorkerRequest::SwitchLine>(c.url));
        EXPECT_EQ(next_failure(), c.failure);
    }
    EXPECT_TRUE(second_.requests(RestOrigin::Api).empty());
    EXPECT_FALSE(realtime.next_of<RealtimeCommand::SwitchLine>(200ms));
    EXPECT_EQ(saved(), before);

    // A token the new line rejects fails the switch only: the session goes on.
    replace_catalog_lines({CatalogLine{"线路", line()}, CatalogLine{"线路二", second_line()}}, {});
    // Replaces the 200 answer from the constructor, so the switch now gets past the catalogue
    // check and fails at the profile request.
    answer_second("GET", "users/u1", 401, "{}");
    mark();
    ASSERT_TRUE(submit_new<WorkerRequest::SwitchLine>(second_line()));
    const std::string failure = next_failure();
    EXPECT_TRUE(failure.starts_with("line_switch: ")) << failure;
    ASSERT_TRUE(submit_new<WorkerRequest::LoadOwnProfile>());
    ASSERT_NE(next<WorkerEvent::OwnProfileLoaded>(), nullptr);
    // position_of yields the size of the list when the kind is absent. The check comes after a
    // successful LoadOwnProfile, which shows that the first line still accepts the session.
    EXPECT_EQ(position_of(seen_, K::SessionExpired), seen_.size());
    EXPECT_EQ(saved(), before);
}

TEST_F(LineRequests, TheLoginQrCodeAnswersOnlyBeforeSignInAndInsideItsStatus) {
    answer("GET", "user/loginuuid", 200, R"({"uuid":"q1","qrcode":"mirvok://login/q1"})");
    start_worker(real_bodies());
    ASSERT_TRUE(wait_for_kind(K::SignInRequired));
    mark();
    ASSERT_TRUE(submit_new<WorkerRequest::RequestLoginQrCode>(7, line()));
    const auto* issued = next<WorkerEvent::QrLoginStatus>();
    ASSERT_NE(issued, nullptr);
    // The generation given with the request comes back in its status event, so an answer can be
    // matched to its request. The next request uses 8 to show that the number is not fixed.
    EXPECT_EQ(issued->generation, 7u);
    EXPECT_EQ(issued->status, QrLoginStatus(qr_login::Issued{"q1", "mirvok://login/q1"}));
    ASSERT_EQ(requests_to("GET", "user/loginuuid").size(), 1u);
    EXPECT_EQ(header(requests_to("GET", "user/loginuuid")[0], "token"), std::nullopt);

    ASSERT_TRUE(submit_new<WorkerRequest::RequestLoginQrCode>(8, "http://example.com/v1"));
    const auto* failed = next<WorkerEvent::QrLoginStatus>();
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->generation, 8u);
    // The failure travels inside the QR status and carries no "line_switch: " style prefix. It
    // must not also appear as a general failure, which the empty list below checks.
    EXPECT_EQ(failed->status,
              QrLoginStatus(qr_login::Failed{"请输入 HTTPS API 地址（本机开发允许 HTTP）"}));
    EXPECT_EQ(failures_since_mark(), std::vector<std::string>{});
    stop_worker();

    // Signed in, the request is ignored.
    seen_.clear();
    restore_settled();
    ASSERT_TRUE(submit_new<WorkerRequest::RequestLoginQrCode>(9, line()));
    ASSERT_TRUE(submit_new<WorkerRequest::LoadOwnQrCode>());  // answered after it
    events_within(500ms);
    EXPECT_EQ(position_of(seen_, K::QrLoginStatus), seen_.size());
    // The count is still the one request made before sign-in, so the ignored request did not reach
    // the service either.
    EXPECT_EQ(requests_to("GET", "user/loginuuid").size(), 1u);
}

// Thread bodies of the test's own that report what each thread was started with.
struct StartedThreads {
    Sender<std::vector<std::string>> probes_tx;
    Receiver<std::vector<std::string>> probes;
    Sender<std::string> catalogues_tx;
    Receiver<std::string> catalogues;
    Sender<std::string> checks_tx;
    Receiver<std::string> checks;

    StartedThreads() {
        std::tie(probes_tx, probes) = unbounded<std::vector<std::string>>();
        std::tie(catalogues_tx, catalogues) = unbounded<std::string>();
        std::tie(checks_tx, checks) = unbounded<std::string>();
    }
    // `bodies` with the three threads replaced.
    WorkerBodies with_threads(WorkerBodies bodies) const {
        bodies.line_probe = [tx = probes_tx](LineProbeStart start) mutable {
            (void)tx.send(std::move(start.lines));
        };
        bodies.catalog_download = [tx = catalogues_tx](CatalogDownloadStart start) mutable {
            (void)tx.send(std::move(start.catalog_url));
        };
        bodies.connectivity_check = [tx = checks_tx](ConnectivityCheckStart start) mutable {
            (void)tx.send(std::move(start.base_url));
        };
        return bodies;
    }
    template <class T>
    static std::optional<T> take(Receiver<T>& from, std::chrono::milliseconds wait = 5s) {
        auto item = from.receive_until(std::chrono::steady_clock::now() + wait);
        if (!item) {
            return std::nullopt;
        }
        return std::move(*item);
    }
};

TEST_F(LineRequests, ProbeCatalogueAndConnectivityStartTheirThreadsWithTheirInput) {
    StartedThreads threads;
    const WorkerBodies bodies = threads.with_threads(real_bodies());
    start_worker(bodies);
    ASSERT_TRUE(wait_for_kind(K::SignInRequired));
    mark();
    ASSERT_TRUE(submit_new<WorkerRequest::ProbeLines>(
        std::vector<std::string>{"https://a/v1", "https://b/v1"}));
    EXPECT_EQ(StartedThreads::take(threads.probes),
              (std::vector<std::string>{"https://a/v1", "https://b/v1"}));
    ASSERT_TRUE(submit_new<WorkerRequest::DownloadLineCatalog>("https://lines.example/c.json"));
    EXPECT_EQ(StartedThreads::take(threads.catalogues), "https://lines.example/c.json");
    // Nobody signed in: nothing to check, answered at once.
    ASSERT_TRUE(submit_new<WorkerRequest::CheckConnectivity>());
    const auto* unchecked = next<WorkerEvent::ConnectivityChecked>();
    ASSERT_NE(unchecked, nullptr);
    // The worker answers this itself, with an empty line and not reachable. The short wait below
    // confirms that no check thread was started for it.
    EXPECT_FALSE(unchecked->reachable);
    EXPECT_EQ(unchecked->line_url, "");
    EXPECT_FALSE(StartedThreads::take(threads.checks, 200ms));
    stop_worker();

    seen_.clear();
    // The same bodies are used for the second worker, so its threads report into the channels
    // already drained above.
    restore_settled(bodies);
    ASSERT_TRUE(submit_new<WorkerRequest::CheckConnectivity>());
    const auto checked = StartedThreads::take(threads.checks);
    ASSERT_TRUE(checked);
    // Compared as a prefix, because the base address handed to the thread may have more after the
    // line.
    EXPECT_TRUE(checked->starts_with(line())) << *checked;
    ASSERT_TRUE(submit_new<WorkerRequest::ProbeLines>(std::vector<std::string>{"https://c/v1"}));
    EXPECT_EQ(StartedThreads::take(threads.probes), std::vector<std::string>{"https://c/v1"});
    // Signed in, a catalogue download is ignored.
    ASSERT_TRUE(submit_new<WorkerRequest::DownloadLineCatalog>("https://lines.example/c.json"));
    EXPECT_FALSE(StartedThreads::take(threads.catalogues, 300ms));
}

}  // namespace
}  // namespace mirvok::core::dispatch_test
