// The message pane on a window with the fake worker: events through the window's frame, checked
// by the painted elements' rects, tooltips and colours; the header; screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QWheelEvent>

#include "mirvok-components/theme.hpp"
#include "mirvok-window/avatar/avatar_element.hpp"
#include "mirvok-window/chat/message_pane.hpp"
#include "mirvok-window/chat_timeline/timeline_view.hpp"
#include "mirvok-window/message_flow/delivery_state.hpp"
#include "mirvok-window/window_features.hpp"
#include "pane_fixture.hpp"
#include "testing/build_paths.hpp"
#include "testing/workspace_pane.hpp"
#include "window_fixture.hpp"

namespace mirvok::window {
namespace {

using test::kGroup;
using test::kMe;
using test::kOther;
using test::kPeer;
using test::message;
using test::PaneFixture;
using test::WindowFixture;
using WE = core::WorkerEvent;

// Tests that drive the message pane in two ways and then read back what it painted. Worker events
// sent through the fixture exercise the delivery states; other tests write straight into the
// session, raise its revision and request a render themselves. Either way the fixture has to
// settle before rects, tooltips or rows are read, because painting follows the render. Checks on
// effects that may take longer, such as the spinner or following the newest message, poll with
// run_until. Element ids carry message ids, outbox ids or row positions, and the screenshot helper
// at the end builds its own list and saves pictures instead of comparing them.
ChatMessage queued(std::uint32_t outbox, const ConversationKey& key = kPeer) {
    return unsent_outbox_copy(outbox, key, "你好", 0, kMe);
}

// One message keeps row position 0 while its identity changes: it is painted as chat-pending-7 by
// its outbox id and becomes chat-message-900 once sent. The delivery and receipt ids end in the
// row position, so they stay at 0 all the way.
TEST(TimelineView, OwnTextRoadFromSpinnerToReadMark) {
    PaneFixture f;
    f.send(std::make_unique<WE::ConnectionState>(3));
    // Receipts are switched on for this conversation before anything is queued, so the missing
    // receipt below comes from the unsent state and not from the setting.
    f.send(std::make_unique<WE::ReadReceiptSetting>(kPeer, true));
    f.send(std::make_unique<WE::MessageQueued>(queued(7)));
    f.settle();
    EXPECT_TRUE(f.view().element_rect("chat-pending-7"));
    EXPECT_EQ(f.tooltip("message-delivery-pending-0"), "等待发送");
    EXPECT_EQ(f.view().accessible_name("message-delivery-pending-0"), "等待发送");
    EXPECT_FALSE(f.view().element_rect("private-read-receipt-0")) << "no receipt while unsent";
    EXPECT_TRUE(test::run_until([&] { return f.view().spinner_running(); })) << "turns while shown";

    // The same element stays; the event for entry 7 changes the tooltip from waiting to be sent to
    // waiting for confirmation.
    f.send(std::make_unique<WE::OutboxListChanged>(7));
    f.settle();
    EXPECT_EQ(f.tooltip("message-delivery-pending-0"), "待确认");

    // Links outbox entry 7 to message id 900 and reports success. The failing form in the next
    // test passes id 0 and false.
    f.send(std::make_unique<WE::MessageSent>(900, 7, 5, true));
    f.settle();
    EXPECT_FALSE(f.view().element_rect("message-delivery-pending-0"));
    EXPECT_TRUE(test::run_until([&] { return !f.view().spinner_running(); })) << "stops once sent";
    EXPECT_TRUE(f.view().element_rect("chat-message-900"));
    EXPECT_EQ(f.tooltip("private-read-receipt-0"), "已发送，未读");
    const QRect mark = *f.view().element_rect("private-read-receipt-0");
    const bool dark = components::current_theme().dark();
    // The colour must be absent while unread, or finding it after the read count arrives would
    // prove nothing.
    EXPECT_FALSE(f.painted_in(mark, read_mark_color(dark)));

    // Read counts are keyed by the message id as text, here the 900 given on sending; a count of 1
    // is enough to turn the mark to read.
    f.send(std::make_unique<WE::ReadCounts>(kPeer, std::vector<core::ReadCount>{{"900", 1}}));
    f.settle();
    EXPECT_EQ(f.tooltip("private-read-receipt-0"), "已读");
    EXPECT_TRUE(
        f.painted_in(*f.view().element_rect("private-read-receipt-0"), read_mark_color(dark)));
}

TEST(TimelineView, RetryClickPostsOnceAndShowsRetrying) {
    PaneFixture f;
    f.send(std::make_unique<WE::ConnectionState>(3));
    f.send(std::make_unique<WE::MessageQueued>(queued(8)));
    f.send(std::make_unique<WE::MessageSent>(0, 8, 0, false));
    f.settle();
    ASSERT_TRUE(f.view().element_rect("retry-outbox-message-0"));
    EXPECT_EQ(f.tooltip("retry-outbox-message-0"), "发送失败，点击重试");
    EXPECT_EQ(f.view().accessible_name("retry-outbox-message-0"), "重试发送");
    // The rect is kept now because the button is gone after the click, and the second press has to
    // hit the same spot.
    const QRect button = *f.view().element_rect("retry-outbox-message-0");
    EXPECT_EQ(button.size(), QSize(20, 20));
    // Drops the requests made so far, so the count at the end covers the retries alone.
    f.worker().clear();
    f.click("retry-outbox-message-0");
    f.settle();
    EXPECT_EQ(f.tooltip("message-delivery-pending-0"), "正在重试");
    // A second click lands on the spinner, and a direct second retry is refused too.
    const QPointF at = button.center();
    // Sent as a raw event at the old position, since the button's id can no longer be looked up
    // once the spinner has replaced it.
    QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(f.view().viewport(), &press);
    // Calls the feature without any hit testing, so it is the retry's own check that has to refuse
    // entry 8 while it is being retried. Three attempts in all must leave one posted request.
    f.chat().features().timeline.retry_outbox_message(kPeer, 8);
    const auto posted = f.worker().requests<core::WorkerRequest::RetryOutboxMessage>();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]->outbox_id, 8u);
    EXPECT_EQ(posted[0]->conversation, kPeer);
    // The worker's report on the entry ends the retried state.
    f.send(std::make_unique<WE::OutboxRetrying>(kPeer, 8));
    EXPECT_TRUE(f.chat().session.retrying_outbox_ids.empty());
}

// Calls the retry directly on stored messages, so no render or settle is needed. The first three
// calls must post nothing; the last reaches a worker that refuses, and must leave a status text.
TEST(TimelineView, RetryRefusals) {
    PaneFixture f;
    f.worker().clear();
    // Entry 4 carries kOther where queued() puts kMe: a message from somebody else is not retried.
    ChatMessage others = unsent_outbox_copy(4, kPeer, "x", 2, kOther);
    ChatMessage unknown = queued(5);
    unknown.mark_send_failed();
    // Entry 6 below is marked failed alone and does get as far as the worker, so it is the
    // uncertain delivery that blocks entry 5.
    unknown.mark_delivery_uncertain();
    f.chat().session.stored_messages[kPeer] = {others, unknown};
    f.chat().features().timeline.retry_outbox_message(kPeer, 4);
    f.chat().features().timeline.retry_outbox_message(kPeer, 5);
    // Entry 5 was stored under kPeer. Asking for it under kGroup, where this test has stored
    // nothing, must be a quiet refusal too.
    f.chat().features().timeline.retry_outbox_message(kGroup, 5);
    EXPECT_TRUE(f.worker().requests<core::WorkerRequest::RetryOutboxMessage>().empty());
    ChatMessage failed = queued(6);
    failed.mark_send_failed();
    f.chat().session.stored_messages[kPeer].push_back(failed);
    // With every request refused, the retry has to report that the worker is busy and leave no id
    // in the retrying set, since no worker report will come to end that state.
    f.fake->last().script.refuse_all = true;
    f.chat().features().timeline.retry_outbox_message(kPeer, 6);
    EXPECT_EQ(f.chat().session.status_text, "后台任务繁忙，请稍后重试");
    EXPECT_TRUE(f.chat().session.retrying_outbox_ids.empty());
}

// Replaces the time set by message(), because grouping into joined rows depends on sender,
// sequence and minute.
ChatMessage timed(const ConversationKey& key, std::string sender, std::uint64_t seq,
                  std::int64_t t) {
    ChatMessage m = message(key, std::move(sender), seq);
    m.sent_at = t;
    return m;
}

TEST(TimelineView, GroupRowsGroupingNoticesAndSides) {
    PaneFixture f(kGroup);
    // 1'700'000'040 is 28'333'334 * 60, so offsets 0, 5 and 59 fall into one minute and 120 starts
    // a later one.
    const std::int64_t minute = 1'700'000'040;  // a whole minute
    // Sequence 4 is left out on purpose for the grouping: 3 and 5 share sender and time, yet the
    // gap must keep them apart.
    std::vector<ChatMessage> list = {
        timed(kGroup, kOther, 1, minute), timed(kGroup, kOther, 2, minute + 5),
        timed(kGroup, kOther, 3, minute + 59), timed(kGroup, kOther, 5, minute + 59),
        timed(kGroup, kMe, 6, minute + 120)};
    ChatMessage recalled = timed(kGroup, kOther, 7, minute + 130);
    // Content type 0 with the recalled text turns the message into a notice row, which has no
    // meta, no actions and no chat-message element.
    recalled.content_type = 0;
    recalled.text = std::string(kRecalledText);
    ChatMessage ordinary = timed(kGroup, kOther, 8, minute + 140);
    ordinary.content_type = 9994;
    list.push_back(recalled);
    list.push_back(ordinary);
    f.chat().session.stored_messages[kGroup] = list;
    // Writing into stored_messages sends no event, so the revision is raised by hand before the
    // render is requested.
    ++f.chat().session.revision;
    f.chat().request_render();
    f.settle();
    struct Row {
        std::size_t position;
        bool joins_previous, joins_next, meta, interactive;
    };
    // Positions count rows, not sequences: position 3 is sequence 5 and position 5 is the recalled
    // sequence 7. Rows 0 to 2 form one group and show their meta on the last row, 2. Row 6 comes
    // from the same sender as the notice before it but does not join it.
    const Row rows[] = {
        {0, false, true, false, true}, {1, true, true, false, true},
        {2, true, false, true, true},  {3, false, false, true, true},
        {4, false, false, true, true}, {5, false, false, false, false},
        {6, false, false, true, true},
    };
    for (const Row& r : rows) {
        const MessageRow* row = f.view().painted_row(r.position);
        ASSERT_TRUE(row) << r.position;
        EXPECT_EQ(row->facts().joins_previous, r.joins_previous) << r.position;
        EXPECT_EQ(row->facts().joins_next, r.joins_next) << r.position;
        EXPECT_EQ(row->meta() != nullptr, r.meta) << r.position;
        EXPECT_EQ(!row->actions().empty(), r.interactive) << r.position;
    }
    // The test supplies no name for kOther, so the generic group member label is expected.
    EXPECT_EQ(f.view().painted_row(0)->facts().sender_name, "群成员");
    // Keyed by message id m8, while the painted id uses the sequence 8. The revision is not raised
    // here: a render request alone has to bring the reaction up.
    f.chat().session.reaction_states[kGroup].by_message["m8"] = {{"u1", "👍"}};
    f.chat().request_render();
    f.settle();
    ASSERT_TRUE(f.view().element_rect(QStringLiteral("reaction-count-8-👍")));
    for (const RowElement& e : f.view().painted_row(6)->elements()) {
        if (e.id.startsWith(QStringLiteral("reaction-count-"))) {
            EXPECT_TRUE(f.view().painted_row(6)->bubble_frame().contains(e.rect))
                << "inside the bubble";
        }
    }
    EXPECT_EQ(f.view().painted_row(4)->facts().sender_name, "我");
    ChatMessage from_bot = timed(kGroup, "bot_0123456789abcdef0123", 9, minute + 150);
    // One keyboard row with two buttons. Their ids end in row and column, so they are m9-0-0 and
    // m9-0-1.
    from_bot.detail = MessageDetail{
        MessageDetail::BotKeyboard{{{BotButton{"b1", "确定", {}}, BotButton{"b2", "取消", {}}}}}};
    f.chat().session.stored_messages[kGroup].push_back(from_bot);
    ++f.chat().session.revision;
    f.chat().request_render();
    f.settle();
    const auto ok = f.view().element_rect(QStringLiteral("bot-button-m9-0-0"));
    const auto cancel = f.view().element_rect(QStringLiteral("bot-button-m9-0-1"));
    ASSERT_TRUE(ok && cancel);
    // The two widths must add up to 84, that is 2 * 42. How the sum is split between the buttons
    // is left open.
    EXPECT_EQ(ok->width() + 4 + cancel->width(), 2 * 42 + 4) << "two buttons of one row";
    EXPECT_LT(ok->right(), cancel->left());
    EXPECT_EQ(*f.view().painted_row(5)->notice_text(), "消息已撤回");
    EXPECT_FALSE(f.view().element_rect("chat-message-m7"));
    EXPECT_TRUE(f.view().element_rect("chat-message-m8"));
    const int width = f.view().viewport()->width();
    const QRect own = f.view().painted_row(4)->bubble_frame();
    // QRect::right() is left + width - 1, so 1 is added to get the outer edge.
    EXPECT_EQ(own.right() + 1, width - kRowPaddingX) << "own bubbles sit on the right";
    EXPECT_EQ(f.view().painted_row(3)->bubble_frame().left(), kRowPaddingX);
    // A bubble may take 82 percent of the width between the row paddings; the extra pixel allows
    // for rounding.
    EXPECT_LE(own.width(), static_cast<int>((width - 2 * kRowPaddingX) * 0.82) + 1);
    // Joined rows drop the top margin.
    EXPECT_EQ(f.view().painted_row(1)->bubble_frame().top(), 0);
    // The first row stands under its date pill, with its top margin and the sender label.
    EXPECT_EQ(f.view().painted_row(0)->bubble_frame().top(),
              kDateSeparatorHeight + 5 + kSenderAvatarPx + 3);
    // A right press hands the filtered actions to the menu hook.
    std::vector<std::uint8_t> offered;
    // The hook writes into offered by reference, so the list can be read once the right click has
    // been handled. For the user's own text message m6 every action from 0 to 7 is expected except
    // 6.
    f.view().set_menu_hook([&](const MessageMenuBinding& binding, QPoint,
                               const std::optional<QString>&) { offered = binding.actions; });
    f.click("chat-message-m6", Qt::RightButton);
    EXPECT_EQ(offered, (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 7}));
}

// Follows one mention from the stored detail to the hit test and to the painted colour, each
// checked on the name and again on the plain text after it.
TEST(TimelineView, MentionSpansAreColouredAndHitTested) {
    PaneFixture f(kGroup);
    core::DirectoryEntry lee;
    lee.key = {"lee", kPersonConversation};
    lee.name = "李四";
    f.chat().session.group_members[kGroup] = {lee};
    ChatMessage m = message(kGroup, kOther, 1);
    m.text = "@李四 请看一下这个方案好吗";
    // The two lists run in parallel: uid lee belongs to the name 李四, which the text shows after
    // the @ sign.
    m.detail = MessageDetail{MessageDetail::Mentions{{"lee"}, {"李四"}, std::nullopt}};
    f.chat().session.stored_messages[kGroup] = {m};
    ++f.chat().session.revision;
    f.chat().request_render();
    f.settle();
    const QString id = QStringLiteral("chat-text-group-chat-2-m1");
    const auto text = f.view().element_rect(id);
    ASSERT_TRUE(text);
    const MessageRow* row = f.view().painted_row(0);
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->selectable()) << "a text with spans is drawn by its own part";
    // The view gives rects in viewport coordinates, the row in its own. Element 2 is taken as the
    // text, and the difference of the two y values is the row's top: with 60 in the view and 40 in
    // the row it is 20, so a point at view y 69 is asked for as 49. The x values need no shift.
    const int top = text->y() - row->elements()[2].rect.y();
    const QPoint on_name(text->x() + 12, text->y() + 9);
    const auto person = row->mention_at(on_name - QPoint(0, top));
    ASSERT_TRUE(person);
    EXPECT_EQ(person->uid, "lee");
    EXPECT_EQ(person->name, "李四");
    // Close to the right end the text is plain, so no person may be found there.
    EXPECT_FALSE(row->mention_at(QPoint(text->right() - 4, text->y() + 9) - QPoint(0, top)));
    const bool dark = components::current_theme().dark();
    // Mentions share the read mark's colour. It has to appear in the first 30 pixels and be
    // missing from the last 60.
    EXPECT_TRUE(f.painted_in(QRect(text->x(), text->y(), 30, 18), read_mark_color(dark)));
    EXPECT_FALSE(f.painted_in(QRect(text->right() - 60, text->y(), 60, 18), read_mark_color(dark)));
}

TEST(TimelineView, OlderPageInFrontKeepsTheFirstMessageStill) {
    // The small window makes 30 messages overflow the view, so there is something to scroll.
    PaneFixture f(kPeer, {480, 300});
    std::vector<ChatMessage> list;
    for (std::uint64_t s = 100; s < 130; ++s) {
        list.push_back(message(kPeer, kOther, s));
    }
    f.chat().session.stored_messages[kPeer] = list;
    ++f.chat().session.revision;
    f.chat().request_render();
    f.settle();
    // Home takes the view to the top, which must also end following; otherwise the next render
    // would go back to the newest message.
    QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
    QApplication::sendEvent(&f.view(), &home);
    f.settle();
    EXPECT_FALSE(f.chat().features().timeline.follow_newest)
        << "scrolled away from the newest message";
    EXPECT_EQ(f.chat().features().timeline.timeline.first_visible_index(), 0u);
    const QRect before = *f.view().element_rect("chat-message-m100");
    std::vector<ChatMessage>& stored = f.chat().session.stored_messages[kPeer];
    std::vector<ChatMessage> older;
    for (std::uint64_t s = 50; s < 100; ++s) {
        older.push_back(message(kPeer, kOther, s));
    }
    // Fifty messages go in front, so m100 moves from position 0 to 50. Its y must not change,
    // which means the scroll position has to move along with the item and not stay at an index.
    stored.insert(stored.begin(), older.begin(), older.end());
    ++f.chat().session.revision;
    f.chat().request_render();
    f.settle();
    const auto after = f.view().element_rect("chat-message-m100");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->y(), before.y());
    // 50 older and 30 first messages, plus one item the list holds beyond them.
    EXPECT_EQ(f.chat().features().timeline.timeline.item_count(), 81u);
}

TEST(TimelineView, UserScrollingTurnsFollowingOffAndBackOn) {
    PaneFixture f(kPeer, {480, 300});
    std::vector<ChatMessage> list;
    for (std::uint64_t s = 1; s <= 40; ++s) {
        list.push_back(message(kPeer, kOther, s));
    }
    f.chat().session.stored_messages[kPeer] = list;
    ++f.chat().session.revision;
    f.chat().request_render();
    f.settle();
    EXPECT_TRUE(test::run_until([&] { return f.chat().features().timeline.follow_newest; }));
    EXPECT_TRUE(f.chat().features().timeline.timeline_at_bottom());
    const QPointF at(100, 100);
    // Ten wheel steps of 120 each; a positive y in the angle delta scrolls up. Wheel events go to
    // the viewport, key events to the view itself.
    QWheelEvent up(at, f.view().mapToGlobal(at), QPoint(), QPoint(0, 120 * 10), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.view().viewport(), &up);
    // The rows' bounds come with the paint after the scroll: wait for both.
    EXPECT_TRUE(test::run_until([&] {
        // The 40 messages hold positions 0 to 39, so 40 is the item after the last one. Once it is
        // below the view, the end of the list is out of sight.
        return !f.chat().features().timeline.follow_newest &&
               f.chat().features().timeline.timeline.is_below_view(40);
    }));
    // A new message while scrolled up does not move the view.
    const ScrollTop top = f.chat().features().timeline.timeline.logical_scroll_top();
    f.send(test::received(kPeer, kOther, 41));
    f.settle();
    EXPECT_EQ(f.chat().features().timeline.timeline.logical_scroll_top(), top);
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    // End turns following on again, so message 42 must pull the list to its end, where message 41
    // was not allowed to.
    QApplication::sendEvent(&f.view(), &end);
    EXPECT_TRUE(test::run_until([&] { return f.chat().features().timeline.follow_newest; }));
    f.send(test::received(kPeer, kOther, 42));
    f.settle();
    EXPECT_TRUE(f.chat().features().timeline.timeline.at_end())
        << "following: the list shows its end";
    EXPECT_TRUE(f.view().element_rect("chat-message-m42"));
}

// A render that comes between a wheel turn and its paint (a received message, any event) leaves
// the view where the wheel put it: following ends with the turn itself.
TEST(TimelineView, ARenderRightAfterAWheelTurnKeepsTheView) {
    PaneFixture f(kPeer, {480, 300});
    std::vector<ChatMessage> list;
    for (std::uint64_t s = 1; s <= 40; ++s) {
        list.push_back(message(kPeer, kOther, s));
    }
    f.chat().session.stored_messages[kPeer] = list;
    ++f.chat().session.revision;
    f.chat().request_render();
    f.settle();
    ASSERT_TRUE(test::run_until([&] { return f.chat().features().timeline.follow_newest; }));
    const QPointF at(100, 100);
    QWheelEvent up(at, f.view().mapToGlobal(at), QPoint(), QPoint(0, 120 * 10), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.view().viewport(), &up);
    // Read with no settle or polling after the wheel event, so the test fails if following ends as
    // late as the next paint.
    EXPECT_FALSE(f.chat().features().timeline.follow_newest) << "the turn itself ends following";
    // A render while still following would jump to the newest message; this one comes before any
    // wait, in exactly that gap.
    f.chat().request_render();
    f.settle();
    EXPECT_TRUE(f.chat().features().timeline.timeline.is_below_view(40))
        << "the render pulled the view back to the newest message";
    EXPECT_FALSE(f.chat().features().timeline.timeline.at_end());
}

// The selection is held by element id and has to outlast the render caused by a new message.
TEST(TimelineView, SelectionSurvivesSyncsAndCopies) {
    PaneFixture f;
    f.chat().session.stored_messages[kPeer] = {message(kPeer, kOther, 1)};
    ++f.chat().session.revision;
    f.chat().request_render();
    f.settle();
    const QString id = QStringLiteral("chat-text-peer-chat-1-m1");
    ASSERT_TRUE(f.view().element_rect(id));
    // Characters 0 to 4 of the body made by message(), which starts with the word text.
    f.view().select_text(id, 0, 4);
    EXPECT_EQ(f.view().selected_text(), "text");
    f.send(test::received(kPeer, kOther, 2));
    f.settle();
    EXPECT_EQ(f.view().selection_id(), id);
    EXPECT_EQ(f.view().selected_text(), "text");
    // The copy key goes to the view, and the selection must reach the application's clipboard.
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(&f.view(), &copy);
    EXPECT_EQ(QApplication::clipboard()->text(), "text");
}

// Each block has its own fixture, so one pane is destroyed before the next is built: no
// conversation, then one person, then a group.
TEST(MessagePaneHeader, TitleButtonsAndSidebarToggle) {
    {
        PaneFixture f(std::nullopt);
        const auto* title = f.pane->findChild<components::SelectableLabel*>("chat-title-None");
        ASSERT_TRUE(title);
        EXPECT_EQ(title->text(), "选择会话");
        for (const char* id : {"compact-back", "open-current-message-search",
                               "group-sidebar-toggle", "chat-background"}) {
            // isHidden() tells whether the widget itself was hidden, whether or not its window is
            // on screen, which isVisible() would mix in.
            EXPECT_TRUE(f.pane->findChild<QWidget*>(id)->isHidden()) << id;
        }
        EXPECT_TRUE(f.pane->findChild<AvatarView*>("chat-avatar")->isHidden())
            << "no avatar without a conversation";
        EXPECT_FALSE(f.pane->acceptDrops());
    }
    {
        PaneFixture f(kPeer);
        EXPECT_EQ(f.pane->findChild<components::SelectableLabel*>("chat-title-1:peer-chat")->text(),
                  "小王");
        const auto* avatar = f.pane->findChild<AvatarView*>("chat-avatar");
        EXPECT_FALSE(avatar->isHidden());
        EXPECT_EQ(avatar->key(), kPeer);
        EXPECT_EQ(avatar->width(), 42);
        EXPECT_FALSE(f.pane->findChild<QWidget*>("open-current-message-search")->isHidden());
        EXPECT_TRUE(f.pane->findChild<QWidget*>("group-sidebar-toggle")->isHidden());
        EXPECT_TRUE(f.pane->acceptDrops());
        // An edit target alone must turn drops off, in a conversation that accepted them just
        // before.
        f.chat().features().composer.edit_target = message(kPeer, kMe, 1);
        f.chat().request_render();
        f.settle();
        EXPECT_FALSE(f.pane->acceptDrops()) << "no drop while editing";
    }
    {
        PaneFixture f(kGroup);
        auto* toggle = f.pane->findChild<components::Button*>("group-sidebar-toggle");
        ASSERT_FALSE(toggle->isHidden());
        EXPECT_EQ(toggle->toolTip(), "展开群公告与成员");
        // Cleared so that the one profile request counted below belongs to opening the sidebar.
        f.worker().clear();
        toggle->click();
        f.settle();
        EXPECT_EQ(f.worker().requests<core::WorkerRequest::LoadGroupProfile>().size(), 1u);
        EXPECT_EQ(toggle->toolTip(), "收起群公告与成员");
        toggle->click();
        f.settle();
        EXPECT_EQ(toggle->toolTip(), "展开群公告与成员");
        // The group is marked as dissolved in the session while it is open, so the next render has
        // to take the toggle away.
        f.chat().session.disbanded_groups.insert(kGroup);
        f.chat().request_render();
        f.settle();
        EXPECT_TRUE(toggle->isHidden()) << "a dissolved group has no toggle";
    }
}

// Builds a conversation with many kinds of row and saves the pane as an image. The theme is set
// before the fixture so that the pane is created in it. The function returns void, as ASSERT_TRUE
// requires.
void save_timeline(const ConversationKey& key, bool dark, const char* name) {
    components::set_kit_theme_mode(dark);
    components::apply_theme_palette(dark);
    PaneFixture f(key, {720, 560});
    f.send(std::make_unique<WE::ConnectionState>(3));
    f.send(std::make_unique<WE::ReadReceiptSetting>(kPeer, true));
    const std::int64_t t0 = 1'700'000'040;
    std::vector<ChatMessage> list;
    // Sequences come from the list's size, so the ids run m1, m2, m3 without gaps. The first two
    // lines, 0 and 10 seconds into one minute, can then join as a group.
    auto add = [&](std::string sender, std::string text, std::int64_t dt) {
        ChatMessage m = timed(key, std::move(sender), list.size() + 1, t0 + dt);
        m.text = std::move(text);
        list.push_back(std::move(m));
    };
    add(kOther, "早上好，今天的会议改到十点。", 0);
    add(kOther, "记得带上周报。", 10);
    add(kMe, "收到，我会准时到。", 120);
    ChatMessage reply = timed(key, kMe, list.size() + 1, t0 + 200);
    reply.text = "好的，周报已经写完了";
    // Quotes m2, the second line added above, by its id, sequence and sender.
    reply.detail = MessageDetail{MessageDetail::Reply{ReplyQuote{"m2", 2, kOther, "小王", "", {}}}};
    list.push_back(reply);
    ChatMessage recalled = timed(key, kOther, list.size() + 1, t0 + 260);
    recalled.content_type = 0;
    recalled.text = std::string(kRecalledText);
    list.push_back(recalled);
    // The mention needs a group member to refer to, so it is added for the group pictures alone.
    if (key.kind == kGroupConversation) {
        core::DirectoryEntry lee;
        lee.key = {"lee", kPersonConversation};
        lee.name = "李四";
        f.chat().session.group_members[key] = {lee};
        ChatMessage mention = timed(key, kOther, list.size() + 1, t0 + 300);
        mention.text = "@李四 请看一下这个方案";
        mention.detail = MessageDetail{MessageDetail::Mentions{{"lee"}, {"李四"}, std::nullopt}};
        list.push_back(mention);
    }
    f.chat().session.stored_messages[key] = list;
    // m3 is the user's own first line. The count is stored for kPeer, so it serves the one-to-one
    // pictures.
    f.chat().session.read_counts[kPeer]["m3"] = 1;
    ++f.chat().session.revision;
    f.chat().request_render();
    // The unsent messages arrive as events after the stored list. Entry 11 stays pending and entry
    // 12 is reported as failed, so one picture shows both the spinner and the retry button.
    f.send(std::make_unique<WE::MessageQueued>(queued(11, key)));
    ChatMessage failed = queued(12, key);
    failed.text = "这条没有发出去";
    f.send(std::make_unique<WE::MessageQueued>(failed));
    f.send(std::make_unique<WE::MessageSent>(0, 12, 0, false));
    f.settle();
    const QDir dir(QString::fromStdString(mirvok::testing::artifacts_dir().string()));
    // Creates the artifacts directory itself if it does not exist yet, since saving an image does
    // not create folders.
    ASSERT_TRUE(dir.mkpath(QStringLiteral(".")));
    const QImage shot = f.pane->grab().toImage();
    ASSERT_TRUE(shot.save(dir.filePath(QString::fromLatin1(name))));
    // The theme is not part of the fixture and would carry over into the tests that run
    // afterwards, so light mode is put back.
    components::set_kit_theme_mode(false);
    components::apply_theme_palette(false);
}

// Passes when all four images are written; their pixels are not compared with anything.
TEST(TimelineScreenshots, GroupAndOneToOneLightAndDark) {
    save_timeline(kGroup, false, "timeline-group-light.png");
    save_timeline(kGroup, true, "timeline-group-dark.png");
    save_timeline(kPeer, false, "timeline-peer-light.png");
    save_timeline(kPeer, true, "timeline-peer-dark.png");
}

}  // namespace
}  // namespace mirvok::window
