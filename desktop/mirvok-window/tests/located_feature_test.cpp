// Following a pointer through the window on a fake worker: a loaded target is scrolled to on the
// next frame and opens nothing; any other opens the context from the session's messages or asks
// the service (or the local cache) for it; answers for another target or of the other kind are
// dropped; a reminder jump completes the mention reminders of the message it found; closing
// returns to the conversation.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QKeyEvent>
#include <QStackedWidget>

#include <QTimer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "conversation_fixture.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok-window/located/located_feature.hpp"
#include "pane_fixture.hpp"

namespace mirvok::window::test::located_feature {
namespace {

// Follows a jump to a message from the call that starts it to the context on screen. A target the
// timeline already holds is scrolled to; otherwise a context opens and is filled from the session
// or by a worker event, which the tests hand over themselves. LocatedFixture works on the feature
// and its recorded requests alone, while the tests with PaneFixture render the pane and use its
// widgets. Between a request and its answer the context is loading, and much of what is checked
// here concerns changes arriving in that interval or after it.
std::vector<ChatMessage> numbered_run(std::uint64_t first, std::uint64_t last) {
    std::vector<ChatMessage> rows;
    for (std::uint64_t seq = first; seq <= last; ++seq) {
        rows.push_back(numbered(kPeer, kOther, seq));
    }
    return rows;
}

// Empty both when there is no context and when it has no messages, so a test that has to tell
// loading from failure must look at the state too.
std::vector<std::uint64_t> context_seqs(const LocatedFeature& located) {
    std::vector<std::uint64_t> out;
    if (located.context && located.context->messages()) {
        for (const ChatMessage& m : *located.context->messages()) {
            out.push_back(m.seq);
        }
    }
    return out;
}

// The two references point into the chat window's features. The base is constructed before them,
// so chat already exists when they are bound.
struct LocatedFixture : ConversationFixture {
    LocatedFeature& located = chat.features().located;
    TimelineFeature& timeline = chat.features().timeline;

    // The open conversation's confirmed messages first..last, in the timeline as a render
    // leaves it, scrolled to its end.
    void load(std::uint64_t first, std::uint64_t last) {
        chat.session.stored_messages[kPeer] = numbered_run(first, last);
        // The revision and span are read after the messages are stored, so the sync gets the
        // values that belong to the new list.
        const auto [revision, span] = chat.session.timeline_revision(kPeer);
        timeline.timeline.sync_with_messages(kPeer, chat.session.conversation_messages(kPeer),
                                             false, true, revision, span);
    }

    // Builds the worker's answer, as a service event or a cache event. Page, key and sequence are
    // chosen independently, which lets a test send an answer that doesn't match the open context.
    core::EventPtr answer(std::uint64_t seq, std::vector<ChatMessage> page, bool local = false,
                          const ConversationKey& key = kPeer) {
        if (local) {
            return std::make_unique<WorkerEvent::MessageLocatedLocally>(std::move(page), key, seq);
        }
        return std::make_unique<WorkerEvent::MessageLocated>(std::move(page), key, seq);
    }
};

TEST(LocatedFeature, ALoadedTargetScrollsTheTimelineAndOpensNothing) {
    LocatedFixture x;
    x.load(1, 10);
    x.located.locate_message(kPeer, 3, false, false);  // an earlier popup
    x.located.open_message_context(kPeer, 7, false);
    // The popup opened above must be gone: a jump inside the timeline would otherwise happen
    // behind it.
    EXPECT_FALSE(x.located.context);
    EXPECT_FALSE(x.timeline.follow_newest);
    EXPECT_EQ(x.timeline.timeline.scroll_target, 7u);
    // The next frame puts the target's row at the top: item 0 is the history header.
    EXPECT_TRUE(run_until([&] { return x.timeline.timeline.logical_scroll_top().item == 7; }));
    // Neither the popup nor the jump needed the worker, as the session held both targets.
    EXPECT_TRUE(x.f.worker().submitted.empty());
}

TEST(LocatedFeature, AMovedTargetIsNotScrolledTo) {
    LocatedFixture x;
    x.load(1, 10);
    x.located.open_message_context(kPeer, 7, false);
    // The scroll waits for the next frame, and the anchor is withdrawn before that frame comes.
    // The waiting step has to notice this and leave the list alone.
    x.located.clear_located_anchor();
    x.located.open_message_context(kGroup, 3, false);  // not the open conversation: nothing
    bool later = false;
    // The zero timer gives the event loop a turn in which a leftover scroll could still run;
    // checking straight away would prove nothing.
    QTimer::singleShot(0, [&] { later = true; });
    EXPECT_TRUE(run_until([&] { return later; }));
    EXPECT_TRUE(x.timeline.timeline.at_end());
}

TEST(LocatedFeature, OpeningAsksTheWorkerUnlessTheSessionHoldsTheTarget) {
    // An empty posted list means the context was settled without the worker, either from the
    // session or by failing at once. Target 4 of 10 sits at position 3, so the slice covers 1 to
    // 10; target 41 of 100 sits at position 40 and gets 36 to 65, five before it and 24 after.
    const struct {
        const char* name;
        std::uint64_t loaded;  // confirmed messages 1..loaded
        std::uint64_t cleared;
        std::uint64_t target;
        bool shown_inline;
        bool local;
        bool refused;
        std::vector<K> posted;
        std::uint64_t first_row;  // the context from the session: sequences first..last
        std::uint64_t last_row;
        std::string failure;
        std::string status;
    } cases[] = {
        {"3 of 10 from the session", 10, 0, 4, false, false, false, {}, 1, 10, "", ""},
        {"40 of 100 from the session", 100, 0, 41, false, false, false, {}, 36, 65, "", ""},
        {"the service", 10, 0, 30, true, false, false, {K::LocateMessage}, 0, 0, "", ""},
        {"the local cache", 10, 0, 30, true, true, false, {K::LocateMessageLocally}, 0, 0, "", ""},
        {"refused",
         10,
         0,
         30,
         true,
         false,
         true,
         {K::LocateMessage},
         0,
         0,
         std::string(kLocatedBusyText),
         "后台任务繁忙，请稍后重试"},
        {"cleared", 10, 30, 30, true, false, false, {}, 0, 0, std::string(kLocatedClearedText), ""},
    };
    for (const auto& c : cases) {
        LocatedFixture x;
        x.chat.session.stored_messages[kPeer] = numbered_run(1, c.loaded);
        if (c.cleared) {
            x.chat.session.clear_cursors[kPeer] = c.cleared;
        }
        // A refused request is still recorded, so the row expects the kind to be listed and the
        // context to fail with the busy text.
        if (c.refused) {
            x.refuse({K::LocateMessage});
        }
        // A leftover text, so that the rows expecting an empty status prove that sending the
        // request wiped it.
        x.chat.session.status_text = "旧的";
        if (c.shown_inline) {
            x.located.open_message_context(kPeer, c.target, c.local);
        } else {
            // The rows whose target is in the session go through the popup call, because for a
            // loaded target open_message_context would scroll the timeline and open no context.
            x.located.locate_message(kPeer, c.target, false, false);
        }
        ASSERT_TRUE(x.located.context) << c.name;
        EXPECT_EQ(x.located.context->shown_inline, c.shown_inline) << c.name;
        EXPECT_EQ(x.kinds(), c.posted) << c.name;
        if (!c.failure.empty()) {
            EXPECT_EQ(x.located.context->state, LocatedState{LocatedFailed{c.failure}}) << c.name;
        } else if (c.posted.empty()) {
            std::vector<std::uint64_t> rows;
            for (std::uint64_t seq = c.first_row; seq <= c.last_row; ++seq) {
                rows.push_back(seq);
            }
            EXPECT_EQ(context_seqs(x.located), rows) << c.name;
            // reveal_index counts within the slice and not within the whole conversation: for
            // target 41 in 36 to 65 it is 5.
            EXPECT_EQ((*x.located.context->messages())[x.located.context->reveal_index].seq,
                      c.target)
                << c.name;
        } else {
            EXPECT_EQ(x.located.context->state, LocatedState{LocatedLoading{}}) << c.name;
        }
        // Rows settled without a request and without an expected status aren't checked, so nothing
        // is claimed about the old text there.
        if (!c.posted.empty() || !c.status.empty()) {
            EXPECT_EQ(x.chat.session.status_text, c.status) << c.name;
        }
    }
}

TEST(LocatedFeature, OnlyTheAnswerForItsTargetAndKindIsApplied) {
    // An answer has to agree with the context in conversation, sequence and kind; each of the last
    // four rows breaks exactly one of them.
    const struct {
        const char* name;
        bool local;
        bool answer_local;
        ConversationKey conversation;
        std::uint64_t seq;
        bool applied;
    } cases[] = {
        {"its own", false, false, kPeer, 30, true},
        {"its own, local", true, true, kPeer, 30, true},
        {"another sequence", false, false, kPeer, 31, false},
        {"another conversation", false, false, kGroup, 30, false},
        {"the other kind", false, true, kPeer, 30, false},
        {"the other kind, local", true, false, kPeer, 30, false},
    };
    for (const auto& c : cases) {
        LocatedFixture x;
        x.located.open_message_context(kPeer, 30, c.local);
        // The page holds message 30 in every row. A dropped answer is therefore dropped for its
        // key or its kind, and not because the target was missing from it.
        x.f.apply(x.answer(c.seq, numbered_run(25, 35), c.answer_local, c.conversation));
        ASSERT_TRUE(x.located.context) << c.name;
        // After a dropped answer the context is still there without messages, so the right answer
        // could still fill it.
        EXPECT_EQ(x.located.context->messages() != nullptr, c.applied) << c.name;
    }
    // A failure text from the worker is shown as it came.
    LocatedFixture x;
    x.located.open_message_context(kPeer, 30, false);
    x.f.apply(std::make_unique<WorkerEvent::MessageLocated>(unexpected<std::string>("消息不存在"),
                                                            kPeer, 30));
    EXPECT_EQ(x.located.context->state, LocatedState{LocatedFailed{"消息不存在"}});
}

TEST(LocatedFeature, AReminderJumpCompletesTheMentionsOfTheMessageItFound) {
    const struct {
        const char* name;
        std::vector<ChatMessage> page;
        std::vector<std::uint64_t> completed;
    } cases[] = {
        {"found", numbered_run(25, 35), {1, 3}},
        {"not on the page", numbered_run(31, 35), {}},
    };
    for (const auto& c : cases) {
        LocatedFixture x;
        // Only 1 and 3 qualify: same conversation, sequence 30, and a mention. Reminder 2 is
        // plain, 4 points at sequence 29 and 5 lies in another conversation.
        x.chat.session.reminder_list = {
            {kPeer, "提到你", 1, 30, true, true},
            {kPeer, "记得带相机", 2, 30, true, false},  // plain: its own "标为已处理"
            {kPeer, "又提到你", 3, 30, true, true},
            {kPeer, "别的消息", 4, 29, true, true},
            {kGroup, "别的会话", 5, 30, true, true},
        };
        // Remembers that the jump came from a reminder. It has to be set before the context opens
        // and must outlast the wait for the answer.
        x.located.reminder_locate_target = LocatedTarget{kPeer, 30};
        x.located.open_message_context(kPeer, 30, false);
        EXPECT_TRUE(x.located.reminder_locate_target) << c.name;
        x.f.apply(x.answer(30, c.page));
        // The remembered target is used up by the answer whether or not the message was found, so
        // a later answer can't complete reminders for it.
        EXPECT_FALSE(x.located.reminder_locate_target) << c.name;
        std::vector<std::uint64_t> completed;
        // The ids of all requests are joined, so it doesn't matter whether the mentions are
        // completed together or one by one.
        for (const auto* r : x.f.worker().requests<WorkerRequest::CompleteReminders>()) {
            completed.insert(completed.end(), r->reminder_ids.begin(), r->reminder_ids.end());
        }
        EXPECT_EQ(completed, c.completed) << c.name;
    }
    // A popup forgets the reminder: nothing is completed when it shows.
    LocatedFixture x;
    x.chat.session.reminder_list = {{kPeer, "提到你", 1, 30, true, true}};
    x.located.reminder_locate_target = LocatedTarget{kPeer, 30};
    // The same target as the remembered one, so it is the popup itself that makes the feature
    // forget the reminder.
    x.located.locate_message(kPeer, 30, false, false);
    x.f.apply(x.answer(30, numbered_run(25, 35)));
    EXPECT_TRUE(x.f.worker().requests<WorkerRequest::CompleteReminders>().empty());
}

TEST(LocatedFeature, ReturningClosesOnceAndReloadsAfterALocalContext) {
    const struct {
        bool shown_inline;
        bool local;
        bool reloads;
    } cases[] = {{true, true, true}, {true, false, false}, {false, false, false}};
    for (const auto& c : cases) {
        LocatedFixture x;
        // Taking the conversation out of the loaded set leaves room for a history load, so that
        // its absence in the last two rows means something.
        x.chat.features().history.requests.loaded.erase(kPeer);
        if (c.shown_inline) {
            x.located.open_message_context(kPeer, 30, c.local);
        } else {
            x.located.locate_message(kPeer, 30, false, false);
        }
        // Forgets the locate request made by opening; what is recorded afterwards comes from
        // returning.
        x.f.worker().clear();
        x.located.reminder_locate_target = LocatedTarget{kPeer, 30};
        // The result says whether there was a context to close, which is why the second call below
        // returns false.
        EXPECT_TRUE(x.located.return_to_conversation());
        EXPECT_FALSE(x.located.context);
        EXPECT_FALSE(x.located.reminder_locate_target);
        EXPECT_EQ(!x.f.worker().requests<WorkerRequest::LoadHistory>().empty(), c.reloads)
            << c.shown_inline << c.local;
        EXPECT_FALSE(x.located.return_to_conversation());
    }
}

TEST(LocatedFeature, AnotherConversationDropsTheContextAndItsTargets) {
    LocatedFixture x;
    x.located.reminder_locate_target = LocatedTarget{kPeer, 30};
    x.located.open_message_context(kPeer, 30, false);
    ASSERT_TRUE(x.located.context);
    // The context belongs to the conversation it was opened in, so choosing another one must drop
    // both it and the remembered reminder.
    x.chat.select_conversation(kGroup, false, true);
    EXPECT_FALSE(x.located.context);
    EXPECT_FALSE(x.located.reminder_locate_target);
    // Its late answer finds nothing to fill.
    x.f.apply(x.answer(30, numbered_run(25, 35)));
    EXPECT_FALSE(x.located.context);
}

TEST(LocatedFeature, LaterChangesOfItsConversationReachTheContext) {
    using Make = std::function<core::EventPtr()>;
    // The changes are kept as factories and not as events: an event is handed over when applied,
    // so it is made at the moment it is needed.
    const auto cleared = [](ConversationKey key, std::uint64_t through) -> Make {
        return [=] { return std::make_unique<WorkerEvent::HistoryCleared>(key, through); };
    };
    const auto deleted = [](std::vector<std::string> ids, bool here) -> Make {
        // The return type is written out because the two branches make pointers to different event
        // types, from which the compiler could not deduce a single one.
        return [=]() -> core::EventPtr {
            if (here) {
                return std::make_unique<WorkerEvent::MessagesDeletedLocally>(kPeer, ids);
            }
            return std::make_unique<WorkerEvent::MessagesDeleted>(kPeer, ids);
        };
    };
    const auto synced = [](ConversationKey key, std::string id, std::optional<std::string> text) {
        return Make([=] {
            return std::make_unique<WorkerEvent::MessageExtrasSynced>(
                key, std::vector<core::MessageExtraChange>{{id, text}});
        });
    };
    // Unlike a synced extra, which carries an id and a text, this event carries the whole message
    // with the edit or recall already applied to it.
    const auto updated = [](std::uint64_t seq, bool recall) {
        return Make([=] {
            ChatMessage m = numbered(kPeer, kOther, seq);
            if (recall) {
                m.apply_edit_or_recall(std::nullopt);
            } else {
                m.apply_edit_or_recall("改过了");
            }
            return std::make_unique<WorkerEvent::MessageUpdated>(m);
        });
    };
    // The ids come from the same builder as the page's messages, so the deletions and edits below
    // hit rows that are really there.
    const std::string target_id = numbered(kPeer, kOther, 30).id;
    const std::string neighbour_id = numbered(kPeer, kOther, 31).id;
    // The page is 25 to 35. A clear through 30 takes the target with it and closes the context,
    // while one through 27 leaves rows from 28 on. Deleting the target fails the context instead
    // of closing it, and changes to the other conversation leave the rows as they were, even under
    // the target's id.
    const struct {
        const char* name;
        bool before_answer;
        std::vector<Make> changes;
        bool closed;
        std::string failure;
        std::uint64_t first_row;
        std::string target_text;  // "" when recalled
    } cases[] = {
        {"clear through the target", false, {cleared(kPeer, 30)}, true, "", 0, ""},
        {"clear below it", false, {cleared(kPeer, 27)}, false, "", 28, "text 30"},
        {"another conversation's clear", false, {cleared(kGroup, 40)}, false, "", 25, "text 30"},
        {"target deleted elsewhere",
         false,
         {deleted({target_id}, false)},
         false,
         std::string(kLocatedGoneText),
         0,
         ""},
        {"neighbour deleted here",
         false,
         {deleted({neighbour_id}, true)},
         false,
         "",
         25,
         "text 30"},
        {"edit while loading",
         true,
         {synced(kPeer, target_id, "新的文字")},
         false,
         "",
         25,
         "新的文字"},
        {"edit while shown", false, {updated(30, false)}, false, "", 25, "改过了"},
        {"recall then edit",
         true,
         {updated(30, true), synced(kPeer, target_id, "再改")},
         false,
         "",
         25,
         ""},
        {"another conversation's edit",
         false,
         {synced(kGroup, target_id, "别处")},
         false,
         "",
         25,
         "text 30"},
    };
    for (const auto& c : cases) {
        LocatedFixture x;
        x.located.open_message_context(kPeer, 30, false);
        // These changes reach a context without rows, so they can show up later only if they were
        // kept and applied to the page.
        if (c.before_answer) {
            for (const Make& change : c.changes) {
                x.f.apply(change());
            }
        }
        x.f.apply(x.answer(30, numbered_run(25, 35)));
        if (!c.before_answer) {
            for (const Make& change : c.changes) {
                x.f.apply(change());
            }
        }
        ASSERT_EQ(!x.located.context, c.closed) << c.name;
        if (c.closed) {
            continue;
        }
        if (!c.failure.empty()) {
            EXPECT_EQ(x.located.context->state, LocatedState{LocatedFailed{c.failure}}) << c.name;
            continue;
        }
        const std::vector<std::uint64_t> seqs = context_seqs(x.located);
        ASSERT_FALSE(seqs.empty()) << c.name;
        EXPECT_EQ(seqs.front(), c.first_row) << c.name;
        // The index is read again after the changes, since rows before the target may have gone:
        // it starts at 5 in 25 to 35 and becomes 2 after the clear through 27.
        const ChatMessage& target =
            (*x.located.context->messages())[x.located.context->reveal_index];
        ASSERT_EQ(target.seq, 30u) << c.name;
        // An empty expected text stands for a recall, so it is tested as a state and never
        // compared as text.
        EXPECT_EQ(target.is_recalled(), c.target_text.empty()) << c.name;
        if (!c.target_text.empty()) {
            EXPECT_EQ(target.text, c.target_text) << c.name;
        }
    }
}

TEST(LocatedFeature, AQuoteClickFollowsTheQuotedMessageWithTheService) {
    const struct {
        std::uint64_t quoted;
        std::vector<K> posted;
        bool context;
    } cases[] = {
        {2, {K::LocateMessage}, true},  // not loaded: the service is asked
        {6, {}, false},                 // loaded: the timeline scrolls to it
    };
    for (const auto& c : cases) {
        PaneFixture f;
        // With the reply added the session holds 5 to 8, so a quote of 6 can be scrolled to and a
        // quote of 2 has to be fetched.
        std::vector<ChatMessage> rows = numbered_run(5, 7);
        ChatMessage reply = numbered(kPeer, kMe, 8);
        reply.text = "好的";
        reply.detail = MessageDetail{MessageDetail::Reply{
            ReplyQuote{numbered(kPeer, kOther, c.quoted).id, c.quoted, kOther, "小王", "", {}}}};
        rows.push_back(reply);
        f.chat().session.stored_messages[kPeer] = rows;
        ++f.chat().session.revision;
        f.chat().request_render();
        f.settle();
        // Opening and rendering the pane may have sent requests of their own; only those caused by
        // the click should be compared.
        f.worker().clear();
        f.click(QStringLiteral("quoted-message-%1").arg(c.quoted));
        EXPECT_EQ(f.worker().kinds(), c.posted) << c.quoted;
        const LocatedFeature& located = f.chat().features().located;
        EXPECT_EQ(located.context.has_value(), c.context) << c.quoted;
        if (located.context) {
            EXPECT_TRUE(located.context->shown_inline);
            EXPECT_FALSE(located.context->local);
        } else {
            // No context was opened, so the scroll target is the sign that the click was followed
            // at all.
            EXPECT_EQ(f.chat().features().timeline.timeline.scroll_target, c.quoted);
        }
    }
}

TEST(LocatedFeature, TheInlineContextTakesThePaneBodyUntilTheBackButton) {
    PaneFixture f;
    // Message 30 lies outside 40 to 45, so the context can't be filled from the session and the
    // loading text can be seen first.
    f.chat().session.stored_messages[kPeer] = numbered_run(40, 45);
    ++f.chat().session.revision;
    LocatedFeature& located = f.chat().features().located;
    located.open_message_context(kPeer, 30, false);
    f.settle();
    auto* page = f.pane->findChild<QWidget*>(QStringLiteral("inline-message-context"));
    ASSERT_TRUE(page);
    // The stack's current widget decides what the pane shows, so the page's parent is used to see
    // it take over here and give way again at the end.
    auto* body = qobject_cast<QStackedWidget*>(page->parentWidget());
    ASSERT_TRUE(body);
    EXPECT_EQ(body->currentWidget(), page);
    const auto visible_text = [&](const char* text) {
        // The kit's text blocks carry no meta-object: found among the page's widgets.
        for (const QWidget* child : page->findChildren<QWidget*>()) {
            const auto* block = dynamic_cast<const components::TextBlock*>(child);
            if (block && block->isVisibleTo(page) && block->text() == QString::fromUtf8(text)) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(visible_text("原消息与上下文"));
    EXPECT_TRUE(visible_text("正在读取原消息…"));

    core::DirectoryEntry contact;
    contact.key = {kOther, kPersonConversation};
    contact.name = "小王";
    f.chat().session.directory_entries.push_back(contact);
    std::vector<ChatMessage> answer = numbered_run(28, 32);
    // The page starts at 28, so index 3 is 31, the row after the target. The edit is made on the
    // copy before it goes into the event.
    answer[3].apply_edit_or_recall("改过的邻居");  // seq 31
    f.apply(std::make_unique<WorkerEvent::MessageLocated>(answer, kPeer, 30));
    f.settle();
    EXPECT_FALSE(visible_text("正在读取原消息…"));
    const auto author = [&](std::uint64_t seq) {
        const auto* label = dynamic_cast<const components::SelectableLabel*>(
            page->findChild<QWidget*>(QStringLiteral("context-author-%1").arg(seq)));
        // A missing label gives a text no author line has, so the comparison fails readably and no
        // null pointer is followed.
        return label ? label->shown_text().toStdString() : std::string("<missing>");
    };
    // The target's author line carries a prefix that its neighbours lack, which is how it can be
    // told apart on the page.
    EXPECT_EQ(author(30), "原消息 · 小王");
    EXPECT_EQ(author(29), "小王");
    EXPECT_TRUE(visible_text("改过的邻居"));
    EXPECT_TRUE(visible_text("编辑"));      // only the edited neighbour carries the mark
    EXPECT_FALSE(located.context->reveal);  // the render scrolled to the target

    auto* back = page->findChild<QAbstractButton*>(QStringLiteral("close-inline-message-context"));
    ASSERT_TRUE(back);
    back->click();
    f.settle();
    EXPECT_FALSE(located.context);
    EXPECT_EQ(body->currentWidget(), &f.view());
}

TEST(LocatedFeature, ThePopupShowsOverTheWindowAndClosesWithEscapeOrItsButton) {
    for (const bool escape : {true, false}) {
        PaneFixture f;
        LocatedFeature& located = f.chat().features().located;
        located.locate_message(kPeer, 30, false, false);
        f.apply(std::make_unique<WorkerEvent::MessageLocated>(numbered_run(28, 32), kPeer, 30));
        f.settle();
        // The popup lies over the whole window, so it is looked up from the window and not from
        // the pane, where it would not be found.
        QWidget* host = f.pane->window();
        // Looked up afresh on every use: closing removes the panel, and a pointer kept from before
        // would outlive it.
        const auto panel = [&] {
            return host->findChild<QWidget*>(QStringLiteral("message-context-popup"));
        };
        ASSERT_TRUE(panel());
        EXPECT_TRUE(panel()->isVisibleTo(host));
        // Eight tenths of the window's height in whole numbers, multiplied before dividing: 8 / 10
        // on its own would be 0.
        EXPECT_EQ(panel()->height(), host->height() * 8 / 10);
        // The inline page exists even while a popup is open, so it has to be hidden and can't
        // merely be absent.
        EXPECT_EQ(f.pane->findChild<QWidget*>(QStringLiteral("inline-message-context"))
                      ->isVisibleTo(f.pane),
                  false);
        EXPECT_TRUE(panel()->findChild<QWidget*>(QStringLiteral("context-author-30")));
        if (escape) {
            // The key goes to the pane and not to the popup, so Escape has to work without the
            // popup holding the focus.
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(f.pane, &key);
        } else {
            auto* close =
                panel()->findChild<QAbstractButton*>(QStringLiteral("close-message-context"));
            ASSERT_TRUE(close);
            EXPECT_EQ(close->toolTip(), QStringLiteral("返回会话"));
            close->click();
        }
        f.settle();
        EXPECT_FALSE(located.context) << escape;
        EXPECT_FALSE(panel()) << escape;
    }
}

TEST(LocatedFeature, AReminderJumpCompletesALoadedMessagesMentionsAtOnce) {
    // A loaded message completes its mentions without waiting for an answer, and nothing is
    // remembered. One that isn't loaded is remembered until the answer comes, and a second click
    // doesn't ask again. Another conversation or sequence 0 does nothing at all.
    const struct {
        const char* name;
        ConversationKey conversation;
        std::uint64_t seq;
        int clicks;
        std::vector<K> posted;
        bool remembered;
    } cases[] = {
        {"loaded", kPeer, 6, 1, {K::CompleteReminders}, false},
        {"not loaded", kPeer, 30, 1, {K::LocateMessage}, true},
        {"not loaded, twice", kPeer, 30, 2, {K::LocateMessage}, true},
        {"another conversation", kGroup, 6, 1, {}, false},
        {"no sequence", kPeer, 0, 1, {}, false},
    };
    for (const auto& c : cases) {
        LocatedFixture x;
        // Messages 5 to 7 are in the timeline, which puts sequence 6 within reach and 30 outside
        // it.
        x.load(5, 7);
        x.chat.session.reminder_list = {
            {kPeer, "提到你", 1, 6, true, true},
            {kPeer, "记得带相机", 2, 6, true, false},
            {kPeer, "更早的提到", 3, 30, true, true},
        };
        for (int i = 0; i < c.clicks; ++i) {
            x.located.jump_to_message_seq(c.conversation, c.seq);
        }
        EXPECT_EQ(x.kinds(), c.posted) << c.name;
        EXPECT_EQ(x.located.reminder_locate_target.has_value(), c.remembered) << c.name;
        if (c.posted == std::vector<K>{K::CompleteReminders}) {
            // Reminder 2 points at the same message but is plain, and 3 is a mention of message
            // 30, so 1 is the only id to complete.
            EXPECT_EQ(x.f.worker().requests<WorkerRequest::CompleteReminders>()[0]->reminder_ids,
                      (std::vector<std::uint64_t>{1}))
                << c.name;
            // Completing the reminder doesn't replace the jump; the timeline is sent to the
            // message as well.
            EXPECT_EQ(x.timeline.timeline.scroll_target, c.seq) << c.name;
        }
    }
}

}  // namespace
}  // namespace mirvok::window::test::located_feature
