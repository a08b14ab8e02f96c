// The "chat-background" button's menu on the real message pane: its entries, checks and marks,
// and what choosing them stores.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "mirvok-window/chat/message_pane.hpp"
#include "mirvok-window/chat_background/background_menu.hpp"
#include "mirvok-window/window_features.hpp"
#include "pane_fixture.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::window::test {
namespace {

// Own and default backgrounds are put straight into the feature's state, the real header button is
// clicked, and the menu it opens is read back as a list of strings. Entries are then triggered,
// and the outcome is read from the records under the data directory, which XDG_DATA_HOME moves
// into a temporary directory. hold() has to come before open_menu(), because the checks and marks
// compared are those of the menu as it was built.
struct BackgroundMenu : PaneFixture, ::testing::Test {
    mirvok::testing::TempDir home;
    // Members are initialised in declaration order, so home must stay above this line, which uses
    // its path.
    mirvok::testing::ScopedEnv data_home{"XDG_DATA_HOME", home.path().string()};

    ChatBackgroundFeature& feature() { return chat().features().chat_background; }
    void hold(ChatBackgroundChoice own, std::optional<ChatBackgroundChoice> account_default) {
        // Tile and 30 here differ from Fit and 60 in the default below, so that a test can tell
        // which of the two settings took effect.
        feature().chat_display =
            ConversationDisplay{kMe, kPeer, {std::move(own), 1, BackgroundFitMode::Tile, 30}};
        feature().default_chat_display.reset();
        if (account_default) {
            feature().default_chat_display =
                AccountDefaultDisplay{kMe, {*account_default, 1, BackgroundFitMode::Fit, 60}};
        }
    }
    // Clicks the header button and answers the menu it opened.
    QMenu* open_menu() {
        auto* button = pane->findChild<QAbstractButton*>(QStringLiteral("chat-background"));
        EXPECT_NE(button, nullptr);
        button->click();
        auto* menu = pane->findChild<QMenu*>(QStringLiteral("chat-background-menu"));
        EXPECT_NE(menu, nullptr);
        return menu;
    }
    // Each entry as its text, "[x]" when checked, "---" for a separator, "…>" for a submenu.
    static std::vector<std::string> entries(QMenu& menu) {
        std::vector<std::string> out;
        for (QAction* action : menu.actions()) {
            if (action->isSeparator()) {
                out.push_back("---");
            } else {
                out.push_back(action->text().toStdString() + (action->isChecked() ? " [x]" : "") +
                              (action->menu() ? " >" : ""));
            }
        }
        return out;
    }
    static QAction* entry(QMenu& menu, const QString& text) {
        for (QAction* action : menu.actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        ADD_FAILURE() << text.toStdString();
        return nullptr;
    }
};

TEST_F(BackgroundMenu, EntriesChecksAndMarks) {
    using Entries = std::vector<std::string>;
    // [x] follows the conversation's own choice and （默认） the account default, with no background
    // taking the mark when there is no default. A colour outside the table, here 0x123456, checks
    // nothing. The two submenus at the end appear in the rows where the preset picture is in
    // effect, whether it is the conversation's own or comes from the default it follows.
    const struct {
        const char* name;
        ChatBackgroundChoice own;
        std::optional<ChatBackgroundChoice> account_default;
        Entries entries;
    } rows[] = {
        {"follows a grey default",
         DefaultBackground{},
         ColorBackground{0x2B2F3A},
         {"跟随默认 [x]", "无背景", "雾蓝背景", "内置图片", "浅绿背景", "深灰背景（默认）",
          "选择本地图片…", "---", "将当前背景设为默认"}},
        {"own light green, no default",
         ColorBackground{0xE3F0E6},
         std::nullopt,
         {"跟随默认", "无背景（默认）", "雾蓝背景", "内置图片", "浅绿背景 [x]", "深灰背景",
          "选择本地图片…", "---", "将当前背景设为默认"}},
        {"own colour not in the table",
         ColorBackground{0x123456},
         NoBackground{},
         {"跟随默认", "无背景（默认）", "雾蓝背景", "内置图片", "浅绿背景", "深灰背景",
          "选择本地图片…", "---", "将当前背景设为默认"}},
        {"own preset",
         PresetBackground{},
         ColorBackground{0xEAF0F6},
         {"跟随默认", "无背景", "雾蓝背景（默认）", "内置图片 [x]", "浅绿背景", "深灰背景",
          "选择本地图片…", "---", "将当前背景设为默认", "---", "显示方式 >", "图片不透明度 >"}},
        {"follows a preset default",
         DefaultBackground{},
         PresetBackground{},
         {"跟随默认 [x]", "无背景", "雾蓝背景", "内置图片（默认）", "浅绿背景", "深灰背景",
          "选择本地图片…", "---", "将当前背景设为默认", "---", "显示方式 >", "图片不透明度 >"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        hold(row.own, row.account_default);
        QMenu* menu = open_menu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(entries(*menu), row.entries);
        // The next row looks its menu up by name under the same pane, so this one is closed and
        // the event loop gets a turn first.
        menu->close();
        run_briefly();
    }
}

TEST_F(BackgroundMenu, SubmenusShowTheSettingsInEffect) {
    hold(DefaultBackground{}, PresetBackground{});
    QMenu* menu = open_menu();
    ASSERT_NE(menu, nullptr);
    QMenu* fit = entry(*menu, "显示方式")->menu();
    EXPECT_EQ(entries(*fit), (std::vector<std::string>{"填充", "适应 [x]", "拉伸", "平铺"}));
    QMenu* opacity = entry(*menu, "图片不透明度")->menu();
    EXPECT_EQ(entries(*opacity).at(6), "60% [x]");
    // Choosing a fit copies the default's picture into the conversation's own record.
    entry(*fit, "平铺")->trigger();
    const auto stored =
        read_chat_background_record(*chat_background_path(mirvok::data_directory(), kMe, kPeer));
    // The picture and 60 come from the default, Tile from the click. The 30 that hold() put in the
    // conversation's own settings is not stored, because the conversation was following the
    // default.
    EXPECT_EQ(stored, (ChatDisplaySettings{PresetBackground{}, 1, BackgroundFitMode::Tile, 60}));
}

TEST_F(BackgroundMenu, ChoosingStoresOnlyForTheConversationItWasOpenedIn) {
    // The Tile and 30 that this gives the conversation must not show up in the record stored
    // below.
    hold(DefaultBackground{}, std::nullopt);
    QMenu* menu = open_menu();
    ASSERT_NE(menu, nullptr);
    entry(*menu, "深灰背景")->trigger();
    const auto path = *chat_background_path(mirvok::data_directory(), kMe, kPeer);
    // Following no default, the fit and opacity in effect were the built-in ones.
    EXPECT_EQ(read_chat_background_record(path),
              (ChatDisplaySettings{ColorBackground{0x2B2F3A}, 1, BackgroundFitMode::Fill, 20}));
    // Another conversation opened since the menu was built: nothing changes.
    menu = open_menu();
    ASSERT_NE(menu, nullptr);
    // Just the session's open conversation changes; the menu was built for kPeer, and both
    // triggers below must be dropped.
    chat().session.open_conversation = kGroup;
    entry(*menu, "无背景（默认）")->trigger();
    entry(*menu, "将当前背景设为默认")->trigger();
    EXPECT_EQ(read_chat_background_record(path)->background_choice,
              ChatBackgroundChoice(ColorBackground{0x2B2F3A}));
    // The account is the same in both conversations, yet its default must not be written either: a
    // changed conversation is enough to drop the action.
    EXPECT_FALSE(
        std::filesystem::exists(*default_chat_background_path(mirvok::data_directory(), kMe)));
}

}  // namespace
}  // namespace mirvok::window::test
