// The conversation, history, read-cursor and draft events applied through the frame: the
// history bookkeeping and sync states they leave, the requests they make, the new-messages flag
// they raise and the drafts they keep.
#include <gtest/gtest.h>

#include "conversation_fixture.hpp"
#include "mirvok-window/conversation_events.hpp"
#include "mirvok-window/window_features.hpp"

namespace mirvok::window::test {
namespace {

using core::ConversationDraft;

// Every field but the name has a default, so a row states only what differs from "nothing there,
// nothing asked". Designated initialisers have to follow the order of declaration, so a new field
// belongs where the rows can name it in sequence.
struct HistoryCase {
    const char* name;
    // Before: the peer's page in flight, loaded (with its stored message), its sync state.
    bool in_flight = false;
    bool loaded = false;
    std::optional<std::uint8_t> sync = {};
    // A function and not an event, because applying an event consumes it; the table itself can
    // then stay const.
    std::function<core::EventPtr()> event = {};
    // After.
    bool in_flight_after = false;
    bool reload_needed = false;
    bool loaded_after = false;
    std::optional<std::uint8_t> sync_after = {};
    std::vector<K> requests = {};
};

// Only the id is filled in: these tests check whether a quote exists, not what it says.
ReplyQuote quote_of(std::string id) {
    ReplyQuote quote;
    quote.message_id = std::move(id);
    return quote;
}

// The text matters, because it alone tells a network failure, such as a timeout, from another
// refusal such as "无权限".
core::EventPtr failed(std::string text) {
    return std::make_unique<WorkerEvent::HistoryLoadFailed>(kPeer, std::move(text));
}
// With `retryable` true the tests treat this as a failed sync, with false as the end of one; the
// text is the same in both cases.
core::EventPtr status(bool retryable) {
    return std::make_unique<WorkerEvent::ConversationStatusText>(kPeer, "无法同步", retryable);
}
// Builds one of three page events around the same message. Its sequence 6 is one above the newest
// message the peer starts with, so the page brings something new. A kind that is neither of the
// two named ones gives the cached page.
core::EventPtr page(K kind) {
    std::vector<ChatMessage> messages = {numbered(kPeer, kOther, 6)};
    if (kind == K::LoadHistory) {
        return std::make_unique<WorkerEvent::HistoryPageLoaded>(std::nullopt, kPeer, messages);
    }
    if (kind == K::LoadHistoryFromServer) {
        return std::make_unique<WorkerEvent::HistoryPageReloaded>(std::nullopt, kPeer, messages);
    }
    return std::make_unique<WorkerEvent::CachedHistoryLoaded>(kPeer, messages);
}

TEST(HistoryEvents, SetsStatesAndRequests) {
    using namespace history_sync;
    const K cached = K::SyncMessageExtras;  // any other kind names the cached page
    // The sync entry is a small state machine. A change during kLoading turns it into kReloading
    // without a request. The page that then arrives turns kReloading back into kLoading and posts
    // one more request, while a page arriving in kLoading removes the entry. A network failure
    // with no page to show leaves kFailed, unless an entry already exists, and a later change
    // notice starts a failed sync again.
    const std::vector<HistoryCase> cases = {
        {.name = "5 network failure of the open page",
         .in_flight = true,
         .event = [] { return failed("请求超时，请检查网络后重试"); },
         .reload_needed = true,
         .sync_after = kFailed},
        {.name = "5 keeps an existing sync state",
         .sync = kLoading,
         .event = [] { return failed("网络请求失败：reset"); },
         .reload_needed = true,
         .sync_after = kLoading},
        {.name = "5 with something to show",
         .in_flight = true,
         .loaded = true,
         .event = [] { return failed("无权限"); },
         .loaded_after = true},
        {.name = "6 failure marks a sync failed",
         .sync = kLoading,
         .event = [] { return status(true); },
         .reload_needed = true,
         .sync_after = kFailed},
        {.name = "6 failure creates no sync",
         .event = [] { return status(true); },
         .reload_needed = true},
        {.name = "6 success ends the sync",
         .loaded = true,
         .sync = kReloading,
         .event = [] { return status(false); },
         .loaded_after = true},
        {.name = "6 while a page is on its way",
         .in_flight = true,
         .event = [] { return status(false); },
         .in_flight_after = true},
        {.name = "105 arrives",
         .in_flight = true,
         .event = [] { return page(K::LoadHistory); },
         .loaded_after = true},
        {.name = "106 ends a running sync",
         .in_flight = true,
         .sync = kLoading,
         .event = [] { return page(K::LoadHistoryFromServer); },
         .in_flight_after = true,
         .loaded_after = true},
        {.name = "106 runs a wanted sync again",
         .sync = kReloading,
         .event = [] { return page(K::LoadHistoryFromServer); },
         .loaded_after = true,
         .sync_after = kLoading,
         .requests = {K::LoadHistoryFromServer}},
        {.name = "119 of a requested page starts a sync",
         .in_flight = true,
         .event = [=] { return page(cached); },
         .loaded_after = true,
         .sync_after = kLoading,
         .requests = {K::LoadHistoryFromServer}},
        {.name = "119 unrequested starts none",
         .event = [=] { return page(cached); },
         .loaded_after = true},
        {.name = "86 above the newest loaded asks for the page",
         .loaded = true,
         .event =
             [] {
                 // The newest loaded message of the peer is 5, so a cursor at 9 means that
                 // messages are missing and the page is asked for. The group's cursor of 50 causes
                 // no request: the expected list has a single entry.
                 return std::make_unique<WorkerEvent::ReadCursors>(
                     std::unordered_map<ConversationKey, std::uint64_t>{{kPeer, 9}, {kGroup, 50}});
             },
         .loaded_after = true,
         .requests = {K::LoadHistory}},
        {.name = "86 at the newest loaded asks nothing",
         .loaded = true,
         .event =
             [] {
                 // The boundary: 5 against a newest message of 5 is not above it, so nothing is
                 // missing.
                 return std::make_unique<WorkerEvent::ReadCursors>(
                     std::unordered_map<ConversationKey, std::uint64_t>{{kPeer, 5}});
             },
         .loaded_after = true},
        {.name = "97 of the open conversation",
         .loaded = true,
         .event = [] { return std::make_unique<WorkerEvent::ConversationRefreshHint>(kPeer); },
         .loaded_after = true,
         .sync_after = kLoading,
         .requests = {K::LoadHistoryFromServer, K::SyncMessageExtras}},
        {.name = "98 while a sync runs wants another",
         .loaded = true,
         .sync = kLoading,
         .event = [] { return std::make_unique<WorkerEvent::HistoryStateChanged>(kPeer); },
         .loaded_after = true,
         .sync_after = kReloading,
         .requests = {K::SyncMessageExtras}},
        {.name = "98 retries a failed sync",
         .sync = kFailed,
         .event = [] { return std::make_unique<WorkerEvent::HistoryStateChanged>(kPeer); },
         .sync_after = kLoading,
         .requests = {K::LoadHistoryFromServer, K::SyncMessageExtras}},
    };
    for (const HistoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each row, since the bookkeeping left by one event would change the
        // outcome of the next.
        ConversationFixture x;
        x.foreground = false;  // the pages' read reports wait: only history requests are made
        // The fixture comes with history already marked as loaded, so the sets are cleared before
        // the row's own starting state is built.
        x.chat.features().history.requests.loaded.clear();
        if (!c.loaded) {
            // The messages have to go together with the loaded mark, or the peer would still have
            // something to show while counting as not loaded.
            x.chat.session.stored_messages.erase(kPeer);
        } else {
            x.chat.features().history.requests.loaded.insert(kPeer);
        }
        if (c.in_flight) {
            x.chat.features().history.requests.in_flight.insert(kPeer);
        }
        if (c.sync) {
            // Written only when the row names a state: a missing entry and an idle one are
            // different things here.
            x.chat.features().history.server_history_sync[kPeer] = *c.sync;
        }
        x.f.apply(c.event());
        EXPECT_EQ(x.chat.features().history.requests.in_flight.contains(kPeer), c.in_flight_after);
        EXPECT_EQ(x.chat.features().history.requests.reload_needed.contains(kPeer),
                  c.reload_needed);
        EXPECT_EQ(x.chat.features().history.requests.loaded.contains(kPeer), c.loaded_after);
        const auto sync = x.chat.features().history.server_history_sync.find(kPeer);
        // Maps a missing entry to nullopt, so that "no sync" can be compared with the expected
        // value and is not mistaken for kIdle.
        EXPECT_EQ(sync == x.chat.features().history.server_history_sync.end()
                      ? std::nullopt
                      : std::optional(sync->second),
                  c.sync_after);
        // An exact comparison: it checks the order of the requests and also that there are no
        // others.
        EXPECT_EQ(x.kinds(), c.requests);
    }
}

TEST(HistoryEvents, OtherConversationsAndTheClearCursor) {
    ConversationFixture x;
    // A hint for a conversation that is neither open nor loaded changes nothing.
    x.f.apply(std::make_unique<WorkerEvent::ConversationRefreshHint>(kGroup));
    // contains() is used because operator[] would create the very entry whose absence is being
    // checked.
    EXPECT_FALSE(x.chat.features().history.server_history_sync.contains(kGroup));
    EXPECT_TRUE(x.kinds().empty());
    // A history change of any conversation syncs it; extras only when it has messages.
    x.f.apply(std::make_unique<WorkerEvent::HistoryStateChanged>(kGroup));
    EXPECT_EQ(x.kinds(), std::vector<K>{K::LoadHistoryFromServer});
    // A network failure of a conversation that is not open starts no sync.
    x.f.apply(std::make_unique<WorkerEvent::HistoryLoadFailed>(
        ConversationKey{"elsewhere", kPersonConversation}, "请求超时，请检查网络后重试"));
    // The single entry is the group's, left by the step before; "elsewhere" must not have added a
    // second.
    EXPECT_EQ(x.chat.features().history.server_history_sync.size(), 1u);

    // A clear at or below the known cursor leaves the window alone; a later one drops the
    // unseen messages it covers.
    x.chat.session.clear_cursors[kPeer] = 10;
    // Sequences 8, 12 and 15 surround the cursors used. A clear at 10 equals the known cursor, so
    // it is ignored and even 8 stays. A clear at 12 is newer and covers 8 and 12, itself included,
    // which leaves 15.
    x.chat.features().timeline.unseen_new_messages = {{"90008", 8}, {"90012", 12}, {"90015", 15}};
    x.f.apply(std::make_unique<WorkerEvent::HistoryCleared>(kPeer, 10));
    EXPECT_EQ(x.chat.features().timeline.unseen_new_messages.size(), 3u);
    x.f.apply(std::make_unique<WorkerEvent::HistoryCleared>(kPeer, 12));
    EXPECT_EQ(x.chat.features().timeline.unseen_new_messages,
              (std::vector<UnseenMessage>{{"90015", 15}}));
}

TEST(HistoryEvents, AFailedPageIsAskedForAgain) {
    ConversationFixture x;
    // Both the mark and the messages are removed, so the peer needs a page again.
    x.chat.features().history.requests.loaded.clear();
    x.chat.session.stored_messages.erase(kPeer);
    // The second argument forces the load; the later calls pass false and leave the decision to
    // the bookkeeping.
    x.chat.features().history.load_history(kPeer, true);
    EXPECT_EQ(x.kinds(), std::vector<K>{K::LoadHistory});
    x.chat.features().history.load_history(kPeer, false);
    EXPECT_EQ(x.kinds().size(), 1u);  // outstanding: not asked twice
    x.f.apply(failed("无权限"));
    // The failure took the page out of flight. Without that, this unforced call would be held back
    // like the previous one, and the conversation would stay empty.
    x.chat.features().history.load_history(kPeer, false);
    EXPECT_EQ(x.kinds(), (std::vector<K>{K::LoadHistory, K::LoadHistory}));
}

TEST(HistoryEvents, ThreeChangeNoticesDuringASyncCostOneMore) {
    ConversationFixture x;
    x.chat.features().history.request_history_sync(kPeer);
    // Read with at(), which throws if the request has not created an entry.
    EXPECT_EQ(x.chat.features().history.server_history_sync.at(kPeer), history_sync::kLoading);
    for (int i = 0; i < 3; ++i) {
        // The first notice moves kLoading to kReloading and the next two find it there already.
        // The entry remembers that one more run is wanted, not how many notices came.
        x.f.apply(std::make_unique<WorkerEvent::HistoryStateChanged>(kPeer));
    }
    // The first page finds kReloading and posts the second request; the second finds kLoading and
    // removes the entry. In all that makes two requests for one sync and three notices.
    x.f.apply(page(K::LoadHistoryFromServer));
    x.f.apply(page(K::LoadHistoryFromServer));
    EXPECT_EQ(x.f.worker().requests<WorkerRequest::LoadHistoryFromServer>().size(), 2u);
    EXPECT_FALSE(x.chat.features().history.server_history_sync.contains(kPeer));
}

TEST(HistoryEvents, PausedSyncsWaitForPosting) {
    ConversationFixture x;
    x.chat.features().account.connection.server_sync_suspended = true;
    // While syncs are suspended the wish is still recorded, as kIdle, and nothing is posted.
    // Dropping it instead would lose the sync for good.
    x.chat.features().history.request_history_sync(kGroup);
    x.f.apply(std::make_unique<WorkerEvent::HistoryStateChanged>(kPeer));
    EXPECT_EQ(x.chat.features().history.server_history_sync.at(kGroup), history_sync::kIdle);
    EXPECT_TRUE(x.f.worker().requests<WorkerRequest::LoadHistoryFromServer>().empty());
    // Not paused any more, a failed sync is retried by the next unforced load.
    x.chat.features().account.connection.server_sync_suspended = false;
    x.chat.features().history.server_history_sync[kPeer] = history_sync::kFailed;
    // Two entries exist now, the group's idle one and the peer's failed one, but one request goes
    // out: posting takes up the waiting entry and leaves the failed one to the next load.
    x.chat.features().history.post_sync_entries();
    EXPECT_EQ(x.f.worker().requests<WorkerRequest::LoadHistoryFromServer>().size(), 1u);
    x.chat.features().history.load_history(kPeer, false);
    EXPECT_EQ(x.f.worker().requests<WorkerRequest::LoadHistoryFromServer>().size(), 2u);
    // The peer's page is loaded, so retrying its sync must not ask for that page again.
    EXPECT_TRUE(x.f.worker().requests<WorkerRequest::LoadHistory>().empty());
}

TEST(HistoryEvents, SelectionAsksForHistoryOnlyWhenNeeded) {
    ConversationFixture x;
    // The peer is loaded already, so selecting it needs no page.
    x.chat.select_conversation(kPeer, false, false);
    EXPECT_TRUE(x.f.worker().requests<WorkerRequest::LoadHistory>().empty());
    // Here the page is on its way, which is as good as loaded when it comes to asking.
    x.chat.features().history.requests.in_flight.insert(kGroup);
    x.chat.select_conversation(kGroup, false, false);
    EXPECT_TRUE(x.f.worker().requests<WorkerRequest::LoadHistory>().empty());
    // A refused page request is remembered, and counts as requested.
    x.refuse({K::LoadHistory});
    // Goes back to a conversation that needs no page, so the refusal meets the new conversation
    // below and not this one.
    x.chat.select_conversation(kPeer, false, false);
    const ConversationKey third{"third", kPersonConversation};
    x.chat.select_conversation(third, false, false);
    EXPECT_EQ(x.chat.features().history.requests.deferred_history, third);
    // The deferred page counts as requested, so other callers do not ask a second time while it
    // waits.
    EXPECT_TRUE(x.chat.features().history.history_requested(third));
    // A refused member request is remembered until one is accepted.
    x.refuse({K::LoadGroupMembers});
    // Without this the group's page would still count as in flight from the step above.
    x.chat.features().history.requests.in_flight.clear();
    x.chat.select_conversation(kGroup, false, false);
    EXPECT_EQ(x.chat.features().history.requests.deferred_members, kGroup);
    // An empty list ends the refusals, so the next member request is accepted and clears what was
    // remembered.
    x.refuse({});
    x.chat.features().history.load_group_members(kGroup);
    EXPECT_FALSE(x.chat.features().history.requests.deferred_members);
}

TEST(NewMessagesFlag, ByEventFromTheStateBeforeTheReducer) {
    const ConversationKey& open = kPeer;
    // Lists both conversations, as a snapshot leaving out the group would also say something about
    // the group. Only the peer's unread count varies.
    const auto snapshot = [](std::uint64_t unread) {
        core::ConversationSummary peer;
        peer.key = kPeer;
        peer.unread = unread;
        core::ConversationSummary group;
        group.key = kGroup;
        return std::make_unique<WorkerEvent::ConversationListSnapshot>(
            std::vector<core::ConversationSummary>{peer, group});
    };
    // The reloaded page holds a single message; with 5 it repeats the newest stored one, with 6 it
    // brings a later one.
    const auto reloaded = [](std::uint64_t seq) {
        return std::make_unique<WorkerEvent::HistoryPageReloaded>(
            std::nullopt, kPeer, std::vector<ChatMessage>{numbered(kPeer, kOther, seq)});
    };
    // The server's last sequence is fixed at 5, so `read_to` decides: 4 leaves one message unread,
    // 5 leaves none, whatever the unread count of 1 says.
    const auto unread = [](std::uint64_t read_to) {
        return std::make_unique<WorkerEvent::UnreadSnapshotApplied>(
            kPeer, UnreadSnapshot{.unread = 1, .last_seq = 5, .read_to = read_to});
    };
    // The outbox number links the confirmation to a local message. The loop below stores one with
    // 41, so 42 belongs to nothing in the conversation.
    const auto sent = [](bool accepted, std::uint32_t outbox) {
        return std::make_unique<WorkerEvent::MessageSent>(90'009, outbox, 9, accepted);
    };
    // `row_unread` is the count before the event is applied. The first two rows depend on it: the
    // same snapshot raises the flag when the row was at 0 and does not when it was already at 1.
    const struct {
        const char* name;
        std::uint64_t row_unread;
        std::function<core::EventPtr()> event;
        bool flag;
    } cases[] = {
        {"85 gives the read conversation unread", 0, [&] { return snapshot(2); }, true},
        {"85 of an already unread conversation", 1, [&] { return snapshot(2); }, false},
        {"85 without unread", 0, [&] { return snapshot(0); }, false},
        {"105 of the open conversation", 0, [] { return page(K::LoadHistory); }, true},
        {"105 of another", 0,
         [] {
             return std::make_unique<WorkerEvent::HistoryPageLoaded>(std::nullopt, kGroup,
                                                                     std::vector<ChatMessage>{});
         },
         false},
        {"106 with a newer message", 0, [&] { return reloaded(6); }, true},
        {"106 without one", 0, [&] { return reloaded(5); }, false},
        {"116 above both read positions", 1, [&] { return unread(4); }, true},
        {"116 already read on the server", 1, [&] { return unread(5); }, false},
        {"119 of the open conversation", 0, [] { return page(K::SyncMessageExtras); }, true},
        {"120 from someone else", 0, [&] { return received(open, kOther, 6); }, true},
        {"120 of the user's own", 0, [&] { return received(open, kMe, 6); }, false},
        {"124 from someone else", 0,
         [&] {
             return std::make_unique<WorkerEvent::PendingMessageConfirmed>(
                 numbered(open, kOther, 6));
         },
         true},
        {"127 confirmed with unread", 2, [&] { return sent(true, 41); }, true},
        {"127 refused", 2, [&] { return sent(false, 41); }, false},
        {"127 of another outbox entry", 2, [&] { return sent(true, 42); }, false},
        {"127 without unread", 0, [&] { return sent(true, 41); }, false},
        {"114 sets the pending flag", 0,
         [] { return std::make_unique<WorkerEvent::UnreadClearFailed>(kPeer); }, true},
    };
    // Each event runs behind and in front, because the flag itself is not what shows in front:
    // there it is used up by the report it causes.
    for (const bool in_front : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (in_front ? ", in front" : ", behind"));
            ConversationFixture x;
            x.foreground = in_front;
            // Has to be set before the event, since the decision looks at the row as it was.
            x.row(kPeer).unread = c.row_unread;
            ChatMessage own = numbered(kPeer, kMe, 4);
            own.outbox_id = 41;
            // Replaces the stored messages with an own one waiting under outbox 41 and a foreign
            // one at 5, the level that the 106 and 116 rows are measured against.
            x.chat.session.stored_messages[kPeer] = {own, numbered(kPeer, kOther, 5)};
            x.f.apply(c.event());
            const bool sent_report =
                !x.f.worker().requests<WorkerRequest::MarkConversationRead>().empty();
            // This event reports that clearing the unread count failed. It leaves the flag pending
            // in front as well, because sending again at once could fail in a loop, so it is the
            // exception in both checks below.
            const bool is_114 = std::string_view(c.name).starts_with("114");
            // In front the flag sends the report at once; behind it leaves it pending.
            EXPECT_EQ(sent_report, c.flag && in_front && !is_114);
            // For an event that raises the flag, exactly one of the two holds. "120 from someone
            // else" leaves it pending behind, and in front sends the report and clears it. An
            // event that does not raise it gives neither.
            EXPECT_EQ(x.chat.features().timeline.read_receipts_pending,
                      c.flag && (!in_front || is_114));
        }
    }
}

TEST(DraftEvents, ServerAndRestoredDrafts) {
    const ConversationKey third{"third", kPersonConversation};
    const auto synced = [](std::vector<ConversationDraft> list) {
        return std::make_unique<WorkerEvent::ConversationDraftsSynced>(std::move(list));
    };
    const auto restored = [](std::vector<ConversationDraft> list) {
        return std::make_unique<WorkerEvent::PendingDraftsLoaded>(std::move(list));
    };
    ConversationFixture x;
    // Two reasons to leave a stash alone, one for each conversation: the group has a local draft
    // that is not yet confirmed, and the third has a reply quote that a server text would be mixed
    // with.
    x.chat.features().composer.drafts[kGroup] = "local";
    x.chat.features().composer.composer_stash[third].reply_quote = quote_of("1");
    x.f.apply(synced({{kGroup, "server"}, {third, "server"}}));
    EXPECT_FALSE(x.chat.features().composer.composer_stash.contains(kGroup));  // a local draft wins
    EXPECT_EQ(x.chat.features().composer.composer_stash.at(third).text,
              "");  // more than a draft: left alone
    // Server drafts go to the stash and never into `drafts`, which holds what the user still has
    // to get to the server; the one entry is the local one.
    EXPECT_EQ(x.chat.features().composer.drafts.size(), 1u);

    x.chat.features().composer.drafts.clear();
    // Restored drafts are the user's own unsent ones, so they fill both places. For a duplicate
    // key the first entry stands.
    x.f.apply(restored({{kGroup, "first"}, {kGroup, "second"}}));
    EXPECT_EQ(x.chat.features().composer.drafts.at(kGroup), "first");
    EXPECT_EQ(x.chat.features().composer.composer_stash.at(kGroup).text, "first");
    // The local draft has to be out of the way, or it would win over the blank one below and the
    // stash would stay.
    x.chat.features().composer.drafts.clear();
    // Two plain spaces and an ideographic space: a draft of nothing but white space counts as
    // empty, and that includes the wide space.
    x.f.apply(synced({{kGroup, "  \u3000"}}));
    EXPECT_FALSE(
        x.chat.features().composer.composer_stash.contains(kGroup));  // an empty draft removes it

    // The open composer takes a server draft only while idle, and not as the user's edit.
    x.f.apply(synced({{kPeer, "from the phone"}}));
    EXPECT_EQ(x.composer(), "from the phone");
    EXPECT_FALSE(x.chat.features().composer.draft_dirty);
    EXPECT_TRUE(x.chat.features().composer.drafts.empty());
    // Typing sets the dirty flag, the first of three things that keep a server draft out.
    x.type("typing here");
    x.f.apply(synced({{kPeer, "later"}}));
    EXPECT_EQ(x.composer(), "typing here");
    // From here on one obstacle is tested at a time, so the flag is reset by hand. A mention is
    // more than text and would be lost, so it blocks even when the draft is not dirty.
    x.chat.features().composer.draft_dirty = false;
    x.chat.features().composer.mentions = {{"u-1", "Ann"}};
    x.f.apply(synced({{kPeer, "later"}}));
    EXPECT_EQ(x.composer(), "typing here");
    x.chat.features().composer.mentions.clear();
    // While a send is pending the text in the composer still belongs to that message.
    x.chat.session.send_pending = true;
    x.f.apply(synced({{kPeer, "later"}}));
    EXPECT_EQ(x.composer(), "typing here");
    x.chat.session.send_pending = false;
    // With all three obstacles gone the same draft is taken, although the composer is not empty:
    // text that is not marked dirty does not protect itself.
    x.f.apply(synced({{kPeer, "later"}}));
    EXPECT_EQ(x.composer(), "later");

    // The server's confirmation removes only the same text.
    x.chat.features().composer.drafts = {{kPeer, "saved"}, {kGroup, "saved"}};
    x.f.apply(std::make_unique<WorkerEvent::ConversationDraftsUpdated>(kPeer, "saved"));
    x.f.apply(std::make_unique<WorkerEvent::ConversationDraftsUpdated>(kGroup, "older"));
    EXPECT_EQ(x.chat.features().composer.drafts,
              (std::unordered_map<ConversationKey, std::string>{{kGroup, "saved"}}));

    // Clears earlier requests, so the list below shows only what this event asks for.
    x.f.worker().clear();
    x.f.apply(std::make_unique<WorkerEvent::ConversationSyncRequested>());
    EXPECT_EQ(x.kinds(), std::vector<K>{K::SyncConversationDrafts});
}

TEST(RemovedConversation, TheOpenOneLeavesNothingBehind) {
    // Both ways of losing a conversation go through the same checks; they differ in the event and
    // in whether the list is fetched again.
    for (const bool left_group : {false, true}) {
        SCOPED_TRACE(left_group ? "51" : "30");
        ConversationFixture x;
        const ConversationKey open = left_group ? kGroup : kPeer;
        // Set directly instead of by selecting, so that no request or stash from switching
        // conversations gets mixed in.
        x.chat.session.open_conversation = open;
        // Everything from here to the read reports is given a value other than its default. A
        // field that the removal forgot would therefore show up below.
        x.type("unsent");
        x.chat.features().composer.edit_target = numbered(open, kMe, 3);
        x.chat.features().composer.saved_composer_text = "before";
        x.chat.features().composer.reply_quote = quote_of("1");
        x.chat.features().composer.mentions = {{"u-1", "Ann"}};
        x.chat.features().composer.mention_everyone = true;
        x.chat.features().timeline.follow_newest = false;
        x.chat.features().timeline.read_receipts_pending = true;
        x.chat.features().timeline.unseen_new_messages = {{"9", 9}};
        x.chat.features().composer.composer_stash[open].text = "stashed";
        x.chat.features().composer.drafts[open] = "draft";
        x.chat.features().history.requests.in_flight.insert(open);
        x.chat.features().history.requests.reload_needed.insert(open);
        x.chat.features().history.requests.loaded.insert(open);
        x.chat.features().history.server_history_sync[open] = history_sync::kFailed;
        x.chat.features().timeline.read_reports[open] = ReadReport{{"1"}, 1};
        // Belongs to the other conversation and must survive; it shows that the removal clears by
        // key and does not empty the whole map.
        x.chat.features().composer.drafts[kPeer == open ? kGroup : kPeer] = "kept";

        core::EventPtr event;
        if (left_group) {
            event = std::make_unique<WorkerEvent::GroupLeft>(kGroup, std::nullopt, 0, 0);
        } else {
            event = std::make_unique<WorkerEvent::ConversationRemoved>(kPeer);
        }
        x.f.apply(std::move(event));
        EXPECT_EQ(x.composer(), "");
        EXPECT_FALSE(x.chat.features().composer.edit_target ||
                     x.chat.features().composer.saved_composer_text ||
                     x.chat.features().composer.reply_quote ||
                     x.chat.features().composer.mention_everyone ||
                     x.chat.features().composer.draft_dirty);
        EXPECT_TRUE(x.chat.features().composer.mentions.empty());
        EXPECT_TRUE(x.chat.features().timeline.follow_newest);
        EXPECT_FALSE(x.chat.features().timeline.read_receipts_pending);
        EXPECT_TRUE(x.chat.features().timeline.unseen_new_messages.empty());
        EXPECT_FALSE(x.chat.features().composer.composer_stash.contains(open));
        // The one left is the "kept" draft of the other conversation.
        EXPECT_EQ(x.chat.features().composer.drafts.size(), 1u);
        EXPECT_FALSE(x.chat.features().history.requests.in_flight.contains(open) ||
                     x.chat.features().history.requests.reload_needed.contains(open) ||
                     x.chat.features().history.requests.loaded.contains(open));
        EXPECT_FALSE(x.chat.features().history.server_history_sync.contains(open));
        EXPECT_TRUE(x.chat.features().timeline.read_reports.empty());
        // A removed conversation asks for the full list again, while leaving a group does not.
        EXPECT_EQ(x.f.worker().requests<WorkerRequest::SyncConversationsFull>().size(),
                  left_group ? 0u : 1u);
    }
}

// The list's requests come from the conversations feature and the contacts' from the frame's
// conversation step after it: the worker must still see them in this order.
TEST(ConversationEvents, ChannelChangeAsksForTheListBeforeTheContacts) {
    ConversationFixture x;
    // These two settings are what bring the contact requests in: the next test applies the same
    // event without them and sees only the first two kinds.
    x.chat.features().workspace.nav_view = 1;
    x.chat.features().directory.directory_load_state = directory_load::kLoaded;
    x.f.apply(std::make_unique<WorkerEvent::ChannelUpdated>());
    // The vector is compared as a sequence, so moving either feature's step ahead of the other
    // would fail here even with the same set of requests.
    EXPECT_EQ(x.kinds(), (std::vector<K>{K::SyncConversationsFull, K::LoadReadReceiptSetting,
                                         K::RefreshDirectory, K::LoadFriendRequests,
                                         K::LoadBlacklist, K::LoadBlacklist}));
}

TEST(ConversationEvents, ChannelReceiptsRemindersAndPins) {
    ConversationFixture x;
    x.f.apply(std::make_unique<WorkerEvent::ChannelUpdated>());
    EXPECT_EQ(x.kinds(), (std::vector<K>{K::SyncConversationsFull, K::LoadReadReceiptSetting}));
    EXPECT_EQ(x.chat.session.status_text, "");
    // The refusal is set only for the second event; the first has just shown that an accepted
    // request leaves the status text empty.
    x.refuse({K::SyncConversationsFull});
    x.f.apply(std::make_unique<WorkerEvent::ChannelUpdated>());
    EXPECT_FALSE(x.chat.session.status_text.empty());  // posted: the refusal shows
    x.refuse({});

    // The pending value is `true` for the peer. An event reporting `false` is not the answer to it
    // and leaves it waiting; the one reporting `true` settles it and also clears the old error.
    x.chat.features().receipt_setting.pending_receipt_setting = std::pair{kPeer, true};
    x.chat.features().receipt_setting.receipt_setting_error = "old";
    x.f.apply(std::make_unique<WorkerEvent::ReadReceiptSetting>(kPeer, false));
    EXPECT_TRUE(x.chat.features().receipt_setting.pending_receipt_setting);
    x.f.apply(std::make_unique<WorkerEvent::ReadReceiptSetting>(kPeer, true));
    EXPECT_FALSE(x.chat.features().receipt_setting.pending_receipt_setting ||
                 x.chat.features().receipt_setting.receipt_setting_error);
    // Set up again, because the success above cleared it. The scope of the failure is what directs
    // it to this setting: the pending value goes and the text becomes its error.
    x.chat.features().receipt_setting.pending_receipt_setting = std::pair{kPeer, true};
    x.f.apply(std::make_unique<WorkerEvent::OperationFailed>("设置失败",
                                                             core::OperationScope::ReceiptSetting));
    EXPECT_FALSE(x.chat.features().receipt_setting.pending_receipt_setting);
    EXPECT_EQ(x.chat.features().receipt_setting.receipt_setting_error, "设置失败");

    x.chat.features().reminders.reminders_completing = {1, 2, 3};
    // Only the ids named are finished; 2 is still being completed and stays in the set.
    x.f.apply(std::make_unique<WorkerEvent::RemindersCompleted>(std::vector<std::uint64_t>{1, 3},
                                                                std::nullopt));
    EXPECT_EQ(x.chat.features().reminders.reminders_completing,
              (std::unordered_set<std::uint64_t>{2}));

    x.f.worker().clear();
    // The group is not the open conversation, so neither event asks for anything. The same two
    // events for the open peer each post their own request, in the order of arrival.
    x.f.apply(std::make_unique<WorkerEvent::PinnedMessagesSyncRequested>(kGroup));
    x.f.apply(std::make_unique<WorkerEvent::ReactionsSyncRequested>(kGroup));
    EXPECT_TRUE(x.kinds().empty());
    x.f.apply(std::make_unique<WorkerEvent::PinnedMessagesSyncRequested>(kPeer));
    x.f.apply(std::make_unique<WorkerEvent::ReactionsSyncRequested>(kPeer));
    EXPECT_EQ(x.kinds(), (std::vector<K>{K::SyncPinnedMessages, K::SyncReactions}));
}

TEST(ConfirmedMessages, SequenceOnlyForAPositiveIdAndAThirtyTwoBitSequence) {
    struct Case {
        const char* id;
        std::uint64_t seq;
        std::optional<std::uint32_t> confirmed;
    };
    // The id has to be a whole positive number within 64 signed bits: an optional plus sign is
    // accepted, spaces and trailing letters are not. 9223372036854775807 is the largest that fits
    // and one more is refused. The sequence has to lie between 1 and 4294967295, so 0 and
    // 4294967296 give nothing even with a good id.
    const Case cases[] = {
        {"12", 5, 5},
        {"+12", 5, 5},
        {"9223372036854775807", 4'294'967'295U, 4'294'967'295U},
        {"0", 5, std::nullopt},
        {"-3", 5, std::nullopt},
        {"", 5, std::nullopt},
        {"+", 5, std::nullopt},
        {"12a", 5, std::nullopt},
        {" 12", 5, std::nullopt},
        {"9223372036854775808", 5, std::nullopt},
        {"7", 0, std::nullopt},
        {"7", 4'294'967'296ULL, std::nullopt},
    };
    for (const Case& c : cases) {
        ChatMessage message = numbered(kPeer, kOther, c.seq);
        // Overwrites the id that numbered() gave, so the id and the sequence vary independently of
        // each other.
        message.id = c.id;
        EXPECT_EQ(message_confirmed_seq(message), c.confirmed) << '"' << c.id << "\" " << c.seq;
    }
    // A held sequence beyond 32 bits is not confirmed, so it hides no newer message.
    ChatMessage huge = numbered(kPeer, kOther, 4'294'967'296ULL);
    // If the huge sequence counted, 2 would be far below it and the result false. As it is
    // unconfirmed, nothing confirmed is held and 2 is newer.
    EXPECT_TRUE(
        has_newer_confirmed_message(std::vector{huge}, std::vector{numbered(kPeer, kOther, 2)}));
}

TEST(ConfirmedMessages, NewerOnlyAboveTheHighestConfirmedOne) {
    ChatMessage unsent = numbered(kPeer, kMe, 40);
    // An id that is not a number marks the message as unconfirmed, so its sequence of 40 is
    // ignored on either side of the comparison.
    unsent.id = "local-1";
    const std::vector<ChatMessage> loaded = {numbered(kPeer, kOther, 7), unsent};
    // The highest confirmed sequence is therefore 7, not 40: 8 is newer, 7 is equal and is not.
    // The unsent message is not news when it arrives either.
    EXPECT_TRUE(has_newer_confirmed_message(loaded, std::vector{numbered(kPeer, kOther, 8)}));
    EXPECT_FALSE(has_newer_confirmed_message(loaded, std::vector{numbered(kPeer, kOther, 7)}));
    EXPECT_FALSE(has_newer_confirmed_message(loaded, std::vector{unsent}));
    // With nothing loaded, any confirmed message is newer; with nothing arriving, the answer is
    // false.
    EXPECT_TRUE(has_newer_confirmed_message({}, std::vector{numbered(kPeer, kOther, 1)}));
    EXPECT_FALSE(has_newer_confirmed_message(loaded, {}));
}

}  // namespace
}  // namespace mirvok::window::test
