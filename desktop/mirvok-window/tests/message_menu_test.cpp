// The message menu on a window with the fake worker, events through the window's frame: the
// entries per message state, where the overlay goes, the quick reactions, every action's request
// and texts, the selection limit, replies, edits, chips and the confirmations.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QWidgetAction>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mirvok-components/display/text.hpp"
#include "mirvok-window/chat/message_pane.hpp"
#include "mirvok-window/chat_timeline/timeline_view.hpp"
#include "mirvok-window/message_flow/confirmations.hpp"
#include "mirvok-window/message_flow/message_menu.hpp"
#include "mirvok-window/message_flow/message_rules.hpp"
#include "mirvok-window/message_flow/reaction_chips.hpp"
#include "mirvok-window/window_features.hpp"
#include "pane_fixture.hpp"
#include "testing/build_paths.hpp"
#include "window_fixture.hpp"

namespace mirvok::window {
namespace {

using test::kGroup;
using test::kMe;
using test::kOther;
using test::kPeer;
using test::PaneFixture;
using WE = core::WorkerEvent;
using WR = core::WorkerRequest;
namespace fs = std::filesystem;

// Drives the message menu of a real window with a scripted worker behind it. A test fills the
// session, renders, right-clicks a row by its element id and then triggers an entry, and the
// outcome is read from the session, the feature state and the requests recorded by the worker.
// Menu entries and dialogs are found by object name, so those names are part of what the tests
// rely on. Changes written straight into the session need refresh() before the view is used, and
// the worker's record is usually cleared after set-up so that just the tested step is counted.
struct MenuFixture : PaneFixture {
    // The list is stored under the conversation that is open, so messages built for a group need
    // that group's key in both places. The base opens the conversation first, and the refresh then
    // paints the stored rows.
    explicit MenuFixture(std::vector<ChatMessage> list, const ConversationKey& open = kPeer)
        : PaneFixture(open) {
        chat().session.stored_messages[open] = std::move(list);
        refresh();
    }
    // Tests write to the session directly, so the revision has to be raised by hand before the
    // render is requested. Without it the window has no sign that its data changed. Settling lets
    // the render finish.
    void refresh() {
        ++chat().session.revision;
        chat().request_render();
        settle();
    }
    MessageMenuFeature& menus() { return chat().features().message_menu; }
    // Null when no menu is open, which several tests use to tell that it closed.
    QMenu* menu() { return menus().open_menu_view(); }
    // The menu's entries as shown, the reaction bar left out.
    std::vector<QString> labels() {
        std::vector<QString> out;
        if (QMenu* m = menu()) {
            for (QAction* a : m->actions()) {
                if (!a->objectName().isEmpty()) {
                    out.push_back(a->text());
                }
            }
        }
        return out;
    }
    // Gives null both without a menu and for an entry that is not offered, so a test of absence
    // should first make sure that a menu is open.
    QAction* entry(const QString& name) {
        QMenu* m = menu();
        if (!m) {
            return nullptr;
        }
        for (QAction* a : m->actions()) {
            if (a->objectName() == name) {
                return a;
            }
        }
        return nullptr;
    }
    // Triggers the action itself, without pointer events. The result says that the entry was
    // found, not that it had an effect: a stale menu still finds its entry and does nothing.
    bool choose(std::uint8_t code) {
        QAction* a = entry(QStringLiteral("message-menu-action-%1").arg(code));
        if (!a) {
            return false;
        }
        a->trigger();
        settle();
        return true;
    }
    void right_click(const QString& row) {
        click(row, Qt::RightButton);
        settle();
    }
    // Looks for a visible dialog, because a closed one can remain a child of the window until Qt
    // deletes it.
    QDialog* dialog() {
        const QList<QDialog*> all =
            window->findChildren<QDialog*>(QStringLiteral("confirm-dialog"));
        for (QDialog* d : all) {
            if (d->isVisible()) {
                return d;
            }
        }
        return nullptr;
    }
    // Title, body and buttons are different widget classes, so the name is tried as a label, then
    // as a text block, then as a button. The marker strings make a failed comparison say whether
    // the dialog or just the part was absent.
    QString dialog_text(const char* name) {
        QDialog* d = dialog();
        if (!d) {
            return QStringLiteral("<no dialog>");
        }
        if (auto* label = d->findChild<QLabel*>(QString::fromLatin1(name))) {
            return label->text();
        }
        if (auto* body = dynamic_cast<components::TextBlock*>(
                d->findChild<QWidget*>(QString::fromLatin1(name)))) {
            return body->text();
        }
        auto* button = d->findChild<QAbstractButton*>(QString::fromLatin1(name));
        return button ? button->text() : QStringLiteral("<missing>");
    }
    // A failed assertion here ends the helper and not the calling test, which goes on with its own
    // checks.
    void press_dialog(const char* button) {
        QDialog* d = dialog();
        ASSERT_NE(d, nullptr);
        d->findChild<QAbstractButton*>(QString::fromLatin1(button))->click();
        settle();
    }
};

// The tests count on the id and text following from the sequence: 3 gives "m3" and "text 3". The
// key must match the conversation the fixture opens.
ChatMessage text_from(const std::string& sender, std::uint64_t seq,
                      const ConversationKey& key = kPeer) {
    return test::message(key, sender, seq);
}

// The comparison is ordered, so this list fixes the sequence of the entries as well as their
// presence.
const QStringList kOwnTextEntries = {"回复", "复制文字", "转发", "选择",
                                     "编辑", "撤回",     "置顶", "删除"};

TEST(MessageMenu, EntriesPerMessageState) {
    // A case builds its message, then changes the feature or session state, then names the labels.
    // The enabled list follows the labels by index.
    struct Case {
        const char* name;
        std::function<ChatMessage()> make;
        std::function<void(MenuFixture&)> state;
        QStringList labels;
        std::vector<bool> enabled;  // empty: all enabled
    };
    const auto own_copy = [](bool failed) {
        // The copy has outbox id 7 and sequence 0. The id is what the in-flight and retrying sets
        // below refer to, and the zero sequence is why its menu has no reaction bar.
        ChatMessage m = unsent_outbox_copy(7, kPeer, "hi", 0, kMe);
        if (failed) {
            m.mark_send_failed();
        }
        return m;
    };
    const auto nothing = [](MenuFixture&) {};
    const Case cases[] = {
        {"own text", [] { return text_from(kMe, 3); }, nothing, kOwnTextEntries, {}},
        {"own empty text",
         [] {
             ChatMessage m = text_from(kMe, 3);
             // Without text there is nothing to copy, so "复制文字" is missing while editing and
             // recalling remain.
             m.text.clear();
             return m;
         },
         nothing,
         {"回复", "转发", "选择", "编辑", "撤回", "置顶", "删除"},
         {}},
        {"received text",
         [] { return text_from(kOther, 3); },
         nothing,
         {"回复", "复制文字", "转发", "选择", "置顶", "删除"},
         {}},
        {"selected and pinned",
         [] { return text_from(kOther, 3); },
         [](MenuFixture& f) {
             // Selection and pin are both looked up by message id, and both turn their entry into
             // its opposite at the same place in the list.
             f.chat().features().timeline.selected_message_ids.insert("m3");
             f.chat().session.pinned_messages[kPeer] = {{"m3", "text 3", 3}};
         },
         {"回复", "复制文字", "转发", "取消选择", "取消置顶", "删除"},
         {}},
        {"edit being saved",
         [] { return text_from(kMe, 3); },
         [](MenuFixture& f) { f.chat().features().composer.edits_saving[kPeer].insert("m3"); },
         {"回复", "复制文字", "转发", "选择", "正在保存修改…", "撤回", "置顶", "删除"},
         {true, true, true, true, false, true, true, true}},
        {"own failed copy",
         [&] { return own_copy(true); },
         nothing,
         {"复制文字", "重试发送", "移除失败消息"},
         {}},
        {"own waiting copy",
         [&] { return own_copy(false); },
         nothing,
         {"复制文字", "取消发送"},
         {}},
        {"own copy awaiting its confirmation",
         [&] { return own_copy(false); },
         [](MenuFixture& f) { f.chat().session.outbox_in_flight.insert(7); },
         {"复制文字"},
         {}},
        {"own failed copy being retried",
         [&] { return own_copy(true); },
         [](MenuFixture& f) { f.chat().session.retrying_outbox_ids.insert(7); },
         {"复制文字"},
         {}},
        {"own copy, result unknown",
         [&] {
             ChatMessage m = own_copy(true);
             // The uncertain mark is set on top of the failed one and wins over it: with the
             // result unknown, neither a retry nor a removal is offered, as either could clash
             // with a message that did arrive.
             m.mark_delivery_uncertain();
             return m;
         },
         nothing,
         {"复制文字"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChatMessage m = c.make();
        MenuFixture f({m});
        c.state(f);
        // The constructor has already painted the row, so the state set by the case needs another
        // render before the click.
        f.refresh();
        f.right_click(row_element_id(m));
        ASSERT_NE(f.menu(), nullptr);
        EXPECT_TRUE(f.menu()->isVisible());
        const std::vector<QString> labels = f.labels();
        EXPECT_EQ(QStringList(labels.begin(), labels.end()), c.labels);
        const QList<QAction*> actions = f.menu()->actions();
        // The bar is itself an action of the menu, so labels and actions are one apart for a
        // numbered message. The disabled "正在保存修改…" at label index 4 is found at action index 5.
        const qsizetype offset = m.seq != 0 ? 1 : 0;  // the reaction bar
        for (qsizetype i = 0; i < static_cast<qsizetype>(c.enabled.size()); ++i) {
            // Stops the loop before an index past the end of the action list.
            ASSERT_LT(i + offset, actions.size());
            EXPECT_EQ(actions[i + offset]->isEnabled(), c.enabled[static_cast<std::size_t>(i)])
                << i;
        }
        ASSERT_TRUE(f.menus().message_menu);
        // The record keeps the whole message, not just its id, which later lets a click act on
        // what the menu was opened for.
        EXPECT_EQ(f.menus().message_menu->target, m);
    }
}

TEST(MessageMenu, OpensOnlyForARightPressOnARowWithActions) {
    ChatMessage notice = text_from(kOther, 2);
    // This type and the recalled text below make rows without actions, so even a right press on
    // them opens nothing.
    notice.content_type = 1005;
    ChatMessage recalled = text_from(kOther, 4);
    recalled.content_type = 0;
    // The recall is expressed through the shared constant, with type 0, so the row is told from
    // ordinary text by its content.
    recalled.text = std::string(kRecalledText);
    struct Case {
        const char* name;
        ChatMessage m;
        Qt::MouseButton button;
    };
    const Case cases[] = {
        {"left press", text_from(kMe, 3), Qt::LeftButton},
        {"middle press", text_from(kMe, 3), Qt::MiddleButton},
        {"notice", notice, Qt::RightButton},
        {"recalled", recalled, Qt::RightButton},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuFixture f({c.m});
        // Shows that a row is really painted. Otherwise the presses would hit an empty view and
        // the test would pass for the wrong reason.
        ASSERT_NE(f.view().painted_row(0), nullptr);
        // A notice names no element: the press goes down every few pixels of the view.
        QWidget* viewport = f.view().viewport();
        // Steps of 4 px down the middle column, so that a press lands on the row wherever the
        // layout placed it.
        for (int y = 0; y < viewport->height(); y += 4) {
            const QPointF at(viewport->width() / 2.0, y);
            QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), c.button,
                              c.button, Qt::NoModifier);
            QApplication::sendEvent(viewport, &press);
            // On release the button is still named as the cause, but the set of held buttons is
            // empty, as in a real click.
            QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), c.button,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &release);
        }
        f.settle();
        EXPECT_EQ(f.menu(), nullptr);
        // The record is checked beside the menu itself, since a left-over record would count as an
        // open menu for later actions.
        EXPECT_FALSE(f.menus().message_menu);
    }
}

TEST(MessageMenu, OverlayPlacementAndReactionBar) {
    struct Case {
        const char* name;
        QPoint pointer;
        int width;
        bool numbered;
        QPoint place;
    };
    // The expected places follow from x being held between 8 and the width less 238, and y being
    // at least 8. For width 400 the right limit is 162, so 390 becomes 162. For width 240 the
    // limit would be 2, and the margin of 8 wins. Numbered messages are lifted by 50: 200 becomes
    // 150, while 30 would become -20 and is held at 8. Unsent copies are not lifted, so 30 stays
    // 30.
    const Case cases[] = {
        {"near the right edge of 400 px", {390, 200}, 400, true, {162, 150}},
        {"narrower than 246 px", {100, 200}, 240, true, {8, 150}},
        {"left of the margin", {2, 200}, 640, true, {8, 150}},
        {"30 px below the top", {100, 30}, 640, true, {100, 8}},
        {"unsent: not lifted", {100, 30}, 640, false, {100, 30}},
        {"unsent near the top", {100, 3}, 640, false, {100, 8}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(message_menu_position(c.pointer, c.width, c.numbered), c.place) << c.name;
    }

    // One numbered message and one unsent copy in the same view, to compare a menu with the bar
    // and one without.
    MenuFixture f({text_from(kOther, 3), unsent_outbox_copy(7, kPeer, "hi", 0, kMe)});
    f.right_click("chat-message-m3");
    ASSERT_NE(f.menu(), nullptr);
    std::vector<QString> ids, tips;
    for (const QString& emoji : {"👍", "\u2764\uFE0F", "😂", "😮", "😢", "🙏"}) {
        auto* button =
            f.menu()->findChild<QAbstractButton*>(QStringLiteral("reaction-hit-area-") + emoji);
        ASSERT_NE(button, nullptr) << emoji.toStdString();
        EXPECT_EQ(button->toolTip(), QStringLiteral("回应 ") + emoji);
        EXPECT_EQ(button->size(), QSize(kReactionButtonSize, kReactionButtonSize));
        // The emoji is drawn whole: coloured pixels in its face.
        const QImage face = button->grab().toImage();
        // A glyph drawn in plain grey or left blank has hardly any saturated pixels, so counting
        // them tells a colour emoji from a fallback.
        int coloured = 0;
        for (int y = 0; y < face.height(); ++y) {
            for (int x = 0; x < face.width(); ++x) {
                coloured += face.pixelColor(x, y).saturation() > 80 ? 1 : 0;
            }
        }
        EXPECT_GT(coloured, 20) << emoji.toStdString();
    }
    const fs::path shots = mirvok::testing::artifacts_dir() / "message-menu";
    // The folder must exist before the save below, which would otherwise fail and with it the
    // test.
    fs::create_directories(shots);
    EXPECT_TRUE(
        f.menu()->grab().save(QString::fromStdString((shots / "menu-offscreen.png").string())));
    const QString heart = QString::fromUtf8("\xE2\x9D\xA4\xEF\xB8\x8F");
    EXPECT_NE(f.menu()->findChild<QAbstractButton*>(QStringLiteral("reaction-hit-area-") + heart),
              nullptr)
        << "the heart carries U+FE0F";
    // Object names are matched exactly, so the heart without the variation selector finds nothing.
    // Code that compares emoji has to keep the full sequence.
    EXPECT_EQ(f.menu()->findChild<QAbstractButton*>(QStringLiteral("reaction-hit-area-") +
                                                    QString::fromUtf8("\xE2\x9D\xA4")),
              nullptr);
    // The unsent row is addressed by its outbox id 7, as it has no sequence. This right-click
    // replaces the menu opened for m3.
    f.right_click("chat-pending-7");
    ASSERT_NE(f.menu(), nullptr);
    EXPECT_EQ(f.menu()->findChild<QWidget*>(QStringLiteral("message-menu-reactions")), nullptr)
        << "no bar for an unsent copy";
}

TEST(MessageMenu, CopySelectedTextOnlyForTheRowHoldingTheSelection) {
    ChatMessage a = text_from(kOther, 3);
    a.text = "选中这一段文字";
    ChatMessage b = text_from(kOther, 4);
    MenuFixture f({a, b});
    // The range counts characters from 0 and leaves out its end: 2 to 4 of "选中这一段文字" is "这一".
    f.view().select_text(text_element_id(a, 0), 2, 4);
    ASSERT_EQ(f.view().selected_text(), "这一");
    // The selection in the other row still exists at this point, so the entry has to depend on the
    // row that was clicked.
    f.right_click(row_element_id(b));
    EXPECT_EQ(f.entry("message-menu-copy-selected"), nullptr) << "another row's selection";
    f.right_click(row_element_id(a));
    ASSERT_FALSE(f.labels().empty());
    EXPECT_EQ(f.labels().front(), "复制所选文字");
    // Emptied first, so that text left by an earlier step cannot satisfy the check.
    QApplication::clipboard()->clear();
    f.entry("message-menu-copy-selected")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "这一");

    // The text changed under an open menu: the click re-checks containment.
    f.right_click(row_element_id(a));
    ChatMessage edited = a;
    // The new text no longer contains "这一", so the remembered selection has no place in the
    // message any more.
    edited.text = "全新的内容";
    f.send(std::make_unique<WE::MessageUpdated>(edited));
    f.settle();
    // A known value in the clipboard shows that the click left it alone. An empty clipboard could
    // not tell a skipped copy from a copy of nothing.
    QApplication::clipboard()->setText("before");
    // The open menu is not rebuilt by the update, so the entry is still there and the guard has to
    // sit in the click.
    ASSERT_NE(f.entry("message-menu-copy-selected"), nullptr);
    f.entry("message-menu-copy-selected")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
}

TEST(MessageMenu, EachActionItsRequestAndTexts) {
    struct Case {
        const char* name;
        ChatMessage m;
        std::uint8_t code;
        // Runs after the window is built and before the render and the menu, so it can shape which
        // entries appear. The check runs after the entry was triggered.
        std::function<void(MenuFixture&)> before;
        std::function<void(MenuFixture&)> check;
    };
    ChatMessage failed = unsent_outbox_copy(7, kPeer, "hi", 0, kMe);
    failed.mark_send_failed();
    const auto none = [](MenuFixture&) {};
    const Case cases[] = {
        {"copy", text_from(kOther, 3), action::kCopy,
         [](MenuFixture&) { QApplication::clipboard()->clear(); },
         [](MenuFixture& f) {
             EXPECT_EQ(QApplication::clipboard()->text(), "text 3");
             // Copying is local to the window, so the worker must see nothing.
             EXPECT_TRUE(f.worker().submitted.empty());
         }},
        {"forward", text_from(kOther, 3), action::kForward, none,
         [](MenuFixture& f) {
             const auto& slot = f.chat().features().workspace.overlays.forward_dialog;
             ASSERT_TRUE(slot);
             EXPECT_EQ(slot->source, ForwardSource(text_from(kOther, 3)));
             // Opening the forward dialog also asks for the directory once, in contrast to the
             // next case, where a load is already under way.
             EXPECT_EQ(f.worker().requests<WR::RefreshDirectory>().size(), 1u);
         }},
        {"forward while the directory loads", text_from(kOther, 3), action::kForward,
         [](MenuFixture& f) {
             // With the load marked as requested, the dialog still opens but a second request
             // would be a duplicate.
             f.chat().features().directory.directory_load_state = directory_load::kRequested;
         },
         [](MenuFixture& f) {
             EXPECT_TRUE(f.chat().features().workspace.overlays.forward_dialog);
             EXPECT_TRUE(f.worker().submitted.empty());
         }},
        {"select", text_from(kOther, 3), action::kSelect, none,
         [](MenuFixture& f) {
             EXPECT_TRUE(f.chat().features().timeline.selected_message_ids.contains("m3"));
             // Read from the painted row, which shows that the selection reached the view and not
             // just the feature's set.
             EXPECT_TRUE(f.view().painted_row(0)->facts().selected) << "highlighted";
         }},
        {"pin", text_from(kOther, 3), action::kPin, none,
         [](MenuFixture& f) {
             const auto pins = f.worker().requests<WR::PinMessage>();
             ASSERT_EQ(pins.size(), 1u);
             EXPECT_TRUE(pins[0]->pin);
             EXPECT_EQ(pins[0]->message.id, "m3");
         }},
        {"unpin", text_from(kOther, 3), action::kPin,
         [](MenuFixture& f) {
             // The same action code serves both directions. Whether it pins or unpins is decided
             // by finding m3 among the pinned messages.
             f.chat().session.pinned_messages[kPeer] = {{"m3", "text 3", 3}};
         },
         [](MenuFixture& f) {
             const auto pins = f.worker().requests<WR::PinMessage>();
             ASSERT_EQ(pins.size(), 1u);
             EXPECT_FALSE(pins[0]->pin);
         }},
        {"pin refused", text_from(kOther, 3), action::kPin,
         [](MenuFixture& f) { f.worker().script.refuse_all = true; },
         [](MenuFixture& f) {
             EXPECT_EQ(f.chat().session.status_text, "后台任务繁忙，请稍后重试");
             // A refused request must leave no pin behind, as no answer will come to correct it.
             EXPECT_TRUE(f.chat().session.pinned_messages[kPeer].empty());
         }},
        {"cancel send", unsent_outbox_copy(7, kPeer, "hi", 0, kMe), action::kCancelSend, none,
         [](MenuFixture& f) {
             const auto cancels = f.worker().requests<WR::CancelOutboxMessage>();
             ASSERT_EQ(cancels.size(), 1u);
             // An unsent message is identified to the worker by outbox id and conversation, since
             // it has no server sequence.
             EXPECT_EQ(cancels[0]->outbox_id, 7u);
             EXPECT_EQ(cancels[0]->conversation, kPeer);
         }},
        {"retry", failed, action::kRetry, none,
         [](MenuFixture& f) {
             EXPECT_EQ(f.worker().requests<WR::RetryOutboxMessage>().size(), 1u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuFixture f({c.m});
        // The session is marked connected before the menu is built, so that no case depends on the
        // connection state the fixture starts with.
        f.chat().session.connection_state = session::kConnected;
        c.before(f);
        f.refresh();
        f.right_click(row_element_id(c.m));
        // Cleared between opening the menu and choosing, so the counts below belong to the action
        // alone. The refusal script set by a case stays in force.
        f.worker().clear();
        ASSERT_TRUE(f.choose(c.code));
        c.check(f);
    }
}

// Complements choose(), which triggers the action directly. Here the press and release go to the
// widget inside the menu, so the path from the pointer to the action and the closing of the menu
// are covered too.
TEST(MessageMenu, APointerClickOnAnEntryActsAndClosesTheMenu) {
    MenuFixture f({text_from(kOther, 3)});
    f.right_click("chat-message-m3");
    // The number in the name is the action code. The entry is a widget action, so its row is a
    // child widget that takes the mouse events itself.
    auto* copy = dynamic_cast<QWidgetAction*>(f.entry("message-menu-action-1"));
    ASSERT_NE(copy, nullptr);
    const QPoint centre = f.menu()->actionGeometry(copy).center();
    QWidget* row = f.menu()->childAt(centre);
    ASSERT_NE(row, nullptr);
    // childAt gives the innermost widget under the point, and an event sent to it directly needs
    // the position in that widget's own coordinates.
    const QPoint at = row->mapFrom(f.menu(), centre);
    QApplication::clipboard()->clear();
    // Both halves of the click are needed; the press holds the left button and the release no
    // longer does.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, QPointF(at), QPointF(row->mapToGlobal(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(row, &event);
    }
    f.settle();
    EXPECT_EQ(QApplication::clipboard()->text(), "text 3");
    // The menu goes away through the event loop, so its pointer may still be set right after the
    // click.
    EXPECT_TRUE(test::run_until([&] { return f.menu() == nullptr; })) << "dismissed and gone";
    EXPECT_FALSE(f.menus().message_menu);
}

TEST(MessageMenu, CancelSendSkipsAnOutboxEntryAlreadyRetried) {
    ChatMessage failed = unsent_outbox_copy(7, kPeer, "hi", 0, kMe);
    failed.mark_send_failed();
    MenuFixture f({failed});
    // The action is applied directly, because a menu would not offer it in the states that follow.
    // This first call shows that the same copy can be cancelled while nothing is running for it.
    f.chat().features().message_menu.apply_message_action(action::kCancelSend, failed, "我", false);
    EXPECT_EQ(f.worker().requests<WR::CancelOutboxMessage>().size(), 1u);
    f.worker().clear();
    f.chat().session.retrying_outbox_ids.insert(7);
    f.chat().features().message_menu.apply_message_action(action::kCancelSend, failed, "我", false);
    // The two sets are tried one after the other, so each must block the cancel by itself.
    f.chat().session.retrying_outbox_ids.clear();
    f.chat().session.outbox_in_flight.insert(7);
    f.chat().features().message_menu.apply_message_action(action::kCancelSend, failed, "我", false);
    // The record was cleared after the first call, so an empty list covers both blocked attempts.
    EXPECT_TRUE(f.worker().requests<WR::CancelOutboxMessage>().empty());
}

// The limit counts messages selected at the same time, not clicks: a slot that is given back can
// be used again.
TEST(MessageMenu, TheTwentyFirstSelectionIsRefused) {
    std::vector<ChatMessage> list;
    for (std::uint64_t seq = 1; seq <= 21; ++seq) {
        list.push_back(text_from(kOther, seq));
    }
    MenuFixture f(list);
    MessageMenuFeature& menus = f.menus();
    for (const ChatMessage& m : list) {
        menus.on_message_menu_action(m, action::kSelect, "小王", false);
    }
    // A reference to the live set, so the checks further down see the later changes.
    auto& selected = f.chat().features().timeline.selected_message_ids;
    EXPECT_EQ(selected.size(), 20u);
    EXPECT_FALSE(selected.contains("m21"));
    EXPECT_EQ(f.chat().session.status_text, "最多选择 20 条消息");
    // Index 19 is m20, already selected, so this click removes it and leaves 19. The next one
    // takes m21, which was refused before, and brings the count back to 20.
    menus.on_message_menu_action(list[19], action::kSelect, "小王", false);
    menus.on_message_menu_action(list[20], action::kSelect, "小王", false);
    EXPECT_EQ(selected.size(), 20u);
    EXPECT_FALSE(selected.contains("m20")) << "unselected";
    EXPECT_TRUE(selected.contains("m21"));
}

TEST(MessageMenu, ReplyQuotesFourHundredCharactersAndNamesAFileOnlyWithAnAttachment) {
    struct Case {
        const char* name;
        std::string text;
        bool attachment;
        std::string quoted;
        // The name is expected where the text has the prefix, the space after it and an
        // attachment. Lacking one of these, the quote has no file name.
        std::optional<std::string> file_name;
    };
    std::string chinese;
    for (int i = 0; i < 500; ++i) {
        chinese += "字";
    }
    // The cut is made by characters and not by bytes. The 500 characters take 1500 bytes in UTF-8,
    // and the 400 kept take 1200, so cutting at 400 bytes would end inside the 134th character.
    std::string cut_chinese;
    for (int i = 0; i < 400; ++i) {
        cut_chinese += "字";
    }
    const Case cases[] = {
        {"500 ASCII characters", std::string(500, 'a'), false, std::string(400, 'a'), std::nullopt},
        {"500 Chinese characters", chinese, false, cut_chinese, std::nullopt},
        {"file with its name", "[文件] 报告.pdf", true, "[文件] 报告.pdf", "报告.pdf"},
        {"prefix without the space", "[文件]", true, "[文件]", std::nullopt},
        {"prefix without attachment", "[文件] 报告.pdf", false, "[文件] 报告.pdf", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatMessage m = text_from(kOther, 3);
        m.text = c.text;
        if (c.attachment) {
            m.attachment = "file-key";
        }
        MenuFixture f({m});
        f.right_click(row_element_id(m));
        f.worker().clear();
        ASSERT_TRUE(f.choose(action::kReply));
        const auto& quote = f.chat().features().composer.reply_quote;
        ASSERT_TRUE(quote);
        EXPECT_EQ(quote->message_id, "m3");
        EXPECT_EQ(quote->message_seq, 3u);
        EXPECT_EQ(quote->from_uid, kOther);
        EXPECT_EQ(quote->from_name, "小王");
        EXPECT_EQ(quote->text, c.quoted);
        // The attachment is quoted whenever the message has one, even if no name can be read from
        // the text.
        EXPECT_EQ(quote->attachment.has_value(), c.attachment);
        if (quote->attachment) {
            EXPECT_EQ(quote->attachment->path, "file-key");
            EXPECT_EQ(quote->attachment->kind, 1);
            EXPECT_EQ(quote->attachment->name, c.file_name);
        }
        // A reply changes the composer alone; nothing is sent until the user sends the message.
        EXPECT_TRUE(f.worker().submitted.empty());
    }
}

// The menu holds the message as it was when opened, so an action has to look at the present one
// before it acts. Here the message is recalled in between, and a recalled message offers no
// actions.
TEST(MessageMenu, AStaleMenuDoesNothing) {
    struct Case {
        const char* name;
        std::uint8_t code;
    };
    const Case cases[] = {{"recall", action::kRecall},
                          {"delete", action::kDelete},
                          {"pin", action::kPin},
                          {"select", action::kSelect}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChatMessage m = text_from(kMe, 3);
        MenuFixture f({m});
        f.right_click(row_element_id(m));
        ChatMessage recalled = m;
        recalled.content_type = 0;
        recalled.text = std::string(kRecalledText);
        // Sent while the menu is open and without closing it, which is what makes its entries
        // stale.
        f.send(std::make_unique<WE::MessageUpdated>(recalled));
        f.settle();
        f.worker().clear();
        // Makes sure that the entry is still there; otherwise the silence below would come from
        // choose() finding nothing.
        ASSERT_NE(f.entry(QStringLiteral("message-menu-action-%1").arg(c.code)), nullptr);
        f.choose(c.code);
        // Recall and delete would show a confirmation first, so a missing request alone would not
        // prove that they were stopped.
        EXPECT_EQ(f.dialog(), nullptr);
        EXPECT_TRUE(f.worker().submitted.empty());
        EXPECT_TRUE(f.chat().features().timeline.selected_message_ids.empty());
    }
}

TEST(MessageMenu, ACodeNoLongerOfferedDoesNothing) {
    // Pin offered while I managed the group when the menu opened, no longer when chosen.
    MenuFixture f({text_from(kOther, 3, kGroup)}, kGroup);
    // In a group, pinning another person's message depends on the role found in the member list
    // under the user's own key.
    core::DirectoryEntry me{.key = {kMe, kPersonConversation}, .role = core::kGroupRoleOwner};
    f.chat().session.group_members[kGroup] = {me};
    f.refresh();
    f.right_click("chat-message-m3");
    ASSERT_NE(f.entry("message-menu-action-6"), nullptr);
    // Changed in place without a refresh, so the menu still shows the entry while the rights
    // behind it are gone. The click has to work out the offered actions again.
    f.chat().session.group_members[kGroup][0].role = core::kGroupRoleMember;
    f.worker().clear();
    f.choose(action::kPin);
    EXPECT_TRUE(f.worker().submitted.empty());
}

// Beginning a second edit must not save the first edit's text as the draft. Following the steps:
// "hello", then "text 3", then "text 4", and a cancel gives "hello" and not "text 3".
TEST(MessageMenu, SwitchingEditsRestoresTheTextFromBeforeTheFirst) {
    MenuFixture f({text_from(kMe, 3), text_from(kMe, 4)});
    ComposerFeature& composer = f.chat().features().composer;
    ASSERT_NE(composer.message_input(), nullptr);
    composer.message_input()->setPlainText("hello");
    f.right_click("chat-message-m3");
    ASSERT_TRUE(f.choose(action::kEdit));
    EXPECT_EQ(composer.message_input()->toPlainText(), "text 3");
    ASSERT_TRUE(composer.edit_target);
    EXPECT_EQ(composer.edit_target->id, "m3");
    f.right_click("chat-message-m4");
    ASSERT_TRUE(f.choose(action::kEdit));
    EXPECT_EQ(composer.edit_target->id, "m4");
    EXPECT_EQ(composer.message_input()->toPlainText(), "text 4");
    // Cancelling ends the second edit and the chain as a whole; the edit of m3 is not resumed.
    composer.cancel_message_edit();
    EXPECT_EQ(composer.message_input()->toPlainText(), "hello");
    EXPECT_FALSE(composer.edit_target);

    // Refused while that message's edit saves.
    composer.edits_saving[kPeer].insert("m3");
    // Called directly, since the menu shows a disabled entry for a message in this state. The
    // refusal must also leave the composer's text as it was.
    composer.edit_selected_message(text_from(kMe, 3));
    EXPECT_FALSE(composer.edit_target);
    EXPECT_EQ(composer.message_input()->toPlainText(), "hello");
}

TEST(MessageMenu, ReactionsToggleOncePerMessageWithThePredictionAtOnce) {
    struct Case {
        const char* name;
        std::function<void(MenuFixture&)> before;
        std::string chosen;
        // The expected cursor is the conversation's synced_seq, or 0 when there is no reaction
        // record yet.
        std::uint64_t cursor;
        // Empty stands for a predicted removal of the user's reaction, which differs from having
        // no entry in pending_toggles.
        std::optional<std::string> predicted;
        std::vector<std::pair<QString, QString>> chips;  // id, tooltip after the click
    };
    const Case cases[] = {
        {"no record: cursor 0, a new record",
         [](MenuFixture&) {},
         "👍",
         0,
         "👍",
         {{"reaction-count-3-👍", "取消回应 👍"}}},
        {"my emoji again: removal",
         [](MenuFixture& f) {
             auto& state = f.chat().session.reaction_states[kPeer];
             state.synced_seq = 41;
             // Someone else shares the emoji, so its chip remains after the user's reaction is
             // taken away and its tooltip can be checked.
             state.by_message["m3"] = {{kMe, "👍"}, {kOther, "👍"}};
         },
         "👍",
         41,
         std::nullopt,
         {{"reaction-count-3-👍", "用表情回应 👍"}}},
        {"another emoji: replacement",
         [](MenuFixture& f) {
             auto& state = f.chat().session.reaction_states[kPeer];
             state.synced_seq = 9;
             state.by_message["m3"] = {{kMe, "👍"}, {kOther, "👍"}};
         },
         "😂",
         9,
         "😂",
         {{"reaction-count-3-👍", "用表情回应 👍"}, {"reaction-count-3-😂", "取消回应 😂"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuFixture f({text_from(kOther, 3)});
        c.before(f);
        // Paints the recorded reactions before the menu opens. The click below is then judged
        // against the state a user would have seen.
        f.refresh();
        f.right_click("chat-message-m3");
        auto* button = f.menu()->findChild<QAbstractButton*>(QStringLiteral("reaction-hit-area-") +
                                                             QString::fromStdString(c.chosen));
        ASSERT_NE(button, nullptr);
        button->click();
        f.settle();
        EXPECT_EQ(f.menu(), nullptr) << "the menu closes";
        EXPECT_FALSE(f.menus().message_menu);
        const auto toggles = f.worker().requests<WR::ToggleReaction>();
        ASSERT_EQ(toggles.size(), 1u);
        EXPECT_EQ(toggles[0]->cursor, c.cursor);
        // The request names the emoji that was clicked even for a removal; the direction shows in
        // the prediction and not here.
        EXPECT_EQ(toggles[0]->emoji, c.chosen);
        EXPECT_EQ(toggles[0]->message.id, "m3");
        const auto& state = f.chat().session.reaction_states.at(kPeer);
        // Contains is checked apart from the value, because an empty value is a valid prediction
        // and at() needs the key.
        ASSERT_TRUE(state.pending_toggles.contains("m3"));
        EXPECT_EQ(state.pending_toggles.at("m3"), c.predicted);
        // The tooltips come from the painted chips. No answer has arrived from the worker, so they
        // prove that the prediction is shown at once.
        for (const auto& [id, tip] : c.chips) {
            EXPECT_EQ(f.tooltip(id), tip) << id.toStdString();
        }
    }
}

TEST(MessageMenu, TwoChipClicksSendOneToggleAndTheCountMovesAtOnce) {
    MenuFixture f({text_from(kOther, 3)});
    f.chat().session.reaction_states[kPeer].by_message["m3"] = {{kOther, "👍"}};
    f.refresh();
    ASSERT_TRUE(f.view().element_rect("reaction-count-3-👍"));
    f.click("reaction-count-3-👍");
    f.settle();
    // The first toggle is still awaiting its answer, so this click is dropped. If it were taken as
    // a new toggle, it would undo the first one.
    f.click("reaction-count-3-👍");
    f.settle();
    EXPECT_EQ(f.worker().requests<WR::ToggleReaction>().size(), 1u);
    EXPECT_EQ(f.tooltip("reaction-count-3-👍"), "取消回应 👍");
    const MessageRow* row = f.view().painted_row(0);
    ASSERT_NE(row, nullptr);
    // Computed from the session with the pending toggle applied: one recorded reaction by the
    // other person plus the predicted one makes 2.
    const std::vector<ReactionCount> counts = reaction_counts(row->message(), f.chat().session);
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[0].count, 2u);
    EXPECT_TRUE(counts[0].mine);

    // Refused: nothing recorded, so a later click sends again.
    MenuFixture g({text_from(kOther, 3)});
    g.chat().session.reaction_states[kPeer].by_message["m3"] = {{kOther, "👍"}};
    g.refresh();
    g.worker().script.refuse_all = true;
    g.click("reaction-count-3-👍");
    g.settle();
    EXPECT_EQ(g.chat().session.status_text, "后台任务繁忙，请稍后重试");
    // A pending entry left after a refusal would block later clicks on this message, as no answer
    // would come to remove it.
    EXPECT_FALSE(g.chat().session.reaction_states.at(kPeer).pending_toggles.contains("m3"));
    g.worker().script.refuse_all = false;
    g.click("reaction-count-3-👍");
    g.settle();
    const std::vector<core::WorkerRequestKind> accepted = g.worker().accepted_kinds();
    // Accepted and offered requests are recorded separately: the refused click counts in
    // requests() but not here.
    EXPECT_EQ(std::ranges::count(accepted, core::WorkerRequestKind::ToggleReaction), 1);
    EXPECT_EQ(g.worker().requests<WR::ToggleReaction>().size(), 2u) << "one refused, one taken";
}

TEST(MessageMenu, AnAddedReactionRevealsItsRowARemovalScrollsNothing) {
    std::vector<ChatMessage> list;
    // Forty rows are more than the view can show, so message 30 lies outside it when the view
    // stands at the top.
    for (std::uint64_t seq = 1; seq <= 40; ++seq) {
        list.push_back(text_from(kOther, seq));
    }
    struct Case {
        const char* name;
        bool mine_already;  // the toggle removes my reaction
        bool revealed;
    };
    const Case cases[] = {{"added", false, true}, {"removed", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuFixture f(list);
        if (c.mine_already) {
            f.chat().session.reaction_states[kPeer].by_message["m30"] = {{kMe, "👍"}};
        }
        ChatTimeline& timeline = f.chat().features().timeline.timeline;
        // Following the newest message is turned off before scrolling; otherwise the next render
        // could move the view back to the end.
        f.chat().features().timeline.follow_newest = false;
        timeline.set_scroll_y(0);
        f.refresh();
        // The starting point for both cases. If row 30 were visible already, a reveal could not be
        // told from doing nothing.
        ASSERT_TRUE(timeline.is_below_view(30)) << "message 30 starts below the view";
        // Index 29 holds sequence 30, the message whose reaction and position the case is about.
        f.menus().toggle_message_reaction(list[29], "👍");
        f.settle();
        EXPECT_EQ(f.worker().requests<WR::ToggleReaction>().size(), 1u);
        EXPECT_EQ(!timeline.is_below_view(30), c.revealed);
    }
}

// An identity is given to the menu when it opens, and later calls have to bring the same one. This
// keeps signals from a menu on its way out from acting on the one that replaced it.
TEST(MessageMenu, AReactionOfAReplacedMenuDoesNothing) {
    MenuFixture f({text_from(kOther, 3), text_from(kOther, 4)});
    f.right_click("chat-message-m3");
    QMenu* older = f.menu();
    ASSERT_NE(older, nullptr);
    // Copied before the record is replaced, since the next call overwrites the one it is read
    // from.
    const QUuid older_identity = f.menus().message_menu->identity;
    f.menus().remember_message_menu(QUuid::createUuid(), text_from(kOther, 4), {});
    // The identity no longer matches the record, so the pick is dropped although the message
    // itself is still there.
    f.menus().reaction_pick_action(older_identity, text_from(kOther, 3), "👍");
    EXPECT_TRUE(f.worker().requests<WR::ToggleReaction>().empty());
    // The dismissal of an older menu keeps the newer record.
    f.menus().remember_message_menu(QUuid::createUuid(), text_from(kOther, 4), {});
    // A menu can report its dismissal after its successor has opened. Forgetting without comparing
    // identities would leave the new menu without a record.
    f.menus().forget_message_menu(older_identity);
    ASSERT_TRUE(f.menus().message_menu);
    EXPECT_EQ(f.menus().message_menu->target.id, "m4");
}

// Opening a confirmation posts nothing, and the request goes out on the confirming button, once.
TEST(Confirmations, TextsAndTheRequestTheyPost) {
    struct Case {
        const char* name;
        std::function<void(MenuFixture&)> start;
        QString title, body, confirm;
        core::WorkerRequestKind kind;
    };
    // Returns a starter that goes through the real menu. The two conversation items have no
    // message menu and call their functions directly.
    const auto from_menu = [](std::uint8_t code) {
        return [code](MenuFixture& f) {
            f.right_click("chat-message-m3");
            f.choose(code);
        };
    };
    const Case cases[] = {
        {"recall", from_menu(action::kRecall), "撤回这条消息？",
         "撤回后，参与此会话的成员将看不到原消息。", "撤回",
         core::WorkerRequestKind::RevokeMessage},
        {"delete", from_menu(action::kDelete), "删除这条消息？", "此操作仅影响当前账号。", "删除",
         core::WorkerRequestKind::DeleteMessages},
        {"delete a conversation",
         [](MenuFixture& f) { on_delete_conversation_item(f.chat(), f.chat(), kGroup); },
         "删除会话？", "将此会话从最近会话列表移除。操作仅影响当前账号。", "删除会话",
         core::WorkerRequestKind::DeleteConversation},
        {"clear history", [](MenuFixture& f) { on_clear_history_item(f.chat(), f.chat(), kGroup); },
         "清空聊天记录？", "清空会同步到当前账号的其他设备。", "清空",
         core::WorkerRequestKind::ClearHistory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuFixture f({text_from(kMe, 3)});
        f.worker().clear();
        c.start(f);
        ASSERT_NE(f.dialog(), nullptr);
        EXPECT_TRUE(f.dialog()->isModal());
        EXPECT_EQ(f.dialog_text("confirm-dialog-title"), c.title);
        EXPECT_EQ(f.dialog_text("confirm-dialog-body"), c.body);
        EXPECT_EQ(f.dialog_text("confirm-dialog-confirm"), c.confirm);
        EXPECT_EQ(f.dialog_text("confirm-dialog-cancel"), "取消");
        EXPECT_TRUE(f.worker().submitted.empty()) << "nothing before the answer";
        // Dialog and button are held in local pointers because dialog() looks for a visible one
        // and may find nothing after the first click.
        QDialog* d = f.dialog();
        auto* ok = d->findChild<QAbstractButton*>("confirm-dialog-confirm");
        ok->click();
        // A second click straight after the first, before the event loop runs. A double click must
        // not post the request twice.
        ok->click();
        f.settle();
        EXPECT_EQ(f.worker().kinds(), (std::vector<core::WorkerRequestKind>{c.kind}));
    }

    // The posted requests carry the message as found now, a list of one for delete.
    MenuFixture f({text_from(kMe, 3)});
    f.right_click("chat-message-m3");
    ChatMessage edited = text_from(kMe, 3);
    edited.text = "改过的";
    edited.edited = true;
    // The message changes while its menu is open. Unlike a recall, an edit leaves the action
    // valid, so it goes on with the newer content.
    f.send(std::make_unique<WE::MessageUpdated>(edited));
    f.settle();
    f.worker().clear();
    f.choose(action::kRecall);
    f.press_dialog("confirm-dialog-confirm");
    const auto revokes = f.worker().requests<WR::RevokeMessage>();
    ASSERT_EQ(revokes.size(), 1u);
    // Carries the edited text although the menu was opened on "text 3", so the message was looked
    // up again by the time of posting.
    EXPECT_EQ(revokes[0]->message.text, "改过的");
    f.right_click("chat-message-m3");
    f.choose(action::kDelete);
    f.press_dialog("confirm-dialog-confirm");
    const auto deletes = f.worker().requests<WR::DeleteMessages>();
    ASSERT_EQ(deletes.size(), 1u);
    // Deleting from the menu uses the request that takes a list, so a single message arrives as a
    // list of one.
    ASSERT_EQ(deletes[0]->messages.size(), 1u);
    EXPECT_EQ(deletes[0]->messages[0].text, "改过的");
}

TEST(Confirmations, CancelAndAnotherAccountPostNothing) {
    struct Case {
        const char* name;
        // Runs while the confirmation is open, between the question and the answer.
        std::function<void(MenuFixture&)> between;
        const char* button;
    };
    const Case cases[] = {
        {"cancel", [](MenuFixture&) {}, "confirm-dialog-cancel"},
        {"another account signed in",
         [](MenuFixture& f) {
             // The question was asked for the account signed in before, so an OK pressed now must
             // not recall a message on behalf of the new one.
             f.send(std::make_unique<WE::LoggedIn>("someone-else", "别人"));
             f.settle();
         },
         "confirm-dialog-confirm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuFixture f({text_from(kMe, 3)});
        f.right_click("chat-message-m3");
        f.choose(action::kRecall);
        ASSERT_NE(f.dialog(), nullptr);
        c.between(f);
        // Comes after the step in between, so that requests caused by the sign-in itself are not
        // counted.
        f.worker().clear();
        // The helper needs a visible dialog, so this also shows that the sign-in leaves the
        // confirmation open and the refusal happens at the press.
        f.press_dialog(c.button);
        EXPECT_TRUE(f.worker().requests<WR::RevokeMessage>().empty());
        // The dialog closes in both cases, even when its answer is discarded.
        EXPECT_EQ(f.dialog(), nullptr);
    }
}

}  // namespace
}  // namespace mirvok::window
