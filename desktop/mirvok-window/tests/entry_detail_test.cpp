// A directory entry's details offscreen on the fake worker: the menu per kind, what opening the
// details loads (already open or not, person or group, a details or group page window open,
// the directory's state), nothing while a send is in flight, the remark edit's focus, the card
// share from the main window and from a utility window, and the remark input kept in step with
// a reloaded directory only while it shows the old remark.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>

#include "conversation_fixture.hpp"
#include "mirvok-window/directory/entry_detail.hpp"
#include "mirvok-window/window_features.hpp"

namespace mirvok::window::test {
namespace {

const ConversationKey kFriendKey{"friend-1", kPersonConversation};

core::DirectoryEntry detail_friend(std::optional<std::string> remark = std::nullopt) {
    return core::DirectoryEntry{.key = kFriendKey, .name = "阿明", .remark = std::move(remark)};
}

struct EntryDetailFixture : ConversationFixture {
    EntryDetailFeature& detail = chat.features().entry_detail;
    UtilityWindowsFeature& utility = chat.features().utility_windows;
    DirectoryFeature& directory = chat.features().directory;

    EntryDetailFixture() {
        chat.session.directory_entries = {detail_friend("老同学")};
        directory.directory_load_state = directory_load::kLoaded;
    }
    QWidget* details_of(const ConversationKey& key) {
        return utility.utility_window(utility_kind(UtilityKind::Details, 0, key));
    }
    std::vector<QString> menu_items(const ConversationKey& key) {
        QMenu menu;
        detail.build_directory_entry_menu(menu, key, "阿明");
        std::vector<QString> texts;
        for (QAction* action : menu.actions()) {
            texts.push_back(action->text());
        }
        return texts;
    }
};

TEST(EntryDetail, TheMenuPerKind) {
    EntryDetailFixture x;
    EXPECT_EQ(x.menu_items(kFriendKey),
              (std::vector<QString>{QStringLiteral("用户详情"), QStringLiteral("编辑备注"),
                                    QStringLiteral("分享名片")}));
    EXPECT_EQ(x.menu_items(kGroup), (std::vector<QString>{QStringLiteral("群组设置")}));
    EXPECT_EQ(x.menu_items({"x", 7}), (std::vector<QString>{QStringLiteral("群组设置")}));
}

TEST(EntryDetail, OpeningLoadsByWhatIsAlreadyOpen) {
    struct Case {
        const char* name;
        ConversationKey key;
        std::uint8_t directory_state;
        bool receipt_change_pending;
        std::vector<K> posted;
    };
    const Case cases[] = {
        {"the open person",
         kPeer,
         directory_load::kLoaded,
         false,
         {K::LoadReadReceiptSetting, K::RefreshDirectory, K::LoadFriendRequests, K::LoadBlacklist}},
        {"the open person, a change pending", kPeer, directory_load::kRequested, true, {}},
        // The switch loads another conversation's setting or group once; opening adds nothing.
        {"another person",
         kFriendKey,
         directory_load::kRequested,
         false,
         {K::LoadReadReceiptSetting}},
        {"another group",
         kGroup,
         directory_load::kFailed,
         false,
         {K::LoadGroupMembers, K::LoadGroupProfile, K::RefreshDirectory, K::LoadFriendRequests,
          K::LoadBlacklist}},
    };
    for (const Case& c : cases) {
        EntryDetailFixture x;
        x.directory.directory_load_state = c.directory_state;
        if (c.receipt_change_pending) {
            x.chat.features().receipt_setting.pending_receipt_setting = std::pair{kPeer, true};
        }
        x.chat.features().receipt_setting.receipt_setting_error = "旧错误";
        x.detail.open_entry_detail(c.key);
        std::vector<K> loads;
        for (K kind : x.kinds()) {
            // A switch to another conversation also loads its history.
            if (kind == K::LoadReadReceiptSetting || kind == K::RefreshDirectory ||
                kind == K::LoadFriendRequests || kind == K::LoadBlacklist ||
                kind == K::LoadGroupProfile || kind == K::LoadGroupMembers) {
                loads.push_back(kind);
            }
        }
        EXPECT_EQ(loads, c.posted) << c.name;
        EXPECT_TRUE(x.chat.session.is_open(c.key)) << c.name;
        if (c.key.kind == kPersonConversation) {
            EXPECT_FALSE(x.chat.features().receipt_setting.receipt_setting_error) << c.name;
        }
        EXPECT_TRUE(run_until([&] { return x.details_of(c.key) != nullptr; })) << c.name;
        EXPECT_EQ(x.details_of(c.key)->window()->windowTitle(), c.key.kind == kGroupConversation
                                                                    ? QStringLiteral("群资料")
                                                                    : QStringLiteral("用户详情"))
            << c.name;
    }
}

TEST(EntryDetail, AnOpenGroupReloadsUnlessAGroupPageIsOpen) {
    EntryDetailFixture x;
    x.chat.session.open_conversation = kGroup;
    x.chat.session.group_states[kGroup].role = core::kGroupRoleOwner;
    QLineEdit* search = x.utility.member_filter_input();
    search->setText(QStringLiteral("张"));
    x.detail.open_entry_detail(kGroup);
    EXPECT_EQ(x.kinds(),
              (std::vector<K>{K::LoadGroupProfile, K::LoadGroupMembers, K::RefreshDirectory,
                              K::LoadFriendRequests, K::LoadBlacklist}));
    EXPECT_TRUE(search->text().isEmpty());
    ASSERT_TRUE(run_until([&] { return x.details_of(kGroup) != nullptr; }));

    // With the group's members window open the search is kept and nothing is reloaded.
    close_secondary_window(x.utility.slot(utility_kind(UtilityKind::Details, 0, kGroup)).take());
    const UtilityWindowKind members =
        utility_kind(UtilityKind::GroupPage, kGroupMembersPage, kGroup);
    x.utility.open_utility_window(members);
    ASSERT_TRUE(run_until([&] { return x.utility.utility_window(members) != nullptr; }));
    search->setText(QStringLiteral("李"));
    x.f.worker().clear();
    x.directory.directory_load_state = directory_load::kRequested;
    x.detail.open_entry_detail(kGroup);
    EXPECT_TRUE(x.kinds().empty());
    EXPECT_EQ(search->text(), QStringLiteral("李"));

    // A refused member load shows the busy text; the window still opens.
    close_secondary_window(x.utility.slot(members).take());
    x.f.worker().script.refused_kinds = {K::LoadGroupMembers};
    x.detail.open_entry_detail(kGroup);
    EXPECT_EQ(x.chat.session.status_text, "后台任务繁忙，请稍后重试");
    EXPECT_TRUE(run_until([&] { return x.details_of(kGroup) != nullptr; }));
}

TEST(EntryDetail, NothingWhileSendingAndTheRemarkEditFocusesTheInput) {
    EntryDetailFixture x;
    x.chat.bookkeeping().set_send_pending();
    x.detail.open_entry_detail(kFriendKey);
    x.detail.edit_friend_remark(kFriendKey);
    run_briefly();
    EXPECT_TRUE(x.kinds().empty());
    EXPECT_TRUE(x.chat.session.is_open(kPeer));
    EXPECT_EQ(x.details_of(kFriendKey), nullptr);
    x.chat.session.send_pending = false;

    // Not a friend: no remark to edit.
    x.detail.edit_friend_remark({"stranger", kPersonConversation});
    run_briefly();
    EXPECT_TRUE(x.chat.session.is_open(kPeer));

    x.detail.edit_friend_remark(kFriendKey);
    ASSERT_TRUE(run_until([&] { return x.details_of(kFriendKey) != nullptr; }));
    QLineEdit* remark = x.directory.friend_remark_input();
    EXPECT_EQ(remark->text(), QStringLiteral("老同学"));
    // The page holds the input, which has the window's focus.
    EXPECT_EQ(remark->window(), x.details_of(kFriendKey)->window());
    EXPECT_TRUE(run_until([&] { return remark->window()->focusWidget() == remark; }));
}

TEST(EntryDetail, SharingACardOpensTheShareDialogAndClosesTheAskingWindow) {
    EntryDetailFixture x;
    x.detail.open_entry_detail(kFriendKey);
    ASSERT_TRUE(run_until([&] { return x.details_of(kFriendKey) != nullptr; }));
    QWidget* asking = x.details_of(kFriendKey)->window();
    x.detail.share_contact_card(kFriendKey, "阿明", asking);
    const auto& dialog = x.chat.features().workspace.overlays.forward_dialog;
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->source, ForwardSource(SharedContactCard{kFriendKey, "阿明"}));
    EXPECT_EQ(x.details_of(kFriendKey), nullptr);

    // From the main window's menu the dialog opens and no window closes.
    x.chat.features().workspace.overlays.forward_dialog.reset();
    QMenu menu;
    x.detail.build_directory_entry_menu(menu, kFriendKey, "阿明");
    menu.actions().at(2)->trigger();
    ASSERT_TRUE(x.chat.features().workspace.overlays.forward_dialog);
}

TEST(EntryDetail, AReloadedRemarkReplacesOnlyTheUntouchedInput) {
    struct Case {
        const char* name;
        const char* typed;  // none: the input keeps the shown remark
        bool saving;
        bool window_open;
        const char* arriving;
        const char* shown;
    };
    const Case cases[] = {
        {"untouched", nullptr, false, true, "新备注", "新备注"},
        {"typed in", "我在改", false, true, "新备注", "我在改"},
        {"saving", nullptr, true, true, "新备注", "老同学"},
        {"window closed", nullptr, false, false, "新备注", "老同学"},
        {"removed remark", nullptr, false, true, nullptr, ""},
    };
    for (const Case& c : cases) {
        EntryDetailFixture x;
        x.detail.open_entry_detail(kFriendKey);
        ASSERT_TRUE(run_until([&] { return x.details_of(kFriendKey) != nullptr; })) << c.name;
        QLineEdit* remark = x.directory.friend_remark_input();
        if (c.typed) {
            remark->setText(QString::fromUtf8(c.typed));
        }
        x.directory.remark_saving = c.saving;
        if (!c.window_open) {
            close_secondary_window(x.details_of(kFriendKey)->window());
            ASSERT_TRUE(run_until([&] { return x.details_of(kFriendKey) == nullptr; }));
            remark->setText(QStringLiteral("老同学"));
        }
        std::optional<std::string> arriving;
        if (c.arriving) {
            arriving = c.arriving;
        }
        x.f.apply(std::make_unique<WorkerEvent::DirectoryLoaded>(
            std::vector<core::DirectoryEntry>{detail_friend(arriving)}));
        EXPECT_EQ(remark->text(), QString::fromUtf8(c.shown)) << c.name;
        EXPECT_EQ(x.chat.session.directory_entries, std::vector{detail_friend(arriving)}) << c.name;
    }
}

}  // namespace
}  // namespace mirvok::window::test
