// A restored worker changes existing messages, keeps pins, reactions and read-receipt settings in
// step, and serves reminders and bot messages: through the handle, against the scripted service,
// with the account's cache checked afterwards; and before any sign-in, every one of these
// requests answers as its own case says without asking the service.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "mirvok-core/synced_cache/conversations.hpp"
#include "mirvok-core/synced_cache/message_changes.hpp"
#include "requests_e2e_support.hpp"

namespace mirvok::core::dispatch_test {
namespace {

using MessageEndToEnd = RequestsEndToEnd;

// A message from u1, the signed-in account, as the edit and recall tests need. The text is set
// explicitly because it is compared with the row and the preview later.
ChatMessage own_group_message(std::uint64_t seq, const char* text) {
    ChatMessage m = cached_message(kGroup, seq, "u1");
    m.text = text;
    return m;
}

// Gives consecutive ids starting at first: ids_from(1, 250) is 1 to 250, and a count of zero gives
// an empty list.
std::vector<std::uint64_t> ids_from(std::size_t first, std::size_t count) {
    std::vector<std::uint64_t> ids;
    for (std::size_t i = 0; i < count; ++i) {
        ids.push_back(first + i);
    }
    return ids;
}

// Looks the conversation up in the full list of summaries. If the read fails, the loop runs over
// an empty list, and the marker text returned at the end shows up in the caller's failure message
// in place of a crash.
std::string preview_of(cache::CacheDb& db, const ConversationKey& key) {
    auto rows = cache::load_conversations(db);
    EXPECT_TRUE(rows) << rows.error().text();
    for (const auto& row : rows ? *rows : std::vector<ConversationSummary>{}) {
        if (row.key == key) {
            return row.preview;
        }
    }
    return "<no conversation row>";
}

TEST_F(MessageEndToEnd, EditsAndRecallsChangeTheCachedRowAndPreview) {
    restore_scripted();
    // The page stores the message and makes it the group's preview.
    answer_sync(page_of({record(7, "", "u1")}));
    ASSERT_TRUE(submit_new<WorkerRequest::LoadHistoryFromServer>(kGroup));
    ASSERT_TRUE(next<WorkerEvent::HistoryPageReloaded>());
    {
        // The test's own cache handle lives in a small block, so it is closed again before the
        // next request makes the worker use the same cache.
        auto db = account_cache();
        ASSERT_TRUE(
            cache::create_conversation_from_message(db.connection, db, own_group_message(7, "m7")));
        EXPECT_EQ(preview_of(db, kGroup), "m7");
    }

    answer("POST", "message/edit", 200, "{}");
    ASSERT_TRUE(submit_new<WorkerRequest::EditMessage>(own_group_message(7, "m7"), "新的"));
    const auto* edited = next<WorkerEvent::MessageUpdated>();
    ASSERT_TRUE(edited);
    // The event carries the new text and the edited flag. The cache is then read without waiting,
    // so the worker has to store the edit before it sends the event.
    EXPECT_EQ(edited->message.text, "新的");
    EXPECT_TRUE(edited->message.edited);
    const auto edits = requests_to("POST", "message/edit");
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(header(edits[0], "token"), "pcs_t1");
    // content_edit is a JSON document held in a string, which is why its quotes are escaped. The
    // message id is sent as a string while message_seq is a number.
    EXPECT_EQ(edits[0].body,
              R"({"message_id":"7","message_seq":7,"channel_id":"g1","channel_type":2,)"
              R"("content_edit":"{\"type\":1,\"content\":\"新的\"}"})");
    {
        auto db = account_cache();
        auto row = cache::load_message(db, kGroup, "7");
        ASSERT_TRUE(row && *row);
        EXPECT_EQ((*row)->text, "新的");
        EXPECT_EQ(preview_of(db, kGroup), "新的");
    }

    // A refused edit answers with its text and leaves the row.
    answer("POST", "message/edit", 500, R"({"msg":"编辑失败"})");
    ASSERT_TRUE(submit_new<WorkerRequest::EditMessage>(own_group_message(7, "新的"), "再改"));
    // A refused edit answers with MessageEdited, whose text is the service's error, while a
    // successful one answers with MessageUpdated. Code that handles MessageEdited must not take
    // its text for the message's content.
    const auto* refused = next<WorkerEvent::MessageEdited>();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->conversation, kGroup);
    EXPECT_EQ(refused->message_id, "7");
    EXPECT_EQ(refused->text, "编辑失败");
    {
        auto db = account_cache();
        EXPECT_EQ((*cache::load_message(db, kGroup, "7"))->text, "新的");
    }

    answer_sync(page_of({record(7, R"(,"client_msg_no":")" + kOwnNumber + R"(")", "u1")}));
    answer("POST", "message/revoke", 200, "{}");
    ASSERT_TRUE(submit_new<WorkerRequest::RevokeMessage>(own_group_message(7, "新的")));
    const auto* recalled = next<WorkerEvent::MessageUpdated>();
    ASSERT_TRUE(recalled);
    // A recall keeps the row and marks it as recalled. The placeholder text appears in the event
    // and in the conversation preview, so both the row and the summary have to be updated.
    EXPECT_EQ(recalled->message.text, "[消息已撤回]");
    ASSERT_EQ(requests_to("POST", "message/revoke").size(), 1u);
    {
        auto db = account_cache();
        auto row = cache::load_message(db, kGroup, "7");
        ASSERT_TRUE(row && *row);
        EXPECT_TRUE((*row)->is_recalled());
        EXPECT_EQ(preview_of(db, kGroup), "[消息已撤回]");
    }
    // The refused edit above was answered by its own event, so it must not appear here as a
    // general failure too.
    EXPECT_TRUE(failures().empty()) << failures().front();
}

TEST_F(MessageEndToEnd, DeletionsAndClearsReachTheCache) {
    // The rows are stored before the worker starts, so it finds them in the cache when it restores
    // the session.
    seed({cached_message(kGroup, 3), cached_message(kGroup, 4), cached_message(kGroup, 5)});
    restore_scripted();

    // No answer for DELETE is scripted yet. The check for an empty DELETE list below therefore
    // covers this local deletion as well as the refused one.
    ASSERT_TRUE(
        submit_new<WorkerRequest::DeleteMessagesLocally>(kGroup, std::vector<std::string>{"3"}));
    const auto* local = next<WorkerEvent::MessagesDeletedLocally>();
    ASSERT_TRUE(local);
    EXPECT_EQ(local->message_ids, (std::vector<std::string>{"3"}));
    EXPECT_FALSE(cached(kGroup, 3));

    // Two conversations in one deletion are refused before anything is sent.
    ASSERT_TRUE(submit_new<WorkerRequest::DeleteMessages>(
        std::vector<ChatMessage>{cached_message(kGroup, 4), cached_message(kPerson, 4)}));
    ASSERT_TRUE(wait_for_kind(K::OperationFailed));
    EXPECT_EQ(failures().back(), "message_delete: 只能删除同一会话中已同步的消息");
    EXPECT_TRUE(requests_to("DELETE", "message").empty());

    answer("DELETE", "message", 200, "{}");
    ASSERT_TRUE(submit_new<WorkerRequest::DeleteMessages>(
        std::vector<ChatMessage>{cached_message(kGroup, 4)}));
    // A deletion on the service ends in the same event as a local one, so a receiver needs a
    // single path for removing messages from view.
    const auto* removed = next<WorkerEvent::MessagesDeletedLocally>();
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->conversation, kGroup);
    EXPECT_EQ(removed->message_ids, (std::vector<std::string>{"4"}));
    const auto deletions = requests_to("DELETE", "message");
    ASSERT_EQ(deletions.size(), 1u);
    EXPECT_EQ(header(deletions[0], "token"), "pcs_t1");
    // The body is an array with one object per message, and each object names its own
    // conversation. A single deletion is still sent as an array.
    EXPECT_EQ(deletions[0].body,
              R"([{"message_id":"4","message_seq":4,"channel_id":"g1","channel_type":2}])");
    EXPECT_FALSE(cached(kGroup, 4));

    // An empty conversation has nothing to clear; a clear through the newest message empties it.
    answer_sync_once(reply(200, R"({"messages":[]})"));
    ASSERT_TRUE(submit_new<WorkerRequest::ClearHistory>(kGroup));
    ASSERT_TRUE(wait_for_kind(K::OperationFailed));
    EXPECT_EQ(failures().back(), "history_clear: 没有可确认清空的消息");
    EXPECT_TRUE(requests_to("POST", "message/offset").empty());
    // The service reports no messages while the cache still holds message 5. The refused clear
    // must leave that row alone, because there is no newest message to clear through.
    EXPECT_TRUE(cached(kGroup, 5));

    answer_sync_once(reply(200, page_of({record(5)})));
    answer("POST", "message/offset", 200, "{}");
    ASSERT_TRUE(submit_new<WorkerRequest::ClearHistory>(kGroup));
    const auto* cleared = next<WorkerEvent::HistoryCleared>();
    ASSERT_TRUE(cleared);
    EXPECT_EQ(cleared->conversation, kGroup);
    // The bound comes from the newest message on the page the service returned, here 5. It is
    // inclusive: message 5 itself is gone from the cache below.
    EXPECT_EQ(cleared->cleared_through, 5u);
    EXPECT_EQ(requests_to("POST", "message/offset").size(), 1u);
    EXPECT_FALSE(cached(kGroup, 5));
    // Exactly the two expected refusals: the mixed deletion and the clear of an empty history. The
    // successful requests added none.
    EXPECT_EQ(failures().size(), 2u);
}

TEST_F(MessageEndToEnd, ReadReceiptSettingsReachTheRealtimeLoopFirst) {
    HeldRealtime held;
    restore_scripted(held.body());
    held.take();  // the restore's commands
    // Takes what the real-time loop has received since the last call and keeps the receipt
    // commands. Other commands are discarded, so a test that needs them has to look before calling
    // this.
    const auto receipt_commands = [&] {
        std::vector<RealtimeCommand::SetReadReceiptSetting> found;
        for (auto& command : held.take()) {
            if (auto* receipt =
                    std::get_if<RealtimeCommand::SetReadReceiptSetting>(&command.value)) {
                found.push_back(std::move(*receipt));
            }
        }
        return found;
    };
    answer("PUT", "users/u2/setting", 200, "{}");
    // The group setting has an answer scripted although no request is expected. If the worker did
    // send one, it would succeed and show up in the request list checked below.
    answer("PUT", "groups/g1/setting", 200, "{}");
    answer("GET", "users/u2", 200, R"({"name":"乙","receipt":1})");

    // A group's setting is no request of this kind: nothing is sent and nothing answers.
    ASSERT_TRUE(submit_new<WorkerRequest::SetReadReceiptSetting>(true, kGroup));
    ASSERT_TRUE(submit_new<WorkerRequest::LoadReadReceiptSetting>(kGroup));
    // Taken after the two group requests are submitted and before their effects are collected. The
    // next event must be the first one added, so an answer to either group request would raise the
    // size by more than one.
    const std::size_t from = seen_.size();
    ASSERT_TRUE(submit_new<WorkerRequest::SetReadReceiptSetting>(false, kPerson));
    const auto* set = next<WorkerEvent::ReadReceiptSetting>();
    ASSERT_TRUE(set);
    EXPECT_EQ(seen_.size(), from + 1) << "the group requests answered";
    EXPECT_EQ(set->conversation, kPerson);
    EXPECT_FALSE(set->enabled);
    // Read without waiting. The command has to be with the real-time loop by the time the event is
    // seen, which fixes the order: command first, event second.
    auto commands = receipt_commands();
    ASSERT_EQ(commands.size(), 1u) << "the event came before the real-time command";
    EXPECT_EQ(commands[0].conversation, kPerson);
    // The command holds the setting as a number, 0 or 1, in the same form as the receipt field of
    // the service, while the event holds a bool.
    EXPECT_EQ(commands[0].enabled, 0);
    EXPECT_TRUE(requests_to("PUT", "groups/g1/setting").empty());
    const auto sent = requests_to("PUT", "users/u2/setting");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, R"({"receipt":0})");
    EXPECT_EQ(header(sent[0], "token"), "pcs_t1");

    ASSERT_TRUE(submit_new<WorkerRequest::LoadReadReceiptSetting>(kPerson));
    const auto* loaded = next<WorkerEvent::ReadReceiptSetting>();
    ASSERT_TRUE(loaded);
    // The scripted profile still says receipt 1 although the test has just switched the setting
    // off. The loaded value must follow the service's answer, not what the worker set before.
    EXPECT_TRUE(loaded->enabled);
    commands = receipt_commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].enabled, 1);
}

TEST_F(MessageEndToEnd, PinnedListsAreFilteredOnlyWhenSynced) {
    {
        auto db = account_cache();
        // Prepares the two reasons for hiding a pin: messages up to 2 are cleared, and message 4
        // is deleted on its own. Message 6 is touched by neither.
        ASSERT_TRUE(cache::clear_history_through(db, kGroup, 2));
        const std::vector<std::string> gone{"4"};
        ASSERT_TRUE(cache::delete_message(db, kGroup, gone));
    }
    restore_scripted();
    // Id, sequence number and version share one value, so pin(6) gives
    // {"message_id":"6","message_seq":6,"version":6}.
    const auto pin = [](std::uint64_t seq) {
        return R"({"message_id":")" + std::to_string(seq) + R"(","message_seq":)" +
               std::to_string(seq) + R"(,"version":)" + std::to_string(seq) + "}";
    };
    const auto server_message = [](std::uint64_t seq) {
        return R"({"message_id":")" + std::to_string(seq) + R"(","message_seq":)" +
               std::to_string(seq) + R"(,"payload":{"type":1,"content":"m)" + std::to_string(seq) +
               R"("}})";
    };
    answer("POST", "message/pinned/sync", 200,
           R"({"pinned_messages":[)" + pin(2) + "," + pin(4) + "," + pin(6) + R"(],"messages":[)" +
               server_message(2) + "," + server_message(4) + "," + server_message(6) + "]}");
    const auto pinned_ids = [](const WorkerEvent::PinnedMessagesLoaded& e) {
        std::vector<std::string> ids;
        for (const auto& p : e.pinned) {
            ids.push_back(p.message_id);
        }
        return ids;
    };
    ASSERT_TRUE(submit_new<WorkerRequest::SyncPinnedMessages>(kGroup));
    const auto* synced = next<WorkerEvent::PinnedMessagesLoaded>();
    ASSERT_TRUE(synced);
    // Of the pins 2, 4 and 6, the first falls at the cleared bound, which is inclusive, and the
    // second was deleted. That leaves 6.
    EXPECT_EQ(pinned_ids(*synced), (std::vector<std::string>{"6"}));

    // Pinning what is pinned already answers the list without the switch call.
    ASSERT_TRUE(submit_new<WorkerRequest::PinMessage>(true, cached_message(kGroup, 4)));
    const auto* unchanged = next<WorkerEvent::PinnedMessagesLoaded>();
    ASSERT_TRUE(unchanged);
    EXPECT_EQ(unchanged->conversation, kGroup);
    // This path returns the list without the filter, so 2 and 4 are present. The order is newest
    // first, although the service sent 2, 4, 6.
    EXPECT_EQ(pinned_ids(*unchanged), (std::vector<std::string>{"6", "4", "2"}));
    // Paths are matched exactly: the calls to message/pinned/sync made so far do not count as
    // calls to message/pinned.
    EXPECT_TRUE(requests_to("POST", "message/pinned").empty());

    answer("POST", "message/pinned", 200, "{}");
    ASSERT_TRUE(submit_new<WorkerRequest::PinMessage>(false, cached_message(kGroup, 6)));
    ASSERT_TRUE(next<WorkerEvent::PinnedMessagesLoaded>());
    const auto switched = requests_to("POST", "message/pinned");
    ASSERT_EQ(switched.size(), 1u);
    // The body names the message but not the wanted state. That is why the worker compares the
    // wish with the current list first: a call for a message that is already as wanted has nothing
    // in it to say so.
    EXPECT_EQ(switched[0].body,
              R"({"channel_id":"g1","channel_type":2,"message_id":"6","message_seq":6})");
    EXPECT_TRUE(failures().empty()) << failures().front();
}

TEST_F(MessageEndToEnd, ToggledReactionsWaitForTheSyncThatShowsThem) {
    restore_scripted();
    const auto own_reaction = [](std::uint64_t seq) {
        return R"({"channel_id":"g1","channel_type":2,"message_id":"5","uid":"u1","emoji":"👍","seq":)" +
               std::to_string(seq) + "}";
    };
    answer("POST", "reactions", 500, R"({"msg":"此消息或表情无法回应"})");
    // The first argument is the cursor that a later reaction's sequence number is measured
    // against. A refused toggle does not reach the sync, as the empty list below shows.
    ASSERT_TRUE(submit_new<WorkerRequest::ToggleReaction>(0, "👍", cached_message(kGroup, 5)));
    const auto* refused = next<WorkerEvent::ReactionsChanged>();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message_id, "5");
    EXPECT_EQ(refused->failure, "此消息或表情无法回应");
    EXPECT_TRUE(requests_to("POST", "reaction/sync").empty());

    // The first toggle's sync shows nothing; the second's shows the reaction above the second
    // toggle's cursor, which replaced the first's.
    answer("POST", "reactions", 200, "{}");
    // script_once is used up by a single request, so the empty list serves the first toggle's sync
    // and the lasting answer scripted below serves the second's.
    service_.script_once(RestOrigin::Api, "POST", std::string(kApiPath) + "reaction/sync",
                         reply(200, "[]"));
    ASSERT_TRUE(submit_new<WorkerRequest::ToggleReaction>(10, "👍", cached_message(kGroup, 5)));
    ASSERT_TRUE(next<WorkerEvent::ReactionsSynced>());
    answer("POST", "reaction/sync", 200, "[" + own_reaction(7) + "]");
    const std::size_t from = seen_.size();
    // The reaction has sequence number 7. It is above this toggle's cursor 3 but below the first
    // toggle's 10, so the toggle can settle only if the newer cursor has replaced the older one.
    ASSERT_TRUE(submit_new<WorkerRequest::ToggleReaction>(3, "👍", cached_message(kGroup, 5)));
    const auto* settled = next<WorkerEvent::ReactionsChanged>();
    ASSERT_TRUE(settled) << "the toggle was not settled by the later cursor";
    EXPECT_EQ(settled->message_id, "5");
    EXPECT_EQ(settled->failure, std::nullopt);
    // The synced reactions come before the event that ends the toggle, so a receiver already has
    // the new state when the toggle is reported as settled.
    EXPECT_EQ(kinds_from(from), (std::vector<K>{K::ReactionsSynced, K::ReactionsChanged}));
    EXPECT_EQ(requests_to("POST", "reactions").size(), 3u);

    answer("POST", "reaction/sync", 500, R"({"msg":"同步失败"})");
    ASSERT_TRUE(submit_new<WorkerRequest::SyncReactions>(0, kGroup));
    ASSERT_TRUE(wait_for_kind(K::OperationFailed));
    // A plain sync belongs to no toggle, so its failure is reported as a general one with a
    // prefix, unlike the refused toggle at the top of this test.
    EXPECT_EQ(failures().back(), "message_reaction: 同步失败");
}

TEST_F(MessageEndToEnd, RemindersAndBotsAnswerWithTheirOwnEvents) {
    restore_scripted();
    const std::string done = std::string(kApiPath) + "message/reminder/done";
    answer("POST", "message/reminder/done", 200, "{}");
    ASSERT_TRUE(submit_new<WorkerRequest::CompleteReminders>(ids_from(1, 250)));
    const auto* all = next<WorkerEvent::RemindersCompleted>();
    ASSERT_TRUE(all);
    EXPECT_EQ(all->failure, std::nullopt);
    auto calls = requests_to("POST", "message/reminder/done");
    // Ids are sent in batches of at most 100, so 250 ids become calls of 100, 100 and 50. The
    // third starts at index 200, which holds id 201.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(JsonValue::parse(calls[0].body).size(), 100u);
    EXPECT_EQ(JsonValue::parse(calls[1].body).size(), 100u);
    EXPECT_EQ(JsonValue::parse(calls[2].body).size(), 50u);
    EXPECT_EQ(JsonValue::parse(calls[2].body)[0], 201);

    service_.script_once(RestOrigin::Api, "POST", done, reply(200, "{}"));
    // The first batch succeeds and the second fails, which ends the run: two calls on top of the
    // earlier three make five, and the last 50 ids are not sent.
    service_.script_once(RestOrigin::Api, "POST", done, reply(500, R"({"msg":"稍后再试"})"));
    ASSERT_TRUE(submit_new<WorkerRequest::CompleteReminders>(ids_from(1, 250)));
    const auto* partly = next<WorkerEvent::RemindersCompleted>();
    ASSERT_TRUE(partly);
    // The event lists all 250 ids together with the failure, although the first 100 were accepted.
    // A receiver cannot tell from it which ids were completed.
    EXPECT_EQ(partly->reminder_ids, ids_from(1, 250));
    EXPECT_EQ(partly->failure, "稍后再试");
    EXPECT_EQ(requests_to("POST", "message/reminder/done").size(), 5u);

    // An empty list counts as success and makes no call, so the total stays at five.
    ASSERT_TRUE(submit_new<WorkerRequest::CompleteReminders>(std::vector<std::uint64_t>{}));
    const auto* none = next<WorkerEvent::RemindersCompleted>();
    ASSERT_TRUE(none);
    EXPECT_EQ(none->failure, std::nullopt);
    EXPECT_EQ(requests_to("POST", "message/reminder/done").size(), 5u);

    ASSERT_TRUE(submit_new<WorkerRequest::CompleteReminder>(42));
    ASSERT_TRUE(next<WorkerEvent::RemindersChanged>());
    // A single reminder uses the same path with a one-element array, but it answers with
    // RemindersChanged and not with RemindersCompleted.
    EXPECT_EQ(requests_to("POST", "message/reminder/done").back().body, "[42]");

    const std::string sync = std::string(kApiPath) + "message/reminder/sync";
    service_.script_once(
        RestOrigin::Api, "POST", sync,
        reply(200, R"([{"version":1,"id":5,"channel_id":"u2","channel_type":1}])"));
    ASSERT_TRUE(submit_new<WorkerRequest::SyncReminders>(std::vector<std::string>{"g1"}));
    const auto* reminders = next<WorkerEvent::RemindersLoaded>();
    ASSERT_TRUE(reminders);
    EXPECT_EQ(reminders->reminders.size(), 1u);
    EXPECT_EQ(requests_to("POST", "message/reminder/sync")[0].body,
              R"({"version":0,"limit":100,"channel_ids":["g1"]})");
    // An object where an array is expected has to be reported as a malformed answer, even though
    // the status is 200.
    service_.script_once(RestOrigin::Api, "POST", sync, reply(200, "{}"));
    ASSERT_TRUE(submit_new<WorkerRequest::SyncReminders>(std::vector<std::string>{}));
    ASSERT_TRUE(wait_for_kind(K::OperationFailed));
    // Comparing the whole list also shows that the batch failure above stayed inside its own
    // event.
    EXPECT_EQ(failures(), (std::vector<std::string>{"reminders: 消息提醒响应格式错误"}));
    // Empties the collected events, and with them the failures read from them, so the final check
    // covers the bot requests alone.
    seen_.clear();

    answer("POST", "bots/callback", 200, R"({"callback_id":"cb-1"})");
    ASSERT_TRUE(submit_new<WorkerRequest::PressBotButton>(9, kGroup, "5", "b1"));
    const auto* pressed = next<WorkerEvent::BotButtonAnswered>();
    ASSERT_TRUE(pressed);
    // flag tells how to read text: with 0 it is the callback id, with 1 it is the error message.
    // Both outcomes use the same event, so a receiver has to test flag first.
    EXPECT_EQ(pressed->flag, 0);
    EXPECT_EQ(pressed->text, "cb-1");
    EXPECT_EQ(pressed->message_id, "5");
    answer("POST", "bots/callback", 500, R"({"msg":"机器人不可用"})");
    ASSERT_TRUE(submit_new<WorkerRequest::PressBotButton>(9, kGroup, "5", "b1"));
    const auto* failed = next<WorkerEvent::BotButtonAnswered>();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->flag, 1);
    EXPECT_EQ(failed->text, "机器人不可用");

    // A table page whose viewer has gone is still fetched, then dropped; a waiting viewer gets it.
    answer("POST", "bots/table/page", 200, R"({"page":2,"rows":[[{"text":"c"}]]})");
    {
        auto [gone_tx, gone_rx] = bounded<expected<BotTablePage, std::string>>(1);
        // Dropping the receiver stands for a viewer that has closed. The worker's attempt to
        // answer then finds nobody, and it must go on to serve the next request.
        gone_rx = {};
        ASSERT_TRUE(
            submit_new<WorkerRequest::LoadBotTablePage>(9, 2, std::move(gone_tx), kGroup, "5"));
    }
    auto [reply_tx, reply_rx] = bounded<expected<BotTablePage, std::string>>(1);
    ASSERT_TRUE(
        submit_new<WorkerRequest::LoadBotTablePage>(9, 2, std::move(reply_tx), kGroup, "5"));
    auto page = reply_rx.receive_until(std::chrono::steady_clock::now() + 10s);
    ASSERT_TRUE(page);
    ASSERT_TRUE(*page) << page->error();
    ASSERT_EQ((*page)->size(), 1u);
    EXPECT_EQ(requests_to("POST", "bots/table/page").size(), 2u);
    EXPECT_EQ(requests_to("POST", "bots/table/page")[0].body,
              R"({"channel_id":"g1","channel_type":2,"message_id":"5","message_seq":9,"page":2})");
    // Table pages are answered through the channel passed with the request. Neither the delivered
    // page nor the dropped one may produce an event.
    EXPECT_TRUE(events_within(200ms).empty());
    EXPECT_TRUE(failures().empty()) << failures().front();
}

TEST_F(MessageEndToEnd, UnauthorisedStepsOfTheDirectCasesExpireTheSession) {
    answer("POST", "reactions", 401, R"({"msg":"token expired"})");
    answer("POST", "bots/table/page", 401, R"({"msg":"token expired"})");
    answer("POST", kSyncPath, 401, R"({"msg":"token expired"})");
    auto [reply_tx, reply_rx] = bounded<expected<BotTablePage, std::string>>(1);
    const struct {
        const char* what;
        // Requests are handed over as owning pointers and used up by submit, so the table stores
        // functions that build one when its row runs. The table page function copies reply_tx,
        // which leaves the original with the test.
        std::function<RequestPtr()> request;
        K unwanted;
    } cases[] = {
        {"toggle",
         [] {
             return std::make_unique<WorkerRequest::ToggleReaction>(0, "👍",
                                                                    cached_message(kGroup, 5));
         },
         K::ReactionsChanged},
        {"table page",
         [&] {
             return std::make_unique<WorkerRequest::LoadBotTablePage>(9, 2, reply_tx, kGroup, "5");
         },
         K::OperationFailed},
        {"stream",
         [] { return std::make_unique<WorkerRequest::LoadStreamMessage>(kGroup, "5", 9, 0); },
         K::StreamMessage},
    };
    for (const auto& c : cases) {
        // An expired session deletes the saved record, so each row needs a newly restored worker
        // and cannot go on with the previous one.
        restore_scripted();
        ASSERT_TRUE(submit(c.request())) << c.what;
        ASSERT_TRUE(wait_for_kind(K::SessionExpired)) << c.what;
        // Gives an unwanted event time to arrive after the expiry, since checking at once could
        // miss it.
        events_within(200ms);
        EXPECT_EQ(position_of(seen_, c.unwanted), seen_.size()) << c.what;
        EXPECT_FALSE(std::filesystem::exists(record_path())) << c.what;
        stop_worker();
        // Without the clear, the SessionExpired of this row would satisfy the wait of the next one
        // before its worker had done anything.
        seen_.clear();
    }
    // The table page was answered before the session ended; the stream sent no command.
    auto page = reply_rx.try_receive();
    ASSERT_TRUE(page);
    ASSERT_FALSE(*page);
    EXPECT_FALSE(page->error().empty());
    EXPECT_EQ(requests_to("POST", "reaction/sync").size(), 0u);
    // Reads the remaining commands until none arrives for 100 ms. Neither stream command may be
    // among them, because an expired session is neither a reason to retry nor proof that the
    // message is gone.
    while (auto command = realtime_.next(100ms)) {
        EXPECT_FALSE(std::holds_alternative<RealtimeCommand::RetryStreamMessage>(command->value) ||
                     std::holds_alternative<RealtimeCommand::StreamMessageGone>(command->value));
    }
}

TEST_F(MessageEndToEnd, BeforeSignInEveryRequestAnswersWithoutTheService) {
    // Real-time and local history are the bodies set here, with local history forwarded so that
    // the two page requests can come back to the worker.
    WorkerBodies bodies;
    bodies.realtime = realtime_.body();
    bodies.local_history = forwarding_local_history();
    start_worker(std::move(bodies));  // no saved record
    ASSERT_TRUE(wait_for_kind(K::SignInRequired));
    auto [reply_tx, reply_rx] = bounded<expected<BotTablePage, std::string>>(1);
    const std::size_t from = seen_.size();
    using R = WorkerRequest;
    // The two page requests pass the local history thread first: each is awaited.
    ASSERT_TRUE(submit_new<R::LoadHistory>(kGroup));
    ASSERT_TRUE(wait_for_kind(K::HistoryLoadFailed));
    ASSERT_TRUE(submit_new<R::LoadOlderHistory>(kGroup, 9, std::nullopt));
    ASSERT_TRUE(wait_for_kind(K::OlderHistoryLoadFailed));
    ASSERT_TRUE(submit_new<R::SearchMessages>("hi", 1, std::nullopt));
    ASSERT_TRUE(submit_new<R::LocateMessage>(kGroup, 3));
    ASSERT_TRUE(submit_new<R::LoadHistoryFromServer>(kGroup));
    ASSERT_TRUE(submit_new<R::LoadStreamMessage>(kGroup, "5", 9, 0));
    ASSERT_TRUE(submit_new<R::EditMessage>(cached_message(kGroup, 7), "x"));
    ASSERT_TRUE(submit_new<R::DeleteMessagesLocally>(kGroup, std::vector<std::string>{"7"}));
    ASSERT_TRUE(submit_new<R::RevokeMessage>(cached_message(kGroup, 7)));
    ASSERT_TRUE(submit_new<R::DeleteMessages>(std::vector<ChatMessage>{cached_message(kGroup, 7)}));
    ASSERT_TRUE(submit_new<R::ClearHistory>(kGroup));
    ASSERT_TRUE(submit_new<R::SetReadReceiptSetting>(true, kGroup));
    ASSERT_TRUE(submit_new<R::LoadReadReceiptSetting>(kPerson));
    ASSERT_TRUE(submit_new<R::SyncPinnedMessages>(kGroup));
    ASSERT_TRUE(submit_new<R::PinMessage>(true, cached_message(kGroup, 7)));
    ASSERT_TRUE(submit_new<R::ToggleReaction>(0, "👍", cached_message(kGroup, 7)));
    ASSERT_TRUE(submit_new<R::SyncReactions>(0, kGroup));
    ASSERT_TRUE(submit_new<R::SyncReminders>(std::vector<std::string>{}));
    ASSERT_TRUE(submit_new<R::CompleteReminder>(1));
    ASSERT_TRUE(submit_new<R::CompleteReminders>(std::vector<std::uint64_t>{1, 2}));
    ASSERT_TRUE(submit_new<R::PressBotButton>(9, kGroup, "5", "b1"));
    ASSERT_TRUE(submit_new<R::LoadBotTablePage>(9, 2, std::move(reply_tx), kGroup, "5"));
    // The table page is the last request submitted, so its answer shows that the worker has
    // reached the end of the queue. The short collection below then picks up the remaining events.
    auto page = reply_rx.receive_until(std::chrono::steady_clock::now() + 10s);
    ASSERT_TRUE(page);
    ASSERT_FALSE(*page);
    EXPECT_EQ(page->error(), "请先登录");
    events_within(300ms);

    // The order follows the requests. There are 22 requests but 19 events: the table page answers
    // through its channel, and two others produce no event. Adding or moving a request above
    // shifts the positions used below.
    EXPECT_EQ(
        kinds_from(from),
        (std::vector<K>{
            K::HistoryLoadFailed, K::OlderHistoryLoadFailed, K::OperationFailed, K::MessageLocated,
            K::ConversationStatusText, K::StreamMessage, K::MessageEdited, K::OperationFailed,
            K::OperationFailed, K::OperationFailed, K::OperationFailed, K::OperationFailed,
            K::OperationFailed, K::ReactionsChanged, K::OperationFailed, K::OperationFailed,
            K::OperationFailed, K::RemindersCompleted, K::BotButtonAnswered}));
    // Ten of the events are general failures, listed here in order. Both reminders entries are
    // expected: one from SyncReminders and one from CompleteReminder, while CompleteReminders
    // answers with its own event.
    EXPECT_EQ(failures(),
              (std::vector<std::string>{"message_search: 请先登录", "message_change: 请先登录",
                                        "message_delete: 请先登录", "history_clear: 请先登录",
                                        "receipt_setting: 请先登录", "pinned_messages: 请先登录",
                                        "message_pin: 请先登录", "message_reaction: 请先登录",
                                        "reminders: 请先登录", "reminders: 请先登录"}));
    // Positions count from zero after the sign-in event: 6 is MessageEdited in the list above, 4
    // the status text, 17 RemindersCompleted and 18 the bot button.
    const auto* edited = as<WorkerEvent::MessageEdited>(*seen_[from + 6]);
    EXPECT_EQ(edited->text, "请先登录");
    const auto* status = as<WorkerEvent::ConversationStatusText>(*seen_[from + 4]);
    // Trying again cannot help while nobody is signed in, so the status must not offer it.
    EXPECT_FALSE(status->retryable);
    const auto* completed = as<WorkerEvent::RemindersCompleted>(*seen_[from + 17]);
    // The ids come back even though nothing was sent, so the receiver can tell which reminders are
    // still open.
    EXPECT_EQ(completed->reminder_ids, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(completed->failure, "请先登录");
    const auto* button = as<WorkerEvent::BotButtonAnswered>(*seen_[from + 18]);
    EXPECT_EQ(button->flag, 1);
    EXPECT_EQ(button->text, "请先登录");
    EXPECT_TRUE(service_.requests(RestOrigin::Api).empty());
}

}  // namespace
}  // namespace mirvok::core::dispatch_test
