// Recalls, edits, deletions and clears fed through the window's event path, as tables: each
// change against the open composer and against the composer kept for the conversation left, the
// edit save's results, the selection and the unseen list, the local copy of a deletion made
// elsewhere, the image viewer of a changed message and the confirmations a clear closes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "dialog_probe.hpp"
#include "mirvok-window/chat/selection_bar.hpp"
#include "mirvok-window/message_changes/message_changes_feature.hpp"
#include "mirvok-window/message_flow/message_rules.hpp"
#include "preview_fixture.hpp"

// A namespace of its own: the unity build joins this file with the composer's tests.
namespace mirvok::window::test::changes {
namespace {

// The tests share one shape: a factory builds an event, a fresh ChangesFixture is put into the
// state under test, the event goes through the window's apply, and the composer, timeline, dialogs
// and fake worker are read back. Events are built again for each run because apply takes ownership
// of them. Where a case runs both open and kept, leaving the conversation between set-up and event
// moves the composer into its stash, so the same change is checked against both holders of the
// state.
constexpr const char* kFailure = "请输入有效的消息正文";

// Id and sequence stay as they were, so the copy is matched to the loaded message; the changed
// type and the emptied text are what mark the recall.
ChatMessage recalled_copy(const ChatMessage& m) {
    ChatMessage copy = m;
    copy.content_type = 1006;
    copy.text.clear();
    return copy;
}

// The content type is left alone, which is what separates this copy from a recalled one when both
// arrive as the same kind of update.
ChatMessage edited_copy(const ChatMessage& m, std::string text) {
    ChatMessage copy = m;
    copy.text = std::move(text);
    copy.edited = true;
    return copy;
}

// The quote carries the message's id and its sequence. Deletions and recalls name the id, while a
// clear gives just an upper sequence.
ReplyQuote quote_of(const ChatMessage& m) {
    return ReplyQuote{m.id, m.seq, m.sender, "小李", m.text, std::nullopt};
}

using MakeEvent = std::function<core::EventPtr()>;

// A null text stands for a recall and a string for an edit, so one event type covers both outcomes
// in the tables.
MakeEvent extras(std::string id, std::optional<std::string> text) {
    return [id, text] {
        return std::make_unique<WorkerEvent::MessageExtrasSynced>(
            kPeer, std::vector<core::MessageExtraChange>{{id, text}});
    };
}
// The message is captured by value because the case tables outlive the temporaries that they are
// built from.
MakeEvent updated(ChatMessage m) {
    return [m] { return std::make_unique<WorkerEvent::MessageUpdated>(m); };
}
MakeEvent page(std::vector<ChatMessage> messages) {
    return [messages] {
        return std::make_unique<WorkerEvent::HistoryPageLoaded>(std::nullopt, kPeer, messages);
    };
}
// This event reports a deletion made on another device, so besides changing the window it has to
// lead to a request for the local store.
MakeEvent deleted(std::vector<std::string> ids) {
    return [ids] { return std::make_unique<WorkerEvent::MessagesDeleted>(kPeer, ids); };
}
// The same ids as in deleted(), but for a deletion that the local store already holds, so no
// further request is expected.
MakeEvent deleted_here(std::vector<std::string> ids) {
    return [ids] { return std::make_unique<WorkerEvent::MessagesDeletedLocally>(kPeer, ids); };
}
// The bound is inclusive: with the fixture's 5, 6 and 7, cleared(6) reaches 5 and 6 and leaves 7.
MakeEvent cleared(std::uint64_t through) {
    return [through] { return std::make_unique<WorkerEvent::HistoryCleared>(kPeer, through); };
}

// The peer open with others' 5, the user's 6 and 7 loaded.
struct ChangesFixture : ConversationFixture {
    // These references are bound after the base class has built the window, and they follow the
    // live features, so a test can read them again after an event without fetching them anew.
    ComposerFeature& state = chat.features().composer;
    TimelineFeature& timeline = chat.features().timeline;
    const ChatMessage theirs = numbered(kPeer, kOther, 5);
    const ChatMessage mine = numbered(kPeer, kMe, 6);
    const ChatMessage later = numbered(kPeer, kMe, 7);

    // The messages go straight into the session without an event, so the worker sees no traffic
    // from the set-up.
    ChangesFixture() { chat.session.stored_messages[kPeer] = {theirs, mine, later}; }

    // Selecting another conversation is what moves the peer's composer into the stash, so text,
    // quote or edit must be in place before this call.
    void leave() { chat.select_conversation(kGroup, false, true); }
    // Null means that the stash has no entry for the peer. The pointer dies with its entry, so
    // call this again after an event that may drop it.
    const ComposerStash* kept() const {
        const auto entry = state.composer_stash.find(kPeer);
        return entry == state.composer_stash.end() ? nullptr : &entry->second;
    }
    // Editing `target` with "hello" typed before the edit began and "新文字" typed for it.
    void edit(const ChatMessage& target) {
        // The order matters: "hello" has to be in the composer when the edit begins, since that is
        // the text brought back when the edit ends.
        type("hello");
        state.edit_selected_message(target);
        type("新文字");
    }
    // Counts the requests handed to the worker, including refused ones, as the full queue test
    // shows by expecting 1 for a refused copy.
    std::size_t local_deletes() {
        return f.worker().requests<WorkerRequest::DeleteMessagesLocally>().size();
    }
};

TEST(MessageChanges, ARecalledOrRemovedMessageLosesItsReplyQuote) {
    // The probe just lends its messages to the event table. Each run has its own fixture whose
    // messages carry the same ids, so the events fit there too.
    ChangesFixture probe;
    const ChatMessage& theirs = probe.theirs;
    struct Case {
        const char* name;
        MakeEvent event;
        bool cleared;
    };
    const std::vector<Case> cases = {
        {"recalled by an extras sync", extras(theirs.id, std::nullopt), true},
        {"edited by an extras sync", extras(theirs.id, "新的"), false},
        {"recalled by an update", updated(recalled_copy(theirs)), true},
        {"recalled as the type-0 text", updated([&] {
             ChatMessage m = theirs;
             // This form of recall lacks type 1006, so it has to be recognised by its text.
             m.content_type = 0;
             m.text = "[消息已撤回]";
             return m;
         }()),
         true},
        {"an update that is no recall", updated(edited_copy(theirs, "改过")), false},
        {"recalled inside a history page", page({probe.mine, recalled_copy(theirs)}), true},
        {"a page that holds it unchanged", page({theirs}), false},
        {"deleted on another device", deleted({theirs.id}), true},
        {"deleted here", deleted_here({theirs.id}), true},
        {"another message deleted", deleted({probe.mine.id}), false},
        {"cleared through its sequence", cleared(5), true},
        {"cleared below it", cleared(4), false},
    };
    for (const Case& c : cases) {
        for (const bool left : {false, true}) {
            // The empty draft matters for the kept composer: there the quote alone keeps the stash
            // entry alive. With the 12 events and the two places this makes 48 runs.
            for (const std::string draft : {"草稿", ""}) {
                SCOPED_TRACE(std::string(c.name) + (left ? ", kept" : ", open") +
                             " draft=" + draft);
                ChangesFixture x;
                x.type(draft);
                // The quote is set before leaving, so that in the kept runs it travels into the
                // stash together with the draft.
                x.state.reply_quote = quote_of(x.theirs);
                if (left) {
                    x.leave();
                    // Holds for the empty draft as well: a quote without text is enough for an
                    // entry.
                    ASSERT_NE(x.kept(), nullptr);
                }
                x.f.apply(c.event());
                if (!left) {
                    EXPECT_EQ(x.state.reply_quote.has_value(), !c.cleared);
                    EXPECT_EQ(x.composer(), draft);
                } else if (c.cleared && draft.empty()) {
                    EXPECT_EQ(x.kept(), nullptr) << "an entry with nothing left goes";
                } else {
                    // The entry survives if either part is left. With "草稿" and a recall, the quote
                    // goes and the text stays; with "" and an unrelated change, the quote stays.
                    ASSERT_NE(x.kept(), nullptr);
                    EXPECT_EQ(x.kept()->reply_quote.has_value(), !c.cleared);
                    EXPECT_EQ(x.kept()->text, draft);
                }
            }
        }
    }
}

TEST(MessageChanges, AChangedMessageEndsItsEditAndTheTextFromBeforeReturns) {
    ChangesFixture probe;
    const ChatMessage& mine = probe.mine;
    ChatMessage unsent = mine;
    // Sequence 0 marks a copy without a server position. It must not count as being below a bound,
    // or cleared(6) would end its edit because 0 is less than 6.
    unsent.seq = 0;
    struct Case {
        const char* name;
        MakeEvent event;
        bool ended;
        // Empty means the fixture's own message 6. Just the last case edits another copy, the one
        // whose sequence is 0.
        std::optional<ChatMessage> target = std::nullopt;
    };
    const std::vector<Case> cases = {
        {"its update, no recall", updated(edited_copy(mine, "改过")), true},
        {"another message's update", updated(edited_copy(probe.later, "改过")), false},
        {"recalled by an extras sync", extras(mine.id, std::nullopt), true},
        {"edited by an extras sync", extras(mine.id, "别处改的"), false},
        {"recalled inside a history page", page({recalled_copy(mine)}), true},
        {"deleted here", deleted_here({mine.id}), true},
        {"deleted on another device", deleted({mine.id}), true},
        {"cleared at its sequence", cleared(6), true},
        {"cleared below it", cleared(5), false},
        {"cleared, the edited copy has no sequence", cleared(6), false, unsent},
    };
    for (const Case& c : cases) {
        for (const bool left : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (left ? ", kept" : ", open"));
            ChangesFixture x;
            x.edit(c.target.value_or(x.mine));
            // Checked before the event, so that a refused edit cannot pass for one that the event
            // ended.
            ASSERT_TRUE(x.state.edit_target.has_value());
            if (left) {
                x.leave();
                ASSERT_NE(x.kept(), nullptr);
            }
            x.f.apply(c.event());
            if (left) {
                ASSERT_NE(x.kept(), nullptr) << "the text from before the edit stays";
                EXPECT_EQ(x.kept()->edit.has_value(), !c.ended);
                // The kept text is the one from before the edit in both outcomes. The text typed
                // for the edit is held apart from it and comes back with the edit.
                EXPECT_EQ(x.kept()->text, "hello");
                // Going back loads the stash into the composer, so the two checks below serve the
                // open and the kept runs alike.
                x.chat.select_conversation(kPeer, false, true);
            }
            EXPECT_EQ(x.state.edit_target.has_value(), !c.ended);
            EXPECT_EQ(x.composer(), c.ended ? "hello" : "新文字");
        }
    }
}

// The worker answers an accepted save once. 103 ends the save first, so "正在保存修改…" ends even
// for an edit cancelled meanwhile, and then touches no composer; 104 counts only for that
// message's save in flight.
TEST(MessageChanges, AnEditSavesResultEndsTheSave) {
    struct Case {
        // In the columns, saving puts message 6 into edits_saving, cancelled_first drops the edit
        // before the answer, refused picks the failure event over the update, and editing says
        // whether the edit is still there afterwards.
        const char* name;
        bool saving;
        bool cancelled_first;
        bool refused;
        bool editing;
        std::optional<std::string> notice;
    };
    const std::vector<Case> cases = {
        {"refused while saving", true, false, true, true, kFailure},
        {"refused with no save in flight", false, false, true, true, std::nullopt},
        {"saved", true, false, false, false, std::nullopt},
        {"saved after a cancel", true, true, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        for (const bool left : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (left ? ", kept" : ", open"));
            ChangesFixture x;
            x.edit(x.mine);
            // Another message's save stays through both results.
            x.state.edits_saving[kPeer].insert(x.later.id);
            if (c.saving) {
                x.state.edits_saving[kPeer].insert(x.mine.id);
            }
            if (c.cancelled_first) {
                // Cancelling brings "hello" back, and the next line replaces it. The result that
                // arrives later must leave this newer text alone.
                x.state.cancel_message_edit();
                x.type("后来的");
            }
            if (left) {
                x.leave();
            }
            if (c.refused) {
                // The failure text travels in the event and is expected as the composer's notice,
                // but just when a save of this message was in flight.
                x.f.apply(std::make_unique<WorkerEvent::MessageEdited>(kPeer, x.mine.id,
                                                                       std::string(kFailure)));
            } else {
                x.f.apply(updated(edited_copy(x.mine, "新文字"))());
            }
            // Comparing the whole set shows two things at once: message 6 has left it, and the
            // save of message 7 is still there.
            EXPECT_EQ(x.state.edits_saving.at(kPeer), std::unordered_set<std::string>{x.later.id});
            if (left) {
                const ComposerStash* kept = x.kept();
                ASSERT_NE(kept, nullptr);
                EXPECT_EQ(kept->edit.has_value(), c.editing);
                if (kept->edit) {
                    EXPECT_EQ(kept->edit->notice, c.notice);
                }
                x.chat.select_conversation(kPeer, false, true);
            }
            EXPECT_EQ(x.state.edit_target.has_value(), c.editing);
            // In the kept run the notice was stored with the edit, so it has to reappear here
            // after the return to the conversation.
            EXPECT_EQ(x.state.composer_notice, c.notice);
            // Expected false even in the refused cases, where edit_target is still set, so the two
            // must not be used in place of one another.
            EXPECT_FALSE(x.state.edit_target_present());
            // Three outcomes: text typed after a cancel stays, a refused edit keeps its own text
            // for another try, and a finished edit gives "hello" back.
            EXPECT_EQ(x.composer(), c.cancelled_first ? "后来的" : c.editing ? "新文字" : "hello");
        }
    }
}

// Deleted on another device, the local store follows with one 92 carrying the ids; deleted here,
// it already has. Either way the ids leave the open conversation's selection and unseen list.
TEST(MessageChanges, DeletionsLeaveTheSelectionAndADeletionElsewhereReachesTheStore) {
    struct Case {
        const char* name;
        bool elsewhere;
        bool open;
    };
    const std::vector<Case> cases = {
        {"elsewhere, open", true, true},
        {"elsewhere, not open", true, false},
        {"here, open", false, true},
        {"here, not open", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChangesFixture x;
        x.timeline.selected_message_ids = {x.theirs.id, x.mine.id};
        // Each entry pairs an id with its sequence. Message 5 is in both lists and message 7 just
        // in this one, so a removal from the wrong list would show.
        x.timeline.unseen_new_messages = {{x.theirs.id, 5}, {x.later.id, 7}};
        if (!c.open) {
            // Assigned directly instead of through select_conversation, so no switch runs and the
            // lists can change through the event alone.
            x.chat.session.open_conversation = kGroup;
        }
        // The second id belongs to no loaded message. It must still be in the request, because the
        // store may know messages that the window has not loaded.
        const std::vector<std::string> ids = {x.theirs.id, "88888"};
        x.f.apply(c.elsewhere ? deleted(ids)() : deleted_here(ids)());
        const auto copies = x.f.worker().requests<WorkerRequest::DeleteMessagesLocally>();
        // An assertion rather than an expectation, since the next lines index the list.
        ASSERT_EQ(copies.size(), c.elsewhere ? 1u : 0u);
        if (c.elsewhere) {
            EXPECT_EQ(copies[0]->conversation, kPeer);
            EXPECT_EQ(copies[0]->message_ids, ids);
        }
        if (c.open) {
            EXPECT_EQ(x.timeline.selected_message_ids, std::unordered_set<std::string>{x.mine.id});
            EXPECT_EQ(x.timeline.unseen_new_messages,
                      (std::vector<UnseenMessage>{{x.later.id, 7}}));
        } else {
            // Both lists describe the conversation on screen, so a deletion in another one leaves
            // them whole even when an id matches.
            EXPECT_EQ(x.timeline.selected_message_ids.size(), 2u);
            EXPECT_EQ(x.timeline.unseen_new_messages.size(), 2u);
        }
    }
}

// A full queue refuses the local copy; nothing else of the deletion changes.
TEST(MessageChanges, ARefusedLocalCopyChangesNothingElse) {
    ChangesFixture x;
    x.refuse({K::DeleteMessagesLocally});
    x.timeline.selected_message_ids = {x.theirs.id};
    x.f.apply(deleted({x.theirs.id})());
    // The request was offered once and refused. The fake worker records it all the same, and the
    // window does not offer it again.
    EXPECT_EQ(x.local_deletes(), 1u);
    EXPECT_TRUE(x.timeline.selected_message_ids.empty());
}

TEST(MessageChanges, RecallsAndClearsLeaveTheSelection) {
    ChangesFixture probe;
    struct Case {
        const char* name;
        MakeEvent event;
        // The ids that remain selected after the event, not the ones removed.
        std::unordered_set<std::string> left_selected;
    };
    // The fixtures in the loop give their messages the same ids as the probe, so these three
    // strings serve as selection and as expectation.
    const std::string t = probe.theirs.id, m = probe.mine.id, l = probe.later.id;
    const std::vector<Case> cases = {
        {"recalled by an extras sync", extras(t, std::nullopt), {m, l}},
        {"edited by an extras sync", extras(t, "新的"), {t, m, l}},
        {"recalled by an update", updated(recalled_copy(probe.theirs)), {m, l}},
        {"an update that is no recall", updated(edited_copy(probe.mine, "改")), {t, m, l}},
        {"cleared through 6", cleared(6), {l}},
        {"another conversation cleared",
         [] { return std::make_unique<WorkerEvent::HistoryCleared>(kGroup, 99); },
         {t, m, l}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChangesFixture x;
        x.timeline.selected_message_ids = {t, m, l};
        x.f.apply(c.event());
        EXPECT_EQ(x.timeline.selected_message_ids, c.left_selected);
    }
}

// A clear the conversation's clear cursor already reaches changes nothing in the window.
TEST(MessageChanges, AClearAlreadyAppliedIsSkipped) {
    ChangesFixture x;
    x.edit(x.mine);
    x.state.reply_quote = quote_of(x.theirs);
    x.timeline.selected_message_ids = {x.theirs.id};
    x.timeline.unseen_new_messages = {{x.theirs.id, 5}};
    // The cursor equals the bound of the clear. Messages 5 and 6 would both be reached by it, so
    // whatever survives below survives because of the cursor.
    x.chat.session.clear_cursors[kPeer] = 6;
    x.f.apply(cleared(6)());
    EXPECT_TRUE(x.state.edit_target.has_value());
    EXPECT_TRUE(x.state.reply_quote.has_value());
    EXPECT_EQ(x.timeline.selected_message_ids.size(), 1u);
    EXPECT_EQ(x.timeline.unseen_new_messages.size(), 1u);
}

// A forward dialog still open for a cleared message closes with nothing posted.
TEST(MessageChanges, AClearClosesTheForwardDialogOfAClearedMessage) {
    struct Case {
        const char* name;
        ConversationKey cleared;
        std::uint64_t through;
        bool closes;
    };
    const std::vector<Case> cases = {
        {"cleared through its sequence", kPeer, 5, true},
        {"cleared below it", kPeer, 4, false},
        {"another conversation cleared", kGroup, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChangesFixture x;
        std::optional<ForwardDialogSlot>& forward =
            x.chat.features().workspace.overlays.forward_dialog;
        // The dialog is matched by its source message, here 5 of the peer. The third case clears
        // kGroup through 9, and the slot's first field being kGroup does not close it.
        forward = ForwardDialogSlot{kGroup, x.theirs};
        x.f.apply(std::make_unique<WorkerEvent::HistoryCleared>(c.cleared, c.through));
        EXPECT_EQ(forward.has_value(), !c.closes);
        EXPECT_TRUE(x.f.worker().submitted.empty());
    }
}

// A confirmation still open for a message the clear reaches closes as a cancel does: its OK,
// pressed afterwards, posts nothing. One only about later messages, unsent copies or another
// conversation stays open and still posts.
TEST(MessageChanges, AClearClosesTheOpenConfirmationsOfClearedMessages) {
    using Ask = std::function<void(ChangesFixture&)>;
    // A pointer to member picks the message from the fixture of the current run, since the table
    // is built before that fixture exists.
    const auto recall = [](const ChatMessage ChangesFixture::*which) -> Ask {
        return [which](ChangesFixture& x) {
            x.chat.features().message_menu.on_message_menu_action(x.*which, action::kRecall, "我",
                                                                  false);
        };
    };
    const auto delete_selected = [](std::vector<std::uint64_t> seqs) -> Ask {
        return [seqs](ChangesFixture& x) {
            std::vector<ChatMessage> picked;
            for (const std::uint64_t seq : seqs) {
                // The messages are built on the spot and need not be loaded, which allows sequence
                // 8 and the unsent 0.
                picked.push_back(numbered(kPeer, kMe, seq));
            }
            // The dialog is registered in the timeline's message_confirmations, which ties a later
            // clear to the confirmations still open.
            confirm_delete_selected_messages(x.chat, x.chat, x.timeline.message_confirmations,
                                             picked);
        };
    };
    struct Case {
        const char* name;
        Ask ask;
        ConversationKey cleared;
        std::uint64_t through;
        bool closes;
        K kind;
    };
    const std::vector<Case> cases = {
        {"a recall at the cleared sequence", recall(&ChangesFixture::mine), kPeer, 6, true,
         K::RevokeMessage},
        {"a recall one past it", recall(&ChangesFixture::later), kPeer, 6, false, K::RevokeMessage},
        {"a recall, another conversation cleared", recall(&ChangesFixture::mine), kGroup, 99, false,
         K::RevokeMessage},
        {"a selection with one message inside", delete_selected({7, 5}), kPeer, 6, true,
         K::DeleteMessages},
        {"a selection past it", delete_selected({7, 8}), kPeer, 6, false, K::DeleteMessages},
        {"an unsent copy", delete_selected({0}), kPeer, 6, false, K::DeleteMessages},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChangesFixture x;
        c.ask(x);
        // Guarded pointers turn null when Qt deletes the object, so the checks after the clear do
        // not touch a dead dialog.
        QPointer<QDialog> dialog = shown_dialog(*x.f.window, QStringLiteral("confirm-dialog"));
        ASSERT_FALSE(dialog.isNull());
        QPointer<QAbstractButton> ok =
            dialog->findChild<QAbstractButton*>(QStringLiteral("confirm-dialog-confirm"));
        ASSERT_FALSE(ok.isNull());
        // Drops what opening the dialog may have posted, so that kinds() below shows just what
        // follows the clear.
        x.f.worker().clear();
        x.f.apply(std::make_unique<WorkerEvent::HistoryCleared>(c.cleared, c.through));
        // A hidden dialog awaiting deletion counts as closed, as does one already deleted.
        EXPECT_EQ(!dialog.isNull() && dialog->isVisible(), !c.closes);
        // A closed dialog can outlive its closing until the event loop deletes it. If the button
        // is still there, its click must post nothing.
        if (ok) {
            ok->click();
        }
        EXPECT_TRUE(run_until([&] { return dialog.isNull(); }));
        // One message inside the bound is enough to drop the whole request: the selection of 7 and
        // 5 posts nothing after a clear through 6.
        EXPECT_EQ(x.kinds(), c.closes ? std::vector<K>{} : std::vector<K>{c.kind});
    }
}

// Within means the same conversation and a sequence from 1 to the bound inclusive. For bound 9,
// sequence 9 is inside, 10 is past it, and 0 is outside although it is smaller.
TEST(MessageChanges, SequenceWithin) {
    struct Case {
        ConversationKey conversation;
        std::uint64_t seq;
        std::uint64_t bound;
        bool within;
    };
    const std::vector<Case> cases = {
        {kPeer, 1, 1, true},   {kPeer, 5, 9, true},  {kPeer, 9, 9, true},
        {kPeer, 10, 9, false}, {kPeer, 0, 9, false}, {kGroup, 5, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seq);
        ChatMessage m = numbered(c.conversation, kOther, c.seq);
        EXPECT_EQ(sequence_within(m, kPeer, c.bound), c.within);
    }
}

// The image viewer of a recalled or deleted message closes; another message's change leaves it.
TEST(MessageChanges, TheViewerOfAChangedMessageCloses) {
    struct Case {
        const char* name;
        // The event is made from the message shown, because that message is created inside the
        // loop, after the table.
        std::function<core::EventPtr(const ChatMessage&)> event;
        bool closes;
    };
    const std::vector<Case> cases = {
        {"recalled by an extras sync",
         [](const ChatMessage& m) { return extras(m.id, std::nullopt)(); }, true},
        {"recalled by an update", [](const ChatMessage& m) { return updated(recalled_copy(m))(); },
         true},
        {"deleted on another device", [](const ChatMessage& m) { return deleted({m.id})(); }, true},
        {"another message recalled", [](const ChatMessage&) { return extras("1", std::nullopt)(); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewFixture x;
        const ChatMessage shown = attachment_message(7, 2, "media/changed");
        x.load({shown});
        // The PreviewedMessage with the conversation and sequence 7 links the viewer to the
        // message, so a change of that message can find it.
        x.opening.open_attachment_preview(AttachmentRef{
            2, "media/changed", "photo.jpg", PreviewedMessage{kPeer, 7}, {}, nullptr});
        ASSERT_TRUE(x.viewer_opens());
        x.apply(c.event(shown));
        if (c.closes) {
            // The window goes away through the event loop, so the test waits for it instead of
            // looking at once.
            EXPECT_TRUE(run_until([&] { return x.opening.image_viewer_window() == nullptr; }));
            EXPECT_FALSE(x.preview().has_value());
        } else {
            // Gives a mistaken close time to happen; checking at once would pass even if the
            // viewer were about to go.
            run_briefly();
            EXPECT_NE(x.opening.image_viewer_window(), nullptr);
        }
    }
}

}  // namespace
}  // namespace mirvok::window::test::changes
