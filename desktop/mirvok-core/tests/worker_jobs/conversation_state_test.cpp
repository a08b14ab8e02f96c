/*
 * Runs the jobs for drafts, unread counts and conversation settings against a scripted HTTP
 * service, an account cache and the queues for events and realtime commands. A test scripts its
 * replies, calls a job directly and then compares the requests sent, the rows left in the cache
 * and what was posted. The draft tests follow a draft from the pending list to the service and
 * check that it leaves the list on success and stays on failure. The unread tests cover one clear
 * and the replay of several kept ones, and the setting tests check that the cache changes once the
 * service has agreed. Replies must be scripted before the job that uses them runs.
 */
#include "mirvok-core/worker/jobs/conversation_state.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "jobs_test_support.hpp"
#include "mirvok-core/cache/account_store.hpp"

namespace mirvok::core {
namespace {

using namespace jobs_test;

const ConversationKey kD1{"d1", 1};
const ConversationKey kD2{"d2", 1};
const ConversationKey kD3{"d3", 1};

// Gives the save path of one draft, such as conversations/d1/1/extra for kD1. The kind is part of
// the path, so equal channel ids of different kinds stay apart.
std::string extra_path(const ConversationKey& key) {
    return "conversations/" + key.channel_id + "/" + std::to_string(key.kind) + "/extra";
}

// By default the draft sync returns an empty list and saving any of the four keys succeeds. A test
// scripts just the reply that differs, and a later answer() for the same path takes over from the
// one set here.
class DraftJobsTest : public JobsTest {
  protected:
    DraftJobsTest() {
        answer("POST", "conversation/extra/sync", 200, "[]");
        for (const auto& key : {kD1, kD2, kD3, kG1}) {
            answer("POST", extra_path(key), 200, "{}");
        }
    }
    // Opens the store anew over cache_ for each use, so a check reads what was written to the
    // cache and not the state of an object the job held. A failed open aborts, since there is no
    // store to return.
    SdkStore store() {
        auto opened = open_account_sdk_store(cache_);
        if (!opened) {
            ADD_FAILURE() << opened.error();
            std::abort();
        }
        return std::move(*opened);
    }
    // Writes the draft straight into the store without a request, as the starting point for a sync
    // that has to find it waiting.
    void pend(const ConversationKey& key, const std::string& text) {
        auto s = store();
        ASSERT_TRUE(s.put_or_confirm_pending_draft(key, text, false));
    }
    std::vector<std::string> pending_channels() {
        auto s = store();
        auto listed = s.list_pending_drafts();
        // value_or() below turns a failed listing into an empty one, which a test expecting no
        // drafts would accept. This check records the failure in that case.
        EXPECT_TRUE(listed) << listed.error();
        std::vector<std::string> channels;
        for (const auto& row : listed.value_or(std::vector<StoreDraftRow>{})) {
            channels.push_back(row.channel_id);
        }
        return channels;
    }
    // Joins channel and text, as in d1=one, so one comparison covers which drafts were reported,
    // with what text and in what order.
    std::vector<std::string> updated_drafts(const std::vector<EventPtr>& events) {
        std::vector<std::string> out;
        for (const auto& event : events) {
            if (const auto* updated = as<WorkerEvent::ConversationDraftsUpdated>(*event)) {
                out.push_back(updated->conversation.channel_id + "=" + updated->text);
            }
        }
        return out;
    }
    std::vector<std::string> failures(const std::vector<EventPtr>& events, OperationScope scope) {
        std::vector<std::string> out;
        for (const auto& event : events) {
            if (const auto* failed = as<WorkerEvent::OperationFailed>(*event);
                failed && failed->scope == scope) {
                out.push_back(failed->message);
            }
        }
        return out;
    }
};

TEST_F(DraftJobsTest, AFailedSaveStaysPendingAndIsReportedOnceAfterTheLoop) {
    pend(kD1, "one");
    pend(kD2, "two");
    pend(kD3, "three");
    // The refused draft is the middle one. The update for d3 therefore shows that a 503 does not
    // end the loop, unlike the 401 in the next test.
    answer("POST", extra_path(kD2), 503, "{}");

    auto result = sync_conversation_drafts(client_, &cache_, 0, events_);
    ASSERT_TRUE(result) << result.error();
    const auto events = take_events();
    EXPECT_EQ(updated_drafts(events), (std::vector<std::string>{"d1=one", "d3=three"}));
    const auto failed = failures(events, OperationScope::ConversationDrafts);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_FALSE(failed[0].empty());
    // The failure comes last, after d3's update, and not at the point where d2 was refused.
    EXPECT_EQ(events.back()->kind(), WorkerEventKind::OperationFailed);
    EXPECT_EQ(pending_channels(), std::vector<std::string>{"d2"});
}

TEST_F(DraftJobsTest, LocalDraftWinsAndUnauthorisedClientStopsTheLoop) {
    pend(kD1, "local");
    pend(kD2, "later");
    // The service's list names d1, which also has a pending local draft, and d9, which has none.
    // The result leaves out d1 so that the older text can't replace what is waiting to be saved.
    answer("POST", "conversation/extra/sync", 200,
           R"([{"channel_id":"d1","channel_type":1,"draft":"server","version":4},
               {"channel_id":"d9","channel_type":1,"draft":"other","version":5}])");
    answer("POST", extra_path(kD1), 401, "{}");

    auto result = sync_conversation_drafts(client_, &cache_, 0, events_);
    ASSERT_TRUE(result) << result.error();
    // The version is the higher of 4 and 5.
    EXPECT_EQ(result->version, 5u);
    ASSERT_EQ(result->drafts.size(), 1u);
    EXPECT_EQ(result->drafts[0].conversation.channel_id, "d9");
    EXPECT_TRUE(client_.unauthorized());
    EXPECT_TRUE(requests_to("POST", extra_path(kD2)).empty()) << "the loop stopped";
    EXPECT_EQ(failures(take_events(), OperationScope::ConversationDrafts).size(), 1u);
    // Both stay pending: d1 because it was refused, d2 because its turn didn't come. A later sync
    // can still send them.
    EXPECT_EQ(pending_channels(), (std::vector<std::string>{"d1", "d2"}));
}

TEST_F(DraftJobsTest, DisbandedGroupDraftIsDroppedWithoutRequest) {
    // Marks g1 as disbanded for account me on server s. The store still accepts a pending draft
    // for it, as the check in pend() shows; the draft is dropped when pending drafts are loaded.
    sql("INSERT INTO disbanded_group_v1 VALUES ('s','me','g1')");
    pend(kG1, "gone");
    pend(kD1, "kept");

    auto loaded = load_pending_drafts(cache_);
    ASSERT_TRUE(loaded) << loaded.error();
    ASSERT_EQ(loaded->size(), 1u);
    EXPECT_EQ((*loaded)[0], (ConversationDraft{kD1, "kept"}));
    // Loading does more than filter its result: the draft of g1 has left the store as well.
    EXPECT_EQ(pending_channels(), std::vector<std::string>{"d1"});

    // Pended again because the load above already removed the first one. This time the sync itself
    // has to drop it.
    pend(kG1, "again");
    auto result = sync_conversation_drafts(client_, &cache_, 0, events_);
    ASSERT_TRUE(result);
    EXPECT_TRUE(requests_to("POST", extra_path(kG1)).empty());
    EXPECT_EQ(updated_drafts(take_events()), std::vector<std::string>{"d1=kept"});
    EXPECT_TRUE(pending_channels().empty());
}

TEST_F(DraftJobsTest, DraftSaveIsPendingUntilTheServiceTookIt) {
    AccountScopeSlot slot;
    ASSERT_TRUE(save_conversation_draft(client_, &cache_, kD1, "saved", slot));
    // One save request went out, and the row written ahead of it was cleared by the success.
    EXPECT_EQ(requests_to("POST", extra_path(kD1)).size(), 1u);
    EXPECT_TRUE(pending_channels().empty());

    answer("POST", extra_path(kD2), 503, "{}");
    // The caller learns of the failure and the text is still in the store for a later sync.
    EXPECT_FALSE(save_conversation_draft(client_, &cache_, kD2, "kept", slot));
    EXPECT_EQ(pending_channels(), std::vector<std::string>{"d2"});

    // The slot is free again once the draft is written.
    EXPECT_TRUE(slot.with([](AccountScopeState&) { return true; }));
}

TEST_F(DraftJobsTest, TheSlotIsFreeWhileTheServiceIsAsked) {
    // The draft sync goes out before the save itself. Holding back its reply for 1.5 seconds keeps
    // the job between writing the pending row and sending the draft, which is the state the checks
    // below look at.
    RestReply slow = reply(200, "[]");
    slow.delay_before_headers = std::chrono::milliseconds(1500);
    service_.script_once(RestOrigin::Api, "POST", std::string(kApiPath) + "conversation/extra/sync",
                         slow);
    AccountScopeSlot slot;
    // slot is declared before the thread, so it outlives the lambda that refers to it; a jthread
    // joins when it is destroyed.
    std::jthread save(
        [&] { EXPECT_TRUE(save_conversation_draft(client_, &cache_, kD1, "slow", slot)); });
    // Once the request has reached the service, the job is known to be waiting for the reply. The
    // checks that follow have to finish within the delay.
    while (requests_to("POST", "conversation/extra/sync").empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The pending draft is written before the requests; the exit's save may take the slot while
    // they are still under way.
    EXPECT_TRUE(slot.with(
        [&](AccountScopeState&) { return requests_to("POST", extra_path(kD1)).empty(); }));
    EXPECT_EQ(pending_channels(), std::vector<std::string>{"d1"});
    // The row is cleared after the save has been answered, so the list can't be expected to be
    // empty before the thread has ended.
    save.join();
    EXPECT_TRUE(pending_channels().empty());
}

TEST_F(DraftJobsTest, NothingHappensOnceDraftsWereSavedForTheExit) {
    AccountScopeSlot slot;
    // With this flag set in the slot, the job returns success but neither stores the draft nor
    // sends anything. A late save thus can't add to what was written for the exit.
    slot.with([](AccountScopeState& state) { state.drafts_saved_for_exit = true; });
    ASSERT_TRUE(save_conversation_draft(client_, &cache_, kD1, "late", slot));
    EXPECT_TRUE(service_.requests(RestOrigin::Api).empty());
    EXPECT_TRUE(pending_channels().empty());
}

TEST_F(DraftJobsTest, DropConversationExtrasKeepsTheOrderOfTheRest) {
    std::vector<ConversationDraft> drafts{{kD1, "a"}, {kD2, "b"}, {kD1, "c"}, {kD3, "d"}};
    // Both entries for d1 go, "a" and "c", although they are not next to each other; "b" stays
    // ahead of "d".
    drop_conversation_extras(drafts, kD1);
    EXPECT_EQ(drafts, (std::vector<ConversationDraft>{{kD2, "b"}, {kD3, "d"}}));
}

// The replay takes the receiving end of requests_ and stops when that queue is closed, so the
// fixture keeps the sender open until a test closes it.
class UnreadJobsTest : public JobsTest {
  protected:
    static constexpr const char* kClear = "coversation/clearUnread";
    // Channels in the order their requests arrived. A body without a channel_id shows up as an
    // empty string and spoils the comparison.
    std::vector<std::string> cleared_channels() const {
        std::vector<std::string> out;
        for (const auto& request : requests_to("PUT", kClear)) {
            out.push_back(body_of(request).value("channel_id", ""));
        }
        return out;
    }
    std::pair<RequestSender, RequestReceiver> requests_ = bounded<RequestPtr>(4);
};

TEST_F(UnreadJobsTest, ConsistentSnapshotIsAppliedElseTheReadPosition) {
    // These counts agree: 20 - 15 = 5 unread, so the reply is passed on as a whole snapshot.
    answer_once("PUT", kClear, 200,
                R"({"unread":5,"last_message_seq":20,"read_to_message_seq":15})");
    // Here 20 - 16 = 4 but the reply says 5. The job falls back to a plain read position with the
    // unread count and no last sequence.
    answer_once("PUT", kClear, 200,
                R"({"unread":5,"last_message_seq":20,"read_to_message_seq":16})");
    ASSERT_TRUE(clear_unread_on_server(client_, realtime_, kD1, 15, events_));
    ASSERT_TRUE(clear_unread_on_server(client_, realtime_, kD1, 16, events_));
    const auto commands = take_commands();
    ASSERT_EQ(commands.size(), 2u);
    const auto* snapshot = std::get_if<RealtimeCommand::ApplyUnreadSnapshot>(&commands[0].value);
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->conversation, kD1);
    EXPECT_EQ(snapshot->snapshot, (UnreadSnapshot{5, 20, 15}));
    const auto* position = std::get_if<RealtimeCommand::ApplyReadPosition>(&commands[1].value);
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->unread, 5u);
    EXPECT_EQ(position->read_seq, 16u);
    EXPECT_TRUE(take_events().empty());

    // Drops the receiving end so the command can't be delivered. The clear still counts as a
    // success because the service took it; the local part is reported as an event.
    realtime_pair_.second = RealtimeReceiver{};
    answer("PUT", kClear, 200, R"({"unread":0})");
    ASSERT_TRUE(clear_unread_on_server(client_, realtime_, kD1, 16, events_));
    const auto events = take_events();
    ASSERT_EQ(kinds(events), std::vector{WorkerEventKind::OperationFailed});
    const auto* failed = as<WorkerEvent::OperationFailed>(*events[0]);
    EXPECT_EQ(failed->scope, OperationScope::Read);
    EXPECT_EQ(failed->message, "无法同步本地未读状态");
}

TEST_F(UnreadJobsTest, RetryableFailuresKeepTheirEntries) {
    struct Case {
        const char* channel;
        unsigned status;
        bool kept;
    };
    // 408, 429 and 503 keep the entry for another try, while 400 and 404 drop it just as success
    // does. The leading letters make the order of the keys equal to the order of this list, so
    // each single-use reply meets its own channel.
    const std::vector<Case> cases = {{"a200", 200, false}, {"b404", 404, false},
                                     {"c408", 408, true},  {"d429", 429, true},
                                     {"e503", 503, true},  {"f400", 400, false}};
    PendingUnreadClears pending;
    for (const auto& c : cases) {
        pending[{c.channel, 1}] = 7;
        answer_once("PUT", kClear, c.status, c.status == 200 ? R"({"unread":0})" : "{}");
    }
    // This key is also in the list passed as already handled. It is skipped: no request goes out
    // for it and its entry is left alone, so it appears in left but not in cleared_channels().
    pending[{"handled", 1}] = 3;
    sync_unread_state(pending, {{"handled", 1}}, requests_.second, client_, realtime_, events_);

    std::vector<std::string> left;
    for (const auto& [key, position] : pending) {
        left.push_back(key.channel_id);
    }
    EXPECT_EQ(left, (std::vector<std::string>{"c408", "d429", "e503", "handled"}));
    EXPECT_EQ(cleared_channels(),
              (std::vector<std::string>{"a200", "b404", "c408", "d429", "e503", "f400"}));
}

TEST_F(UnreadJobsTest, UnauthorisedClientOrClosedQueueStopsTheReplay) {
    PendingUnreadClears pending{{{"a", 1}, 1}, {{"b", 1}, 2}};
    answer_once("PUT", kClear, 401, "{}");
    sync_unread_state(pending, {}, requests_.second, client_, realtime_, events_);
    // The refused entry and the one after it both remain, and only a was asked for.
    EXPECT_EQ(pending.size(), 2u);
    EXPECT_EQ(cleared_channels(), std::vector<std::string>{"a"});

    // client_ is unauthorised by now and would stop the replay by itself. A new signed-in client
    // leaves the closed queue as the one reason to stop.
    ApiClient fresh;
    ASSERT_TRUE(fresh.set_base_url(service_.url(RestOrigin::Api, "localhost") + kApiPath));
    fresh.set_session("me", "tok");
    requests_.first.close();
    sync_unread_state(pending, {}, requests_.second, fresh, realtime_, events_);
    EXPECT_EQ(pending.size(), 2u);
    // The one request is still the earlier one for a, so the closed queue was noticed before
    // anything was sent.
    EXPECT_EQ(cleared_channels().size(), 1u);

    // A queue whose last sender went (the worker shutting down) counts as closed too.
    auto [gone, left_behind] = bounded<RequestPtr>(1);
    // Nobody calls close() here; the queue loses its only sender.
    gone = RequestSender{};
    sync_unread_state(pending, {}, left_behind, fresh, realtime_, events_);
    EXPECT_EQ(pending.size(), 2u);
    EXPECT_EQ(cleared_channels().size(), 1u);
}

// flags() reads the first row of the table, so the constructor has to insert one. The settings
// request for d1 succeeds unless a test scripts otherwise.
class SettingJobsTest : public JobsTest {
  protected:
    SettingJobsTest() {
        answer("PUT", "users/d1/setting", 200, "{}");
        insert_conversation(kD1, 0);
    }
    // Gives pinned, then muted, as in 1|0 for a pinned conversation that isn't muted.
    std::string flags() { return rows("SELECT pinned,muted FROM conversation_v1")[0]; }
};

TEST_F(SettingJobsTest, EachSettingWritesOnlyItsOwnColumn) {
    // Starting from muted makes a stray write visible: pinning must give 1|1, and a job that wrote
    // both columns from defaults would give 1|0.
    sql("UPDATE conversation_v1 SET muted=1");
    ASSERT_TRUE(set_conversation_setting(client_, &cache_, kD1, ConversationSetting::Pinned, true,
                                         events_));
    EXPECT_EQ(flags(), "1|1");
    ASSERT_TRUE(set_conversation_setting(client_, &cache_, kD1, ConversationSetting::Muted, false,
                                         events_));
    EXPECT_EQ(flags(), "1|0");
    ASSERT_TRUE(set_conversation_setting(client_, &cache_, kD1, ConversationSetting::Pinned, false,
                                         events_));
    EXPECT_EQ(flags(), "0|0");

    std::vector<std::string> bodies;
    for (const auto& request : requests_to("PUT", "users/d1/setting")) {
        bodies.push_back(request.body);
    }
    EXPECT_EQ(bodies, (std::vector<std::string>{R"({"top":1})", R"({"mute":0})", R"({"top":0})"}));
    const auto events = take_events();
    ASSERT_EQ(events.size(), 3u);
    // The middle event belongs to the mute call. muted_setting says which of the two settings
    // changed and value what it became.
    const auto* changed = as<WorkerEvent::ConversationSettingChanged>(*events[1]);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->conversation, kD1);
    EXPECT_TRUE(changed->muted_setting);
    EXPECT_FALSE(changed->value);
}

TEST_F(SettingJobsTest, RefusedSettingChangesNothing) {
    // Replaces the success set up by the constructor. The unchanged flags show that the cache
    // isn't written ahead of the service's answer.
    answer("PUT", "users/d1/setting", 503, "{}");
    EXPECT_FALSE(set_conversation_setting(client_, &cache_, kD1, ConversationSetting::Pinned, true,
                                          events_));
    EXPECT_EQ(flags(), "0|0");
    EXPECT_TRUE(take_events().empty());
}

TEST_F(SettingJobsTest, TitleIsStoredProtected) {
    store_conversation_title(&cache_, events_, kD1, "新名字");
    EXPECT_EQ(clear_texts(cache_.connection, "SELECT title FROM conversation_v1"),
              std::vector<std::string>{"新名字"});
    store_conversation_title(nullptr, events_, kD1, "ignored");
    // Covers both calls: storing a title posts no event, and with a null cache the second call
    // does nothing at all.
    EXPECT_TRUE(take_events().empty());
}

}  // namespace
}  // namespace mirvok::core
