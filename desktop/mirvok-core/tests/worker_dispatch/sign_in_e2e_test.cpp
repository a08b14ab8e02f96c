// The core signs in with no window: through the worker handle and its events, with the real
// dispatch and real-time loops, libtazu.so beside the program, the scripted service over HTTPS
// and the scripted real-time server on loopback TCP.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "dispatch_test_support.hpp"
#include "mirvok-core/realtime/loop.hpp"
#include "mirvok-core/worker/saved_credentials.hpp"
#include "mirvok-core/worker/worker.hpp"
#include "testing/fake_realtime_server.hpp"

namespace mirvok::core::dispatch_test {
namespace {

using K = WorkerEventKind;
using qv::testing::FakeRealtimeServer;

class SignInEndToEnd : public DispatchTest {
  protected:
    SignInEndToEnd() {
        auto started = FakeRealtimeServer::start();
        EXPECT_TRUE(started) << started.error().message();
        server_ = std::move(started.value());
        answer("GET", "users/u1/im", 200,
               R"({"tcp_addr":"127.0.0.1:)" + std::to_string(server_->port()) + R"("})");
    }

    void start_worker() {
        WorkerBodies bodies;
        bodies.realtime = [](RealtimeStart start) { realtime::run(std::move(start)); };
        worker_ = spawn_worker(std::move(bodies), record_path());
    }
    void stop_worker() {
        worker_.handle.reset();
        ASSERT_TRUE(worker_.threads->wait_until_none(std::chrono::steady_clock::now() + 10s));
        worker_ = {};
    }

    // Takes events until one satisfies `done`; false after 10 s. Everything taken is kept.
    bool wait_for(const std::function<bool(const WorkerEvent&)>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (auto event = worker_.events.receive_until(deadline)) {
            seen_.push_back(std::move(*event));
            if (done(*seen_.back())) {
                return true;
            }
        }
        return false;
    }
    static bool online(const WorkerEvent& event) {
        const auto* state = as<WorkerEvent::ConnectionState>(event);
        return state && state->state == 3;
    }
    static std::function<bool(const WorkerEvent&)> kind(K wanted) {
        return [wanted](const WorkerEvent& event) { return event.kind() == wanted; };
    }
    std::string signed_in_name() const {
        const auto at = position_of(seen_, K::LoggedIn);
        return at < seen_.size() ? as<WorkerEvent::LoggedIn>(*seen_[at])->display_name : "";
    }
    std::string connected_token(std::size_t connection) const {
        const auto record = server_->record(connection);
        return record.connect ? record.connect->token : "";
    }

    std::unique_ptr<FakeRealtimeServer> server_;
    StartedWorker worker_;
    std::vector<EventPtr> seen_;
};

TEST_F(SignInEndToEnd, SignInRestoreAndSignOutThroughTheHandle) {
    start_worker();  // no record yet
    ASSERT_TRUE(wait_for(kind(K::SignInRequired)));
    ASSERT_TRUE(worker_.handle->submit(
        std::make_unique<WorkerRequest::LoginWithPassword>(line(), "ann", "secret-pw")));
    ASSERT_TRUE(wait_for(online)) << "never connected";
    EXPECT_LT(position_of(seen_, K::LineConfirmed), position_of(seen_, K::LoggedIn));
    EXPECT_EQ(signed_in_name(), "安");
    EXPECT_EQ(connected_token(0), "pcs_t1");
    auto saved = read_saved_credentials(record_path());
    ASSERT_TRUE(saved && *saved);
    EXPECT_EQ((*saved)->endpoint, line());
    EXPECT_EQ((*saved)->cache_endpoint, std::nullopt);
    stop_worker();

    // A new worker on the same folder restores and connects again.
    seen_.clear();
    start_worker();
    ASSERT_TRUE(wait_for(online)) << "restore did not connect";
    EXPECT_EQ(signed_in_name(), "安安");
    EXPECT_EQ(connected_token(1), "pcs_t1");
    stop_worker();

    // Without the profile the saved name stands; then sign-out.
    RestReply dropped;
    dropped.drop_after = 0;
    dropped.body = "{}";
    service_.script(RestOrigin::Api, "GET", std::string(kApiPath) + "users/u1", dropped);
    seen_.clear();
    start_worker();
    ASSERT_TRUE(wait_for(online));
    EXPECT_EQ(signed_in_name(), "安");
    ASSERT_TRUE(worker_.handle->submit(std::make_unique<WorkerRequest::Logout>()));
    ASSERT_TRUE(wait_for(kind(K::LoggedOut)));
    EXPECT_FALSE(std::filesystem::exists(record_path()));
    EXPECT_EQ(requests_to("POST", "user/pc/session/logout").size(), 1u);
    stop_worker();

    seen_.clear();
    start_worker();
    EXPECT_TRUE(wait_for(kind(K::SignInRequired)));
    stop_worker();
}

}  // namespace
}  // namespace mirvok::core::dispatch_test
