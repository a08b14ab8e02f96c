// The group's profile window and its management page offscreen on the fake worker: which
// controls each role sees, the member count and the first eight members, the save and leave
// buttons, the errors with their retries, the switches and the rename; and the group events that
// keep them true (48, 49, 50, 78, 79, 83).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>

#include <map>

#include "conversation_fixture.hpp"
#include "dialog_probe.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/switch.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok-window/groups/group_invites_feature.hpp"
#include "mirvok-window/groups/group_manage_page.hpp"
#include "mirvok-window/groups/group_pages_feature.hpp"
#include "mirvok-window/settings_window.hpp"

namespace mirvok::window::test {
namespace {

using core::DirectoryEntry;

// In a group's member list the `suspended` flag stands for being blacklisted, so the third
// argument ends up there. The name is "名" plus the uid, and the key is a person key even though
// the entry belongs to a group.
DirectoryEntry group_member(const std::string& uid, std::uint8_t role = core::kGroupRoleMember,
                            bool blacklisted = false) {
    return DirectoryEntry{.key = {uid, kPersonConversation},
                          .name = "名" + uid,
                          .suspended = blacklisted,
                          .role = role};
}

// The three references point into the feature objects of the window under test. A test can
// therefore change state through them or through `chat.session` directly, but the page shows such
// a change only after `resync`.
struct GroupPagesFixture : ConversationFixture {
    UtilityWindowsFeature& utility = chat.features().utility_windows;
    GroupPagesFeature& pages = chat.features().group_pages;
    MenuHandlers& handlers = chat.features().menu_handlers;

    // The group open, its profile loaded, me in its list with `role` beside `others` members.
    explicit GroupPagesFixture(std::uint8_t role = core::kGroupRoleOwner, std::size_t others = 3) {
        // The title comes from the conversation row, not from the group's profile. The detail
        // window's header is expected to show exactly this text.
        row(kGroup).title = "周末群";
        chat.session.open_conversation = kGroup;
        chat.session.group_states[kGroup].role = role;
        // My own record goes first, so tests reach it at index 0 and the others from index 1. The
        // list holds `others` + 1 entries: the default of 3 gives 4 members.
        std::vector<DirectoryEntry> members{group_member(kMe, role)};
        for (std::size_t i = 0; i < others; ++i) {
            members.push_back(group_member("m" + std::to_string(i)));
        }
        chat.session.group_members[kGroup] = std::move(members);
    }
    // Opens the window of `kind` and answers its view once it shows.
    SettingsWindow* open(const UtilityWindowKind& kind) {
        // The window may appear only after the event loop has run, so the lookup waits for it. If
        // it never comes the result is null, which is why callers assert on the view before using
        // it.
        utility.open_utility_window(kind);
        run_until([&] { return utility.utility_window(kind) != nullptr; });
        QWidget* window = utility.utility_window(kind);
        return window != nullptr ? window->findChild<SettingsWindow*>() : nullptr;
    }
    SettingsWindow* details() { return open(utility_kind(UtilityKind::Details, 0, kGroup)); }
    SettingsWindow* manage() {
        return open(utility_kind(UtilityKind::GroupPage, kGroupManagePage, kGroup));
    }
    // The page drawn again from the window's state, as every main window sync does.
    void resync(SettingsWindow& view) { view.sync(); }
    template <class W = QWidget>
    static W* find(const SettingsWindow& view, const char* id) {
        // Some object names are the Chinese button labels themselves, such as "保存群聊", so the id
        // has to be read as UTF-8.
        return view.findChild<W*>(QString::fromUtf8(id));
    }
    static QString text_of(const SettingsWindow& view, const char* id) {
        auto* block = find<components::TextBlock>(view, id);
        // A missing block gives a marker text instead of a null dereference, so the comparison in
        // the test fails with a readable message.
        return block != nullptr ? block->text() : QStringLiteral("<missing>");
    }
    // The result follows the order of `ids`, not the layout of the page, so expected lists must be
    // written in the order of `kDetailIds` or `kManageIds`. Only existence in the widget tree is
    // tested, not visibility.
    static std::vector<std::string> present(const SettingsWindow& view,
                                            const std::vector<const char*>& ids) {
        std::vector<std::string> found;
        for (const char* id : ids) {
            if (find(view, id) != nullptr) {
                found.emplace_back(id);
            }
        }
        return found;
    }
    void click(SettingsWindow& view, const char* id) {
        auto* button = find<QAbstractButton>(view, id);
        // A fatal assertion leaves only this helper, not the calling test. The test runs on after
        // a missing button, and its next expectations then fail as well.
        ASSERT_NE(button, nullptr) << id;
        button->click();
    }
    // The confirmation is looked up on the main window, not on the utility window whose button was
    // clicked.
    QDialog* dialog() { return shown_dialog(*f.window, QStringLiteral("confirm-dialog")); }
};

// These are the ids probed by `present`. A control whose id is not listed here goes unnoticed by
// the role test, so a new control needs an entry here as well as in the expected lists.
const std::vector<const char*> kDetailIds = {"group-detail-name",
                                             "group-detail-member-count",
                                             "group-info-manage",
                                             "group-info-invite",
                                             "group-info-qr",
                                             "group-message-avatars",
                                             "保存群聊",
                                             "group-info-members",
                                             "group-info-all-members",
                                             "退出群聊"};

// Each case compares the complete list of found ids, so a control that shows up for the wrong role
// fails the test just as a missing one does.
TEST(GroupDetailPane, WhatEachRoleSees) {
    struct Case {
        const char* name;
        std::uint8_t role;
        bool blacklisted_record;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"owner",
         core::kGroupRoleOwner,
         false,
         {"group-detail-name", "group-detail-member-count", "group-info-manage",
          "group-info-invite", "group-info-qr", "group-message-avatars", "保存群聊",
          "group-info-members", "group-info-all-members", "退出群聊"}},
        {"admin",
         core::kGroupRoleAdministrator,
         false,
         {"group-detail-name", "group-detail-member-count", "group-info-manage",
          "group-info-invite", "group-info-qr", "group-message-avatars", "保存群聊",
          "group-info-members", "group-info-all-members", "退出群聊"}},
        {"plain member",
         core::kGroupRoleMember,
         false,
         {"group-detail-name", "group-detail-member-count", "group-info-invite", "group-info-qr",
          "group-message-avatars", "保存群聊", "group-info-members", "group-info-all-members",
          "退出群聊"}},
        // Blacklisted in the group: no role, so only the header, the switch and the members.
        {"no role",
         core::kGroupRoleMember,
         true,
         {"group-detail-name", "group-detail-member-count", "group-message-avatars",
          "group-info-members"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ten others and me make 11 members, more than the eight that are drawn. The all-members
        // button is therefore due for each role that may see it, and its absence in the last case
        // comes from the role and not from a short list.
        GroupPagesFixture x(c.role, 10);
        // Index 0 is my own record. The role in `group_states` stays a plain member's in the last
        // case, so the blacklisting in the list alone has to take the controls away. It is set
        // before the window opens so that the first drawing already sees it.
        x.chat.session.group_members[kGroup][0].suspended = c.blacklisted_record;
        SettingsWindow* view = x.details();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->window()->windowTitle(), QStringLiteral("群资料"));
        EXPECT_EQ(GroupPagesFixture::present(*view, kDetailIds), c.shown);
        EXPECT_EQ(GroupPagesFixture::find<components::SelectableLabel>(*view, "group-detail-name")
                      ->text(),
                  QStringLiteral("周末群"));
    }
}

// The button for all members appears from nine listed members on, and at most eight rows are
// drawn. `others` leaves me out: 7 others give a count of 8 and no button, while 8 others give 9,
// the button and still 8 rows.
TEST(GroupDetailPane, EightListedMembersAndNine) {
    struct Case {
        const char* name;
        std::size_t others;
        std::size_t blacklisted;
        const char* count;
        bool all_members;
        std::size_t rows;
    };
    const Case cases[] = {
        {"eight listed", 7, 0, "8 位成员", false, 8},
        {"nine listed", 8, 0, "9 位成员", true, 8},
        // Blacklisted members are neither counted nor drawn.
        {"nine with two blacklisted", 8, 2, "7 位成员", false, 7},
        {"twelve", 11, 0, "12 位成员", true, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroupPagesFixture x(core::kGroupRoleMember, c.others);
        for (std::size_t i = 0; i < c.blacklisted; ++i) {
            // The offset of 1 skips my own record, since blacklisting me would take my role away
            // as well. With 8 others and two of them blacklisted, 9 - 2 = 7 are counted, which is
            // again below the limit for the button.
            x.chat.session.group_members[kGroup][1 + i].suspended = true;
        }
        SettingsWindow* view = x.details();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(GroupPagesFixture::text_of(*view, "group-detail-member-count"), c.count);
        EXPECT_EQ(GroupPagesFixture::find(*view, "group-info-all-members") != nullptr,
                  c.all_members);
        std::size_t rows = 0;
        // Rows are found by uid over the whole list, so the test counts what is drawn without
        // fixing which eight members are chosen. A blacklisted member must not have a row in any
        // case.
        for (const DirectoryEntry& m : x.chat.session.group_members[kGroup]) {
            const bool drawn =
                GroupPagesFixture::find(*view, ("group-info-member-" + m.key.channel_id).c_str()) !=
                nullptr;
            rows += drawn ? 1 : 0;
            EXPECT_FALSE(drawn && m.suspended) << m.key.channel_id;
        }
        EXPECT_EQ(rows, c.rows);
    }

    // Before the member list comes: no count and no member card.
    GroupPagesFixture x;
    // The entry is erased instead of emptied: a list that has not come yet is a missing key, which
    // the page must tell apart from a list it can count.
    x.chat.session.group_members.erase(kGroup);
    SettingsWindow* view = x.details();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(GroupPagesFixture::find(*view, "group-detail-member-count"), nullptr);
    EXPECT_EQ(GroupPagesFixture::find(*view, "group-info-members"), nullptr);
}

TEST(GroupDetailPane, SaveLeaveAndTheActionInFlight) {
    GroupPagesFixture x(core::kGroupRoleOwner);
    // Set before the window opens, so the button offers the opposite step and is found as "取消保存"
    // from the start.
    x.chat.session.group_states[kGroup].saved = true;
    SettingsWindow* view = x.details();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(GroupPagesFixture::find(*view, "保存群聊"), nullptr);
    // Opening the window may already have posted requests. Clearing them here makes the single
    // group action below certain to come from the click.
    x.f.worker().clear();
    x.click(*view, "取消保存");
    const auto sent = x.f.worker().requests<WorkerRequest::GroupAction>();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0]->action, group_action::kSave);
    // Saving and unsaving share one action, and the value tells them apart: 0 takes the group off
    // the saved list.
    EXPECT_EQ(sent[0]->value, 0);
    EXPECT_EQ(sent[0]->group, kGroup);

    // While it is outstanding both buttons are disabled; the answer frees them.
    x.resync(*view);
    EXPECT_FALSE(GroupPagesFixture::find<QAbstractButton>(*view, "取消保存")->isEnabled());
    EXPECT_FALSE(GroupPagesFixture::find<QAbstractButton>(*view, "退出群聊")->isEnabled());
    // The answer carries the whole settings, so it starts as a copy of the current ones with only
    // `saved` changed. A default-made object would also reset the role the later steps depend on.
    core::GroupSettings answered = x.chat.session.group_states[kGroup];
    answered.saved = false;
    x.f.apply(std::make_unique<WorkerEvent::GroupActionDone>(kGroup, answered));
    x.resync(*view);
    EXPECT_TRUE(GroupPagesFixture::find<QAbstractButton>(*view, "退出群聊")->isEnabled());

    // The owner's leave asks first, with the text about the new owner; nothing goes yet.
    x.f.worker().clear();
    x.click(*view, "退出群聊");
    ASSERT_NE(x.dialog(), nullptr);
    EXPECT_EQ(dialog_part_text(x.dialog(), "confirm-dialog-body"),
              "退出后将不再接收群消息。有其他成员时，系统会按入群顺序选出新群主。");
    // The empty queue shows that the click only raised the question. The request has to wait for
    // the confirmation, which this test does not give.
    EXPECT_TRUE(x.f.worker().submitted.empty());
}

// This switch is a local display setting and not a group action: after the click, one sync is
// enough to show the new value, with no answer from the worker in between.
TEST(GroupDetailPane, TheAvatarSwitchFollowsTheDisplaySettings) {
    GroupPagesFixture x;
    SettingsWindow* view = x.details();
    ASSERT_NE(view, nullptr);
    auto* avatars = GroupPagesFixture::find<components::Switch>(*view, "group-message-avatars");
    ASSERT_NE(avatars, nullptr);
    EXPECT_TRUE(avatars->on()) << "no stored settings: shown";
    avatars->click();
    x.resync(*view);
    // The switch is looked up again instead of keeping the earlier pointer, because a sync may
    // replace the page's widgets.
    avatars = GroupPagesFixture::find<components::Switch>(*view, "group-message-avatars");
    EXPECT_FALSE(avatars->on());
    // The same value is read back from the feature that holds it, under my uid and this group, so
    // the switch has changed the stored setting and not just its own look.
    EXPECT_FALSE(x.chat.features().chat_background.shows_group_avatars(kMe, kGroup));
}

// Both errors go through the same steps twice. When the worker takes the retries, the errors are
// cleared at once. When it refuses them, the errors stay, so that their retry buttons stay with
// them, and the status line tells the user why.
TEST(GroupDetailPane, ErrorsAndTheirRetries) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "queued");
        GroupPagesFixture x;
        SettingsWindow* view = x.details();
        ASSERT_NE(view, nullptr);
        x.f.apply(std::make_unique<WorkerEvent::GroupProfileLoadFailed>(kGroup, "超时"));
        // The profile error above arrives through a worker event, while the member notice is
        // written straight into its holder. It names the group it belongs to, as the page is drawn
        // for one group.
        x.handlers.group_member_notice = GroupMemberNotice{kGroup, "无法加载群成员：超时"};
        x.resync(*view);
        EXPECT_NE(GroupPagesFixture::find(*view, "group-settings-error"), nullptr);
        ASSERT_NE(GroupPagesFixture::find(*view, "group-info-member-error"), nullptr);
        if (refused) {
            // The refusal is set only after the window is open, so the first loads of the page are
            // not affected by it.
            x.refuse({K::LoadGroupProfile, K::LoadGroupMembers});
        }
        x.f.worker().clear();
        x.click(*view, "reload-group-settings");
        x.click(*view, "reload-group-info-members");
        // Both buttons are clicked before the count, so 2 means one accepted request for each
        // error and 0 means that neither got through.
        EXPECT_EQ(x.f.worker().accepted_kinds().size(), refused ? 0U : 2U);
        EXPECT_EQ(x.pages.group_settings_error.has_value(), refused);
        EXPECT_EQ(x.handlers.group_member_notice.has_value(), refused);
        EXPECT_EQ(x.chat.session.status_text, refused ? "后台任务繁忙，请稍后重试" : "");
        x.resync(*view);
        // In the accepted run the error block is gone although no profile has been loaded yet:
        // posting the retry is what clears it, not the answer.
        EXPECT_EQ(GroupPagesFixture::find(*view, "group-settings-error") != nullptr, refused);
    }
}

// As with the detail ids, the expected lists below have to keep this order.
const std::vector<const char*> kManageIds = {
    "group-settings-name",     "upload-group-avatar", "group-mute-all", "group-invite-approval",
    "group-member-management", "rename-group",        "解散群聊"};

// An administrator gets the page without the avatar upload and without "解散群聊", which are the
// owner's alone.
TEST(GroupManagePage, OwnerAndAdmin) {
    struct Case {
        const char* name;
        std::uint8_t role;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"owner",
         core::kGroupRoleOwner,
         {"group-settings-name", "upload-group-avatar", "group-mute-all", "group-invite-approval",
          "group-member-management", "rename-group", "解散群聊"}},
        {"admin",
         core::kGroupRoleAdministrator,
         {"group-settings-name", "group-mute-all", "group-invite-approval",
          "group-member-management", "rename-group"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroupPagesFixture x(c.role);
        // The fixture has 4 members and one is blacklisted here, so the subtitle must count 4 - 1
        // = 3.
        x.chat.session.group_members[kGroup][1].suspended = true;
        SettingsWindow* view = x.manage();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->window()->windowTitle(), QStringLiteral("群管理"));
        EXPECT_EQ(GroupPagesFixture::present(*view, kManageIds), c.shown);
        EXPECT_EQ(GroupPagesFixture::text_of(*view, "group-settings-subtitle"),
                  QStringLiteral("群聊 · 3 位成员"));
    }

    // A plain member never gets the page.
    GroupPagesFixture x(core::kGroupRoleMember);
    // The window is requested directly and not through `manage()`, whose wait would have to run
    // out here because no window is expected.
    x.utility.open_utility_window(utility_kind(UtilityKind::GroupPage, kGroupManagePage, kGroup));
    // The event loop gets a turn first. Without it the window could be missing just because it had
    // no time to appear, and the check would prove nothing.
    run_briefly();
    EXPECT_EQ(
        x.utility.utility_window(utility_kind(UtilityKind::GroupPage, kGroupManagePage, kGroup)),
        nullptr);
}

TEST(GroupManagePage, HeaderStatesAndTheFallbackName) {
    GroupPagesFixture x(core::kGroupRoleAdministrator);
    // Position 1 has to be the group's row. With it gone the title "周末群" has no source left, and
    // the header falls back to "群聊". A change in the order of the fixture's rows would break this
    // step.
    x.chat.session.conversation_rows.erase(x.chat.session.conversation_rows.begin() + 1);
    // Without a list there is no number to show, so the subtitle shrinks to "群聊" instead of
    // claiming 0 members.
    x.chat.session.group_members.erase(kGroup);
    SettingsWindow* view = x.manage();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(
        GroupPagesFixture::find<components::SelectableLabel>(*view, "group-settings-name")->text(),
        QStringLiteral("群聊"));
    EXPECT_EQ(GroupPagesFixture::text_of(*view, "group-settings-subtitle"), QStringLiteral("群聊"));
    // A missing list alone does not bring the retry button. It needs a notice of a failed load,
    // which is set next.
    EXPECT_EQ(GroupPagesFixture::find(*view, "retry-group-members"), nullptr);
    // A failed member load shows its text and "刷新成员", which reloads.
    x.handlers.group_member_notice = GroupMemberNotice{kGroup, "无法加载群成员：超时"};
    x.resync(*view);
    x.f.worker().clear();
    x.click(*view, "retry-group-members");
    EXPECT_EQ(x.f.worker().kinds(), std::vector<K>{K::LoadGroupMembers});
    // The notice is cleared as soon as the reload is accepted. No answer has been applied at this
    // point.
    EXPECT_FALSE(x.handlers.group_member_notice);
}

// The switch shows the group's settings as last received, not the user's click. It changes only
// when a profile with the new value arrives, so a failed request needs no rollback.
TEST(GroupManagePage, SwitchesWaitForTheAnswer) {
    GroupPagesFixture x(core::kGroupRoleAdministrator);
    SettingsWindow* view = x.manage();
    ASSERT_NE(view, nullptr);
    x.f.worker().clear();
    GroupPagesFixture::find<components::Switch>(*view, "group-mute-all")->click();
    const auto sent = x.f.worker().requests<WorkerRequest::GroupAction>();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0]->action, group_action::kMuteAll);
    EXPECT_EQ(sent[0]->value, 1);
    x.resync(*view);
    // Only the mute switch was clicked, yet both are locked: one outstanding group action blocks
    // the others too.
    EXPECT_FALSE(GroupPagesFixture::find(*view, "group-mute-all")->isEnabled());
    EXPECT_FALSE(GroupPagesFixture::find(*view, "group-invite-approval")->isEnabled());
    // Failed in its scope: usable again, and still off until a profile says otherwise.
    x.f.apply(
        std::make_unique<WorkerEvent::OperationFailed>("失败", core::OperationScope::GroupManage));
    x.resync(*view);
    auto* mute = GroupPagesFixture::find<components::Switch>(*view, "group-mute-all");
    EXPECT_TRUE(mute->isEnabled());
    EXPECT_FALSE(mute->on());
    // A copy of the current settings keeps my administrator role. Only the mute flag differs from
    // what the page has already drawn.
    core::GroupSettings muted = x.chat.session.group_states[kGroup];
    muted.all_muted = true;
    x.f.apply(std::make_unique<WorkerEvent::GroupProfileLoaded>(kGroup, muted));
    x.resync(*view);
    EXPECT_TRUE(GroupPagesFixture::find<components::Switch>(*view, "group-mute-all")->on());
}

// The text and content type are the same for each notice, so the cases differ only in the sequence
// number and the invitation number. A `seq` of 0 is used for an unsent message, and `std::nullopt`
// for a notice that carries no invitation number.
ChatMessage manage_page_invitation(std::uint64_t seq, std::optional<std::string> invite_no) {
    ChatMessage m = numbered(kGroup, kOther, seq);
    m.content_type = 1009;
    m.text = "王芳邀请孙悦加入群聊";
    m.group_invite = std::move(invite_no);
    return m;
}

// A notice counts as waiting when the group's profile is loaded, the message is sent and carries
// an invitation number, and neither source of approval knows that number as approved. Each hidden
// case breaks one of these conditions.
TEST(GroupManagePage, TheLocateButtonShowsOnlyWhileANoticeWaits) {
    // The two details differ only in the last flag, the approval. Loaded details as such must not
    // hide the button.
    const core::GroupInviteDetails approved_details{"王芳", "", {"孙悦"}, true};
    const core::GroupInviteDetails open_details{"王芳", "", {"孙悦"}, false};
    struct Case {
        const char* name;
        std::vector<ChatMessage> stored;
        std::vector<std::string> approved;
        std::map<std::string, core::GroupInviteDetails> details;
        bool profile;
        bool shown;
    };
    const Case cases[] = {
        {"no notice", {numbered(kGroup, kOther, 4)}, {}, {}, true, false},
        {"a waiting notice", {manage_page_invitation(7, "inv-a")}, {}, {}, true, true},
        {"no profile yet", {manage_page_invitation(7, "inv-a")}, {}, {}, false, false},
        {"without a number", {manage_page_invitation(7, std::nullopt)}, {}, {}, true, false},
        {"unsent", {manage_page_invitation(0, "inv-a")}, {}, {}, true, false},
        {"approved here", {manage_page_invitation(7, "inv-a")}, {"inv-a"}, {}, true, false},
        {"approved by its details",
         {manage_page_invitation(7, "inv-a")},
         {},
         {{"inv-a", approved_details}},
         true,
         false},
        {"details loaded, not approved",
         {manage_page_invitation(7, "inv-a")},
         {},
         {{"inv-a", open_details}},
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroupPagesFixture x(core::kGroupRoleAdministrator);
        if (!c.profile) {
            // The member list still names me administrator, so the page opens. Only the profile is
            // missing, and that alone must keep the button away.
            x.chat.session.group_states.erase(kGroup);
        }
        x.chat.session.stored_messages[kGroup] = c.stored;
        JoinApprovals& approvals = x.chat.features().group_invites.approvals;
        for (const std::string& no : c.approved) {
            // Approvals are keyed by group and invitation number together, so the same number in
            // another group would not count.
            approvals.approved.insert({kGroup, no});
        }
        for (const auto& [no, d] : c.details) {
            approvals.details[{kGroup, no}] = d;
        }
        // Writing into the session's maps does not raise its revision, so it is raised by hand. A
        // result kept for the old revision would otherwise miss the stored messages.
        ++x.chat.session.revision;
        SettingsWindow* view = x.manage();
        ASSERT_NE(view, nullptr);
        auto* locate =
            GroupPagesFixture::find<QAbstractButton>(*view, "open-group-invite-notification");
        // A null button is the right outcome in the hidden cases, so this is no fatal check, and
        // the label is read only when there is a button.
        EXPECT_EQ(locate != nullptr, c.shown);
        if (locate != nullptr) {
            EXPECT_EQ(locate->text(), QStringLiteral("定位邀请通知"));
        }
    }
}

TEST(GroupManagePage, TheLocateButtonOpensTheNoticeAndGoesOnceApproved) {
    GroupPagesFixture x(core::kGroupRoleOwner);
    // The newest notice still waiting is the one located: the newer one is approved.
    x.chat.session.stored_messages[kGroup] = {manage_page_invitation(5, "inv-old"),
                                              manage_page_invitation(9, "inv-new")};
    ++x.chat.session.revision;
    JoinApprovals& approvals = x.chat.features().group_invites.approvals;
    approvals.approved.insert({kGroup, "inv-new"});
    // The page's facts are asked directly before any window exists. Of the notices 5 and 9, the
    // approved 9 is passed over, which leaves 5.
    EXPECT_EQ(group_manage_facts(x.pages, kGroup).invite_notice, 5U);
    SettingsWindow* view = x.manage();
    ASSERT_NE(view, nullptr);
    TimelineFeature& timeline = x.chat.features().timeline;
    // A precondition for the rest: if the timeline had already left its newest end, the wait below
    // would succeed without the click having done anything.
    ASSERT_TRUE(timeline.follow_newest);
    x.click(*view, "open-group-invite-notification");
    EXPECT_TRUE(timeline.follow_newest) << "not inside the click";
    ASSERT_TRUE(run_until([&] { return !timeline.follow_newest; }))
        << "the main window scrolls to the loaded notice";
    // The notice was among the loaded messages, so scrolling there must not open a separate
    // located context.
    EXPECT_FALSE(x.chat.features().located.context);

    // Approved: the button goes with the next render.
    approvals.approved.insert({kGroup, "inv-old"});
    // The session's revision is not raised this time, so the sync alone has to notice the
    // approval.
    x.resync(*view);
    EXPECT_EQ(GroupPagesFixture::find(*view, "open-group-invite-notification"), nullptr);
}

// `posted` is the name that must reach the worker, or empty when nothing may be sent. "  新名字 "
// goes out as "新名字", while " \t " has nothing left after trimming and is not sent at all.
TEST(GroupManagePage, RenameTrimsAndNeedsARole) {
    struct Case {
        const char* name;
        std::uint8_t role;
        const char* typed;
        std::optional<std::string> posted;
    };
    const Case cases[] = {
        {"admin", core::kGroupRoleAdministrator, "  新名字 ", "新名字"},
        {"owner", core::kGroupRoleOwner, "周日群", "周日群"},
        {"only spaces", core::kGroupRoleOwner, " \t ", std::nullopt},
        {"role lost meanwhile", core::kGroupRoleMember, "新名字", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The page is opened as owner in each case, since a plain member would not get it. The
        // case's own role is put in afterwards, between typing and clicking.
        GroupPagesFixture x(core::kGroupRoleOwner);
        SettingsWindow* view = x.manage();
        ASSERT_NE(view, nullptr);
        auto* input = view->findChild<QLineEdit*>(QStringLiteral("group_settings_name_input"));
        ASSERT_NE(input, nullptr) << "the page shows the main window's input";
        input->setText(QString::fromUtf8(c.typed));
        // Only my record in the member list changes, and `group_states` still says owner. The last
        // case shows that the rename checks the list again at the click and obeys it.
        x.chat.session.group_members[kGroup][0].role = c.role;
        x.f.worker().clear();
        x.click(*view, "rename-group");
        const auto sent = x.f.worker().requests<WorkerRequest::RenameGroup>();
        // This has to be fatal, because the next step reads the first request.
        ASSERT_EQ(sent.size(), c.posted ? 1U : 0U);
        if (c.posted) {
            EXPECT_EQ(sent[0]->name, *c.posted);
        }
    }
}

TEST(GroupEvents, TheirRequestsAndTheSettingsError) {
    const ConversationKey other{"other-group", kGroupConversation};
    struct Case {
        const char* name;
        // The case holds a function that builds the event when its turn comes, so the constant
        // table does not have to give away an event it owns.
        std::function<core::EventPtr()> event;
        std::vector<K> posted;
    };
    // Name notices and profile changes are followed for any group, open or not. A member change
    // matters only for the open group, where it reloads the members first and then the profile;
    // the comparison below includes that order.
    const Case cases[] = {
        {"a name notice",
         [] { return std::make_unique<WorkerEvent::GroupNameChanged>(kGroup); },
         {K::LoadGroupName}},
        {"a name notice of another group",
         [&] { return std::make_unique<WorkerEvent::GroupNameChanged>(other); },
         {K::LoadGroupName}},
        {"a remote change",
         [&] { return std::make_unique<WorkerEvent::GroupProfileChanged>(other); },
         {K::LoadGroupProfile}},
        {"a member change of the open group",
         [] { return std::make_unique<WorkerEvent::GroupMemberStateChanged>(kGroup); },
         {K::LoadGroupMembers, K::LoadGroupProfile}},
        {"a member change of another group",
         [&] { return std::make_unique<WorkerEvent::GroupMemberStateChanged>(other); },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroupPagesFixture x;
        x.f.worker().clear();
        x.f.apply(c.event());
        EXPECT_EQ(x.kinds(), c.posted);
    }

    GroupPagesFixture x;
    GroupPagesFeature& pages = x.pages;
    // A failed profile load of another group is not the open group's error.
    x.f.apply(std::make_unique<WorkerEvent::GroupProfileLoadFailed>(other, "超时"));
    EXPECT_FALSE(pages.group_settings_error);
    x.f.apply(std::make_unique<WorkerEvent::GroupProfileLoadFailed>(kGroup, "超时"));
    // The error is stored with its group, so the comparison covers both the key and the text.
    EXPECT_EQ(pages.group_settings_error, (GroupSettingsError{kGroup, "超时"}));
    // Another group's profile leaves it; this group's clears it.
    x.f.apply(std::make_unique<WorkerEvent::GroupProfileLoaded>(other, core::GroupSettings{}));
    EXPECT_TRUE(pages.group_settings_error);
    x.f.apply(std::make_unique<WorkerEvent::GroupProfileLoaded>(kGroup, core::GroupSettings{}));
    EXPECT_FALSE(pages.group_settings_error);
    // The error is raised again first, because the loaded profile has just cleared it and the next
    // check would otherwise pass without the action.
    x.f.apply(std::make_unique<WorkerEvent::GroupProfileLoadFailed>(kGroup, "超时"));
    x.f.apply(std::make_unique<WorkerEvent::GroupActionDone>(kGroup, core::GroupSettings{}));
    EXPECT_FALSE(pages.group_settings_error) << "a completed action clears it";
}

// The directory is reloaded only when it is fully loaded and its content disagrees with the
// profile, that is when `listed` and `saved` differ. A group saved now but not listed needs the
// reload; one that is saved and listed does not. While a load is still running no second one is
// started.
TEST(GroupEvents, ALoadedProfileReloadsALoadedDirectoryWhenTheSavedStateDiffers) {
    struct Case {
        const char* name;
        std::uint8_t directory_state;
        bool listed;
        bool saved;
        bool refreshed;
    };
    const Case cases[] = {
        {"saved now, not listed", directory_load::kLoaded, false, true, true},
        {"unsaved now, listed", directory_load::kLoaded, true, false, true},
        {"saved and listed", directory_load::kLoaded, true, true, false},
        {"unsaved and not listed", directory_load::kLoaded, false, false, false},
        {"the directory still loading", directory_load::kRequested, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroupPagesFixture x;
        // The state is set by hand, so the case does not depend on a directory load having run in
        // the fixture.
        x.chat.features().directory.directory_load_state = c.directory_state;
        if (c.listed) {
            x.chat.session.directory_entries.push_back(DirectoryEntry{.key = kGroup, .name = "群"});
        }
        core::GroupSettings settings;
        settings.saved = c.saved;
        x.f.worker().clear();
        x.f.apply(std::make_unique<WorkerEvent::GroupProfileLoaded>(kGroup, settings));
        // Only the directory requests are counted, so other requests that a loaded profile may
        // cause do not disturb the result.
        EXPECT_EQ(std::ranges::count(x.kinds(), K::RefreshDirectory), c.refreshed ? 1 : 0);
    }
}

}  // namespace
}  // namespace mirvok::window::test
