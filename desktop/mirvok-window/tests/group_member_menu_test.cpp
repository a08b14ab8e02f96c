// The member context menu offscreen on the fake worker: its items per my role and the member's
// state, the six mute durations, items whose click-time checks fail posting nothing, a refused
// member request's notice, and a right click on a row of the "群成员" window opening the menu
// whose "查看详情" shows the member's card.
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QMenu>

#include <string>
#include <vector>

#include "conversation_fixture.hpp"
#include "dialog_probe.hpp"
#include "mirvok-window/groups/group_commands.hpp"
#include "mirvok-window/groups/member_menu.hpp"

namespace mirvok::window::test {
namespace {

using WR = core::WorkerRequest;

// The fixture pins the chat's wall clock to this same second, so the mute state a menu is built
// from and the one checked at a click agree. Mute ends are written relative to it.
constexpr std::uint64_t kNow = 1'700'000'000;

// The blacklist flag travels in `suspended`, and a `mute_until` of 0 means never muted. The "名-"
// prefix keeps name and uid apart, so the tests can tell which of the two a dialog or card shows.
core::DirectoryEntry menu_member(std::string uid, std::uint8_t role, bool blacklisted = false,
                                 std::uint64_t mute_until = 0) {
    core::DirectoryEntry e;
    e.key = {uid, kPersonConversation};
    e.name = "名-" + uid;
    e.role = role;
    e.suspended = blacklisted;
    e.mute_until = mute_until;
    return e;
}

// Puts the chat into an open group with one member per state the menu distinguishes. Tests build a
// menu from the session as it stands, trigger its items and read what the fake worker recorded.
// The order of the list matters: index 0 is me and index 3 is "plain", and the click-time cases
// change them by index.
struct MenuFixture : ConversationFixture {
    GroupMembersFeature& members = chat.features().group_members;
    MenuHandlers& handlers = chat.features().menu_handlers;

    explicit MenuFixture(std::uint8_t my_role) {
        chat.session.open_conversation = kGroup;
        // My role is stored twice, here and in my own list entry below. Both must agree at the
        // start; one click-time case later changes the list entry alone.
        chat.session.group_states[kGroup].role = my_role;
        chat.session.group_members[kGroup] = {
            menu_member(kMe, my_role),
            menu_member("owner", my_role == core::kGroupRoleOwner ? core::kGroupRoleMember
                                                                  : core::kGroupRoleOwner),
            menu_member("admin", core::kGroupRoleAdministrator),
            menu_member("plain", core::kGroupRoleMember),
            menu_member("banned", core::kGroupRoleMember, true),
            menu_member("muted", core::kGroupRoleMember, false, kNow + 600),
            menu_member("was-muted", core::kGroupRoleMember, false, kNow)};
        chat.set_wall_clock([] { return QDateTime::fromSecsSinceEpoch(kNow); });
        // Forgets what the setup may have submitted, so that a check for an empty worker speaks of
        // the menu items only.
        f.worker().clear();
    }
    // Returns a reference into the session's list, so it must not be kept across a change of that
    // list.
    const core::DirectoryEntry& entry(const std::string& uid) {
        for (const core::DirectoryEntry& m : chat.session.group_members[kGroup]) {
            if (m.key.channel_id == uid) {
                return m;
            }
        }
        // Throwing makes a mistyped uid fail the test at once instead of building a menu for the
        // wrong member.
        throw std::logic_error("no such member");
    }
    // The menu of `uid` as it opens now; `details` counts "查看详情".
    void build(QMenu& menu, const std::string& uid, int* details = nullptr) {
        // The context is worked out from the session at the moment of the call. Changing the
        // session between this call and a trigger is how the tests imitate a menu that has gone
        // stale.
        const MemberMenuContext context =
            member_menu_context(kGroup, entry(uid), my_group_role(chat.session, kGroup), kMe, kNow);
        member_context_menu(context, menu, handlers, [details] {
            if (details) {
                ++*details;
            }
        });
    }
    // The menu and its actions die with this call, so the texts are copied out in menu order
    // rather than the actions returned.
    std::vector<QString> items(const std::string& uid) {
        QMenu menu;
        build(menu, uid);
        std::vector<QString> texts;
        for (QAction* a : menu.actions()) {
            texts.push_back(a->text());
        }
        return texts;
    }
    // Looks at the top level only, so the durations inside the "禁言" submenu are not found here.
    // Returns null when the menu lacks the text.
    QAction* item(QMenu& menu, const QString& text) {
        for (QAction* a : menu.actions()) {
            if (a->text() == text) {
                return a;
            }
        }
        return nullptr;
    }
};

TEST(GroupMemberMenu, ItemsPerRoleAndMemberState) {
    const std::vector<QString> details_only{"查看详情"};
    const std::vector<QString> managed{"查看详情", "加入黑名单", "移除群成员", "禁言"};
    struct Case {
        const char* name;
        std::uint8_t my_role;
        const char* uid;
        std::vector<QString> items;
    };
    // An owner's menu for a member who is not blacklisted has six items, of which only the mute
    // item and the administrator item vary with the member's state.
    auto owner_items = [&](const char* mute, const char* admin) {
        return std::vector<QString>{"查看详情", "加入黑名单", "移除群成员",
                                    mute,       "转让群主",   admin};
    };
    // An administrator manages plain members only; a peer or the owner gives the details alone. A
    // mute counts while its end is later than now: "muted" ends at kNow + 600 and offers "解禁",
    // while "was-muted" ends exactly at kNow and offers "禁言" again.
    const Case cases[] = {
        {"my own row, as owner", core::kGroupRoleOwner, kMe, details_only},
        {"a plain member's view", core::kGroupRoleMember, "plain", details_only},
        {"an unknown role's view", core::kGroupRoleUnknown, "plain", details_only},
        {"an admin on an admin", core::kGroupRoleAdministrator, "admin", details_only},
        {"an admin on the owner", core::kGroupRoleAdministrator, "owner", details_only},
        {"an admin on a plain member", core::kGroupRoleAdministrator, "plain", managed},
        {"the owner on an admin", core::kGroupRoleOwner, "admin",
         owner_items("禁言", "撤销管理员")},
        {"the owner on a plain member", core::kGroupRoleOwner, "plain",
         owner_items("禁言", "设为管理员")},
        {"the owner on a muted member", core::kGroupRoleOwner, "muted",
         owner_items("解禁", "设为管理员")},
        {"a mute that ended shows 禁言", core::kGroupRoleOwner, "was-muted",
         owner_items("禁言", "设为管理员")},
        {"a blacklisted member ends the menu",
         core::kGroupRoleOwner,
         "banned",
         {"查看详情", "移出黑名单"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // My role is fixed in the constructor, so the cases need a fixture of their own.
        MenuFixture x(c.my_role);
        EXPECT_EQ(x.items(c.uid), c.items);
    }
}

TEST(GroupMemberMenu, TheSixMuteDurationsAndTheBlacklistItems) {
    MenuFixture x(core::kGroupRoleOwner);
    QMenu menu;
    x.build(menu, "plain");
    QAction* mute = x.item(menu, "禁言");
    ASSERT_NE(mute, nullptr);
    ASSERT_NE(mute->menu(), nullptr);
    std::vector<QString> durations;
    for (QAction* a : mute->menu()->actions()) {
        durations.push_back(a->text());
        // Six triggers in a row all post, because the fake worker only records them and "plain"
        // stays unmuted in the session. Were the member muted after the first, the click-time
        // check would stop the rest.
        a->trigger();
    }
    EXPECT_EQ(durations,
              (std::vector<QString>{"1 分钟", "10 分钟", "1 小时", "1 天", "1 周", "1 个月"}));
    const auto sent = x.f.worker().requests<WR::ManageGroupMember>();
    ASSERT_EQ(sent.size(), 6u);
    for (std::uint8_t i = 0; i < 6; ++i) {
        EXPECT_EQ(sent[i]->action, kMuteMember);
        // The value sent is the duration's place counted from 1: "1 分钟" sends 1 and "1 个月" sends
        // 6. The 0 is left for lifting a mute.
        EXPECT_EQ(sent[i]->value, i + 1);
        EXPECT_EQ(sent[i]->member_uid, "plain");
        EXPECT_EQ(sent[i]->group, kGroup);
    }
    // Leaves only the next three requests to count. The pointers in `sent` are not read after
    // this.
    x.f.worker().clear();
    x.item(menu, "加入黑名单")->trigger();
    QMenu unmute;
    x.build(unmute, "muted");
    x.item(unmute, "解禁")->trigger();
    QMenu unban;
    x.build(unban, "banned");
    x.item(unban, "移出黑名单")->trigger();
    const auto more = x.f.worker().requests<WR::ManageGroupMember>();
    ASSERT_EQ(more.size(), 3u);
    // The action is the same for setting and lifting, and the value tells them apart: 1
    // blacklists, 0 takes it back. Writing the value as uint8_t gives both pairs the same type.
    EXPECT_EQ(std::pair(more[0]->action, more[0]->value),
              std::pair(kBlacklistMember, std::uint8_t{1}));
    EXPECT_EQ(std::pair(more[1]->action, more[1]->value), std::pair(kMuteMember, std::uint8_t{0}));
    EXPECT_EQ(std::pair(more[2]->action, more[2]->value),
              std::pair(kBlacklistMember, std::uint8_t{0}));
}

TEST(GroupMemberMenu, ItemsWhoseChecksFailAtClickTimePostNothing) {
    struct Case {
        const char* name;
        const char* item;
        // Runs after the menu is built and before the click, so the item exists but its condition
        // no longer holds.
        std::function<void(MenuFixture&)> change;
    };
    const Case cases[] = {
        {"the group is no longer open", "加入黑名单",
         [](MenuFixture& x) { x.chat.session.open_conversation = kPeer; }},
        {"the member was blacklisted meanwhile", "加入黑名单",
         [](MenuFixture& x) { x.chat.session.group_members[kGroup][3].suspended = true; }},
        {"the member left", "禁言",
         [](MenuFixture& x) {
             auto& list = x.chat.session.group_members[kGroup];
             list.erase(list.begin() + 3);
         }},
        {"the member was muted meanwhile", "禁言",
         [](MenuFixture& x) { x.chat.session.group_members[kGroup][3].mute_until = kNow + 5; }},
        {"I lost the owner role", "加入黑名单",
         [](MenuFixture& x) {
             x.chat.session.group_members[kGroup][0].role = core::kGroupRoleMember;
         }},
        {"the member became the owner", "加入黑名单",
         [](MenuFixture& x) {
             x.chat.session.group_members[kGroup][3].role = core::kGroupRoleOwner;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuFixture x(core::kGroupRoleOwner);
        QMenu menu;
        x.build(menu, "plain");
        QAction* action = x.item(menu, c.item);
        ASSERT_NE(action, nullptr);
        c.change(x);
        // "禁言" only opens a submenu, so its first duration is clicked instead; the other items act
        // themselves.
        if (action->menu()) {
            action->menu()->actions().front()->trigger();
        } else {
            action->trigger();
        }
        // Looks at the whole record, so a request of another kind would fail the case too.
        EXPECT_TRUE(x.f.worker().submitted.empty());
    }
    // A refused request becomes the group's member notice, not the status.
    MenuFixture x(core::kGroupRoleAdministrator);
    // A marker text: finding it unchanged at the end shows that the refusal did not write to the
    // status.
    x.chat.session.status_text = "旧";
    x.refuse({K::ManageGroupMember});
    QMenu menu;
    x.build(menu, "plain");
    x.item(menu, "加入黑名单")->trigger();
    ASSERT_TRUE(x.members.group_member_error().has_value());
    EXPECT_EQ(x.members.group_member_error()->text, "后台任务繁忙，请稍后重试");
    EXPECT_EQ(x.chat.session.status_text, "旧");
}

// Triggering these items only opens a confirmation, and the request goes out when its confirm
// button is clicked. Both actions use the same dialog name.
TEST(GroupMemberMenu, RemovalAndRoleChangesAskFirst) {
    MenuFixture x(core::kGroupRoleOwner);
    QMenu menu;
    x.build(menu, "admin");
    x.item(menu, "移除群成员")->trigger();
    EXPECT_TRUE(x.f.worker().submitted.empty());
    QDialog* dialog = test::shown_dialog(*x.f.window, QStringLiteral("confirm-dialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(test::dialog_part_text(dialog, "confirm-dialog-body"), "「名-admin」将被移出群聊。");
    dialog->findChild<QAbstractButton*>(QStringLiteral("confirm-dialog-confirm"))->click();
    const auto removed = x.f.worker().requests<WR::ChangeGroupMembers>();
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_TRUE(removed[0]->remove);
    EXPECT_EQ(removed[0]->member_uids, (std::vector<std::string>{"admin"}));
    // Lets the event loop finish with the first dialog, since the next one is looked up under the
    // same name.
    run_briefly();

    x.f.worker().clear();
    QMenu again;
    // "admin" is still in the list although its removal was confirmed: the request is only
    // recorded, and no event has changed the session.
    x.build(again, "admin");
    x.item(again, "撤销管理员")->trigger();
    dialog = test::shown_dialog(*x.f.window, QStringLiteral("confirm-dialog"));
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QAbstractButton*>(QStringLiteral("confirm-dialog-confirm"))->click();
    const auto changed = x.f.worker().requests<WR::ChangeGroupManager>();
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0]->action, kRevokeAdmin);
    EXPECT_EQ(changed[0]->member_uid, "admin");
}

TEST(GroupMemberMenu, ARightClickOnARowOpensTheMenuAndItsDetailsShowTheCard) {
    MenuFixture x(core::kGroupRoleAdministrator);
    const UtilityWindowKind kind = utility_kind(UtilityKind::GroupPage, kGroupMembersPage, kGroup);
    x.chat.features().utility_windows.open_utility_window(kind);
    QWidget* window = nullptr;
    ASSERT_TRUE(run_until([&] {
        return (window = x.chat.features().utility_windows.utility_window(kind)) != nullptr;
    }));
    // The rows are looked up by name below, so the page must first be drawn with the member list.
    x.chat.request_render();
    run_briefly();
    QWidget* row = window->findChild<QWidget*>("group-member-plain");
    ASSERT_NE(row, nullptr);
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(4, 4), row->mapToGlobal(QPoint(4, 4)));
    // The event goes to the row's parent widget, not to the row, while its global point is taken
    // from the row.
    QApplication::sendEvent(row->parentWidget(), &click);
    QMenu* menu = nullptr;
    // The menu is looked up anew on each try and must be visible too, as finding the object alone
    // does not prove it was opened.
    ASSERT_TRUE(run_until([&] {
        menu = window->findChild<QMenu*>("group-member-menu");
        return menu != nullptr && menu->isVisible();
    }));
    std::vector<QString> texts;
    for (QAction* a : menu->actions()) {
        texts.push_back(a->text());
    }
    EXPECT_EQ(texts, (std::vector<QString>{"查看详情", "加入黑名单", "移除群成员", "禁言"}));
    menu->actions().front()->trigger();
    // The card is an optional that is empty until details are shown, hence the assertion before
    // reading it.
    const auto& card = x.chat.features().contact_card.card();
    ASSERT_TRUE(card.has_value());
    EXPECT_EQ(card->person.uid, "plain");
    EXPECT_EQ(card->person.name, "名-plain");
    menu->close();

    // With another conversation open the details show nothing.
    x.members.show_member_details(kPeer, "admin", "名-admin");
    // The card still holds "plain" and not "admin": a call for a conversation that is not open
    // leaves the earlier card in place instead of clearing it.
    EXPECT_EQ(x.chat.features().contact_card.card()->person.uid, "plain");
}

}  // namespace
}  // namespace mirvok::window::test
