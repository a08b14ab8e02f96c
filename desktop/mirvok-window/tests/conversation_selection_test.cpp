// Opening conversations from the list, the tray and toasts: the requests in order, the reset of
// the left conversation, the composer stash and the drafts it saves, and the read reports.
#include <gtest/gtest.h>

#include <limits>

#include "conversation_fixture.hpp"

#include "mirvok-window/window_features.hpp"

namespace mirvok::window::test {
namespace {

// A row states only what differs from a plain call: kGroup chosen from outside the list with the
// window in front and no send running. The second half, from requests on, is what must hold
// afterwards. Its defaults describe a real switch: newest followed, no unseen messages, no report
// owed.
struct SelectCase {
    const char* name;
    bool sending = false;
    bool closed = false;
    // Picks the target: true selects kPeer, which the fixture already has open, false selects
    // kGroup.
    bool same = false;
    bool from_list = false;
    bool keep_search = false;
    bool foreground = true;
    std::vector<K> requests = {};
    ConversationKey open = {};
    bool follow_newest = true;
    std::size_t unseen = 0;
    // The expected read_receipts_pending: true means a read report is still owed, so
    // MarkConversationRead must be missing from requests.
    bool pending = false;
};

// The call is turned away as a whole while a send runs or when the group is disbanded: no request
// goes out and kPeer stays open with its timeline state. In the other rows the requests are
// compared in order, so moving one inside select_conversation fails here even if the set stays the
// same.
TEST(ConversationSelection, RequestsResetsAndReadMarkingFollowTheCall) {
    // The group holds a message of someone else's, so a read report can be sent for it.
    const std::vector<SelectCase> cases = {
        {.name = "sending drops the key",
         .sending = true,
         .requests = {},
         .open = kPeer,
         .follow_newest = false,
         .unseen = 1},
        {.name = "a closed group is not opened",
         .closed = true,
         .requests = {},
         .open = kPeer,
         .follow_newest = false,
         .unseen = 1},
        {.name = "from the list, in front",
         .from_list = true,
         .requests = {K::LoadHistory, K::LoadAvatar, K::MarkConversationRead, K::SyncPinnedMessages,
                      K::SyncReactions, K::LoadGroupMembers, K::LoadGroupProfile,
                      K::SyncMessageExtras},
         .open = kGroup},
        {.name = "from outside, behind",
         .foreground = false,
         .requests = {K::LoadHistory, K::LoadAvatar, K::SyncPinnedMessages, K::SyncReactions,
                      K::LoadGroupMembers, K::LoadGroupProfile, K::SyncMessageExtras},
         .open = kGroup,
         .pending = true},
        {.name = "a search hit keeps the report pending",
         .keep_search = true,
         .requests = {K::LoadHistory, K::LoadAvatar, K::SyncPinnedMessages, K::SyncReactions,
                      K::LoadGroupMembers, K::LoadGroupProfile, K::SyncMessageExtras},
         .open = kGroup,
         .pending = true},
        {.name = "a search hit from the list",
         .from_list = true,
         .keep_search = true,
         .requests = {K::LoadHistory, K::LoadAvatar, K::SyncPinnedMessages, K::SyncReactions,
                      K::LoadGroupMembers, K::LoadGroupProfile, K::SyncMessageExtras},
         .open = kGroup,
         .pending = true},
        // The loaded peer history is not asked for again; the follow state is left alone.
        {.name = "the open one again",
         .same = true,
         .requests = {K::LoadAvatar, K::SyncPinnedMessages, K::SyncReactions,
                      K::LoadReadReceiptSetting, K::SyncMessageExtras},
         .open = kPeer,
         .follow_newest = false,
         .unseen = 1,
         .pending = true},
    };
    for (const SelectCase& c : cases) {
        SCOPED_TRACE(c.name);
        ConversationFixture x;
        x.chat.session.stored_messages[kGroup] = {numbered(kGroup, kOther, 7)};
        // Follow state and unseen messages start opposite to what a switch leaves behind. A switch
        // must therefore turn them into true and 0, while a refused call or the open conversation
        // again must still show false and 1.
        x.chat.features().timeline.follow_newest = false;
        x.chat.features().timeline.unseen_new_messages = {{"90005", 5}};
        x.chat.session.send_pending = c.sending;
        if (c.closed) {
            x.chat.session.disbanded_groups.insert(kGroup);
        }
        x.foreground = c.foreground;
        // Search text is present in every row, so that both dropping it and keeping it can be
        // seen.
        x.chat.features().workspace.message_search_input()->setText("keyword");
        x.chat.select_conversation(c.same ? kPeer : kGroup, c.keep_search, c.from_list);
        EXPECT_EQ(x.kinds(), c.requests);
        EXPECT_EQ(x.chat.session.open_conversation, c.open);
        EXPECT_EQ(x.chat.features().timeline.follow_newest, c.follow_newest);
        EXPECT_EQ(x.chat.features().timeline.unseen_new_messages.size(), c.unseen);
        EXPECT_EQ(x.chat.features().timeline.read_receipts_pending, c.pending);
        // The search is emptied only by a switch that happened and was not asked to keep it. The
        // refused rows and the row for the open conversation end on kPeer, so "keyword" has to
        // survive there although keep_search is false.
        const bool search_dropped = c.open == kGroup && !c.keep_search;
        EXPECT_EQ(x.chat.features().workspace.message_search_input()->text().isEmpty(),
                  search_dropped);
    }
}

// Selecting the open conversation must not go through leaving and restoring, or the half sentence
// would pass through composer_stash. Unlike the row "the open one again" above, this call comes
// from the list and does not turn follow_newest off, and here the report goes out at once.
TEST(ConversationSelection, TheOpenConversationAgainKeepsTheComposer) {
    ConversationFixture x;
    x.type("half a sentence");
    x.chat.select_conversation(kPeer, false, true);
    EXPECT_EQ(x.composer(), "half a sentence");
    EXPECT_TRUE(x.chat.features().composer.composer_stash.empty());
    // Read marking ran again: the loaded message was reported.
    EXPECT_EQ(x.f.worker().requests<WorkerRequest::MarkConversationRead>().size(), 1u);
}

// While send_pending is set, a request to open something is held in pending_open and carried out
// by the event that ends the send.
TEST(ConversationSelection, RequestsDuringASendWaitForItsEnd) {
    ConversationFixture x;
    // Gives open_first_unread_conversation something to find when it finally runs: kGroup is the
    // row with unread messages.
    x.row(kGroup).unread = 2;
    x.chat.session.send_pending = true;
    x.chat.activate_conversation(kGroup, std::nullopt);
    EXPECT_EQ(x.chat.features().conversations.pending_open,
              (PendingOpen{OpenConversation{kGroup, std::nullopt}}));
    // There is one slot, and the later request replaces the earlier. Both would end on kGroup, so
    // the variant held in the slot is what shows the replacement, not the conversation opened
    // afterwards.
    x.chat.open_first_unread_conversation();
    EXPECT_EQ(x.chat.features().conversations.pending_open, PendingOpen{OpenFirstUnread{}});
    EXPECT_TRUE(x.chat.session.is_open(kPeer));

    // The message being sent belongs to kPeer, the conversation open during the send. Its
    // MessageQueued event first has to clear send_pending, because selecting is refused as long as
    // that is set.
    ChatMessage queued = numbered(kPeer, kMe, 6);
    x.f.apply(std::make_unique<WorkerEvent::MessageQueued>(queued));
    EXPECT_FALSE(x.chat.session.send_pending);
    EXPECT_TRUE(x.chat.session.is_open(kGroup));
    // The slot must be empty again, or the end of the next send would repeat the old request.
    EXPECT_TRUE(
        std::holds_alternative<std::monostate>(x.chat.features().conversations.pending_open));

    // An activation alone opens its own conversation once the send ended.
    const ConversationKey third{"third", kPersonConversation};
    // The new row gets no unread count, so it can be opened only through the key that the
    // activation kept, not by a search for unread messages.
    x.chat.session.conversation_rows.emplace_back().key = third;
    x.chat.session.send_pending = true;
    x.chat.activate_conversation(third, std::nullopt);
    // kGroup is open by now, so the send that ends here is one of its messages.
    x.f.apply(std::make_unique<WorkerEvent::MessageQueued>(numbered(kGroup, kMe, 8)));
    EXPECT_TRUE(x.chat.session.is_open(third));
}

// Two rules in order: the first pinned row that is unmuted and has unread messages, then the first
// unmuted row with unread messages. In "later pinned wins" row 0 has 3 unread, but row 2 is pinned
// with 1 and is opened. A muted row is never chosen, not even with 9 unread and a pin, and without
// a candidate nothing opens.
TEST(ConversationSelection, FirstUnreadPrefersALaterPinnedRow) {
    struct Row {
        bool pinned, muted;
        std::uint64_t unread;
    };
    // Appended behind the fixture's rows, so index 0 is kPeer, 1 is kGroup and 2 is this key. The
    // rows of each case follow that order.
    const ConversationKey third{"third", kPersonConversation};
    const struct {
        const char* name;
        std::vector<Row> rows;
        std::optional<ConversationKey> opened;
    } cases[] = {
        {"later pinned wins", {{false, false, 3}, {false, false, 0}, {true, false, 1}}, third},
        {"muted pinned skipped", {{false, false, 3}, {true, true, 9}, {false, false, 1}}, kPeer},
        {"first unread without pins",
         {{false, false, 0}, {false, false, 2}, {false, false, 4}},
         kGroup},
        {"nothing unread", {{true, false, 0}, {false, true, 5}, {false, false, 0}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConversationFixture x;
        // With kPeer still open, the case that expects kPeer would pass without any selection, and
        // the case that expects nothing could not pass.
        x.chat.session.open_conversation.reset();
        x.chat.session.conversation_rows.emplace_back().key = third;
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            auto& row = x.chat.session.conversation_rows[i];
            row.pinned = c.rows[i].pinned;
            row.muted = c.rows[i].muted;
            row.unread = c.rows[i].unread;
        }
        x.chat.open_first_unread_conversation();
        EXPECT_EQ(x.chat.session.open_conversation, c.opened);
    }
}

// The sum stops at the largest 64-bit value instead of wrapping: kMax - 1 plus 5 would wrap to 3,
// and kMax is expected. Muted rows are left out before adding, so kMax - 1 beside a muted kMax
// stays kMax - 1.
TEST(ConversationSelection, UnreadTotalSkipsMutedRowsAndSaturates) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    const struct {
        std::vector<std::pair<std::uint64_t, bool>> rows;  // (unread, muted)
        std::uint64_t total;
    } cases[] = {
        {{{1, false}, {2, false}, {10, true}}, 3},
        {{{kMax - 1, false}, {kMax, true}}, kMax - 1},
        {{{kMax - 1, false}, {5, false}, {7, true}}, kMax},
        {{{kMax, false}, {kMax, false}}, kMax},
        {{}, 0},
    };
    for (const auto& c : cases) {
        ConversationFixture x;
        // The fixture brings rows of its own; without this the case with no rows would not be
        // empty.
        x.chat.session.conversation_rows.clear();
        for (const auto& [unread, muted] : c.rows) {
            core::ConversationSummary& row = x.chat.session.conversation_rows.emplace_back();
            row.key = {std::to_string(unread), kPersonConversation};
            row.unread = unread;
            row.muted = muted;
        }
        EXPECT_EQ(x.chat.features().conversations.unread_total(), c.total);
    }
}

// Each case puts the composer into a state, leaves for kGroup, checks that nothing came along,
// returns to kPeer and checks that the state is back. Leaving moves the state into composer_stash
// under the left conversation's key, and returning takes it out again.
TEST(ComposerStash, LeavingAndReturning) {
    // The case functions capture this message and the quote by reference, so both have to be
    // declared before the table and outlive it.
    ChatMessage edited = numbered(kPeer, kMe, 5);
    ReplyQuote quote;
    quote.message_id = "90005";
    quote.message_seq = 5;
    quote.from_uid = kOther;
    quote.text = "hi";
    const struct {
        const char* name;
        std::function<void(ConversationFixture&)> leave;
        // False only for the white space case. Its text mixes ASCII blanks with U+3000 and U+2003,
        // so the check for blank text has to know Unicode spaces too; otherwise a stash entry
        // would be made for nothing.
        bool stashed;
        std::function<void(ConversationFixture&)> check;
    } cases[] = {
        {"text", [](ConversationFixture& x) { x.type("see you"); }, true,
         [](ConversationFixture& x) {
             EXPECT_EQ(x.composer(), "see you");
             EXPECT_FALSE(x.chat.features().composer.edit_target);
         }},
        {"only spaces", [](ConversationFixture& x) { x.type(" \t\u3000\u2003\n"); }, false,
         [](ConversationFixture& x) { EXPECT_EQ(x.composer(), ""); }},
        {"an edit",
         [&](ConversationFixture& x) {
             // An edit in progress is built by hand in the order it would arise: ordinary text
             // first, then the target with that text put aside in saved_composer_text, then the
             // edited words in the input. The stash has to carry both texts and the notice.
             x.type("before the edit");
             x.chat.features().composer.edit_target = edited;
             x.chat.features().composer.saved_composer_text = "before the edit";
             x.chat.features().composer.message_input()->setPlainText("edited words");
             x.chat.features().composer.composer_notice = "请输入有效的消息正文";
         },
         true,
         [&](ConversationFixture& x) {
             EXPECT_EQ(x.chat.features().composer.edit_target, edited);
             EXPECT_EQ(x.composer(), "edited words");
             EXPECT_EQ(x.chat.features().composer.saved_composer_text, "before the edit");
             EXPECT_EQ(x.chat.features().composer.composer_notice, "请输入有效的消息正文");
             // Leaving the edit gives the text from before it back.
             x.chat.features().composer.cancel_message_edit();
             EXPECT_EQ(x.composer(), "before the edit");
         }},
        {"a quote and mentions",
         [&](ConversationFixture& x) {
             // No text is typed here: a quote, a mention or the flag for everyone has to be enough
             // for a stash entry, although the input itself is empty.
             x.chat.features().composer.reply_quote = quote;
             x.chat.features().composer.mentions = {{"u-1", "Ann"}};
             x.chat.features().composer.mention_everyone = true;
         },
         true,
         [&](ConversationFixture& x) {
             EXPECT_EQ(x.chat.features().composer.reply_quote, quote);
             EXPECT_EQ(x.chat.features().composer.mentions,
                       (std::vector<std::pair<std::string, std::string>>{{"u-1", "Ann"}}));
             EXPECT_TRUE(x.chat.features().composer.mention_everyone);
             EXPECT_EQ(x.composer(), "");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConversationFixture x;
        c.leave(x);
        x.chat.select_conversation(kGroup, false, true);
        EXPECT_EQ(x.chat.features().composer.composer_stash.contains(kPeer), c.stashed);
        EXPECT_EQ(x.composer(), "");
        // None of kPeer's state may show in kGroup. A leftover edit target or quote would tie the
        // next message written there to a message of another conversation.
        EXPECT_FALSE(x.chat.features().composer.edit_target ||
                     x.chat.features().composer.reply_quote ||
                     x.chat.features().composer.mention_everyone ||
                     x.chat.features().composer.composer_notice);
        EXPECT_TRUE(x.chat.features().composer.mentions.empty());
        EXPECT_FALSE(x.chat.features().composer.draft_dirty);
        x.chat.select_conversation(kPeer, false, true);
        // The entry is taken out, not copied, so the live composer is the one holder of this state
        // while its conversation is open.
        EXPECT_FALSE(x.chat.features().composer.composer_stash.contains(kPeer));
        // Restoring is not the user's edit.
        EXPECT_FALSE(x.chat.features().composer.draft_dirty);
        c.check(x);
    }
}

// Leaving a conversation whose draft is dirty sends its text under the key of the conversation
// being left, not the one being opened, and keeps the same text in drafts.
TEST(ComposerStash, LeavingSavesTheChangedDraft) {
    ConversationFixture x;
    x.type("unfinished");
    x.chat.select_conversation(kGroup, false, true);
    const auto saves = x.f.worker().requests<WorkerRequest::SaveConversationDraft>();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0]->conversation, kPeer);
    EXPECT_EQ(saves[0]->text, "unfinished");
    EXPECT_EQ(x.chat.features().composer.drafts.at(kPeer), "unfinished");

    // Blank text is saved as the empty draft; an unchanged composer saves nothing.
    x.type("   ");
    x.chat.select_conversation(kPeer, false, true);
    x.chat.select_conversation(kGroup, false, true);
    const auto later = x.f.worker().requests<WorkerRequest::SaveConversationDraft>();
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(later[1]->conversation, kGroup);
    EXPECT_EQ(later[1]->text, "");
}

// The text goes into drafts even when the worker refuses the save, and draft_dirty stays set so
// that a later call tries again. Clearing the flag before the worker accepts would lose the change
// for good.
TEST(ComposerStash, ARefusedDraftSaveStaysDirtyAndKept) {
    ConversationFixture x;
    x.refuse({K::SaveConversationDraft});
    x.type("keep me");
    EXPECT_TRUE(x.chat.features().composer.draft_dirty);
    x.chat.features().composer.save_composer_draft();
    EXPECT_TRUE(x.chat.features().composer.draft_dirty);
    EXPECT_EQ(x.chat.features().composer.drafts.at(kPeer), "keep me");
    x.refuse({});
    x.chat.features().composer.save_composer_draft();
    EXPECT_FALSE(x.chat.features().composer.draft_dirty);
    // One entry for two calls: the refused attempt is not among the accepted ones.
    EXPECT_EQ(x.f.worker().accepted_kinds(), std::vector<K>{K::SaveConversationDraft});
}

// A report combines two results from the same messages: the ids of other people's newest messages,
// cut at 100, and the highest usable sequence, for which one's own messages count as well.
TEST(ReadReports, TheHundredNewestIdsAndTheHighestSequence) {
    ConversationFixture x;
    auto& messages = x.chat.session.stored_messages[kPeer];
    messages.clear();
    for (std::uint64_t seq = 1; seq <= 150; ++seq) {
        messages.push_back(numbered(kPeer, kOther, seq));
    }
    // One's own message raises read_seq to 151, but its id must stay out of the list, which
    // therefore starts at 90150.
    messages.push_back(numbered(kPeer, kMe, 151));
    // Neither a message without a numeric id nor one beyond the report's range counts.
    ChatMessage unsent = message(kPeer, kOther, 0);
    unsent.id = "local-1";
    messages.push_back(unsent);
    // The id is numeric, so only the sequence rules this message out: 2^32 is one more than 32
    // bits can hold.
    ChatMessage too_far = numbered(kPeer, kOther, 0);
    too_far.seq = 1ull << 32;
    // Placed just before the unsent message, so the list ends in two entries that do not count.
    // Taking the last message's sequence would give 0 instead of 151.
    messages.insert(messages.end() - 1, too_far);
    x.row(kPeer).unread = 150;

    x.chat.features().timeline.send_read_receipts();
    const auto reports = x.f.worker().requests<WorkerRequest::MarkConversationRead>();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]->conversation, kPeer);
    EXPECT_EQ(reports[0]->read_seq, 151u);
    ASSERT_EQ(reports[0]->message_ids.size(), 100u);
    EXPECT_EQ(reports[0]->message_ids.front(), "90150");
    // Newest first, 100 ids from 90150 down to 90051; 90050 and older are cut off, though read_seq
    // covers them.
    EXPECT_EQ(reports[0]->message_ids.back(), "90051");
    // Once the worker accepts the report, the row's unread count drops to 0, the read cursor moves
    // to 151 and the queue is empty, without waiting for an answer event.
    EXPECT_EQ(x.row(kPeer).unread, 0u);
    EXPECT_EQ(x.chat.session.read_cursor(kPeer), 151u);
    EXPECT_TRUE(x.chat.features().timeline.read_reports.empty());
    EXPECT_FALSE(x.chat.features().timeline.read_receipts_pending);
}

// Reports are queued per conversation and leave the queue only when the worker accepts them. Until
// then read_receipts_pending stays set.
TEST(ReadReports, ARefusedReportStaysQueuedForTheNextFlush) {
    ConversationFixture x;
    // An older refused report of another conversation is flushed with the new one.
    x.chat.features().timeline.read_reports[kGroup] = ReadReport{{"70001"}, 3};
    x.refuse({K::MarkConversationRead});
    x.chat.features().timeline.send_read_receipts();
    EXPECT_EQ(x.chat.features().timeline.read_reports.at(kPeer), (ReadReport{{"90005"}, 5}));
    EXPECT_TRUE(x.chat.features().timeline.read_reports.contains(kGroup));
    EXPECT_TRUE(x.chat.features().timeline.read_receipts_pending);

    // A lower report does not replace the queued one; a higher one does.
    x.chat.session.stored_messages[kPeer] = {numbered(kPeer, kOther, 4)};
    x.chat.features().timeline.send_read_receipts();
    EXPECT_EQ(x.chat.features().timeline.read_reports.at(kPeer), (ReadReport{{"90005"}, 5}));
    // Now the highest sequence is 8, above the queued 5, so the entry is replaced by a report
    // built from the messages as they stand: 90008 and 90005, newest first.
    x.chat.session.stored_messages[kPeer] = {numbered(kPeer, kOther, 5),
                                             numbered(kPeer, kOther, 8)};
    x.chat.features().timeline.send_read_receipts();
    EXPECT_EQ(x.chat.features().timeline.read_reports.at(kPeer),
              (ReadReport{{"90008", "90005"}, 8}));

    x.refuse({});
    x.f.worker().clear();
    // Following the bottom again is enough to flush. Both queued reports go out, the one for kPeer
    // and the older one for kGroup, hence two requests of one kind.
    x.chat.features().timeline.set_follow_bottom(true);
    EXPECT_EQ(x.f.worker().accepted_kinds(),
              (std::vector<K>{K::MarkConversationRead, K::MarkConversationRead}));
    EXPECT_TRUE(x.chat.features().timeline.read_reports.empty());
    EXPECT_FALSE(x.chat.features().timeline.read_receipts_pending);
}

// A message without a numeric id and sequence gives nothing to report. Whether the report stays
// owed then depends on the row: with 3 unread it does, with 0 there is nothing left to wait for.
TEST(ReadReports, OnlyPendingMessagesSendNothing) {
    for (const std::uint64_t unread : {0u, 3u}) {
        ConversationFixture x;
        ChatMessage pending = message(kPeer, kOther, 0);
        pending.id = "local-7";
        x.chat.session.stored_messages[kPeer] = {pending};
        x.row(kPeer).unread = unread;
        // Starts as the opposite of what is expected, so the call has to change the flag in both
        // rounds: true to false for 0 unread, false to true for 3.
        x.chat.features().timeline.read_receipts_pending = unread == 0;
        x.chat.features().timeline.send_read_receipts();
        EXPECT_TRUE(x.f.worker().submitted.empty());
        EXPECT_EQ(x.chat.features().timeline.read_receipts_pending, unread != 0);
    }
}

}  // namespace
}  // namespace mirvok::window::test
