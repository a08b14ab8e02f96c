// The banners above the timeline and the controls over it, on a shown message pane with the
// fake worker: the pinned banner's text, cursor, steps, hiding and the moments that start it
// over; the reminder strip's rows and their two buttons; the jump to the newest message with its
// count and its read receipts; the mention badge's target, place, jump and menu.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>

#include <string>
#include <vector>

#include "conversation_fixture.hpp"
#include "mirvok-components/elided_label.hpp"
#include "mirvok-window/busy_texts.hpp"
#include "mirvok-window/chat/timeline_banners.hpp"
#include "mirvok-window/chat_timeline/timeline_view.hpp"
#include "pane_fixture.hpp"

namespace mirvok::window::test::timeline_banners {
namespace {

using core::ServerReminder;
using PinnedRef = core::payload::PinnedMessageRef;

// Checks three helpers that work on plain values, so no window or fixture is needed.
TEST(TimelineBannerParts, PreviewCursorAndCountTexts) {
    struct Preview {
        std::string text;
        const char* shown;
    };
    // Runs of spaces, tabs and line breaks shrink to one space and the ends are trimmed: "  a\n\n
    // b  " becomes "a b". Text with nothing left gets the fixed label, so the banner is not blank.
    const Preview previews[] = {
        {"  a\n\n b  ", "a b"},
        {"   ", "查看置顶消息"},
        {"", "查看置顶消息"},
        {"\xE3\x80\x80"
         "早上\t\t好\r\n",
         "早上 好"},  // an ideographic space leads
    };
    for (const Preview& p : previews) {
        EXPECT_EQ(pinned_preview(p.text), QString::fromUtf8(p.shown)) << p.text;
    }
    struct Cursor {
        std::uint64_t cursor;
        std::size_t count;
        std::size_t shown;
    };
    // The result is a zero-based index held to the last entry: cursor 7 of 3 pins gives 2, and so
    // does cursor 3, the first value past the end. A cursor inside the list is returned unchanged.
    // A count of 0 is not covered here.
    for (const Cursor& c : {Cursor{7, 3, 2}, Cursor{0, 1, 0}, Cursor{1, 3, 1}, Cursor{3, 3, 2}}) {
        EXPECT_EQ(pinned_shown_index(c.cursor, c.count), c.shown) << c.cursor << " of " << c.count;
    }
    // 99 is the largest count written out; from 100 on the text stays "99+", which bounds the
    // width of the badge.
    for (const auto& [count, text] : std::vector<std::pair<std::uint64_t, const char*>>{
             {0, "0"}, {1, "1"}, {99, "99"}, {100, "99+"}, {12345, "99+"}}) {
        EXPECT_EQ(badge_count_text(count), QString::fromLatin1(text)) << count;
    }
}

// The rows share one fixture, so each pass rebuilds the messages, the layout records and the
// follow flag before it asks. With a 300 px viewport, a newest row ending at 340 is still near
// enough and one ending at 349 is not, so the slack ends between 40 and 49 px.
TEST(TimelineBannerParts, TheNewestRowIsBelowTheViewOnlyPastTheSlack) {
    ConversationFixture x;
    TimelineFeature& timeline = x.chat.features().timeline;
    struct Case {
        const char* name;
        bool follow;
        int viewport_height;
        std::uint64_t messages;
        // When the newest row has no bounds, the answer comes from the rows that have them: an
        // older row known to be in view means the newest lies below, and no known row means the
        // answer is no.
        std::optional<float> newest_bottom;  // none: the newest row not laid out
        std::uint64_t last_laid_out;         // rows 1..this recorded inside the view
        bool below;
    };
    const Case cases[] = {
        {"40 px below", false, 300, 10, 340.0F, 9, false},
        {"49 px below", false, 300, 10, 349.0F, 9, true},
        {"49 px below while following", true, 300, 10, 349.0F, 9, false},
        {"not laid out, an older row last in view", false, 300, 10, std::nullopt, 6, true},
        {"not laid out, nothing in view known", false, 300, 10, std::nullopt, 0, false},
        {"an empty view", false, 300, 0, std::nullopt, 0, false},
        {"the viewport not measured", false, 0, 10, 349.0F, 9, false},
    };
    for (const Case& c : cases) {
        std::vector<ChatMessage> rows;
        for (std::uint64_t seq = 1; seq <= c.messages; ++seq) {
            rows.push_back(numbered(kPeer, kOther, seq));
        }
        x.chat.session.stored_messages[kPeer] = rows;
        // Clears the timeline left by the previous case. Without it, bounds recorded there could
        // answer for a row that this case says is not laid out.
        timeline.reset_timeline();
        const auto [revision, span] = x.chat.session.timeline_revision(kPeer);
        timeline.timeline.sync_with_messages(kPeer, x.chat.session.conversation_messages(kPeer),
                                             false, true, revision, span);
        timeline.timeline.set_viewport(400, c.viewport_height);
        // Rows 20 px high, each at its number times 20: row 9 covers 180 to 200, so all of them
        // lie inside the 300 px viewport.
        for (std::uint64_t item = 1; item <= c.last_laid_out; ++item) {
            timeline.timeline.record_bounds(item, {0, static_cast<float>(item) * 20, 400, 20});
        }
        if (c.newest_bottom) {
            // The top is derived from the wanted bottom edge: for 349 the row starts at 319 and is
            // 30 high, which puts its end 49 px past the viewport.
            timeline.timeline.record_bounds(c.messages, {0, *c.newest_bottom - 30, 400, 30});
        }
        // Following overrides the measurement: the same 49 px give true without it and false with
        // it.
        timeline.follow_newest = c.follow;
        EXPECT_EQ(newest_below_view(timeline), c.below) << c.name;
    }
}

// Checks the two results of mention_state separately. The ids hold the mentions of the
// conversation, while the target is the highest sequence among those that can still be jumped to.
TEST(TimelineBannerParts, TheMentionTargetIsTheNewestOpenLocatableOne) {
    const ConversationKey& k = kPeer;
    struct Case {
        const char* name;
        std::vector<ServerReminder> reminders;
        // Ids whose completion has been sent. They stay in the id list, so the count does not drop
        // early, but they are passed over as a target: with 2 completing, the target falls from 50
        // to 30.
        std::unordered_set<std::uint64_t> completing;
        std::vector<std::uint64_t> ids;
        std::optional<std::uint64_t> target;
    };
    // As the rows use them, the two numbers of a reminder are its id and its message sequence, and
    // the two flags say whether it can be located and whether it is a mention. Sequence 0 means
    // there is no message to go to.
    const Case cases[] = {
        {"the newest of two",
         {{k, "", 1, 30, true, true}, {k, "", 2, 50, true, true}},
         {},
         {1, 2},
         50},
        {"the newest is on its way to done",
         {{k, "", 1, 30, true, true}, {k, "", 2, 50, true, true}},
         {2},
         {1, 2},
         30},
        {"no sequences: counted, no target",
         {{k, "", 1, 0, true, true}, {k, "", 2, 0, true, true}},
         {},
         {1, 2},
         std::nullopt},
        {"not locatable", {{k, "", 4, 70, false, true}}, {}, {4}, std::nullopt},
        {"plain reminders and other conversations are no mentions",
         {{k, "", 5, 80, true, false}, {kGroup, "", 6, 90, true, true}, {k, "", 7, 20, true, true}},
         {},
         {7},
         20},
    };
    for (const Case& c : cases) {
        const MentionState state = mention_state(c.reminders, k, c.completing);
        EXPECT_EQ(state.reminder_ids, c.ids) << c.name;
        EXPECT_EQ(state.target, c.target) << c.name;
    }
}

// A shown message pane with shortcuts for the banner tests. Tests write session and timeline state
// directly and then call refresh(), which carries the change to the widgets.
struct BannerFixture : PaneFixture {
    // The base is constructed before these members, so chat() can already be called here. The
    // references point into the chat window and must not outlive it.
    LocatedFeature& located = chat().features().located;
    TimelineFeature& timeline = chat().features().timeline;
    bool foreground = true;

    BannerFixture() {
        // The lambda reads the member at the time of the call, so a test can change foreground
        // after construction. It captures this, so the fixture must stay where it was built.
        chat().set_foreground_test([this] { return foreground; });
        chat().features().history.requests.loaded.insert(kPeer);
        chat().features().history.requests.loaded.insert(kGroup);
    }
    // Replaces the stored messages with sequences 1 to count. Tests rely on that range to tell
    // loaded messages from those that must be fetched.
    void load(std::uint64_t count, const ConversationKey& key = kPeer) {
        std::vector<ChatMessage> rows;
        for (std::uint64_t seq = 1; seq <= count; ++seq) {
            rows.push_back(numbered(key, kOther, seq));
        }
        chat().session.stored_messages[key] = std::move(rows);
        refresh();
    }
    void pin(std::vector<PinnedRef> pins, const ConversationKey& key = kPeer) {
        chat().session.pinned_messages[key] = std::move(pins);
        refresh();
    }
    // Session fields are written without going through the window, so the revision is raised by
    // hand before the render is requested. settle() then lets the pane catch up before the test
    // looks at it.
    void refresh() {
        ++chat().session.revision;
        chat().request_render();
        settle();
    }
    template <class W = QWidget>
    W* find(const QString& id) {
        // Gives null when no child has the name or when it has another type, so callers either
        // test the result or know that the widget is there.
        return pane->findChild<W*>(id);
    }
    template <class W = QWidget>
    W* find(const char* id) {
        return find<W>(QString::fromUtf8(id));
    }
    // A missing widget and a hidden one both count as not shown. isVisible() also needs visible
    // parents, so a control inside a hidden banner reads as hidden too.
    bool shown(const char* id) {
        QWidget* w = find(id);
        return w != nullptr && w->isVisible();
    }
    // Clicking a disabled button does nothing, so that is reported here instead of surfacing later
    // as a puzzling state. A failed ASSERT leaves this helper only; the calling test goes on.
    void press(const char* id) {
        auto* button = find<QAbstractButton>(id);
        ASSERT_TRUE(button) << id;
        ASSERT_TRUE(button->isEnabled()) << id;
        button->click();
        settle();
    }
    QString position() { return find<components::ElidedLabel>("pinned-position")->text(); }
};

// Three pins with sequences 1 to 3, all inside what load(5) provides. The last text has spaces and
// a blank line in it, so its preview differs from the stored text.
std::vector<PinnedRef> three_pins() {
    return {{"90001", "第一条", 1}, {"90002", "第二条", 2}, {"90003", "  第三\n\n条 ", 3}};
}

// Separates the stored cursor from the shown index. Drawing limits the index to the list without
// writing it back, and a step starts from what is shown.
TEST(PinnedBanner, ACursorPastTheListShowsTheLastAndStepsFromIt) {
    BannerFixture x;
    x.load(5);
    // Set before the pins exist, so the first drawing of the banner already meets a cursor past
    // its three entries.
    x.located.pinned_banner_index = 7;
    x.pin(three_pins());
    EXPECT_EQ(x.position(), "3/3");
    EXPECT_EQ(x.find<components::ElidedLabel>("pinned-preview")->text(), "第三 条");
    EXPECT_TRUE(x.shown("locate-pinned-3"));
    EXPECT_EQ(x.find("locate-pinned-3")->accessibleName(), "查看置顶消息：第三 条");
    EXPECT_FALSE(x.find<QAbstractButton>("next-pinned-message")->isEnabled());
    EXPECT_TRUE(x.find<QAbstractButton>("previous-pinned-message")->isEnabled());
    x.press("previous-pinned-message");
    // The step back starts from the shown index 2 and stores 1. Counted from the stored 7 it would
    // give 6, which would still show the last pin, and the button would seem dead.
    EXPECT_EQ(x.located.pinned_banner_index, 1u);
    EXPECT_EQ(x.position(), "2/3");
    x.press("previous-pinned-message");
    EXPECT_EQ(x.located.pinned_banner_index, 0u);
    EXPECT_FALSE(x.find<QAbstractButton>("previous-pinned-message")->isEnabled());
    x.press("next-pinned-message");
    EXPECT_EQ(x.position(), "2/3");
    EXPECT_TRUE(x.shown("locate-pinned-2"));

    // One pin: no position and no steps, the hide button still.
    x.pin({{"90004", "   ", 4}});
    EXPECT_EQ(x.find<components::ElidedLabel>("pinned-preview")->text(), "查看置顶消息");
    EXPECT_FALSE(x.shown("pinned-position"));
    EXPECT_FALSE(x.shown("previous-pinned-message"));
    EXPECT_FALSE(x.shown("next-pinned-message"));
    EXPECT_TRUE(x.shown("hide-pinned-banner"));
    // The last step left the cursor at 1, which is past a list of one pin, yet the banner shows
    // that pin.
    EXPECT_EQ(x.located.pinned_banner_index, 1u) << "only drawing clamps the cursor";
}

// The banner coming up over a timeline that follows its newest row shrinks the timeline from the
// top, and the newest row stays where it was on the screen. A right press there that comes after
// that layout and before the next paint opens that row's menu, and the rows' places then are
// those the paint draws.
TEST(PinnedBanner, ARightPressBeforeThePaintAfterTheBannerCameFindsTheRowDrawnThere) {
    BannerFixture x;
    x.load(40);
    // The newest row has to be held at the bottom for its place on the screen to stay the same
    // while the viewport shrinks.
    ASSERT_TRUE(x.timeline.follow_newest);
    const QString newest = QStringLiteral("chat-message-90040");
    QWidget& viewport = *x.view().viewport();
    const int height = viewport.height();
    const std::optional<QRect> shown = x.view().element_rect(newest);
    ASSERT_TRUE(shown);
    // Kept in global coordinates because the banner moves the viewport itself; a local point would
    // name another spot afterwards.
    const QPoint on_screen = viewport.mapToGlobal(shown->center());

    // The steps of pin() written out without settle(), which would run on to the paint that this
    // test has to stay ahead of.
    x.chat().session.pinned_messages[kPeer] = three_pins();
    ++x.chat().session.revision;
    x.chat().request_render();
    // The window's sync and the layouts it asked for, without a paint.
    QCoreApplication::sendPostedEvents(&x.chat());
    // Delivers layout requests alone. A layout can post further requests to the widgets around it,
    // hence several rounds, and posted events of other types stay in the queue.
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    ASSERT_TRUE(x.shown("pinned-banner"));
    ASSERT_LT(viewport.height(), height) << "the banner took the timeline's top";

    std::optional<std::uint64_t> menu_of;
    x.view().set_menu_hook([&](const MessageMenuBinding& binding, QPoint,
                               const std::optional<QString>&) { menu_of = binding.message.seq; });
    // Converted back only now, with the viewport in its new place, so the press hits the same
    // screen point at a different local position.
    const QPointF at = viewport.mapFromGlobal(on_screen);
    QMouseEvent press(QEvent::MouseButtonPress, at, QPointF(on_screen), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&viewport, &press);
    EXPECT_EQ(menu_of, std::optional<std::uint64_t>(40));
    // Kept for the comparison after settle(). Equal rectangles mean that the press was resolved
    // against the same places the paint used.
    const std::optional<QRect> before_paint = x.view().element_rect(newest);

    x.settle();
    ASSERT_TRUE(x.view().element_rect(newest));
    EXPECT_TRUE(x.view().element_rect(newest)->contains(at.toPoint()));
    EXPECT_EQ(x.view().element_rect(newest), before_paint)
        << "the rows' places before the paint were not those it drew";
}

// The first pin has sequence 40, which is outside the five loaded messages, so the jump needs a
// LocateMessage request to the worker. The context opens with shown_inline false, as a popup, and
// the timeline with its banner stays.
TEST(PinnedBanner, TheShownPinOpensItsContextAsAPopup) {
    BannerFixture x;
    x.load(5);
    x.pin({{"90040", "很早的一条", 40}, {"90003", "第三条", 3}});
    x.press("locate-pinned-40");
    ASSERT_TRUE(x.located.context);
    EXPECT_FALSE(x.located.context->shown_inline);
    EXPECT_EQ(x.located.context->target, 40u);
    const auto asked = x.worker().requests<WorkerRequest::LocateMessage>();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]->target_seq, 40u);
    EXPECT_TRUE(x.shown("locate-pinned-40")) << "the banner stays over the timeline";
}

// Hiding lasts until something starts the banner over for this conversation. Reselecting it, a
// request for its pinned list, its removal or leaving the group reset both the hidden flag and the
// cursor; the same events for another conversation, or a new list by itself, do not.
TEST(PinnedBanner, HiddenUntilTheConversationStartsItOver) {
    struct Case {
        const char* name;
        ConversationKey open;
        std::function<void(BannerFixture&)> moment;
        bool reset;
    };
    // Wraps a factory instead of a finished event. The events are held by unique_ptr and cannot be
    // copied, while std::function needs a copyable callable, so the event is made when the row
    // runs.
    const auto event = [](auto make) { return [make](BannerFixture& x) { x.send(make()); }; };
    const Case cases[] = {
        {"the same conversation selected again", kPeer,
         [](BannerFixture& x) { x.chat().select_conversation(kPeer, false, true); }, true},
        {"its pinned list asked for again", kPeer,
         event([] { return std::make_unique<WorkerEvent::PinnedMessagesSyncRequested>(kPeer); }),
         true},
        {"another conversation's pinned list asked for", kPeer,
         event([] { return std::make_unique<WorkerEvent::PinnedMessagesSyncRequested>(kGroup); }),
         false},
        {"a new pinned list alone", kPeer, event([] {
             return std::make_unique<WorkerEvent::PinnedMessagesLoaded>(kPeer, three_pins());
         }),
         false},
        {"the open conversation removed", kPeer,
         event([] { return std::make_unique<WorkerEvent::ConversationRemoved>(kPeer); }), true},
        {"another conversation removed", kPeer,
         event([] { return std::make_unique<WorkerEvent::ConversationRemoved>(kGroup); }), false},
        {"the open group left", kGroup,
         event([] { return std::make_unique<WorkerEvent::GroupLeft>(kGroup, std::nullopt, 0, 0); }),
         true},
    };
    for (const Case& c : cases) {
        BannerFixture x;
        // Opened before load() and pin(), because both of them refresh the pane and should draw
        // the conversation of this case.
        x.chat().session.open_conversation = c.open;
        x.load(5, c.open);
        x.pin(three_pins(), c.open);
        // Moves the cursor to 1 before hiding. From its start value of 0, a reset could not be
        // told from a cursor left alone.
        x.press("next-pinned-message");
        x.press("hide-pinned-banner");
        EXPECT_FALSE(x.shown("pinned-banner")) << c.name;
        c.moment(x);
        x.refresh();
        EXPECT_EQ(x.located.pinned_banner_hidden, !c.reset) << c.name;
        EXPECT_EQ(x.located.pinned_banner_index, c.reset ? 0u : 1u) << c.name;
        // Removing or leaving a conversation can also close it, and then there is no banner of its
        // own to look at. The two fields above are checked either way.
        if (x.chat().session.is_open(c.open)) {
            EXPECT_EQ(x.shown("pinned-banner"), c.reset) << c.name;
        }
    }
}

// One reminder for each rule of the strip: plain text, empty text, no sequence, not locatable, a
// mention, and one of another conversation. The first four become rows and the last two do not.
TEST(ReminderStrip, PlainRemindersOfTheOpenConversationAsRows) {
    BannerFixture x;
    x.load(5);
    x.chat().session.reminder_list = {
        {kPeer, "记得带相机", 11, 3, true, false}, {kPeer, "", 12, 4, true, false},
        {kPeer, "没有序号", 13, 0, true, false},   {kPeer, "不能定位", 14, 4, false, false},
        {kPeer, "提及", 15, 4, true, true},        {kGroup, "别的会话", 16, 4, true, false},
    };
    x.refresh();
    struct Row {
        std::uint64_t id;
        const char* text;  // null: no row
        bool locate;
    };
    // The empty text of 12 is replaced by a fixed label. 13 has sequence 0 and 14 is marked as not
    // locatable, so both can be completed but have no locate button.
    const Row rows[] = {{11, "记得带相机", true}, {12, "消息提醒", true}, {13, "没有序号", false},
                        {14, "不能定位", false},  {15, nullptr, false},   {16, nullptr, false}};
    for (const Row& r : rows) {
        const QString n = QString::number(r.id);
        // The reminder id is part of the widget names, which lets a test address one row among
        // several.
        auto* text = x.find<components::ElidedLabel>(QStringLiteral("reminder-text-") + n);
        if (r.text == nullptr) {
            EXPECT_FALSE(text) << r.id;
            EXPECT_FALSE(x.find(QStringLiteral("complete-reminder-") + n)) << r.id;
            continue;
        }
        ASSERT_TRUE(text) << r.id;
        EXPECT_EQ(text->text(), QString::fromUtf8(r.text));
        EXPECT_EQ(x.find(QStringLiteral("locate-reminder-") + n) != nullptr, r.locate) << r.id;
        EXPECT_TRUE(x.find(QStringLiteral("complete-reminder-") + n)->isVisible()) << r.id;
    }
    auto* strip = x.find<QScrollArea>("channel-reminders");
    EXPECT_EQ(strip->height(), 104) << "four rows scroll in at most 104 px";

    // "查看" opens the popup context; the loaded message is not scrolled to.
    x.press("locate-reminder-11");
    ASSERT_TRUE(x.located.context);
    EXPECT_FALSE(x.located.context->shown_inline);
    EXPECT_EQ(x.located.context->target, 3u);

    x.chat().session.reminder_list.clear();
    x.refresh();
    // The emptied strip folds to no height and loses its rows. The scroll area itself remains,
    // since the pointer taken before the change is still used here.
    EXPECT_EQ(strip->height(), 0);
    EXPECT_FALSE(x.find("complete-reminder-11"));
}

// Two clicks without a settle() in between. An accepted request records the id as on its way,
// which swallows the second click and then disables the button; a refusal records nothing, so the
// reminder stays open to another try.
TEST(ReminderStrip, CompletingPostsOnceAndARefusalLeavesTheButton) {
    for (const bool refused : {false, true}) {
        BannerFixture x;
        x.load(5);
        x.chat().session.reminder_list = {{kPeer, "记得带相机", 11, 3, true, false}};
        x.refresh();
        if (refused) {
            x.worker().script.refused_kinds = {K::CompleteReminders};
        }
        auto* button = x.find<QAbstractButton>("complete-reminder-11");
        button->click();
        button->click();  // before the sync: the id is on its way already
        x.settle();
        const auto sent = x.worker().requests<WorkerRequest::CompleteReminders>();
        // Looked up again after settle(), so the check does not depend on the row keeping the same
        // button widget.
        auto* after = x.find<QAbstractButton>("complete-reminder-11");
        ASSERT_TRUE(after);
        if (refused) {
            EXPECT_EQ(sent.size(), 2u) << "nothing recorded: each click tries";
            // Unlike a refusal during a periodic tick, a refused click tells the user through the
            // status text.
            EXPECT_EQ(x.chat().session.status_text, kBusyText);
            EXPECT_TRUE(after->isEnabled());
        } else {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0]->reminder_ids, std::vector<std::uint64_t>{11});
            EXPECT_FALSE(after->isEnabled());
        }
    }
}

// Starts from a view where the jump control is due: the newest of sixty messages is far below and
// following is off. With following on, newest_below_view() would answer no wherever the view
// stood.
struct JumpFixture : BannerFixture {
    // Sixty messages, scrolled to the oldest.
    JumpFixture() {
        load(60);
        timeline.follow_newest = false;
        timeline.timeline.set_scroll_top({1, 0});
        refresh();
        refresh();
    }
    // The widget the control is placed in, which the margin checks measure against.
    QWidget* area() { return find("jump-to-latest-holder")->parentWidget(); }
};

// Checks that the control depends on the position of the view, while its count depends on unseen
// messages: with none unseen the button is there without a number.
TEST(JumpToLatest, ShowsBelowTheViewWithTheUnseenCount) {
    JumpFixture x;
    ASSERT_TRUE(newest_below_view(x.timeline));
    EXPECT_TRUE(x.shown("jump-to-latest"));
    EXPECT_EQ(x.find("jump-to-latest")->toolTip(), "回到最新消息");
    EXPECT_FALSE(x.shown("jump-to-latest-count"));
    const QRect holder = x.find("jump-to-latest-holder")->geometry();
    // QRect::right() and bottom() name the last pixel inside the rectangle, so one more is taken
    // off to get the true gap: 16 px at the right and 12 px below.
    EXPECT_EQ(x.area()->width() - holder.right() - 1, 16);
    EXPECT_EQ(x.area()->height() - holder.bottom() - 1, 12);
    for (const auto& [unseen, text] :
         std::vector<std::pair<std::size_t, const char*>>{{99, "99"}, {100, "99+"}, {1, "1"}}) {
        // Fills the list with equal copies, since the label shows the length of the list. Going
        // from 100 back to 1 also shows that the text can shrink again.
        x.timeline.unseen_new_messages.assign(unseen, UnseenMessage{"m", 1});
        x.refresh();
        EXPECT_TRUE(x.shown("jump-to-latest-count")) << unseen;
        EXPECT_EQ(x.find<components::ElidedLabel>("jump-to-latest-count-text")->text(), text);
    }
    // The inline context takes the timeline's place: no control over it.
    x.located.locate_message(kPeer, 500, true, false);
    x.refresh();
    EXPECT_FALSE(x.shown("jump-to-latest"));
}

// A click returns to the newest message in any case. The read request needs two things besides:
// receipts that are waiting and a window in front, so jumping in a minimised window does not mark
// messages as read.
TEST(JumpToLatest, TheClickFollowsAgainAndSendsReceiptsOnlyInFront) {
    struct Case {
        const char* name;
        bool foreground;
        bool armed;
        bool receipt;
    };
    const Case cases[] = {
        {"in front, receipts waiting", true, true, true},
        {"minimised", false, true, false},
        {"in front, nothing waiting", true, false, false},
    };
    for (const Case& c : cases) {
        JumpFixture x;
        x.foreground = c.foreground;
        x.timeline.read_receipts_pending = c.armed;
        // A leftover target from an earlier jump. The click has to drop it, because it points at
        // row 20 while the view is meant to go to the end.
        x.timeline.timeline.scroll_target = 20;
        x.timeline.unseen_new_messages.assign(3, UnseenMessage{"m", 1});
        x.refresh();
        // Clears what the setup submitted, so that the MarkConversationRead counted below comes
        // from the click.
        x.worker().clear();
        x.press("jump-to-latest");
        EXPECT_TRUE(x.timeline.follow_newest) << c.name;
        EXPECT_TRUE(x.timeline.unseen_new_messages.empty()) << c.name;
        EXPECT_FALSE(x.timeline.timeline.scroll_target) << c.name;
        EXPECT_TRUE(x.timeline.timeline.at_end()) << c.name;
        EXPECT_EQ(x.worker().requests<WorkerRequest::MarkConversationRead>().size(),
                  c.receipt ? 1u : 0u)
            << c.name;
        // The click changes the state at once; the control is checked as gone after a further
        // render.
        x.refresh();
        EXPECT_FALSE(x.shown("jump-to-latest")) << c.name;
    }
}

// The count includes mentions that cannot be reached. Those with sequence 0 still add up to 3, but
// with no target among them the button is disabled.
TEST(MentionBadge, CountTargetAndPlace) {
    struct Case {
        const char* name;
        std::vector<ServerReminder> reminders;
        bool follow;
        bool enabled;
        const char* count;
        // Gap under the badge in px. It is 12 while following and 52 when not, where the extra 40
        // keep it clear of the jump control in the same corner.
        int bottom;
    };
    const Case cases[] = {
        {"two mentions, following",
         {{kPeer, "", 1, 40, true, true}, {kPeer, "", 2, 50, true, true}},
         true,
         true,
         "2",
         12},
        {"not following: raised above the jump control",
         {{kPeer, "", 1, 40, true, true}},
         false,
         true,
         "1",
         52},
        {"no sequences: counted, disabled",
         {{kPeer, "", 1, 0, true, true},
          {kPeer, "", 2, 0, true, true},
          {kPeer, "", 3, 0, true, true}},
         true,
         false,
         "3",
         12},
    };
    for (const Case& c : cases) {
        BannerFixture x;
        x.load(60);
        x.chat().session.reminder_list = c.reminders;
        x.timeline.follow_newest = c.follow;
        x.refresh();
        ASSERT_TRUE(x.shown("chat-mention-badge")) << c.name;
        auto* button = x.find<QAbstractButton>("next-unread-mention");
        EXPECT_EQ(button->isEnabled(), c.enabled) << c.name;
        // The same text serves as tooltip and accessible name, so the count is also available
        // without seeing the label.
        const QString tip = QStringLiteral("未读提及 %1 条").arg(QString::fromLatin1(c.count));
        EXPECT_EQ(button->toolTip(), tip) << c.name;
        EXPECT_EQ(button->accessibleName(), tip) << c.name;
        EXPECT_EQ(x.find<components::ElidedLabel>("chat-mention-count-text")->text(), c.count)
            << c.name;
        QWidget* badge = x.find("chat-mention-badge");
        EXPECT_EQ(badge->parentWidget()->height() - badge->geometry().bottom() - 1, c.bottom)
            << c.name;
        EXPECT_EQ(badge->parentWidget()->width() - badge->geometry().right() - 1, 16) << c.name;
        // The inline context takes the timeline's place: no badge over it.
        x.located.locate_message(kPeer, 500, true, false);
        x.refresh();
        EXPECT_FALSE(x.shown("chat-mention-badge")) << c.name;
    }
    BannerFixture none;
    // A fixture of its own, so that the absence of the badge is down to the plain reminder and not
    // to the inline context opened in the cases above.
    none.load(5);
    none.chat().session.reminder_list = {{kPeer, "记得带相机", 11, 3, true, false}};
    none.refresh();
    EXPECT_FALSE(none.shown("chat-mention-badge")) << "a plain reminder is no mention";
}

// Follows one list through both ways of completing. The jump sends the id of its own target, and
// the menu then sends whatever has not been sent yet.
TEST(MentionBadge, TheJumpCompletesItsMentionAndTheMenuCompletesAll) {
    BannerFixture x;
    x.load(60);
    x.chat().session.reminder_list = {{kPeer, "", 1, 40, true, true},
                                      {kPeer, "", 2, 10, true, true},
                                      {kPeer, "", 3, 0, true, true}};
    x.refresh();
    x.press("next-unread-mention");
    // Sequence 40 is the highest of 40, 10 and 0 and lies within the sixty loaded messages, so the
    // timeline can scroll there without asking the worker for a context.
    EXPECT_EQ(x.timeline.timeline.scroll_target, 40u) << "loaded: scrolled to, no context";
    EXPECT_FALSE(x.located.context);
    auto sent = x.worker().requests<WorkerRequest::CompleteReminders>();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->reminder_ids, std::vector<std::uint64_t>{1});
    x.refresh();
    EXPECT_EQ(x.find("next-unread-mention")->toolTip(), "未读提及 3 条")
        << "still counted until the session drops it";

    // Opens the badge's menu with a context menu event sent straight to it, then chooses the one
    // action. The ASSERTs leave this lambda only, so the counts of sent requests after each call
    // are what the test finally rests on.
    const auto choose_complete_all = [&] {
        QWidget* badge = x.find("chat-mention-badge");
        QContextMenuEvent event(QContextMenuEvent::Mouse, badge->rect().center(),
                                badge->mapToGlobal(badge->rect().center()));
        QApplication::sendEvent(badge, &event);
        QMenu* menu = nullptr;
        // The menu is waited for, since it need not be up when sendEvent() returns. It is searched
        // for from the window and not from the pane.
        EXPECT_TRUE(run_until([&] {
            menu = x.window->findChild<QMenu*>(QStringLiteral("mention-badge-menu"));
            return menu != nullptr && menu->isVisible();
        }));
        ASSERT_TRUE(menu);
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions()[0]->text(), "标记全部 @ 提及为已读");
        menu->actions()[0]->trigger();
        // trigger() runs the action but leaves the menu open, so it is closed here before the next
        // round looks for a visible one.
        menu->close();
        x.settle();
    };
    choose_complete_all();
    sent = x.worker().requests<WorkerRequest::CompleteReminders>();
    // The requests add up because the worker is not cleared: entry 0 is the jump's and entry 1 the
    // menu's. Id 3 has no sequence and cannot be jumped to, but it can be completed.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1]->reminder_ids, (std::vector<std::uint64_t>{2, 3})) << "1 is on its way";
    choose_complete_all();
    // By now all three ids are on their way, so the same choice leaves nothing to send and the
    // number of requests stays at 2.
    EXPECT_EQ(x.worker().requests<WorkerRequest::CompleteReminders>().size(), 2u);
}

}  // namespace
}  // namespace mirvok::window::test::timeline_banners
