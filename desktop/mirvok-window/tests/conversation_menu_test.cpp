// The conversation row's menu and the @ indicator's menu on a shown window with the fake worker:
// their entries in order for each state, the values they post, the confirmations before clearing
// and deleting, kinds without entries, and the right press on a row that opens the menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>

#include "dialog_probe.hpp"
#include "group_sidebar_fixture.hpp"
#include "mirvok-window/chat/conversation_list.hpp"
#include "mirvok-window/chat/conversation_menu.hpp"
#include "mirvok-window/chat/conversation_pane.hpp"

namespace mirvok::window::test {
namespace {

// The entries' labels, "-" for a separator.
QStringList labels(const QMenu& menu) {
    QStringList out;
    for (const QAction* action : menu.actions()) {
        out << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return out;
}

// Matches the full visible text and returns the first hit, or null when no action carries that
// label.
QAction* entry(const QMenu& menu, const QString& label) {
    for (QAction* action : menu.actions()) {
        if (action->text() == label) {
            return action;
        }
    }
    return nullptr;
}

// Menus built from handlers() use the window's own handlers, so triggering an entry runs the real
// path down to the fake worker. confirmation() looks the dialog up by object name, and the test
// asserts that it is not null before using it.
struct MenuWindow : Sidebar {
    MenuHandlers& handlers() { return chat.features().menu_handlers; }
    QDialog* confirmation() { return shown_dialog(*f.window, QStringLiteral("confirm-dialog")); }
};

TEST(ConversationMenu, EntriesInOrderAndTheValuesTheyPost) {
    struct Case {
        const char* name;
        ConversationMenuRow row;
        QStringList entries;
        QString chosen;
        K kind;
        // The state being asked for, not the current one: a row with pinned true offers 取消置顶 and
        // posts false, while an unpinned row offers 置顶 and posts true.
        bool value;
    };
    const Case cases[] = {
        {"a pinned, muted group",
         {kGroup, true, true},
         {"取消置顶", "关闭免打扰", "-", "清空聊天记录", "删除会话"},
         "取消置顶",
         K::SetConversationPinned,
         false},
        {"a plain person: pin",
         {kPeer, false, false},
         {"置顶", "免打扰", "-", "清空聊天记录", "删除会话"},
         "置顶",
         K::SetConversationPinned,
         true},
        {"mute",
         {kPeer, false, false},
         {"置顶", "免打扰", "-", "清空聊天记录", "删除会话"},
         "免打扰",
         K::SetConversationMuted,
         true},
        {"unmute",
         {kPeer, true, true},
         {"取消置顶", "关闭免打扰", "-", "清空聊天记录", "删除会话"},
         "关闭免打扰",
         K::SetConversationMuted,
         false},
    };
    for (const Case& c : cases) {
        MenuWindow w;
        // Drops whatever was recorded before this point, so the exact comparison of kinds() below
        // sees just what the menu entry posts.
        w.f.worker().clear();
        QMenu menu;
        conversation_context_menu(menu, w.handlers(), c.row);
        // Comparing the whole list checks the order and the separator's place as well as the
        // wording.
        EXPECT_EQ(labels(menu), c.entries) << c.name;
        entry(menu, c.chosen)->trigger();
        // Comparing with a one-element vector also rules out a second request. It has to be an
        // ASSERT, because the branches below index element 0.
        ASSERT_EQ(w.f.worker().kinds(), std::vector<K>{c.kind}) << c.name;
        if (c.kind == K::SetConversationPinned) {
            const auto* posted = w.f.worker().requests<WorkerRequest::SetConversationPinned>()[0];
            EXPECT_EQ(posted->value, c.value) << c.name;
            EXPECT_EQ(posted->conversation, c.row.key);
        } else {
            const auto* posted = w.f.worker().requests<WorkerRequest::SetConversationMuted>()[0];
            EXPECT_EQ(posted->value, c.value) << c.name;
        }
    }

    // Another kind gets no entries.
    MenuWindow w;
    QMenu menu;
    conversation_context_menu(menu, w.handlers(), {{"bot-x", 3}, false, false});
    EXPECT_TRUE(menu.isEmpty());

    // A full queue: the busy text, nothing else.
    w.f.worker().script.refuse_next = 1;
    QMenu pin;
    conversation_context_menu(pin, w.handlers(), {kPeer, false, false});
    // The refusal scripted above applies to this submission. The status text is read straight
    // after the trigger, without settling, so the handler must set it synchronously.
    entry(pin, QStringLiteral("置顶"))->trigger();
    EXPECT_EQ(w.chat.session.status_text, "后台任务繁忙，请稍后重试");
}

// Both entries run once cancelled and once confirmed, four runs in all, each with a fresh window
// so that no dialog or request carries over.
TEST(ConversationMenu, ClearingAndDeletingPostOnlyWhenConfirmed) {
    struct Case {
        const char* entry;
        const char* title;
        const char* confirm;
        K kind;
    };
    const Case cases[] = {
        {"清空聊天记录", "清空聊天记录？", "清空", K::ClearHistory},
        {"删除会话", "删除会话？", "删除会话", K::DeleteConversation},
    };
    for (const Case& c : cases) {
        for (const bool confirmed : {false, true}) {
            MenuWindow w;
            w.f.worker().clear();
            QMenu menu;
            conversation_context_menu(menu, w.handlers(), {kGroup, false, false});
            // The trigger has to return while the dialog is still open: a handler that blocked
            // until an answer came would never reach the click below.
            entry(menu, QString::fromUtf8(c.entry))->trigger();
            QDialog* dialog = w.confirmation();
            ASSERT_NE(dialog, nullptr) << c.entry;
            EXPECT_EQ(dialog_part_text(dialog, "confirm-dialog-title"), QString::fromUtf8(c.title));
            EXPECT_EQ(dialog_part_text(dialog, "confirm-dialog-confirm"),
                      QString::fromUtf8(c.confirm));
            // Without this check, a handler that posted at once and ignored the answer would still
            // pass the confirmed run.
            EXPECT_TRUE(w.f.worker().submitted.empty()) << c.entry << " before the answer";
            dialog
                ->findChild<QAbstractButton*>(confirmed ? QStringLiteral("confirm-dialog-confirm")
                                                        : QStringLiteral("confirm-dialog-cancel"))
                ->click();
            // Settling comes before the final check, so a cancelled run also covers requests
            // posted while the window settles.
            w.settle();
            EXPECT_EQ(w.f.worker().kinds(), confirmed ? std::vector<K>{c.kind} : std::vector<K>{})
                << c.entry << (confirmed ? " confirmed" : " cancelled");
        }
    }
}

TEST(ConversationMenu, TheMentionMenuCompletesItsReminders) {
    MenuWindow w;
    w.f.worker().clear();
    QMenu menu;
    // Both ids must travel in a single request: the size is asserted to be 1 and its list to be 7,
    // 9 in that order.
    mention_indicator_menu(menu, w.handlers(), {7, 9});
    ASSERT_EQ(labels(menu), QStringList{"标记全部 @ 提及为已读"});
    EXPECT_TRUE(menu.actions()[0]->icon().isNull());
    menu.actions()[0]->trigger();
    const auto posted = w.f.worker().requests<WorkerRequest::CompleteReminders>();
    ASSERT_EQ(posted.size(), 1U);
    EXPECT_EQ(posted[0]->reminder_ids, (std::vector<std::uint64_t>{7, 9}));
    // The id is marked as completing as soon as the entry is triggered, with no reply from the
    // worker scripted here.
    EXPECT_TRUE(w.chat.features().reminders.reminders_completing.contains(7));
}

TEST(ConversationMenu, ARightPressOnARowOpensItsMenu) {
    MenuWindow w;
    // Pinning the row makes its first entry 取消置顶 instead of 置顶, which shows that the menu follows
    // the row's state. The settle must come before the row is looked up, so the pane has taken in
    // the change.
    w.chat.session.conversation_rows[1].pinned = true;
    w.settle();
    ConversationPane& pane = w.chat.shell()->workspace().conversation_pane();
    ConversationRow* row = pane.list().find_row(QStringLiteral("conversation-2-group-chat"));
    ASSERT_NE(row, nullptr);
    const QPointF at(4, 4);
    // The position is given both in the row's coordinates and on the screen. sendEvent delivers
    // synchronously, so the events can live on the stack and the menu can be read right after the
    // release.
    QMouseEvent press(QEvent::MouseButtonPress, at, row->mapToGlobal(at), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(row, &press);
    // The buttons argument is the state after the event, hence NoButton here and RightButton for
    // the press.
    QMouseEvent release(QEvent::MouseButtonRelease, at, row->mapToGlobal(at), Qt::RightButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(row, &release);
    QMenu* menu = pane.conversation_menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), QStringLiteral("context-menu-conversation-2-group-chat"));
    // value(0) gives an empty string for an empty list, so a menu without entries fails the
    // comparison instead of indexing out of range.
    EXPECT_EQ(labels(*menu).value(0), QStringLiteral("取消置顶"));
    // Closes the popup so that it is not left open when the window is torn down.
    menu->close();
}

}  // namespace
}  // namespace mirvok::window::test
