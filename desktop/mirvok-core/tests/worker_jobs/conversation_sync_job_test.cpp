/*
 * Runs the conversation sync job against a scripted service and checks its path from request to
 * acknowledgement. With a cache, the job sends an acknowledgement left from before, asks for a
 * page from the stored cursor or from the start, writes the page, handles disbanded groups and
 * cleared history, and then acknowledges it. Results show up in four places: the returned rows,
 * the cache tables, the posted events and the commands for the realtime loop. The loop is also an
 * active partner, because a page with the account's own message makes the job wait for its
 * confirmation. Tests that aren't about the group check insert a baseline row first, which makes
 * the job skip it.
 */
#include "mirvok-core/worker/jobs/conversation_sync.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "jobs_test_support.hpp"
#include "mirvok-core/cache/account_store.hpp"
#include "mirvok-core/cache/avatars.hpp"
#include "mirvok-core/cache/messages.hpp"
#include "mirvok-core/http/device_id.hpp"
#include "mirvok-core/messages/read_reports.hpp"
#include "mirvok-core/realtime/outbox_flush.hpp"

namespace mirvok::core {
namespace {

using namespace jobs_test;

const ConversationKey kG2{"g2", 2};
const ConversationKey kG3{"g3", 2};
constexpr const char* kOwnNumber = "0123456789abcdef0123456789abcdef";

// Builds one text message as the service lists it. The time follows the sequence number, so
// sequence 2 is sent at 1700000002 and a higher number is also later.
JsonValue recent(const std::string& id, std::uint64_t seq, const std::string& from,
                 const std::string& text) {
    return JsonValue{{"message_id", id},
                     {"message_seq", seq},
                     {"from_uid", from},
                     {"timestamp", 1700000000 + seq},
                     {"payload", {{"type", 1}, {"content", text}}}};
}

// Builds one conversation of a page. Its timestamp is what the tests use to decide the order of
// the resulting rows.
JsonValue conversation(const ConversationKey& key, std::int64_t timestamp, std::int64_t version,
                       JsonValue recents = JsonValue::array()) {
    JsonValue c{{"channel_id", key.channel_id},
                {"channel_type", key.kind},
                {"timestamp", timestamp},
                {"version", version},
                {"unread", 0},
                {"recents", std::move(recents)}};
    // The last sequence is taken from the first recent message, so callers passing several must
    // put the newest first. Without recents the field is left out.
    if (!c["recents"].empty()) {
        c["last_msg_seq"] = c["recents"][0]["message_seq"];
    }
    return c;
}

// One sync reply. The defaults describe a page with nothing new, yet it still carries a
// cmd_version, and the job has to acknowledge that version.
struct Reply {
    JsonValue conversations = JsonValue::array();
    JsonValue groups = JsonValue::array();
    JsonValue boundaries = JsonValue::array();
    std::int64_t cmd_version = 17;
    std::string text() const {
        return JsonValue{{"conversations", conversations},
                         {"users", JsonValue::array()},
                         {"groups", groups},
                         {"history_clear_boundaries", boundaries},
                         {"cmd_version", cmd_version}}
            .dump();
    }
};

// In these tests status 1 is a group that goes on and status 2 one that was disbanded.
JsonValue group_state(const ConversationKey& key, int status) {
    return JsonValue{{"group_no", key.channel_id}, {"status", status}};
}

class ConversationSyncJobTest : public JobsTest {
  protected:
    ConversationSyncJobTest() {
        answer("POST", "conversation/syncack", 200, "{}");
        answer("POST", "message/readed", 200, "{}");
    }
    // The reply stays in place for later syncs until another one is set, which is how a test sends
    // the same page twice.
    void reply_with(const Reply& r) { answer("POST", "conversation/sync", 200, r.text()); }

    // Runs the job and hands back its rows or its error text. Without the cache the job gets a
    // null pointer and works from the reply alone.
    expected<std::vector<ConversationSummary>, std::string> sync(bool full = false,
                                                                 bool with_cache = true) {
        auto done =
            conversation_sync(&client_, with_cache ? &cache_ : nullptr, realtime_, events_, full);
        if (!done) {
            return unexpected(std::move(done.error()));
        }
        return std::move((*done)->rows);
    }
    std::vector<JsonValue> sync_bodies() const {
        std::vector<JsonValue> bodies;
        for (const auto& request : requests_to("POST", "conversation/sync")) {
            bodies.push_back(body_of(request));
        }
        return bodies;
    }
    std::vector<std::int64_t> acknowledged_versions() const {
        std::vector<std::int64_t> versions;
        for (const auto& request : requests_to("POST", "conversation/syncack")) {
            // -1 stands for a body without a version, so a malformed acknowledgement can't pass
            // for a real one.
            versions.push_back(body_of(request).value("cmd_version", std::int64_t{-1}));
        }
        return versions;
    }
    // Lists the ack_pending flags in the order they were posted. {false, true} reads as nothing
    // left over at the start and this page's acknowledgement still owed at the end.
    std::vector<bool> sync_states(const std::vector<EventPtr>& events) {
        std::vector<bool> flags;
        for (const auto& event : events) {
            if (const auto* state = as<WorkerEvent::ConversationSyncState>(*event)) {
                flags.push_back(state->ack_pending);
            }
        }
        return flags;
    }
    static std::size_t count(const std::vector<EventPtr>& events, WorkerEventKind kind) {
        return std::ranges::count(kinds(events), kind);
    }
    // The id the job is expected to send as device_uuid.
    std::string device() const { return load_or_create_device_id().value_or(""); }
    // A written sync ends by telling the loop when it began; the commands before that.
    std::vector<RealtimeCommand> commands_before_settle() {
        // Takes the commands and checks that the last one is SettleUnansweredSends for this
        // account, then removes it so a test sees just the commands its page caused. It suits
        // successful syncs with a cache; without one no such command is sent and this check would
        // fail.
        auto commands = take_commands();
        const auto* settle =
            commands.empty()
                ? nullptr
                : std::get_if<RealtimeCommand::SettleUnansweredSends>(&commands.back().value);
        EXPECT_NE(settle, nullptr) << "the loop was not told";
        if (settle != nullptr) {
            EXPECT_EQ(settle->server, cache_.server);
            EXPECT_EQ(settle->account, cache_.account);
            commands.pop_back();
        }
        return commands;
    }
};

TEST_F(ConversationSyncJobTest, SignedOutAsksForSignInAndDoesNothing) {
    auto done = conversation_sync(nullptr, &cache_, realtime_, events_, false);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), "请先登录");
    EXPECT_TRUE(service_.requests(RestOrigin::Api).empty());
    EXPECT_TRUE(take_events().empty());
}

TEST_F(ConversationSyncJobTest, FirstSyncChecksUnlistedGroupsThenTheStoreCursorIsSent) {
    // Three groups and one person are cached and there is no baseline row. The page names g2 in
    // its groups, so the job has to ask for the profiles of g1 and g3 alone.
    insert_conversation(kG1, 0);
    insert_conversation(kAlice, 1);
    insert_conversation(kG2, 2);
    insert_conversation(kG3, 3);
    answer("GET", "groups/g1", 200, R"({"status":1,"name":"G1"})");
    answer("GET", "groups/g3", 200, R"({"status":1,"name":"G3"})");
    Reply r;
    r.conversations.push_back(
        conversation(kAlice, 50, 4, JsonValue::array({recent("101", 2, "alice", "hi")})));
    r.groups.push_back(group_state(kG2, 1));
    reply_with(r);

    auto listed = sync();
    ASSERT_TRUE(listed) << listed.error();
    // A sync without a baseline asks from the start: version 0 and no known sequences.
    const JsonValue first_body{
        {"version", 0}, {"last_msg_seqs", ""}, {"msg_count", 200}, {"device_uuid", device()}};
    EXPECT_EQ(sync_bodies(), std::vector<JsonValue>{first_body});
    EXPECT_EQ(requests_to("GET", "groups/g1").size(), 1u);
    EXPECT_EQ(requests_to("GET", "groups/g3").size(), 1u);
    EXPECT_TRUE(requests_to("GET", "groups/g2").empty());
    // The row is written once the check has gone through, and its presence is what spares later
    // syncs the same requests.
    EXPECT_EQ(rows("SELECT server,account FROM group_status_baseline_v1"),
              std::vector<std::string>{"s|me"});
    ASSERT_FALSE(listed->empty());
    EXPECT_EQ(listed->front().key, kAlice) << "newest activity first";
    // The page's acknowledgement went out at the end of the same sync.
    EXPECT_EQ(acknowledged_versions(), std::vector<std::int64_t>{17});
    const auto events = take_events();
    // The first flag is posted before the request and the second after the acknowledgement;
    // neither finds one owed.
    EXPECT_EQ(sync_states(events), (std::vector<bool>{false, false}));
    ASSERT_EQ(count(events, WorkerEventKind::ReadCursors), 1u);

    // With the baseline in place the store's own cursor goes with the request.
    auto store = open_account_sdk_store(cache_);
    ASSERT_TRUE(store) << store.error();
    auto cursor = store->projected_conversation_cursor();
    ASSERT_TRUE(cursor) << cursor.error();
    // Guards the comparison below. With a cursor of 0 and an empty list, the second request would
    // look like the first and prove nothing.
    ASSERT_GT(cursor->first, 0);
    ASSERT_FALSE(cursor->second.empty());

    ASSERT_TRUE(sync());
    const auto bodies = sync_bodies();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[1]["version"], cursor->first);
    EXPECT_EQ(bodies[1]["last_msg_seqs"], cursor->second);
    EXPECT_EQ(bodies[1]["msg_count"], 200);
    EXPECT_EQ(requests_to("GET", "groups/g1").size(), 1u) << "the check runs until it completed";

    // A full resync asks from the start again.
    ASSERT_TRUE(sync(true));
    EXPECT_EQ(sync_bodies().back()["version"], 0);
    EXPECT_EQ(sync_bodies().back()["last_msg_seqs"], "");
}

TEST_F(ConversationSyncJobTest, FailedProfileStopsTheCheckAndTheNextSyncChecksAgain) {
    insert_conversation(kG1, 0);
    insert_conversation(kG3, 1);
    // The single-use 503 is served ahead of the lasting 200, so g1 fails in the first sync and
    // succeeds in the second.
    answer_once("GET", "groups/g1", 503, "{}");
    answer("GET", "groups/g1", 200, R"({"status":1})");
    answer("GET", "groups/g3", 200, R"({"status":1})");
    reply_with(Reply{});

    // The sync itself still succeeds; a failed profile request costs the baseline, not the page.
    ASSERT_TRUE(sync());
    EXPECT_EQ(requests_to("GET", "groups/g1").size(), 1u);
    EXPECT_TRUE(requests_to("GET", "groups/g3").empty()) << "the first failure ends the check";
    EXPECT_EQ(rows("SELECT count(*) FROM group_status_baseline_v1"), std::vector<std::string>{"0"});

    ASSERT_TRUE(sync());
    // With no baseline written, the second sync starts from version 0 again and repeats the check,
    // this time as far as g3.
    EXPECT_EQ(sync_bodies().back()["version"], 0);
    EXPECT_EQ(requests_to("GET", "groups/g1").size(), 2u);
    EXPECT_EQ(requests_to("GET", "groups/g3").size(), 1u);
    EXPECT_EQ(rows("SELECT count(*) FROM group_status_baseline_v1"), std::vector<std::string>{"1"});
}

TEST_F(ConversationSyncJobTest, WithoutCacheTheReplyRowsComeBackAndDisbandedGroupsRetire) {
    // Reports are queued for a group about to be disbanded and for a person, so the end of the
    // test can tell a targeted removal from an emptied queue.
    ASSERT_TRUE(queue_read_reports(client_, kG1, {"5", "6"}, 0));
    ASSERT_TRUE(queue_read_reports(client_, kAlice, {"7"}, 0));
    Reply r;
    r.conversations.push_back(
        conversation(kAlice, 50, 4, JsonValue::array({recent("101", 2, "alice", "hi")})));
    r.groups.push_back(group_state(kG1, 2));
    reply_with(r);

    auto rows = sync(false, false);
    ASSERT_TRUE(rows) << rows.error();
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->front().key, kAlice);
    EXPECT_EQ(rows->front().preview, "hi");
    const auto bodies = sync_bodies();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0]["version"], 0);
    // Without a cache the job asks for one message per conversation, enough for the preview, where
    // a cached sync asks for 200.
    EXPECT_EQ(bodies[0]["msg_count"], 1);
    // The page wasn't stored, so it isn't acknowledged either.
    EXPECT_TRUE(requests_to("POST", "conversation/syncack").empty());

    const auto commands = take_commands();
    // The group's command is the only one. No SettleUnansweredSends follows, which is why the
    // commands are taken directly here.
    ASSERT_EQ(commands.size(), 1u);
    const auto* retired = std::get_if<RealtimeCommand::GroupDisbanded>(&commands[0].value);
    ASSERT_NE(retired, nullptr);
    EXPECT_EQ(retired->conversation, kG1);
    const auto events = take_events();
    ASSERT_EQ(kinds(events), std::vector{WorkerEventKind::GroupLeft});
    const auto* left = as<WorkerEvent::GroupLeft>(*events[0]);
    EXPECT_EQ(left->group, kG1);
    EXPECT_EQ(left->cleanup_error, std::nullopt);
    EXPECT_EQ(left->action, 4);
    EXPECT_EQ(left->value, 0);
    // Only the disbanded group's read reports were dropped.
    const auto queue = client_.pending_read_reports().use();
    EXPECT_FALSE(queue->index.contains(kG1));
    EXPECT_TRUE(queue->index.contains(kAlice));
}

TEST_F(ConversationSyncJobTest, OnlyTheFirst24RowsLookUpTheirAvatars) {
    // Marks the group check as done, so the sync makes no profile requests.
    sql("INSERT INTO group_status_baseline_v1 VALUES ('s','me')");
    Reply r;
    for (int i = 0; i < 30; ++i) {
        const ConversationKey key{"p" + std::to_string(i), 1};
        // The time rises with i, so p29 is the newest and the 24 looked up are p29 down to p6. All
        // 30 have a stored avatar; a lookup beyond the limit would therefore show as an extra
        // event.
        r.conversations.push_back(conversation(key, 100 + i, 1));
        const std::vector<std::uint8_t> image{static_cast<std::uint8_t>(i)};
        ASSERT_TRUE(cache::store_avatar(cache_, key, "v", image));
    }
    reply_with(r);

    auto listed = sync();
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 30u);
    std::vector<ConversationKey> looked_up;
    for (const auto& event : take_events()) {
        if (const auto* loaded = as<WorkerEvent::AvatarLoaded>(*event)) {
            looked_up.push_back(loaded->subject);
        }
    }
    std::vector<ConversationKey> first;
    for (std::size_t i = 0; i < 24; ++i) {
        first.push_back((*listed)[i].key);
    }
    // Compares the order as well: avatars are loaded from the top of the list downwards.
    EXPECT_EQ(looked_up, first);
    EXPECT_EQ(first.front().channel_id, "p29") << "newest activity first";
}

TEST_F(ConversationSyncJobTest, DisbandedGroupIsRetiredOnceAndItsRowGoes) {
    insert_conversation(kG1, 0);
    sql("INSERT INTO group_status_baseline_v1 VALUES ('s','me')");
    Reply r;
    // The group is cached and the page reports it as disbanded. The job records it in
    // disbanded_group_v1, deletes its conversation row, sends one command and posts one event.
    r.groups.push_back(group_state(kG1, 2));
    reply_with(r);

    ASSERT_TRUE(sync());
    EXPECT_EQ(rows("SELECT channel FROM disbanded_group_v1"), std::vector<std::string>{"g1"});
    EXPECT_EQ(rows("SELECT count(*) FROM conversation_v1 WHERE channel='g1'"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(commands_before_settle().size(), 1u);
    EXPECT_EQ(count(take_events(), WorkerEventKind::GroupLeft), 1u);

    // The same page again. The group is on record by now, so the loop and the window aren't told a
    // second time.
    ASSERT_TRUE(sync());
    EXPECT_TRUE(commands_before_settle().empty());
    EXPECT_EQ(count(take_events(), WorkerEventKind::GroupLeft), 0u);
}

TEST_F(ConversationSyncJobTest, OnlyAGreaterClearBoundaryDeletesAndTellsTheWindow) {
    sql("INSERT INTO group_status_baseline_v1 VALUES ('s','me')");
    std::vector<ChatMessage> stored;
    for (std::uint64_t seq = 1; seq <= 10; ++seq) {
        ChatMessage m;
        m.conversation = kAlice;
        // Ids run from 101 to 110 for sequences 1 to 10.
        m.id = std::to_string(100 + seq);
        m.seq = seq;
        m.sender = "alice";
        m.text = "m" + std::to_string(seq);
        m.content_type = 1;
        m.sent_at = 1700000000 + static_cast<std::int64_t>(seq);
        stored.push_back(m);
    }
    ASSERT_TRUE(cache::store_messages(cache_, stored));
    // Written by hand after the messages, so 1 to 5 are still in the table although the boundary
    // covers them. Whatever disappears later was deleted by the job.
    sql("INSERT INTO history_clear_v1 VALUES ('s','me','alice',1,5)");
    const auto boundary = [](std::uint64_t seq) {
        return JsonValue{
            {"channel_id", "alice"}, {"channel_type", 1}, {"cleared_through_message_seq", seq}};
    };
    Reply equal;
    // Equal to the stored boundary of 5, so there is nothing to do and no event.
    equal.boundaries.push_back(boundary(5));
    reply_with(equal);
    ASSERT_TRUE(sync());
    EXPECT_EQ(count(take_events(), WorkerEventKind::HistoryCleared), 0u);
    EXPECT_EQ(rows("SELECT through_seq FROM history_clear_v1"), std::vector<std::string>{"5"});

    Reply greater;
    greater.boundaries.push_back(boundary(8));
    // Once 8 has been applied, 7 is no longer greater than the stored value. One event is posted,
    // not two, and the boundary doesn't move back.
    greater.boundaries.push_back(boundary(7));  // covered by the one before it
    reply_with(greater);
    ASSERT_TRUE(sync());
    const auto events = take_events();
    ASSERT_EQ(count(events, WorkerEventKind::HistoryCleared), 1u);
    for (const auto& event : events) {
        if (const auto* cleared = as<WorkerEvent::HistoryCleared>(*event)) {
            EXPECT_EQ(cleared->conversation, kAlice);
            EXPECT_EQ(cleared->cleared_through, 8u);
        }
    }
    EXPECT_EQ(rows("SELECT through_seq FROM history_clear_v1"), std::vector<std::string>{"8"});
    // Sequences 1 to 8 are gone and 9 is the lowest left.
    EXPECT_EQ(rows("SELECT min(seq) FROM message_v1"), std::vector<std::string>{"9"});
}

TEST_F(ConversationSyncJobTest, EmptyReplyKeepsTheSortedCacheAndItsAckGoesOutLater) {
    sql("INSERT INTO group_status_baseline_v1 VALUES ('s','me')");
    insert_conversation({"old", 1}, 0);
    insert_conversation({"none", 1}, 1);
    insert_conversation({"new", 1}, 2);
    // Only two rows get an activity time. The one called none keeps what the insert gave it and
    // has to come last.
    sql("UPDATE conversation_v1 SET last_activity_at=10 WHERE channel='old'");
    sql("UPDATE conversation_v1 SET last_activity_at=20 WHERE channel='new'");
    Reply empty;
    empty.cmd_version = 33;
    reply_with(empty);
    // Fails the first acknowledgement alone; the next one meets the lasting success set up by the
    // fixture.
    answer_once("POST", "conversation/syncack", 503, "{}");

    auto rows = sync();
    ASSERT_TRUE(rows) << rows.error() << " (a failed last acknowledgement is dropped)";
    std::vector<std::string> order;
    for (const auto& row : *rows) {
        order.push_back(row.key.channel_id);
    }
    // The page brought no rows, so the list comes from the cache: 20 before 10 before the row
    // without an activity time.
    EXPECT_EQ(order, (std::vector<std::string>{"new", "old", "none"}));
    EXPECT_EQ(acknowledged_versions(), std::vector<std::int64_t>{33});
    // The second flag is true because version 33 is staged but not delivered. The sync still
    // returned its rows.
    EXPECT_EQ(sync_states(take_events()), (std::vector<bool>{false, true}));

    // The next sync sends the staged acknowledgement before it asks for anything.
    empty.cmd_version = 34;
    reply_with(empty);
    ASSERT_TRUE(sync());
    // 33 is sent and refused, sent again at the start of the second sync, and then 34 follows for
    // the new page.
    EXPECT_EQ(acknowledged_versions(), (std::vector<std::int64_t>{33, 33, 34}));
    EXPECT_EQ(sync_states(take_events()), (std::vector<bool>{false, false}));
}

TEST_F(ConversationSyncJobTest, FailedFirstAcknowledgementEndsTheJob) {
    sql("INSERT INTO group_status_baseline_v1 VALUES ('s','me')");
    auto store = open_account_sdk_store(cache_);
    ASSERT_TRUE(store) << store.error();
    // Leaves version 9 staged, as a sync whose last acknowledgement failed would.
    ASSERT_TRUE(store->stage_empty_conversation_ack("me", device(), 9));
    answer_once("POST", "conversation/syncack", 503, "{}");
    // A page is ready to be served, so the absence of a sync request below is the job's own
    // decision.
    reply_with(Reply{});

    auto done = sync();
    ASSERT_FALSE(done);
    EXPECT_FALSE(done.error().empty());
    // One state only: the job reports the acknowledgement as still owed and stops before asking
    // for a page. A failure here is an error, whereas one at the end of a sync is not.
    EXPECT_EQ(sync_states(take_events()), std::vector<bool>{true});
    EXPECT_TRUE(requests_to("POST", "conversation/sync").empty());
    EXPECT_EQ(acknowledged_versions(), std::vector<std::int64_t>{9});

    // Still staged: the acknowledgement request alone delivers it.
    ApiClient& api = client_;
    // Sends the staged version and posts the new state. The single-use 503 is spent, so this time
    // it succeeds and the stage is cleared.
    EXPECT_TRUE(report_sync_acknowledgement(*store, api, device(), events_));
    EXPECT_EQ(acknowledged_versions(), (std::vector<std::int64_t>{9, 9}));
    EXPECT_EQ(sync_states(take_events()), std::vector<bool>{false});
    // Nothing staged any more: success without a request.
    EXPECT_TRUE(acknowledge_conversation_sync(*store, api, device()));
    EXPECT_EQ(acknowledged_versions().size(), 2u);
}

// The page holds a message from the account itself with its client number. The job must have the
// loop confirm it and wait for the answer, so a test either plays the loop on a second thread or
// lets the wait run out.
class OwnSendConfirmationTest : public ConversationSyncJobTest {
  protected:
    OwnSendConfirmationTest() {
        sql("INSERT INTO group_status_baseline_v1 VALUES ('s','me')");
        Reply r;
        JsonValue own = recent("201", 3, "me", "mine");
        own["client_msg_no"] = kOwnNumber;
        r.conversations.push_back(conversation(kAlice, 50, 4, JsonValue::array({own})));
        reply_with(r);
    }
};

TEST_F(OwnSendConfirmationTest, OwnMessageGoesToTheLoopAsConfirmSubmitted) {
    // Plays the realtime loop. It needs its own thread because sync() blocks until the reply is
    // sent. A failed assertion leaves just this lambda; no reply follows and the sync ends with
    // its timeout.
    std::jthread loop([this] {
        auto command =
            realtime_rx_.receive_until(std::chrono::steady_clock::now() + std::chrono::seconds(10));
        ASSERT_TRUE(command) << "no confirmation asked for";
        auto* confirm = std::get_if<RealtimeCommand::ConfirmSubmitted>(&command->value);
        ASSERT_NE(confirm, nullptr);
        ASSERT_EQ(confirm->messages.size(), 1u);
        // The service's id comes first and the client's number second; the pair lets the loop
        // match the message to the send it belongs to.
        EXPECT_EQ(confirm->messages[0].first.id, "201");
        EXPECT_EQ(confirm->messages[0].second, kOwnNumber);
        (void)confirm->reply.try_send(expected<void, std::string>{});
    });
    auto rows = sync();
    // The loop thread and the check below both take commands, so the thread has to be finished
    // first.
    loop.join();
    ASSERT_TRUE(rows) << rows.error();
    // The thread has already taken ConfirmSubmitted, so nothing but the closing command may be
    // left.
    EXPECT_TRUE(commands_before_settle().empty()) << "settled before the confirmation";
}

// The loop fails the sends the service's history would have shown only on a sync that was
// written, and only when it began after they were lost: it learns when the request left.
TEST_F(ConversationSyncJobTest, AWrittenSyncTellsTheLoopWhenItBegan) {
    sql("INSERT INTO group_status_baseline_v1 VALUES ('s','me')");
    struct Case {
        const char* name;
        bool changed;  // the reply brought rows
    };
    // An empty page counts as a written sync as well, so both cases must tell the loop.
    for (const Case& c : {Case{"rows", true}, Case{"nothing new", false}}) {
        SCOPED_TRACE(c.name);
        Reply r;
        if (c.changed) {
            r.conversations.push_back(
                conversation(kAlice, 50, 4, JsonValue::array({recent("101", 2, "alice", "hi")})));
        }
        reply_with(r);
        // The two readings enclose the sync, and the time it reports must lie between them. They
        // use the same steady clock, so they can be compared directly.
        const auto before = std::chrono::steady_clock::now();
        ASSERT_TRUE(sync());
        const auto after = std::chrono::steady_clock::now();
        const auto commands = take_commands();
        ASSERT_EQ(commands.size(), 1u);
        const auto* settle =
            std::get_if<RealtimeCommand::SettleUnansweredSends>(&commands[0].value);
        ASSERT_NE(settle, nullptr);
        EXPECT_EQ(settle->server, "s");
        EXPECT_EQ(settle->account, "me");
        EXPECT_GE(settle->sync_began, before);
        EXPECT_LE(settle->sync_began, after);
    }
    // The request is refused, nothing is written, and the loop must not be told.
    answer("POST", "conversation/sync", 500, "{}");
    EXPECT_FALSE(sync());
    EXPECT_TRUE(take_commands().empty()) << "a failed sync settled";
    // Back to a good reply, so that the absent cache is the one thing that differs from the
    // passing cases.
    reply_with({});
    ASSERT_TRUE(sync(false, false));
    EXPECT_TRUE(take_commands().empty()) << "settled without an account cache";
}

TEST_F(OwnSendConfirmationTest, SilentLoopEndsTheJobWithTheTimeout) {
    // The receiver still exists but nobody reads it. The command is accepted and the job waits for
    // a reply until its time is up.
    auto done = sync();
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), kConfirmTimeoutText);
    // An unconfirmed page isn't acknowledged.
    EXPECT_TRUE(requests_to("POST", "conversation/syncack").empty());
}

TEST_F(ConversationSyncJobTest, SyncCompletesOnceTheRealtimeReceiverIsGone) {
    sql("INSERT INTO group_status_baseline_v1 VALUES ('s','me')");
    // Fill the queue, then let the loop go, as it does when it ends.
    for (int i = 0; i < 64; ++i) {
        // With the queue full, a blocking send to a living receiver would have to wait for room.
        ASSERT_TRUE(post_realtime_command(
            realtime_, RealtimeCommand{RealtimeCommand::FlushReadReportsSoon{}}));
    }
    // From here on a send has to fail at once instead of waiting for a place in the full queue.
    realtime_pair_.second = RealtimeReceiver{};

    Reply r;
    r.groups.push_back(group_state(kG1, 2));
    reply_with(r);
    ASSERT_TRUE(sync());
    // The window hears of the disbanded group even though the command to the loop couldn't be
    // delivered.
    EXPECT_EQ(count(take_events(), WorkerEventKind::GroupLeft), 1u);

    // Every later blocking send ends at once as well.
    for (int i = 0; i < 64; ++i) {
        // Repeated as often as the queue was filled, to show that failed sends don't use up room
        // or begin to wait.
        EXPECT_FALSE(send_realtime_command_blocking(
            realtime_, RealtimeCommand{RealtimeCommand::GroupDisbanded{kG2}}));
    }
}

}  // namespace
}  // namespace mirvok::core
