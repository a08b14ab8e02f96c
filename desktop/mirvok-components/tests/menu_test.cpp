// The menu entries: checked text entries, submenus with their values in order, the separator
// rule and the one dismissal notice; the confirmation dialog's texts and its once-only confirm.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QWidget>

#include <optional>
#include <vector>

#include "mirvok-components/confirm_dialog.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/menu.hpp"
#include "widget_helpers.hpp"

namespace mirvok::components {
namespace {

// What the submenu test compares for one menu entry, copied out of the action so that a whole menu
// can be checked by index.
struct Shown {
    QString label;
    bool checked;
    bool has_icon;
};

// Takes the actions in menu order. A separator would come out as an entry too, so the size of the
// result counts all actions, not just the clickable ones.
std::vector<Shown> shown_entries(const QMenu& menu) {
    std::vector<Shown> out;
    for (const QAction* action : menu.actions()) {
        out.push_back({action->text(), action->isChecked(), !action->icon().isNull()});
    }
    return out;
}

// Uses EXPECT because gtest's ASSERT macros need a function returning void. An empty parent
// therefore gives null, which the caller's own ASSERT_EQ against the built submenu turns into a
// stop.
QMenu* only_submenu(const QMenu& parent) {
    EXPECT_EQ(parent.actions().size(), 1);
    return parent.actions().isEmpty() ? nullptr : parent.actions().front()->menu();
}

// Builds each submenu under a fresh parent, compares its labels, check marks and icons with the
// expected row, then triggers one entry to see which value reaches the callback.
TEST(MenuEntries, SubmenusListTheirValuesInOrderAndCheckTheCurrent) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table capture nothing; the place for the
        // picked value comes in as an argument instead.
        QMenu* (*build)(QMenu&, std::optional<std::uint8_t>&);
        QStringList labels;
        // Empty when no entry may be checked.
        std::optional<int> checked_index;
        bool icons;
        // The entry to trigger, by position. The value it reports can differ from the position:
        // opacity entry 10 is "100%" and reports 100, and mute entry 1 is "10 分钟" and reports 2.
        int pick_index;
        std::uint8_t picked;
    };
    const QStringList opacities = {"0%",  "10%", "20%", "30%", "40%", "50%",
                                   "60%", "70%", "80%", "90%", "100%"};
    const QStringList fits = {"填充", "适应", "拉伸", "平铺"};
    const QStringList mutes = {"1 分钟", "10 分钟", "1 小时", "1 天", "1 周", "1 个月"};
    const Case cases[] = {
        {"fit 2",
         [](QMenu& m, std::optional<std::uint8_t>& got) {
             return chat_background_fit_submenu(m, std::nullopt, "显示方式", 2,
                                                [&got](std::uint8_t v) { got = v; });
         },
         fits, 2, false, 3, 3},
        {"fit out of range checks none",
         [](QMenu& m, std::optional<std::uint8_t>& got) {
             // The four fits report 0 to 3, so 9 matches none of them; the submenu must still list
             // all four and let entry 0 be picked.
             return chat_background_fit_submenu(m, std::nullopt, "显示方式", 9,
                                                [&got](std::uint8_t v) { got = v; });
         },
         fits, std::nullopt, false, 0, 0},
        {"opacity 30",
         [](QMenu& m, std::optional<std::uint8_t>& got) {
             return chat_background_opacity_submenu(m, std::nullopt, "图片不透明度", 30,
                                                    [&got](std::uint8_t v) { got = v; });
         },
         opacities, 3, false, 10, 100},
        {"opacity 35 checks none",
         [](QMenu& m, std::optional<std::uint8_t>& got) {
             // 35 lies between the entries for 30 and 40. It must not be rounded to a neighbour,
             // so nothing is checked.
             return chat_background_opacity_submenu(m, std::nullopt, "图片不透明度", 35,
                                                    [&got](std::uint8_t v) { got = v; });
         },
         opacities, std::nullopt, false, 0, 0},
        {"mute",
         [](QMenu& m, std::optional<std::uint8_t>& got) {
             // No current value is passed here, so no entry can be checked. An icon is passed, and
             // the test expects it on the parent entry and on each duration.
             return mute_duration_submenu(m, kMutedBellIcon, "禁言",
                                          [&got](std::uint8_t v) { got = v; });
         },
         mutes, std::nullopt, true, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMenu parent;
        std::optional<std::uint8_t> picked;
        QMenu* submenu = c.build(parent, picked);
        // A fatal check: the lines below dereference the submenu and the parent's first action.
        ASSERT_EQ(only_submenu(parent), submenu);
        EXPECT_EQ(submenu->parent(), &parent);
        const std::vector<Shown> entries = shown_entries(*submenu);
        // Stops on a wrong count, because the loop uses the same index for both lists.
        ASSERT_EQ(entries.size(), static_cast<std::size_t>(c.labels.size()));
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].label, c.labels[static_cast<int>(i)]);
            // An empty optional equals no int, so one comparison covers both kinds of case: with 2
            // only entry 2 must be checked, with no index none may be.
            EXPECT_EQ(entries[i].checked, c.checked_index == static_cast<int>(i)) << i;
            EXPECT_EQ(entries[i].has_icon, c.icons) << i;
        }
        EXPECT_EQ(!parent.actions().front()->icon().isNull(), c.icons) << "the parent entry";
        // Runs the action's handler directly, without showing the menu; the callback has stored
        // its value by the time this returns.
        submenu->actions()[c.pick_index]->trigger();
        EXPECT_EQ(picked, c.picked);
    }
}

// A separator is added only after a real entry: the call on the empty menu adds nothing, and
// neither does the second of two calls in a row.
TEST(MenuEntries, SeparatorNeverLeadsOrDoubles) {
    QMenu menu;
    add_separator_after_entries(menu);
    EXPECT_TRUE(menu.actions().isEmpty()) << "leading";
    add_text_entry(menu, "a", false, {});
    add_separator_after_entries(menu);
    add_separator_after_entries(menu);
    // One entry plus one separator; a doubled separator would make this 3. It is fatal because the
    // next lines index both actions.
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_TRUE(menu.actions()[1]->isSeparator());
    EXPECT_FALSE(menu.actions()[0]->isCheckable()) << "an unchecked entry shows no mark";
}

// Shows and hides the same menu twice and expects the callback to have run for the first round
// only.
TEST(MenuEntries, DismissalIsReportedOnce) {
    QWidget host;
    host.resize(200, 200);
    host.show();
    // Owned by the host, which deletes it at the end of the test.
    auto* menu = new QMenu(&host);
    add_text_entry(*menu, "a", false, {});
    int dismissed = 0;
    on_menu_dismissed(*menu, [&] { ++dismissed; });
    // Unlike exec(), popup() returns at once, so the test itself can hide the menu.
    menu->popup(host.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(menu->isVisible());
    menu->hide();
    menu->popup(host.mapToGlobal(QPoint(10, 10)));
    menu->hide();
    EXPECT_EQ(dismissed, 1);
}

// Gives null both when there is no such dialog and when there are several, so the caller's null
// check also catches a dialog opened twice.
QDialog* shown_dialog(QWidget& host) {
    const QList<QDialog*> dialogs = host.findChildren<QDialog*>("confirm-dialog");
    return dialogs.size() == 1 ? dialogs.front() : nullptr;
}

// Opens the dialog anew for each way of ending it, checks its texts and state before any answer,
// then counts how often the confirm callback ran.
TEST(ConfirmDialog, TextsModalOpenAndOnceOnlyConfirm) {
    struct Case {
        const char* name;
        void (*finish)(QDialog&);
        int confirmed;
    };
    const Case cases[] = {
        {"confirm twice",
         [](QDialog& d) {
             // The button is looked up once and clicked twice, so the second click reaches a
             // dialog that has already been answered. The callback must still have run just once.
             auto* ok = test::find<QAbstractButton>(&d, "confirm-dialog-confirm");
             ok->click();
             ok->click();
         },
         1},
        {"cancel",
         [](QDialog& d) { test::find<QAbstractButton>(&d, "confirm-dialog-cancel")->click(); }, 0},
        {"escape",
         [](QDialog& d) {
             // sendEvent delivers the key before it returns and takes no ownership, so an event on
             // the stack will do.
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&d, &esc);
         },
         0},
        {"closed", [](QDialog& d) { d.close(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new host for each case keeps an earlier case's dialog out of the search by name.
        QWidget host;
        host.resize(600, 400);
        host.show();
        int confirmed = 0;
        open_confirm_dialog(&host,
                            {"撤回这条消息？", "撤回后，参与此会话的成员将看不到原消息。", "撤回"},
                            [&] { ++confirmed; });
        QDialog* dialog = shown_dialog(host);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible()) << "opened without a nested loop";
        EXPECT_TRUE(dialog->isModal());
        EXPECT_EQ(test::find<QLabel>(dialog, "confirm-dialog-title")->text(), "撤回这条消息？");
        EXPECT_EQ(test::find<QLabel>(dialog, "confirm-dialog-title")->textFormat(), Qt::PlainText);
        EXPECT_EQ(test::find<TextBlock>(dialog, "confirm-dialog-body")->text(),
                  "撤回后，参与此会话的成员将看不到原消息。");
        EXPECT_EQ(test::find<QAbstractButton>(dialog, "confirm-dialog-confirm")->text(), "撤回");
        EXPECT_EQ(test::find<QAbstractButton>(dialog, "confirm-dialog-cancel")->text(), "取消");
        EXPECT_EQ(confirmed, 0) << "nothing before an answer";
        c.finish(*dialog);
        EXPECT_EQ(confirmed, c.confirmed);
        // Reads the dialog after it has closed, so closing must not delete it on the spot; a
        // deferred deletion would wait for the event loop, which does not run here.
        EXPECT_FALSE(dialog->isVisible());
    }
}

}  // namespace
}  // namespace mirvok::components
