// A restored worker fills timelines from the scripted service and keeps the account's files in
// step: newest, reloaded, older and located pages, finished streams and the message search,
// through the handle, with the page settling seen in the events, the requests and the cache.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "mirvok-core/synced_cache/message_changes.hpp"
#include "requests_e2e_support.hpp"

namespace mirvok::core::dispatch_test {
namespace {

using HistoryEndToEnd = RequestsEndToEnd;

// Follows one reload from start to end. The cache starts with 2 and 5; the page clears through 2,
// deletes 5 and brings 3 and 4, so 3 and 4 are what must remain.
TEST_F(HistoryEndToEnd, NewestPageIsSettledStoredAndThenServedFromTheCache) {
    seed({cached_message(kPerson, 2), cached_message(kPerson, 5)});
    restore_scripted();
    // Every part of this page has its own effect: message 4 is the account's own, with a client
    // number and a read count, 3 carries a reaction, 5 is only a deletion mark, and the boundary
    // clears through 2.
    answer_sync(
        page_of({record(4, R"(,"client_msg_no":")" + kOwnNumber + R"(","readed_count":1)", "u1"),
                 record(3, R"(,"reactions":[{"uid":"u2","emoji":"👍","seq":6}])"),
                 R"({"message_id":"5","message_seq":5,"is_deleted":1})"},
                R"("cleared_through_message_seq":2)"));
    // Remembers where this request's events begin, since seen_ also holds those of the restore.
    const std::size_t from = seen_.size();
    ASSERT_TRUE(submit_new<WorkerRequest::LoadHistoryFromServer>(kPerson));

    // The own message is offered to the real-time loop before the page is announced, and the
    // worker waits for the answer. Without the reply sent below, it would report a timeout, as the
    // next test shows.
    auto confirm = realtime_.next_of<RealtimeCommand::ConfirmSubmitted>();
    ASSERT_TRUE(confirm) << "the own message was not offered for confirmation";
    ASSERT_EQ(confirm->messages.size(), 1u);
    EXPECT_EQ(confirm->messages[0].first.id, "4");
    EXPECT_EQ(confirm->messages[0].second, kOwnNumber);
    ASSERT_TRUE(confirm->reply.send(expected<void, std::string>()));

    const auto* loaded = next<WorkerEvent::HistoryPageReloaded>();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->conversation, kPerson);
    // The deleted 5 is not among the messages, and the cursor for the next older page is the
    // lowest number left, 3.
    EXPECT_EQ(seqs_of(loaded->messages), (std::vector<std::uint64_t>{4, 3}));
    EXPECT_EQ(loaded->older_cursor, 3u);
    // The order counts as well as the set: removals come first, then reactions and read counts,
    // and the page itself last.
    EXPECT_EQ(kinds_from(from),
              (std::vector<K>{K::HistoryCleared, K::MessagesDeletedLocally, K::PageReactions,
                              K::ReadCounts, K::HistoryPageReloaded}));
    EXPECT_EQ(as<WorkerEvent::HistoryCleared>(*seen_[from])->cleared_through, 2u);
    EXPECT_EQ(as<WorkerEvent::MessagesDeletedLocally>(*seen_[from + 1])->message_ids,
              (std::vector<std::string>{"5"}));
    EXPECT_TRUE(failures().empty()) << failures().front();

    const auto sent = requests_to("POST", kSyncPath);
    // Exactly one request, with its body compared as text, so a changed member or member order
    // fails here. The newest page is asked for with both sequence bounds at 0.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(header(sent[0], "token"), "pcs_t1");
    EXPECT_EQ(sent[0].body,
              R"({"channel_id":"u2","channel_type":1,"start_message_seq":0,"end_message_seq":0,)"
              R"("limit":30,"pull_mode":0,"stream_v2":1})");
    // Message 2 sits exactly on the boundary, so the boundary itself is cleared too.
    EXPECT_FALSE(cached(kPerson, 2)) << "the clear boundary left its row";
    EXPECT_FALSE(cached(kPerson, 5)) << "the deleted message stayed";
    EXPECT_TRUE(cached(kPerson, 3));
    EXPECT_TRUE(cached(kPerson, 4));

    // The cache now serves the newest page without the service.
    ASSERT_TRUE(submit_new<WorkerRequest::LoadHistory>(kPerson));
    const auto* from_cache = next<WorkerEvent::CachedHistoryLoaded>();
    ASSERT_TRUE(from_cache);
    EXPECT_EQ(std::ranges::max(seqs_of(from_cache->messages)), 4u);
    // The count is still the one request of the reload, so the second load did not reach the
    // service.
    EXPECT_EQ(requests_to("POST", kSyncPath).size(), 1u);
}

// Nothing is cached for the group, so a plain load goes to the service and answers
// HistoryPageLoaded, where a forced reload answers HistoryPageReloaded.
TEST_F(HistoryEndToEnd, AWithheldConfirmationStillShowsTheNewestPage) {
    restore_scripted();
    answer_sync(page_of({record(4, R"(,"client_msg_no":")" + kOwnNumber + R"(")", "u1")}));
    ASSERT_TRUE(submit_new<WorkerRequest::LoadHistory>(kGroup));
    // The command is held with its reply unsent until the test ends, so the confirmation can end
    // only by timing out.
    auto withheld = realtime_.next_of<RealtimeCommand::ConfirmSubmitted>();
    ASSERT_TRUE(withheld);
    const auto* loaded = next<WorkerEvent::HistoryPageLoaded>();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->conversation, kGroup);
    EXPECT_EQ(seqs_of(loaded->messages), (std::vector<std::uint64_t>{4}));
    EXPECT_EQ(failures(), (std::vector<std::string>{"cache: 消息确认超时"}));
    // The timeout is reported first, and the page still follows and is stored.
    EXPECT_LT(position_of(seen_, K::OperationFailed), position_of(seen_, K::HistoryPageLoaded));
    EXPECT_TRUE(cached(kGroup, 4));
}

TEST_F(HistoryEndToEnd, APageShowingAnUnacknowledgedSendConfirmsItsOutboxEntry) {
    // The server takes the text but does not acknowledge it, so the message stays in the outbox
    // until something else confirms it. The script must be in place before the restore opens
    // connection 0.
    qv::testing::PeerScript silent_acks;
    silent_acks.ack_sends = false;
    realtime_server_->script_connection(0, silent_acks);
    WorkerBodies bodies = real_bodies();
    bodies.local_history = forwarding_local_history();
    restore(std::move(bodies));
    settle_restore();
    ASSERT_TRUE(submit_new<WorkerRequest::SendText>(kPerson, "你好"));
    // Waits up to 200 x 50 ms = 10 s for the text to arrive, because the client number is read
    // from the recorded packet.
    for (int i = 0; i < 200 && realtime_server_->sends_received(0) == 0; ++i) {
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_GT(realtime_server_->sends_received(0), 0u) << "the text never reached the service";
    // The worker chose this number itself. Putting the same one into the page is what ties the
    // service's message 8 to the waiting entry.
    const std::string number = realtime_server_->record(0).sends.at(0).packet.client_msg_no;

    answer_sync(page_of({record(8, R"(,"client_msg_no":")" + number + R"(")", "u1")}));
    ASSERT_TRUE(submit_new<WorkerRequest::LoadHistoryFromServer>(kPerson));
    ASSERT_TRUE(wait_for_kind(K::HistoryPageReloaded));
    // The page event ended the wait, so the confirmation must be among the events already seen by
    // then.
    const std::size_t sent = position_of(seen_, K::MessageSent);
    ASSERT_LT(sent, seen_.size()) << "the outbox entry was not confirmed";
    const auto* confirmed = as<WorkerEvent::MessageSent>(*seen_[sent]);
    // Both numbers come from the page's record, as no acknowledgement ever supplied them.
    EXPECT_EQ(confirmed->message_id, 8u);
    EXPECT_EQ(confirmed->message_seq, 8u);
    EXPECT_TRUE(confirmed->accepted);
    EXPECT_TRUE(failures().empty()) << failures().front();
}

// The same failure is answered in two ways: a reload gives a status text that says whether a retry
// makes sense, while a plain load gives HistoryLoadFailed.
TEST_F(HistoryEndToEnd, NewestPageFailuresAnswerTheirOwnEvents) {
    restore_scripted();
    const struct {
        const char* what;
        RestReply reply;
        // Null where the wording is not fixed by the service; the test then asks only for a text
        // that is not empty.
        const char* text;
        bool retryable;
    } cases[] = {
        {"refused", reply(400, R"({"msg":"频道不存在"})"), "频道不存在", false},
        {"server busy", reply(503, R"({"msg":"稍后再试"})"), "稍后再试", true},
        {"dropped", dropped_connection(), nullptr, true},
        {"unreadable", reply(200, "not json"), nullptr, false},
    };
    for (const auto& c : cases) {
        // Four replies with two request kinds make eight rounds. None of them stores anything, so
        // the plain load finds no cached page and asks the service each time.
        for (const bool reload : {false, true}) {
            answer_sync_once(c.reply);
            const std::size_t from = seen_.size();
            if (reload) {
                ASSERT_TRUE(submit_new<WorkerRequest::LoadHistoryFromServer>(kGroup));
                const auto* status = next<WorkerEvent::ConversationStatusText>();
                ASSERT_TRUE(status) << c.what;
                EXPECT_EQ(status->conversation, kGroup);
                EXPECT_EQ(status->retryable, c.retryable) << c.what;
                if (c.text) {
                    EXPECT_EQ(status->text, c.text);
                }
                EXPECT_FALSE(status->text.empty()) << c.what;
            } else {
                ASSERT_TRUE(submit_new<WorkerRequest::LoadHistory>(kGroup));
                const auto* failed = next<WorkerEvent::HistoryLoadFailed>();
                ASSERT_TRUE(failed) << c.what;
                EXPECT_EQ(failed->conversation, kGroup);
                if (c.text) {
                    EXPECT_EQ(failed->text, c.text);
                }
                EXPECT_FALSE(failed->text.empty()) << c.what;
            }
            // One event per failure: the same error must not also go out as a general operation
            // failure.
            EXPECT_EQ(seen_.size(), from + 1) << c.what << ": more than the failure event";
        }
    }
    EXPECT_TRUE(failures().empty()) << failures().front();
}

// Unlike the refusals above, a 401 gives no status text for the conversation. The session ends and
// its stored record is removed.
TEST_F(HistoryEndToEnd, AnUnauthorisedPageExpiresTheSessionUnanswered) {
    restore_scripted();
    answer("POST", kSyncPath, 401, R"({"msg":"token expired"})");
    ASSERT_TRUE(submit_new<WorkerRequest::LoadHistoryFromServer>(kGroup));
    ASSERT_TRUE(wait_for_kind(K::SessionExpired));
    EXPECT_EQ(position_of(seen_, K::ConversationStatusText), seen_.size());
    EXPECT_FALSE(std::filesystem::exists(record_path()));
}

TEST_F(HistoryEndToEnd, LocateFetchesFromFiveBeforeAndNeedsTheTarget) {
    restore_scripted();
    // One page answers both targets, as it holds 3 and 10. The gap from 6 to 8 must come through
    // unfilled.
    answer_sync(page_of({record(1), record(2), record(3), record(4), record(5), record(9),
                         record(10), record(11)}));
    // The fetch starts five before the target but not below 1: target 10 gives 5, and target 3
    // gives 1.
    for (const auto& [target, start] : {std::pair<std::uint64_t, std::uint64_t>{3, 1}, {10, 5}}) {
        // The number of requests so far is also the index of the next one, which sync_body uses to
        // read this round's body.
        const std::size_t before = requests_to("POST", kSyncPath).size();
        ASSERT_TRUE(submit_new<WorkerRequest::LocateMessage>(kGroup, target));
        const auto* located = next<WorkerEvent::MessageLocated>();
        ASSERT_TRUE(located);
        EXPECT_EQ(located->target_seq, target);
        EXPECT_EQ(located->conversation, kGroup);
        ASSERT_TRUE(located->page) << located->page.error();
        EXPECT_EQ(seqs_of(*located->page), (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 9, 10, 11}));
        const JsonValue body = sync_body(before);
        EXPECT_EQ(body["start_message_seq"], start) << target;
        EXPECT_EQ(body["pull_mode"], 1);
    }
    EXPECT_TRUE(cached(kGroup, 9));

    // A page without the target is dropped unstored; its boundary and deletions still apply.
    seed({cached_message(kGroup, 20)});
    // The target will be 22, and the page holds 21 and 23 but not 22. The boundary at 20 covers
    // the seeded row 20 and the rows left by the first half of the test, and the deletion names
    // message 11.
    answer_sync(
        page_of({record(21), record(23), R"({"message_id":"11","message_seq":12,"is_deleted":1})"},
                R"("cleared_through_message_seq":20)"));
    const std::size_t from = seen_.size();
    ASSERT_TRUE(submit_new<WorkerRequest::LocateMessage>(kGroup, 22));
    const auto* missing = next<WorkerEvent::MessageLocated>();
    ASSERT_TRUE(missing);
    ASSERT_FALSE(missing->page);
    EXPECT_EQ(missing->page.error(), "原消息已删除或不可访问");
    // The clearing and the deletion are announced before the failed locate, just as they are
    // before a page that succeeds.
    EXPECT_EQ(kinds_from(from),
              (std::vector<K>{K::HistoryCleared, K::MessagesDeletedLocally, K::MessageLocated}));
    EXPECT_FALSE(cached(kGroup, 21)) << "a page without its target was stored";
    EXPECT_FALSE(cached(kGroup, 20));
    EXPECT_FALSE(cached(kGroup, 11));

    // Target 0 is refused before anything is asked.
    const std::size_t asked = requests_to("POST", kSyncPath).size();
    ASSERT_TRUE(submit_new<WorkerRequest::LocateMessage>(kGroup, 0));
    const auto* unsynced = next<WorkerEvent::MessageLocated>();
    ASSERT_TRUE(unsynced);
    ASSERT_FALSE(unsynced->page);
    EXPECT_EQ(unsynced->page.error(), "消息尚未同步");
    // The refusal comes from the number alone, so the request count does not move.
    EXPECT_EQ(requests_to("POST", kSyncPath).size(), asked);
}

TEST_F(HistoryEndToEnd, UnreachableServiceLocatesAndPagesFromTheCache) {
    // Rows 1 to 60 leave room on both sides of every position asked for below.
    seed_range(kGroup, 1, 60);
    restore_scripted();
    service_.script(RestOrigin::Api, "POST", std::string(kApiPath) + kSyncPath,
                    dropped_connection());

    ASSERT_TRUE(submit_new<WorkerRequest::LocateMessage>(kGroup, 10));
    const auto* located = next<WorkerEvent::MessageLocated>();
    ASSERT_TRUE(located);
    ASSERT_TRUE(located->page) << located->page.error();
    // From the cache, the page spans five on either side of the target: 10 gives 5 to 15.
    EXPECT_EQ(seqs_of(*located->page),
              (std::vector<std::uint64_t>{5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));

    const struct {
        std::uint64_t before;
        std::optional<std::uint64_t> bound;
        // The newest message returned is one below the smaller of the two limits: 50 with bound 40
        // gives 39, and 50 with bound 60 or with none gives 49. Nothing lies below 0, so the last
        // case has to fail.
        std::optional<std::uint64_t> newest;  // none: the failure answers
    } cases[] = {
        {50, 40, 39}, {50, std::nullopt, 49}, {50, 60, 49}, {0, std::nullopt, std::nullopt}};
    for (const auto& c : cases) {
        ASSERT_TRUE(submit_new<WorkerRequest::LoadOlderHistory>(kGroup, c.before, c.bound));
        // Waits for either outcome, so a wrong one fails at once on the cast below instead of
        // running into a timeout. The event that ended the wait is then seen_.back().
        ASSERT_TRUE(wait_for([](const WorkerEvent& e) {
            return e.kind() == K::OlderHistoryLoaded || e.kind() == K::OlderHistoryLoadFailed;
        }));
        if (c.newest) {
            const auto* older = as<WorkerEvent::OlderHistoryLoaded>(*seen_.back());
            ASSERT_TRUE(older) << c.before;
            EXPECT_EQ(older->before_seq, c.before);
            ASSERT_FALSE(older->messages.empty());
            EXPECT_EQ(std::ranges::max(seqs_of(older->messages)), *c.newest);
        } else {
            const auto* failed = as<WorkerEvent::OlderHistoryLoadFailed>(*seen_.back());
            ASSERT_TRUE(failed);
            EXPECT_EQ(failed->before_seq, 0u);
            EXPECT_FALSE(failed->text.empty());
        }
    }
    EXPECT_TRUE(failures().empty()) << failures().front();
}

TEST_F(HistoryEndToEnd, OlderPageKeepsOnlyNumberedMessagesBelowTheBound) {
    restore_scripted();
    // With 10 as the limit, message 10 is dropped for sitting on it and "x" for having no sequence
    // number, which leaves 9 and 8.
    answer_sync(page_of({record(10), record(9),
                         R"({"message_id":"x","payload":{"type":1,"content":"?"}})", record(8)}));
    ASSERT_TRUE(submit_new<WorkerRequest::LoadOlderHistory>(kGroup, 10, std::nullopt));
    const auto* older = next<WorkerEvent::OlderHistoryLoadedLocally>();
    ASSERT_TRUE(older);
    EXPECT_EQ(seqs_of(older->messages), (std::vector<std::uint64_t>{9, 8}));
    EXPECT_EQ(older->before_seq, 10u);
    EXPECT_EQ(older->older_cursor, 8u);
    // The request starts at the limit itself, so the service may well send message 10 back; it is
    // the worker that drops it.
    EXPECT_EQ(sync_body(0)["start_message_seq"], 10);
    EXPECT_EQ(sync_body(0)["pull_mode"], 0);
    EXPECT_TRUE(cached(kGroup, 9));
    EXPECT_FALSE(cached(kGroup, 10)) << "a message at the bound was stored";

    // Message 8 from the page just read lies below the new limit of 9, so a fallback to the cache
    // would have had something to show. A refusal must not use it, unlike a dropped connection.
    answer_sync_once(reply(400, R"({"msg":"拒绝"})"));
    ASSERT_TRUE(submit_new<WorkerRequest::LoadOlderHistory>(kGroup, 9, std::nullopt));
    const auto* failed = next<WorkerEvent::OlderHistoryLoadFailed>();
    ASSERT_TRUE(failed) << "a refusal must not fall back to the cache";
    EXPECT_EQ(failed->text, "拒绝");
}

// A fetch for a streamed message has three outcomes, and each goes to the real-time loop as a
// command: store the finished text, try again with a higher attempt number, or give the message
// up.
TEST_F(HistoryEndToEnd, StreamFetchesTellTheRealtimeLoopWhatComesNext) {
    restore_scripted();
    // A finished stream. The record built from it has no payload, so the text expected below can
    // come only from the stream data.
    const std::string ended = R"("setting":2,"end":1,"stream_data":"aGVsbG8=")";
    const auto at_nine = [](const std::string& members) {
        return R"({"messages":[{"message_id":"5","message_seq":9,)" + members + "}]}";
    };
    enum Next { Store, Retry, Gone };
    // An unfinished stream moves the attempt up by one, so 0 gives 1 and 5 gives 6, until attempt
    // 60 gives up. A recall wins over a finished stream. A dropped connection is retried, 2 giving
    // 3, while a 400 ends the fetch.
    const struct {
        const char* what;
        RestReply reply;
        std::uint64_t attempt;
        Next next;
        std::uint64_t next_attempt;
    } cases[] = {
        {"finished", reply(200, at_nine(ended)), 0, Store, 0},
        {"not yet", reply(200, R"({"messages":[]})"), 0, Retry, 1},
        {"not yet on the fifth", reply(200, R"({"messages":[]})"), 5, Retry, 6},
        {"not yet on the sixth", reply(200, at_nine(R"("setting":2,"end":0)")), 6, Retry, 7},
        {"not yet after sixty", reply(200, R"({"messages":[]})"), 60, Gone, 0},
        {"recalled", reply(200, at_nine(ended + R"(,"revoke":1)")), 1, Gone, 0},
        {"dropped", dropped_connection(), 2, Retry, 3},
        {"refused", reply(400, R"({"msg":"无权访问"})"), 2, Gone, 0},
    };
    for (const auto& c : cases) {
        answer_sync_once(c.reply);
        ASSERT_TRUE(submit_new<WorkerRequest::LoadStreamMessage>(kGroup, "5", 9, c.attempt));
        auto command = realtime_.next();
        // Other commands may arrive in between, so they are passed over until one of the three
        // outcomes turns up. An empty result ends the loop and fails the assertion after it.
        while (command &&
               !std::holds_alternative<RealtimeCommand::StoreStreamedMessage>(command->value) &&
               !std::holds_alternative<RealtimeCommand::RetryStreamMessage>(command->value) &&
               !std::holds_alternative<RealtimeCommand::StreamMessageGone>(command->value)) {
            command = realtime_.next();
        }
        ASSERT_TRUE(command) << c.what;
        switch (c.next) {
            case Store: {
                const auto* store =
                    std::get_if<RealtimeCommand::StoreStreamedMessage>(&command->value);
                ASSERT_TRUE(store) << c.what;
                EXPECT_EQ(store->message.text, "hello");
                EXPECT_EQ(store->message.id, "5");
                break;
            }
            case Retry: {
                const auto* retry =
                    std::get_if<RealtimeCommand::RetryStreamMessage>(&command->value);
                ASSERT_TRUE(retry) << c.what;
                EXPECT_EQ(retry->attempt, c.next_attempt) << c.what;
                EXPECT_EQ(retry->message_seq, 9u);
                EXPECT_EQ(retry->message_id, "5");
                EXPECT_EQ(retry->conversation, kGroup);
                break;
            }
            case Gone: {
                const auto* gone = std::get_if<RealtimeCommand::StreamMessageGone>(&command->value);
                ASSERT_TRUE(gone) << c.what;
                EXPECT_EQ(gone->message_id, "5");
                break;
            }
        }
        const JsonValue body = JsonValue::parse(requests_to("POST", kSyncPath).back().body);
        // The fetch asks for exactly one message, starting at the stream's own sequence number.
        EXPECT_EQ(body["start_message_seq"], 9);
        EXPECT_EQ(body["limit"], 1);
    }
    // Gathers late events first, so the check that no StreamMessage reached the window also covers
    // them.
    events_within(200ms);
    EXPECT_EQ(position_of(seen_, K::StreamMessage), seen_.size());
    EXPECT_TRUE(failures().empty()) << failures().front();
}

TEST_F(HistoryEndToEnd, WithoutTheRealtimeLoopStreamsAndReceiptsAnswerTheWindow) {
    HeldRealtime held;
    restore_scripted(held.body());
    // The loop is closed only after the restore, which still runs with it in place.
    held.close();
    // An empty page would normally mean a retry command. With nobody to take it, the worker sends
    // the window a StreamMessage event for the same message instead.
    answer_sync(R"({"messages":[]})");
    ASSERT_TRUE(submit_new<WorkerRequest::LoadStreamMessage>(kGroup, "5", 9, 0));
    const auto* stream = next<WorkerEvent::StreamMessage>();
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->conversation, kGroup);
    EXPECT_EQ(stream->message_id, "5");

    // The service accepts the setting, so the failure below comes only from the missing real-time
    // loop.
    answer("PUT", "users/u2/setting", 200, "{}");
    const std::size_t from = seen_.size();
    ASSERT_TRUE(submit_new<WorkerRequest::SetReadReceiptSetting>(true, kPerson));
    ASSERT_TRUE(wait_for_kind(K::OperationFailed));
    EXPECT_EQ(failures().back(), "receipt_setting: 消息连接不可用");
    EXPECT_EQ(position_of(seen_, K::ReadReceiptSetting), seen_.size());
    // The failure is the single event of this request, and no changed setting is announced.
    EXPECT_EQ(seen_.size(), from + 1);
    // The setting had already been sent to the service when the failure was reported.
    ASSERT_EQ(requests_to("PUT", "users/u2/setting").size(), 1u);
    EXPECT_EQ(requests_to("PUT", "users/u2/setting")[0].body, R"({"receipt":1})");
}

TEST_F(HistoryEndToEnd, SearchDropsHitsTheCacheHides) {
    {
        // The inner block closes the cache before the worker is restored on the same files. It
        // leaves the group cleared through 5 and message m7 deleted.
        auto db = account_cache();
        ASSERT_TRUE(cache::clear_history_through(db, kGroup, 5));
        const std::vector<std::string> gone{"m7"};
        ASSERT_TRUE(cache::delete_message(db, kGroup, gone));
    }
    restore_scripted();
    // The payload is a string that itself holds JSON, so its quotes stay escaped inside the raw
    // literal.
    const auto hit = [](std::uint64_t seq, const char* channel) {
        return R"({"message_id":"m)" + std::to_string(seq) + R"(","message_seq":)" +
               std::to_string(seq) +
               R"(,"from_uid":"u","payload_json":"{\"type\":1,\"content\":\"hi\"}","channel":{"channel_id":")" +
               channel + R"(","channel_type":2,"channel_name":"Team"}})";
    };
    // Of the four hits, 5 lies on the clear boundary and m7 was deleted, so both go. Message 8 is
    // above the boundary, and 3 belongs to g2, which the boundary of g1 does not touch.
    answer("POST", "search/global", 200,
           R"({"has_more":true,"messages":[)" + hit(5, "g1") + "," + hit(7, "g1") + "," +
               hit(8, "g1") + "," + hit(3, "g2") + "]}");
    ASSERT_TRUE(submit_new<WorkerRequest::SearchMessages>("hi", 2, std::nullopt));
    const auto* results = next<WorkerEvent::MessageSearchResults>();
    ASSERT_TRUE(results);
    std::vector<std::string> ids;
    for (const auto& h : results->hits) {
        ids.push_back(h.message_id);
    }
    // The remaining hits keep the service's order.
    EXPECT_EQ(ids, (std::vector<std::string>{"m8", "m3"}));
    EXPECT_EQ(results->keyword, "hi");
    EXPECT_EQ(results->page, 2u);
    // has_more is passed on from the service, even though two hits of this page were dropped.
    EXPECT_TRUE(results->has_more);
    EXPECT_EQ(results->conversation, std::nullopt);
    const auto sent = requests_to("POST", "search/global");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(header(sent[0], "token"), "pcs_t1");
    // A search across conversations sends no channel members in its body.
    EXPECT_EQ(sent[0].body,
              R"({"keyword":"hi","page":2,"limit":20,"only_message":1,"content_type":[]})");

    ASSERT_TRUE(submit_new<WorkerRequest::SearchMessages>("  ", 1, kGroup));
    // Two spaces count as no search term, although they are two characters long. The refusal comes
    // before any request, so the count below stays at 1.
    ASSERT_TRUE(wait_for_kind(K::OperationFailed));
    EXPECT_EQ(failures().back(), "message_search: 请输入 1 至 200 个字符的搜索词");
    EXPECT_EQ(requests_to("POST", "search/global").size(), 1u);
}

}  // namespace
}  // namespace mirvok::core::dispatch_test
