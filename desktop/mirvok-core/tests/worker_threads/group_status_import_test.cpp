// The group-status thread and the history import against the account's real cache and store,
// the scripted service and the queues of the test.
#include <gtest/gtest.h>

#include <filesystem>

#include "mirvok-core/outbox/outbox.hpp"
#include "mirvok-core/sdk_migration/history_import.hpp"
#include "mirvok-core/worker/group_status_worker.hpp"
#include "mirvok-core/worker/history_import.hpp"
#include "worker_threads_support.hpp"

namespace mirvok::core::worker_threads_test {
namespace {

class GroupStatusTest : public WorkerThreadsTest {
  protected:
    ~GroupStatusTest() override { end_threads(); }

    Running& start_worker(RealtimeSender realtime) {
        return start(run_group_status_worker,
                     GroupStatusStart{scope_, requests_.second, sign_in_, std::move(realtime),
                                      events(), main_.first, stop_},
                     [this] { requests_.first.close(); });
    }
    void check(std::uint64_t connection) {
        ASSERT_TRUE(post_request(requests_.first,
                                 std::make_unique<WorkerRequest::CheckGroupStatus>(connection)));
    }
    std::vector<RealtimeCommand::GroupStatusChecked> results() {
        std::vector<RealtimeCommand::GroupStatusChecked> out;
        for (auto& command : take_commands()) {
            if (auto* checked = std::get_if<RealtimeCommand::GroupStatusChecked>(&command.value)) {
                out.push_back(std::move(*checked));
            }
        }
        return out;
    }

    std::pair<RequestSender, RequestReceiver> requests_ = bounded<RequestPtr>(4);
};

TEST_F(GroupStatusTest, ARejectedCheckSendsNoResultAndTheNextCarriesItsConnectionNumber) {
    ASSERT_TRUE(outbox::enqueue(local, kGroup, "hello", std::nullopt));
    answer_once("GET", "groups/g1", reply(401, "{}"));
    answer("GET", "groups/g1", 200, R"({"name":"群","status":1})");
    auto& worker = start_worker(realtime_.first);
    check(7);
    std::vector<WorkerRequestKind> posted;
    ASSERT_TRUE(eventually([&] {
        for (auto kind : take_main_requests()) {
            posted.push_back(kind);
        }
        return !posted.empty();
    }));
    EXPECT_EQ(posted, std::vector<WorkerRequestKind>{WorkerRequestKind::Connect});
    EXPECT_TRUE(stop_->load());

    // It goes on serving, with a client that no longer carries the rejection.
    check(9);
    std::vector<RealtimeCommand::GroupStatusChecked> sent;
    ASSERT_TRUE(eventually([&] {
        for (auto& result : results()) {
            sent.push_back(std::move(result));
        }
        return !sent.empty();
    }));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].generation, 9u);
    EXPECT_EQ(sent[0].confirmed, std::unordered_set<ConversationKey>{kGroup});
    EXPECT_TRUE(sent[0].left.empty());
    EXPECT_TRUE(worker.running());
    EXPECT_TRUE(take_main_requests().empty());
}

TEST_F(GroupStatusTest, ARejectionOfReplacedCredentialsStillSendsTheResult) {
    ASSERT_TRUE(outbox::enqueue(local, kGroup, "hello", std::nullopt));
    answer_once("GET", "groups/g1", delayed(401, "{}", 300ms));
    start_worker(realtime_.first);
    check(3);
    ASSERT_TRUE(eventually([&] { return !requests_to("GET", "groups/g1").empty(); }));
    switch_line("tok2");
    std::vector<RealtimeCommand::GroupStatusChecked> sent;
    ASSERT_TRUE(eventually([&] {
        for (auto& result : results()) {
            sent.push_back(std::move(result));
        }
        return !sent.empty();
    }));
    EXPECT_EQ(sent[0].generation, 3u);
    EXPECT_TRUE(sent[0].confirmed.empty());
    EXPECT_FALSE(stop_->load());
    EXPECT_TRUE(take_main_requests().empty());
}

TEST_F(GroupStatusTest, AnotherRequestOrAClosedRealTimeQueueEndsTheThread) {
    {
        auto& worker = start_worker(realtime_.first);
        ASSERT_TRUE(
            post_request(requests_.first, std::make_unique<WorkerRequest::RefreshAvatar>(kGroup)));
        EXPECT_TRUE(worker.ends_soon());
    }
    requests_ = bounded<RequestPtr>(4);
    auto [closed, closed_end] = bounded<RealtimeCommand>(4);
    closed.close();
    auto& worker = start_worker(closed);
    check(1);
    EXPECT_TRUE(worker.ends_soon());
}

class HistoryImportTest : public WorkerThreadsTest {};

TEST_F(HistoryImportTest, AFailedImportPostsItsTextUnderCache) {
    local.sdk_store.reset();
    std::filesystem::remove(store_path());
    run_history_import(HistoryImportStart{scope_, cache_path(), events()});
    const auto events = take_events();
    ASSERT_EQ(events.size(), 1u);
    const auto* failed = as<WorkerEvent::OperationFailed>(*events[0]);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->scope, OperationScope::Cache);
    EXPECT_EQ(failed->message, "SDK 历史导入失败：已交接的 SDK 待发库缺失");
}

TEST_F(HistoryImportTest, ASuccessfulImportMarksTheStoreQuietly) {
    store({sdk_migration::test::text_message("m1", 1)});
    run_history_import(HistoryImportStart{scope_, cache_path(), events()});
    EXPECT_TRUE(take_events().empty());
    auto marked = sdk_migration::sdk_history_import_marker_exists(store_path());
    ASSERT_TRUE(marked) << marked.error();
    EXPECT_TRUE(*marked);
}

}  // namespace
}  // namespace mirvok::core::worker_threads_test
