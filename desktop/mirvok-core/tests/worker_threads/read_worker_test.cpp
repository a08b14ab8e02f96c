// The read-state thread against the scripted service, the account's real store and the queues of
// the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "mirvok-core/worker/read_worker.hpp"
#include "worker_threads_support.hpp"

namespace mirvok::core::worker_threads_test {
namespace {

constexpr const char* kClear = "coversation/clearUnread";
constexpr const char* kReadReport = "message/readed";

const ConversationKey kAnn{"ann", 1};
const ConversationKey kBob{"bob", 1};
const ConversationKey kCy{"cy", 1};

struct Clear {
    std::string channel;
    std::uint64_t position = 0;
    bool operator==(const Clear&) const = default;
    friend void PrintTo(const Clear& c, std::ostream* os) { *os << c.channel << "@" << c.position; }
};

class ReadWorkerTest : public WorkerThreadsTest {
  protected:
    ~ReadWorkerTest() override { end_threads(); }

    ReadWorkerTest() {
        answer("PUT", kClear, 200, R"({"unread":0})");
        answer("POST", kReadReport, 200, "{}");
    }

    Running& start_worker() {
        return start(run_read_worker,
                     ReadWorkerStart{scope_, read_.second, stop_, sign_in_, events(), receipts_,
                                     realtime_.first, main_.first},
                     [this] { read_.first.close(); });
    }
    // Waits for `done`, then closes the read-state queue and waits for the thread to end.
    void end_once(Running& worker, const std::function<bool()>& done) {
        ASSERT_TRUE(eventually(done));
        read_.first.close();
        ASSERT_TRUE(worker.ends_soon());
    }
    void mark(const ConversationKey& key, std::vector<std::string> ids, std::uint32_t position) {
        ASSERT_TRUE(post_request(read_.first, std::make_unique<WorkerRequest::MarkConversationRead>(
                                                  key, std::move(ids), position)));
    }
    void request_flush() {
        ASSERT_TRUE(post_request(read_.first, std::make_unique<WorkerRequest::FlushReadReports>()));
    }
    void set_receipt(const ConversationKey& key, bool enabled) {
        receipts_->with([&](auto& table) { table[key] = enabled; });
    }

    std::vector<Clear> clears() const {
        std::vector<Clear> out;
        for (const auto& request : requests_to("PUT", kClear)) {
            const auto body = body_of(request);
            out.push_back({body.value("channel_id", ""), body.value("message_seq", 0u)});
        }
        return out;
    }
    bool cleared(const Clear& clear) const {
        const auto all = clears();
        return std::find(all.begin(), all.end(), clear) != all.end();
    }
    // Each read report sent: the conversation and its ids.
    std::vector<std::pair<std::string, std::set<std::string>>> reports() const {
        std::vector<std::pair<std::string, std::set<std::string>>> out;
        for (const auto& request : requests_to("POST", kReadReport)) {
            const auto body = body_of(request);
            std::set<std::string> ids;
            for (const auto& id : body["message_ids"]) {
                ids.insert(id.get<std::string>());
            }
            out.emplace_back(body.value("channel_id", ""), std::move(ids));
        }
        return out;
    }
    // The owed clears the store holds, as "channel@position".
    std::set<std::string> owed_in_store() {
        auto listed = local.sdk_store->list_pending_unread_clears();
        EXPECT_TRUE(listed) << listed.error();
        std::set<std::string> out;
        for (const auto& row : listed.value_or(std::vector<PendingUnreadClearRow>{})) {
            out.insert(row.channel_id + "@" + std::to_string(row.read_through));
        }
        return out;
    }
    // The conversations whose reports still wait in the store, taking them out.
    std::set<std::string> reports_left_in_store() {
        std::set<std::string> out;
        while (true) {
            auto next = local.sdk_store->next_read_reports();
            EXPECT_TRUE(next) << next.error();
            if (!next || !*next) {
                return out;
            }
            out.insert((*next)->channel_id);
            const ConversationKey key{(*next)->channel_id,
                                      static_cast<std::uint8_t>((*next)->channel_type)};
            EXPECT_TRUE(local.sdk_store->cancel_read_reports(key, (*next)->message_ids));
        }
    }
    std::size_t expedited_flushes() {
        std::size_t count = 0;
        for (const auto& command : take_commands()) {
            count += std::holds_alternative<RealtimeCommand::FlushReadReportsSoon>(command.value);
        }
        return count;
    }

    std::pair<RequestSender, RequestReceiver> read_ = bounded<RequestPtr>(128);
    std::shared_ptr<ReadReceiptSettings> receipts_ = std::make_shared<ReadReceiptSettings>();
};

TEST_F(ReadWorkerTest, MarksOfOneConversationBecomeOneReportAndOneClear) {
    mark(kGroup, {"1", "2"}, 7);
    mark(kGroup, {"2", "3"}, 12);
    mark(kGroup, {"3", "4", "1"}, 9);
    auto& worker = start_worker();
    ASSERT_NO_FATAL_FAILURE(end_once(worker, [&] { return !reports().empty(); }));

    EXPECT_EQ(clears(), (std::vector<Clear>{{"g1", 12}}));
    using Report = std::pair<std::string, std::set<std::string>>;
    EXPECT_EQ(reports(), (std::vector<Report>{{"g1", {"1", "2", "3", "4"}}}));
    const auto commands = take_commands();
    ASSERT_EQ(commands.size(), 1u);
    const auto* applied = std::get_if<RealtimeCommand::ApplyReadPosition>(&commands[0].value);
    ASSERT_NE(applied, nullptr);
    EXPECT_EQ(applied->read_seq, 12u);
    EXPECT_EQ(owed_in_store(), std::set<std::string>{});
    EXPECT_TRUE(take_events().empty());
}

TEST_F(ReadWorkerTest, SeventyWaitingMarksAreServedInTwoBatches) {
    for (std::uint32_t position = 1; position <= 70; ++position) {
        mark(kAnn, {std::to_string(position)}, position);
    }
    auto& worker = start_worker();
    ASSERT_NO_FATAL_FAILURE(end_once(worker, [&] { return cleared({"ann", 70}); }));
    EXPECT_EQ(clears(), (std::vector<Clear>{{"ann", 64}, {"ann", 70}}));
}

TEST_F(ReadWorkerTest, OnlyGroupsAndPeopleWithReceiptsEnabledReportReads) {
    set_receipt(kBob, false);
    set_receipt(kCy, true);
    for (const auto& key : {kAnn, kBob, kCy, kGroup}) {
        mark(key, {"5", "6"}, 3);
    }
    auto& worker = start_worker();
    ASSERT_NO_FATAL_FAILURE(
        end_once(worker, [&] { return clears().size() == 4 && !reports().empty(); }));

    // One report batch goes out per pass; the other waits in the store.
    std::set<std::string> reported = reports_left_in_store();
    for (const auto& [channel, ids] : reports()) {
        reported.insert(channel);
    }
    EXPECT_EQ(reported, (std::set<std::string>{"cy", "g1"}));
    EXPECT_EQ(clears().size(), 4u);
}

TEST_F(ReadWorkerTest, ARetryableFailureKeepsTheHigherPositionOwedUntilItIsCleared) {
    answer_once("PUT", kClear, reply(503, "{}"));
    mark(kAnn, {}, 15);
    auto& worker = start_worker();
    ASSERT_TRUE(eventually([&] { return collected().size() == 2; }));
    const auto& events = collected();
    EXPECT_EQ(events[0]->kind(), WorkerEventKind::UnreadClearFailed);
    EXPECT_EQ(events[1]->kind(), WorkerEventKind::OperationFailed);
    EXPECT_EQ(expedited_flushes(), 1u);
    EXPECT_EQ(owed_in_store(), std::set<std::string>{"ann@15"});

    mark(kAnn, {}, 10);
    ASSERT_NO_FATAL_FAILURE(end_once(worker, [&] { return clears().size() == 2; }));
    EXPECT_EQ(clears(), (std::vector<Clear>{{"ann", 15}, {"ann", 15}}));
    EXPECT_EQ(owed_in_store(), std::set<std::string>{});
}

TEST_F(ReadWorkerTest, FailuresAreReportedAndAZeroPositionIsNeverOwed) {
    answer_once("PUT", kClear, reply(503, "{}"));
    answer_once("PUT", kClear, reply(400, "{}"));
    mark(kAnn, {}, 0);
    mark(kBob, {}, 8);
    auto& worker = start_worker();
    ASSERT_NO_FATAL_FAILURE(end_once(worker, [&] { return clears().size() == 2; }));

    EXPECT_EQ(clears(), (std::vector<Clear>{{"ann", 0}, {"bob", 8}}));
    // The refused clear of bob is settled for good, the failed one of ann owes nothing.
    EXPECT_EQ(owed_in_store(), std::set<std::string>{});
    EXPECT_EQ(expedited_flushes(), 0u);
    std::vector<std::string> seen;
    for (const auto& event : take_events()) {
        if (const auto* failed = as<WorkerEvent::UnreadClearFailed>(*event)) {
            seen.push_back("failed " + failed->conversation.channel_id);
        } else if (const auto* text = as<WorkerEvent::OperationFailed>(*event)) {
            seen.push_back(std::string(label(text->scope)));
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"failed ann", "read", "failed bob", "read"}));
}

TEST_F(ReadWorkerTest, AFlushAloneRetriesOwedClearsAndSendsQueuedReports) {
    ASSERT_TRUE(local.sdk_store->put_or_confirm_pending_unread_clear(kAnn, 20, false));
    const std::vector<std::int64_t> ids = {5, 6};
    ASSERT_TRUE(local.sdk_store->enqueue_read_reports(kGroup, ids, 3));
    request_flush();
    auto& worker = start_worker();
    ASSERT_NO_FATAL_FAILURE(end_once(worker, [&] { return !reports().empty(); }));

    EXPECT_EQ(clears(), (std::vector<Clear>{{"ann", 20}}));
    using Report = std::pair<std::string, std::set<std::string>>;
    EXPECT_EQ(reports(), (std::vector<Report>{{"g1", {"5", "6"}}}));
    EXPECT_EQ(owed_in_store(), std::set<std::string>{});
}

TEST_F(ReadWorkerTest, AFlushWithMarksRetriesOnlyTheConversationsNotJustHandled) {
    ASSERT_TRUE(local.sdk_store->put_or_confirm_pending_unread_clear(kAnn, 20, false));
    ASSERT_TRUE(local.sdk_store->put_or_confirm_pending_unread_clear(kBob, 30, false));
    answer_once("PUT", kClear, reply(503, "{}"));
    mark(kAnn, {}, 25);
    request_flush();
    auto& worker = start_worker();
    ASSERT_NO_FATAL_FAILURE(end_once(worker, [&] { return cleared({"bob", 30}); }));

    // ann failed in this batch and is not asked again before the next flush.
    EXPECT_EQ(clears(), (std::vector<Clear>{{"ann", 25}, {"bob", 30}}));
    EXPECT_EQ(owed_in_store(), std::set<std::string>{"ann@25"});
}

TEST_F(ReadWorkerTest, NewCredentialsInTheSlotGiveANewClientWithItsOwnStore) {
    mark(kGroup, {"1"}, 1);
    auto& worker = start_worker();
    ASSERT_TRUE(eventually([&] { return reports().size() == 1; }));

    switch_line("tok2");
    answer("POST", kReadReport, 503, "{}");
    mark(kGroup, {"2"}, 2);
    ASSERT_NO_FATAL_FAILURE(end_once(worker, [&] { return reports().size() == 2; }));

    std::vector<std::string> tokens;
    for (const auto& request : service_.requests(RestOrigin::Api)) {
        tokens.push_back(request.method + " " + token_of(request));
    }
    EXPECT_EQ(tokens, (std::vector<std::string>{"PUT tok", "POST tok", "PUT tok2", "POST tok2"}));
    // The refused report waits in the store the new client opened, not in its memory.
    EXPECT_EQ(reports_left_in_store(), std::set<std::string>{"g1"});
}

TEST_F(ReadWorkerTest, ARejectedSessionEndsTheThreadWithOneConnect) {
    answer_once("PUT", kClear, reply(401, "{}"));
    mark(kAnn, {}, 4);
    mark(kBob, {}, 5);
    auto& worker = start_worker();
    ASSERT_TRUE(worker.ends_soon());

    EXPECT_EQ(clears(), (std::vector<Clear>{{"ann", 4}}));
    EXPECT_TRUE(stop_->load());
    EXPECT_EQ(take_main_requests(), std::vector<WorkerRequestKind>{WorkerRequestKind::Connect});
    // The rejected clear stays owed in the store for the next session; bob was never started.
    EXPECT_EQ(owed_in_store(), std::set<std::string>{"ann@4"});
}

TEST_F(ReadWorkerTest, ARejectionOfReplacedCredentialsEndsNothing) {
    answer_once("PUT", kClear, delayed(401, "{}", 300ms));
    mark(kAnn, {}, 4);
    auto& worker = start_worker();
    ASSERT_TRUE(eventually([&] { return clears().size() == 1; }));
    switch_line("tok2");
    mark(kBob, {}, 5);
    ASSERT_TRUE(eventually([&] { return clears().size() == 2; }));
    EXPECT_TRUE(worker.running());
    read_.first.close();
    ASSERT_TRUE(worker.ends_soon());

    EXPECT_EQ(token_of(requests_to("PUT", kClear).back()), "tok2");
    EXPECT_FALSE(stop_->load());
    EXPECT_TRUE(take_main_requests().empty());
}

TEST_F(ReadWorkerTest, AQueueClosedDuringABatchLeavesOnlyOwedRecords) {
    answer_once("PUT", kClear, delayed(200, R"({"unread":0})", 300ms));
    mark(kAnn, {}, 5);
    mark(kBob, {}, 6);
    mark(kCy, {}, 7);
    auto& worker = start_worker();
    ASSERT_NO_FATAL_FAILURE(end_once(worker, [&] { return clears().size() == 1; }));

    EXPECT_EQ(clears(), (std::vector<Clear>{{"ann", 5}}));
    EXPECT_EQ(owed_in_store(), (std::set<std::string>{"bob@6", "cy@7"}));
}

TEST_F(ReadWorkerTest, ABatchWithoutAClientFailsEachConversationAndTheNextTriesAgain) {
    sign_in_->with([](auto& record) { record = nullptr; });
    mark(kAnn, {"1"}, 4);
    mark(kGroup, {"2"}, 5);
    auto& worker = start_worker();
    ASSERT_TRUE(eventually([&] { return collected().size() == 3; }));
    std::vector<std::string> seen;
    for (const auto& event : collected()) {
        if (const auto* failed = as<WorkerEvent::UnreadClearFailed>(*event)) {
            seen.push_back("failed " + failed->conversation.channel_id);
        } else if (const auto* text = as<WorkerEvent::OperationFailed>(*event)) {
            seen.push_back(std::string(label(text->scope)) + " " + text->message);
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"failed ann", "failed g1", "read 请先登录"}));

    switch_line("tok");
    mark(kAnn, {}, 6);
    ASSERT_NO_FATAL_FAILURE(end_once(worker, [&] { return !clears().empty(); }));
    EXPECT_EQ(clears(), (std::vector<Clear>{{"ann", 6}}));
    EXPECT_TRUE(reports().empty()) << "the marks of the failed batch are gone";
}

TEST_F(ReadWorkerTest, AStopFlagFoundAtTheTopEndsTheThreadWithoutACall) {
    stop_->store(true);
    mark(kAnn, {}, 5);
    auto& worker = start_worker();
    ASSERT_TRUE(worker.ends_soon());
    EXPECT_TRUE(clears().empty());
}

}  // namespace
}  // namespace mirvok::core::worker_threads_test
