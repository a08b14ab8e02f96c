// The popup-menu item handlers on a window with the fake worker: each entry's captured values and
// the request or state change its click makes, what a click does once the record is gone, and
// the guarded confirmations' checks when OK is pressed after the window changed.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>

#include <functional>
#include <string>
#include <vector>

#include "dialog_probe.hpp"
#include "mirvok-window/groups/member_rules.hpp"
#include "mirvok-window/menu_handlers.hpp"
#include "mirvok-window/message_flow/confirmations.hpp"
#include "mirvok-window/window_features.hpp"
#include "pane_fixture.hpp"

namespace mirvok::window {
namespace {

using test::kGroup;
using test::kMe;
using test::kPeer;
using WR = core::WorkerRequest;
namespace states = attachment_states;

core::DirectoryEntry member(std::string uid, std::uint8_t role, bool blacklisted = false,
                            std::uint64_t mute_until = 0) {
    core::DirectoryEntry e;
    e.key = {std::move(uid), kPersonConversation};
    e.name = e.key.channel_id;
    e.role = role;
    e.suspended = blacklisted;
    e.mute_until = mute_until;
    return e;
}

constexpr std::uint64_t kFarFuture = 4'000'000'000;

struct HandlerFixture : test::PaneFixture {
    // The group open, me in it with `my_role`.
    explicit HandlerFixture(std::uint8_t my_role = core::kGroupRoleOwner) : PaneFixture(kGroup) {
        chat().session.group_members[kGroup] = {
            member(kMe, my_role),
            member("owner", my_role == core::kGroupRoleOwner ? core::kGroupRoleMember
                                                             : core::kGroupRoleOwner),
            member("admin", core::kGroupRoleAdministrator),
            member("plain", core::kGroupRoleMember),
            member("banned", core::kGroupRoleMember, true),
            member("muted", core::kGroupRoleMember, false, kFarFuture),
            member("was-muted", core::kGroupRoleMember, false, 1)};
        settle();
        worker().clear();
    }
    MenuHandlers& handlers() { return chat().features().menu_handlers; }
    DirectoryFeature& directory() { return chat().features().directory; }
    QDialog* dialog() { return test::shown_dialog(*window, QStringLiteral("confirm-dialog")); }
    QString dialog_text(const char* name) { return test::dialog_part_text(dialog(), name); }
    QAbstractButton* ok() {
        return dialog()->findChild<QAbstractButton*>(QStringLiteral("confirm-dialog-confirm"));
    }
};

using Action = std::function<void(MenuHandlers&)>;

TEST(MenuHandlers, EachItemItsRequestOrStateAndNothingOnceTheWindowIsGone) {
    struct Case {
        const char* name;
        std::function<void(HandlerFixture&)> before;
        Action action;
        std::function<void(HandlerFixture&)> check;
    };
    const auto none = [](HandlerFixture&) {};
    const auto nothing_posted = [](HandlerFixture& f) {
        EXPECT_TRUE(f.worker().submitted.empty());
    };
    const auto managed = [](std::uint8_t action, std::uint8_t value) {
        return [action, value](HandlerFixture& f) {
            const auto sent = f.worker().requests<WR::ManageGroupMember>();
            ASSERT_EQ(f.worker().submitted.size(), 1u);
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0]->action, action);
            EXPECT_EQ(sent[0]->value, value);
            EXPECT_EQ(sent[0]->group, kGroup);
        };
    };
    const Case cases[] = {
        {"置顶 on a pinned conversation sends false",
         [](HandlerFixture& f) { f.chat().session.status_text = "旧"; },
         [](MenuHandlers& h) { h.toggle_conversation_flag(kPinFlag, kPeer, true, false); },
         [](HandlerFixture& f) {
             const auto sent = f.worker().requests<WR::SetConversationPinned>();
             ASSERT_EQ(sent.size(), 1u);
             EXPECT_FALSE(sent[0]->value);
             EXPECT_EQ(sent[0]->conversation, kPeer);
             EXPECT_EQ(f.chat().session.status_text, "");
         }},
        {"免打扰 on an unmuted one sends true", none,
         [](MenuHandlers& h) { h.toggle_conversation_flag(kMuteFlag, kPeer, true, false); },
         [](HandlerFixture& f) {
             const auto sent = f.worker().requests<WR::SetConversationMuted>();
             ASSERT_EQ(sent.size(), 1u);
             EXPECT_TRUE(sent[0]->value);
             EXPECT_TRUE(f.worker().requests<WR::SetConversationPinned>().empty());
         }},
        {"a refused pin shows the busy text",
         [](HandlerFixture& f) { f.worker().script.refuse_all = true; },
         [](MenuHandlers& h) { h.toggle_conversation_flag(kPinFlag, kPeer, false, false); },
         [](HandlerFixture& f) {
             EXPECT_EQ(f.chat().session.status_text, "后台任务繁忙，请稍后重试");
         }},
        {"标记全部 @ 提及为已读 skips ids already on their way",
         [](HandlerFixture& f) { f.chat().features().reminders.reminders_completing = {6}; },
         [](MenuHandlers& h) {
             h.complete_mentions_of({5, 6, 7});
         },
         [](HandlerFixture& f) {
             const auto sent = f.worker().requests<WR::CompleteReminders>();
             ASSERT_EQ(sent.size(), 1u);
             EXPECT_EQ(sent[0]->reminder_ids, (std::vector<std::uint64_t>{5, 7}));
             EXPECT_EQ(f.chat().features().reminders.reminders_completing,
                       (std::unordered_set<std::uint64_t>{5, 6, 7}));
         }},
        {"好友申请 shows page 3 and loads the directory", none,
         [](MenuHandlers& h) { h.open_directory_view(directory_pages::kFriendRequests); },
         [](HandlerFixture& f) {
             EXPECT_EQ(f.directory().directory_page, 3);
             EXPECT_EQ(f.directory().directory_load_state, directory_load::kRequested);
             EXPECT_EQ(f.worker().kinds(),
                       (std::vector<core::WorkerRequestKind>{test::K::RefreshDirectory,
                                                             test::K::LoadFriendRequests,
                                                             test::K::LoadBlacklist}));
         }},
        {"刷新通讯录 while a load runs only sets the page",
         [](HandlerFixture& f) {
             f.directory().directory_page = 4;
             f.directory().directory_load_state = directory_load::kRequested;
         },
         [](MenuHandlers& h) { h.open_directory_view(directory_pages::kContacts); },
         [&](HandlerFixture& f) {
             EXPECT_EQ(f.directory().directory_page, 0);
             nothing_posted(f);
         }},
        {"个人黑名单 with a full queue marks the load failed",
         [](HandlerFixture& f) { f.worker().script.refuse_all = true; },
         [](MenuHandlers& h) { h.open_directory_view(directory_pages::kBlacklist); },
         [](HandlerFixture& f) {
             EXPECT_EQ(f.directory().directory_page, 4);
             EXPECT_EQ(f.directory().directory_load_state, directory_load::kFailed);
         }},
        {"the same member twice in the picker keeps one", none,
         [](MenuHandlers& h) {
             h.add_mention(kGroup, "plain", "plain");
             h.add_mention(kGroup, "plain", "plain");
         },
         [](HandlerFixture& f) { EXPECT_EQ(f.chat().features().composer.mentions.size(), 1u); }},
        {"所有人 then a member leaves only the member", none,
         [](MenuHandlers& h) {
             h.mention_everyone(kGroup);
             h.add_mention(kGroup, "admin", "admin");
         },
         [](HandlerFixture& f) {
             const ComposerFeature& c = f.chat().features().composer;
             EXPECT_FALSE(c.mention_everyone);
             ASSERT_EQ(c.mentions.size(), 1u);
             EXPECT_EQ(c.mentions[0].first, "admin");
         }},
        {"所有人 of another conversation's picker does nothing", none,
         [](MenuHandlers& h) { h.mention_everyone(kPeer); },
         [](HandlerFixture& f) { EXPECT_FALSE(f.chat().features().composer.mention_everyone); }},
        {"switching the login mode to the current one does nothing",
         [](HandlerFixture& f) { f.chat().features().login.login.qr_generation = 4; },
         [](MenuHandlers& h) { h.switch_login_mode(0); },
         [](HandlerFixture& f) { EXPECT_EQ(f.chat().features().login.login.qr_generation, 4u); }},
        {"account login drops the QR image and advances the generation",
         [](HandlerFixture& f) {
             LoginState& login = f.chat().features().login.login;
             login.qr_mode = true;
             login.qr_generation = 4;
             login.qr_image = QImage(4, 4, QImage::Format_RGB32);
         },
         [](MenuHandlers& h) { h.switch_login_mode(0); },
         [](HandlerFixture& f) {
             const LoginState& login = f.chat().features().login.login;
             EXPECT_FALSE(login.qr_mode);
             EXPECT_EQ(login.qr_generation, 5u);
             EXPECT_FALSE(login.qr_image);
         }},
        {"移除未发送附件 on a ready attachment does nothing",
         [](HandlerFixture& f) {
             f.chat().features().attachments.pending_attachments[kGroup] =
                 PendingAttachment{attachment_sources::Screenshot{}, {}, states::Ready{}, nullptr};
         },
         [](MenuHandlers& h) { h.discard_pending_attachment(kGroup); },
         [](HandlerFixture& f) {
             EXPECT_TRUE(f.chat().features().attachments.pending_attachments.contains(kGroup));
         }},
        {"移除未发送附件 on a failed one removes it and its status",
         [](HandlerFixture& f) {
             f.chat().features().attachments.pending_attachments[kGroup] = PendingAttachment{
                 attachment_sources::Screenshot{}, {}, states::Failed{"上传失败"}, nullptr};
             f.chat().session.status_text = "上传失败";
         },
         [](MenuHandlers& h) { h.discard_pending_attachment(kGroup); },
         [](HandlerFixture& f) {
             EXPECT_FALSE(f.chat().features().attachments.pending_attachments.contains(kGroup));
             EXPECT_EQ(f.chat().session.status_text, "");
         }},
        {"the owner mutes an admin for 1 个月", none,
         [](MenuHandlers& h) { h.manage_group_member(kGroup, "admin", kMuteMember, 6); },
         managed(kMuteMember, 6)},
        {"解禁 of a muted member sends 0", none,
         [](MenuHandlers& h) { h.manage_group_member(kGroup, "muted", kMuteMember, 0); },
         managed(kMuteMember, 0)},
        {"加入黑名单", none,
         [](MenuHandlers& h) { h.manage_group_member(kGroup, "plain", kBlacklistMember, 1); },
         managed(kBlacklistMember, 1)},
        {"移出黑名单", none,
         [](MenuHandlers& h) { h.manage_group_member(kGroup, "banned", kBlacklistMember, 0); },
         managed(kBlacklistMember, 0)},
        {"nobody acts on the own account", none,
         [](MenuHandlers& h) { h.manage_group_member(kGroup, kMe, kMuteMember, 1); },
         nothing_posted},
        {"muting a blacklisted member does nothing", none,
         [](MenuHandlers& h) { h.manage_group_member(kGroup, "banned", kMuteMember, 1); },
         nothing_posted},
        {"muting a muted member does nothing", none,
         [](MenuHandlers& h) { h.manage_group_member(kGroup, "muted", kMuteMember, 2); },
         nothing_posted},
        {"an expired mute counts as not muted", none,
         [](MenuHandlers& h) { h.manage_group_member(kGroup, "was-muted", kMuteMember, 1); },
         managed(kMuteMember, 1)},
        {"解禁 of a member whose mute ran out does nothing", none,
         [](MenuHandlers& h) { h.manage_group_member(kGroup, "was-muted", kMuteMember, 0); },
         nothing_posted},
        {"blacklisting a blacklisted member does nothing", none,
         [](MenuHandlers& h) { h.manage_group_member(kGroup, "banned", kBlacklistMember, 1); },
         nothing_posted},
        {"a member who is not listed", none,
         [](MenuHandlers& h) { h.manage_group_member(kGroup, "nobody", kMuteMember, 1); },
         nothing_posted},
        {"a group that is not the open one", none,
         [](MenuHandlers& h) { h.manage_group_member(kPeer, "plain", kMuteMember, 1); },
         nothing_posted},
        {"a refused member request becomes the group's notice",
         [](HandlerFixture& f) { f.worker().script.refuse_all = true; },
         [](MenuHandlers& h) { h.manage_group_member(kGroup, "plain", kMuteMember, 3); },
         [](HandlerFixture& f) {
             const auto& notice = f.chat().features().menu_handlers.group_member_notice;
             ASSERT_TRUE(notice);
             EXPECT_EQ(notice->group, kGroup);
             EXPECT_EQ(notice->text, "后台任务繁忙，请稍后重试");
             EXPECT_EQ(f.chat().session.status_text, "");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            HandlerFixture f;
            c.before(f);
            const std::function<void()> click = f.handlers().item(c.action);
            click();
            f.settle();
            c.check(f);
        }
        // The same entry after a sign-out rebuilt the record acts on nothing.
        HandlerFixture f;
        c.before(f);
        const std::function<void()> click = f.handlers().item(c.action);
        f.open();
        f.sign_in({kPeer, kGroup});
        f.chat().session.open_conversation = kGroup;
        f.worker().clear();
        click();
        test::run_briefly();
        EXPECT_TRUE(f.worker().submitted.empty()) << "window gone";
        EXPECT_TRUE(f.chat().features().composer.mentions.empty());
        EXPECT_EQ(f.chat().features().directory.directory_page, 0);
    }
}

TEST(MenuHandlers, AnAdminManagesPlainMembersOnly) {
    HandlerFixture f(core::kGroupRoleAdministrator);
    MenuHandlers& h = f.handlers();
    h.manage_group_member(kGroup, "admin", kMuteMember, 1);
    h.manage_group_member(kGroup, "owner", kMuteMember, 1);
    EXPECT_TRUE(f.worker().submitted.empty());
    h.manage_group_member(kGroup, "plain", kMuteMember, 1);
    EXPECT_EQ(f.worker().requests<WR::ManageGroupMember>().size(), 1u);
    f.worker().clear();
    HandlerFixture plain(core::kGroupRoleMember);
    plain.handlers().manage_group_member(kGroup, "plain", kMuteMember, 1);
    EXPECT_TRUE(plain.worker().submitted.empty());
}

TEST(GuardedConfirmations, TextsOfEachKind) {
    struct Case {
        const char* name;
        std::uint8_t role;
        Action open;
        QString title, body, confirm;
    };
    const Case cases[] = {
        {"remove member", core::kGroupRoleOwner,
         [](MenuHandlers& h) { h.confirm_remove_member(kGroup, "plain", "小李"); }, "移除群成员？",
         "「小李」将被移出群聊。", "移除"},
        {"transfer ownership", core::kGroupRoleOwner,
         [](MenuHandlers& h) {
             h.confirm_member_role_change(kGroup, "plain", "小李", kTransferOwnership);
         },
         "转让群主", "将群主转让给「小李」，你将失去群主权限。", "转让群主"},
        {"make admin", core::kGroupRoleOwner,
         [](MenuHandlers& h) { h.confirm_member_role_change(kGroup, "plain", "小李", kMakeAdmin); },
         "设为管理员", "确认对「小李」执行设为管理员？", "设为管理员"},
        {"revoke admin", core::kGroupRoleOwner,
         [](MenuHandlers& h) {
             h.confirm_member_role_change(kGroup, "admin", "小李", kRevokeAdmin);
         },
         "撤销管理员", "确认对「小李」执行撤销管理员？", "撤销管理员"},
        {"revoke a device", core::kGroupRoleOwner,
         [](MenuHandlers& h) { h.confirm_remove_device("d2", true); }, "移除并下线此设备？",
         "此设备会退出登录并从列表移除。", "移除并下线"},
        {"delete a device record", core::kGroupRoleOwner,
         [](MenuHandlers& h) { h.confirm_remove_device("d2", false); }, "删除登录设备记录？",
         "此设备记录会从列表移除。", "删除记录"},
        {"the owner leaves", core::kGroupRoleOwner,
         [](MenuHandlers& h) { h.confirm_group_action(kGroup, kLeaveGroup, 0); }, "退出群聊",
         "退出后将不再接收群消息。有其他成员时，系统会按入群顺序选出新群主。", "退出群聊"},
        {"a member leaves", core::kGroupRoleMember,
         [](MenuHandlers& h) { h.confirm_group_action(kGroup, kLeaveGroup, 0); }, "退出群聊",
         "退出后将不再接收此群的消息。", "退出群聊"},
        {"disband", core::kGroupRoleOwner,
         [](MenuHandlers& h) { h.confirm_group_action(kGroup, kDisbandGroup, 0); }, "解散群聊",
         "解散后，群聊将对所有成员关闭。", "解散群聊"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandlerFixture f(c.role);
        c.open(f.handlers());
        ASSERT_NE(f.dialog(), nullptr);
        EXPECT_EQ(f.dialog_text("confirm-dialog-title"), c.title);
        EXPECT_EQ(f.dialog_text("confirm-dialog-body"), c.body);
        EXPECT_EQ(f.dialog_text("confirm-dialog-confirm"), c.confirm);
        EXPECT_EQ(f.dialog_text("confirm-dialog-cancel"), "取消");
        EXPECT_TRUE(f.worker().submitted.empty()) << "nothing before OK";
    }
}

TEST(GuardedConfirmations, OkRechecksTheWindowAsItIsNow) {
    const auto devices = [](HandlerFixture& f) {
        f.chat().session.login_devices = std::vector<core::LoginDevice>{
            {"d1", "这台电脑", "", "", true, true}, {"d2", "手机", "", "", false, true}};
    };
    const auto none = [](HandlerFixture&) {};
    struct Case {
        const char* name;
        std::uint8_t role;
        std::function<void(HandlerFixture&)> before;
        Action open;
        std::function<void(HandlerFixture&)> between;
        std::vector<core::WorkerRequestKind> posted;
    };
    using test::K;
    const Case cases[] = {
        {"double OK removes once",
         core::kGroupRoleOwner,
         none,
         [](MenuHandlers& h) { h.confirm_remove_member(kGroup, "plain", "p"); },
         none,
         {K::ChangeGroupMembers}},
        {"an owner removes an admin",
         core::kGroupRoleOwner,
         none,
         [](MenuHandlers& h) { h.confirm_remove_member(kGroup, "admin", "a"); },
         none,
         {K::ChangeGroupMembers}},
        {"an admin cannot remove an admin",
         core::kGroupRoleAdministrator,
         none,
         [](MenuHandlers& h) { h.confirm_remove_member(kGroup, "admin", "a"); },
         none,
         {}},
        {"a blacklisted member is not removed",
         core::kGroupRoleOwner,
         none,
         [](MenuHandlers& h) { h.confirm_remove_member(kGroup, "banned", "b"); },
         none,
         {}},
        {"revoking an admin who lost the role meanwhile",
         core::kGroupRoleOwner,
         none,
         [](MenuHandlers& h) { h.confirm_member_role_change(kGroup, "admin", "a", kRevokeAdmin); },
         [](HandlerFixture& f) {
             f.chat().session.group_members[kGroup][2].role = core::kGroupRoleMember;
         },
         {}},
        {"making an admin while still a plain member",
         core::kGroupRoleOwner,
         none,
         [](MenuHandlers& h) { h.confirm_member_role_change(kGroup, "plain", "p", kMakeAdmin); },
         none,
         {K::ChangeGroupManager}},
        {"a role change after switching the conversation",
         core::kGroupRoleOwner,
         none,
         [](MenuHandlers& h) { h.confirm_member_role_change(kGroup, "plain", "p", kMakeAdmin); },
         [](HandlerFixture& f) { f.chat().session.open_conversation = kPeer; },
         {}},
        {"a removal after switching the conversation still proceeds",
         core::kGroupRoleOwner,
         none,
         [](MenuHandlers& h) { h.confirm_remove_member(kGroup, "plain", "p"); },
         [](HandlerFixture& f) { f.chat().session.open_conversation = kPeer; },
         {K::ChangeGroupMembers}},
        {"an admin's role change never reaches the service",
         core::kGroupRoleAdministrator,
         none,
         [](MenuHandlers& h) { h.confirm_member_role_change(kGroup, "plain", "p", kMakeAdmin); },
         none,
         {}},
        {"the device this program runs on",
         core::kGroupRoleOwner,
         devices,
         [](MenuHandlers& h) { h.confirm_remove_device("d1", true); },
         none,
         {}},
        {"another device",
         core::kGroupRoleOwner,
         devices,
         [](MenuHandlers& h) { h.confirm_remove_device("d2", true); },
         none,
         {K::RevokeLoginDevice}},
        {"a device removed meanwhile",
         core::kGroupRoleOwner,
         devices,
         [](MenuHandlers& h) { h.confirm_remove_device("d2", true); },
         [](HandlerFixture& f) { f.chat().session.login_devices->pop_back(); },
         {}},
        {"an admin disbanding",
         core::kGroupRoleAdministrator,
         none,
         [](MenuHandlers& h) { h.confirm_group_action(kGroup, kDisbandGroup, 0); },
         none,
         {}},
        {"the owner disbanding",
         core::kGroupRoleOwner,
         none,
         [](MenuHandlers& h) { h.confirm_group_action(kGroup, kDisbandGroup, 0); },
         none,
         {K::GroupAction}},
        {"a member leaving",
         core::kGroupRoleMember,
         none,
         [](MenuHandlers& h) { h.confirm_group_action(kGroup, kLeaveGroup, 0); },
         none,
         {K::GroupAction}},
        {"leaving while another group action runs",
         core::kGroupRoleMember,
         [](HandlerFixture& f) { f.handlers().group_action_in_flight = true; },
         [](MenuHandlers& h) { h.confirm_group_action(kGroup, kLeaveGroup, 0); },
         none,
         {}},
        {"leaving without a known role",
         core::kGroupRoleMember,
         none,
         [](MenuHandlers& h) { h.confirm_group_action(kGroup, kLeaveGroup, 0); },
         [](HandlerFixture& f) { f.chat().session.group_members[kGroup][0].suspended = true; },
         {}},
        {"signed out and in as someone else before OK",
         core::kGroupRoleOwner,
         none,
         [](MenuHandlers& h) { h.confirm_remove_member(kGroup, "plain", "p"); },
         [](HandlerFixture& f) { f.chat().session.own_user_id = "someone-else"; },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandlerFixture f(c.role);
        c.before(f);
        c.open(f.handlers());
        ASSERT_NE(f.dialog(), nullptr);
        c.between(f);
        f.worker().clear();
        QAbstractButton* ok = f.ok();
        ok->click();
        ok->click();
        f.settle();
        EXPECT_EQ(f.worker().kinds(), c.posted);
        EXPECT_EQ(f.dialog(), nullptr) << "OK always closes";
    }

    // The posted payloads.
    HandlerFixture f;
    f.handlers().confirm_remove_member(kGroup, "plain", "p");
    f.ok()->click();
    f.handlers().confirm_member_role_change(kGroup, "plain", "p", kTransferOwnership);
    f.ok()->click();
    f.handlers().confirm_group_action(kGroup, kLeaveGroup, 0);
    f.ok()->click();
    f.settle();
    const auto removal = f.worker().requests<WR::ChangeGroupMembers>();
    ASSERT_EQ(removal.size(), 1u);
    EXPECT_TRUE(removal[0]->remove);
    EXPECT_EQ(removal[0]->member_uids, std::vector<std::string>{"plain"});
    const auto manager = f.worker().requests<WR::ChangeGroupManager>();
    ASSERT_EQ(manager.size(), 1u);
    EXPECT_EQ(manager[0]->action, kTransferOwnership);
    EXPECT_EQ(manager[0]->member_uid, "plain");
    EXPECT_TRUE(f.handlers().group_action_in_flight);
    // The worker's answer ends the group action: done, left, or failed in its scope only.
    using WE = core::WorkerEvent;
    const struct {
        const char* name;
        std::function<core::EventPtr()> answer;
        bool ends;
    } answers[] = {
        {"done",
         [] { return std::make_unique<WE::GroupActionDone>(kGroup, core::GroupSettings{}); }, true},
        {"left", [] { return std::make_unique<WE::GroupLeft>(kGroup, std::nullopt, 3, 0); }, true},
        {"failed",
         [] {
             return std::make_unique<WE::OperationFailed>("失败",
                                                          core::OperationScope::GroupManage);
         },
         true},
        {"another scope failed",
         [] {
             return std::make_unique<WE::OperationFailed>("失败",
                                                          core::OperationScope::ReceiptSetting);
         },
         false},
    };
    for (const auto& a : answers) {
        f.handlers().group_action_in_flight = true;
        f.apply(a.answer());
        EXPECT_EQ(f.handlers().group_action_in_flight, !a.ends) << a.name;
    }
}

TEST(GuardedConfirmations, ARefusedLeaveShowsTheBusyTextAndKeepsNoActionInFlight) {
    HandlerFixture f(core::kGroupRoleMember);
    f.worker().script.refuse_all = true;
    f.handlers().confirm_group_action(kGroup, kLeaveGroup, 0);
    f.ok()->click();
    f.settle();
    EXPECT_EQ(f.chat().session.status_text, "后台任务繁忙，请稍后重试");
    EXPECT_FALSE(f.handlers().group_action_in_flight);
}

TEST(MessageDialogs, AnInvitationResultInTheGroupsWindowElseInTheMainWindow) {
    HandlerFixture f;
    QWidget group_window;
    group_window.show();
    const auto shown_in = [](QWidget* host) -> QDialog* {
        for (QDialog* d : host->findChildren<QDialog*>(QStringLiteral("message-dialog"))) {
            if (d->isVisible()) {
                return d;
            }
        }
        return nullptr;
    };
    struct Case {
        const char* name;
        ConversationKey conversation;
        bool group_window_open;
        bool in_group_window;
    };
    const Case cases[] = {
        {"the selected group with its window", kGroup, true, true},
        {"the selected group without one", kGroup, false, false},
        {"another conversation", kPeer, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        push_window_notification(f.chat(), c.group_window_open ? &group_window : nullptr,
                                 c.conversation, QStringLiteral("邀请已提交，等待审批"));
        QDialog* d = shown_in(c.in_group_window ? &group_window : f.window.get());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(shown_in(c.in_group_window ? f.window.get() : &group_window), nullptr);
        EXPECT_EQ(d->findChild<QLabel*>("message-dialog-title")->text(), "邀请成员");
        EXPECT_EQ(d->findChild<QLabel*>("message-dialog-text")->text(), "邀请已提交，等待审批");
        auto* ok = d->findChild<QAbstractButton*>("message-dialog-ok");
        EXPECT_EQ(ok->text(), "确定");
        ok->click();
        EXPECT_TRUE(test::run_until([&] { return !d->isVisible(); }));
        EXPECT_TRUE(f.worker().submitted.empty());
    }
}

TEST(ReminderCompletion, EachIdOnceUntilTheWorkerAnswers) {
    HandlerFixture f;
    RemindersFeature& reminders = f.chat().features().reminders;
    // Two clicks of "标为已处理" before the answer: one request.
    reminders.complete_reminders({41});
    reminders.complete_reminders({41});
    EXPECT_EQ(f.worker().requests<WR::CompleteReminders>().size(), 1u);
    // All pending: nothing sent and the status text stays.
    f.chat().session.status_text = "别的提示";
    f.worker().clear();
    reminders.complete_reminders({41});
    EXPECT_TRUE(f.worker().submitted.empty());
    EXPECT_EQ(f.chat().session.status_text, "别的提示");
    // A refusal records nothing, so a later call sends the id again.
    f.worker().script.refuse_all = true;
    reminders.complete_reminders({42});
    EXPECT_EQ(f.chat().session.status_text, "后台任务繁忙，请稍后重试");
    EXPECT_FALSE(reminders.reminders_completing.contains(42));
    f.worker().script.refuse_all = false;
    f.worker().clear();
    reminders.complete_reminders({42});
    EXPECT_EQ(f.chat().session.status_text, "");
    EXPECT_EQ(f.worker().requests<WR::CompleteReminders>().size(), 1u);
    // The worker's report takes the ids out; then they may be sent again.
    f.apply(std::make_unique<core::WorkerEvent::RemindersCompleted>(
        std::vector<std::uint64_t>{41, 42}, std::nullopt));
    EXPECT_TRUE(reminders.reminders_completing.empty());
}

}  // namespace
}  // namespace mirvok::window
