// The core signs in with no window: through the worker handle and its events, with the real
// dispatch and real-time loops, libtazu.so beside the program, the scripted service over HTTPS
// and the scripted real-time server on loopback TCP.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "worker_e2e_support.hpp"

namespace mirvok::core::dispatch_test {
namespace {

using K = WorkerEventKind;

class SignInEndToEnd : public WorkerEndToEnd {
  protected:
    void start_worker() { WorkerEndToEnd::start_worker(real_bodies()); }

    static std::function<bool(const WorkerEvent&)> kind(K wanted) {
        return [wanted](const WorkerEvent& event) { return event.kind() == wanted; };
    }
    std::string signed_in_name() const {
        const auto at = position_of(seen_, K::LoggedIn);
        return at < seen_.size() ? as<WorkerEvent::LoggedIn>(*seen_[at])->display_name : "";
    }
    std::string connected_token(std::size_t connection) const {
        const auto record = realtime_server_->record(connection);
        return record.connect ? record.connect->token : "";
    }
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

TEST_F(SignInEndToEnd, RestoreHandsTheAccountAndTheLineToTheRealtimeThread) {
    ScriptedRealtime realtime;
    WorkerBodies bodies;
    bodies.realtime = realtime.body();
    restore(std::move(bodies), /*wait_online=*/false);
    auto opened = realtime.next_of<RealtimeCommand::OpenAccount>();
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->account, "u1");
    auto connect = realtime.next_of<RealtimeCommand::ConnectWithApiBase>();
    ASSERT_TRUE(connect);
    EXPECT_EQ(connect->endpoint.token, "pcs_t1");
    EXPECT_EQ(connect->endpoint.tcp_port, realtime_server_->port());
    EXPECT_EQ(realtime_server_->connection_count(), 0u);
}

}  // namespace
}  // namespace mirvok::core::dispatch_test
