// The "邀请成员" window offscreen on the fake worker: the contacts it lists and its empty texts,
// the footer's label and state (picks, a manager's bot id, the pending invitation of this or
// another group), submitting (queued, refused) and the results: the worker's answer, a member list
// that lists every invitee, a failure.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QMouseEvent>

#include <filesystem>
#include <string>
#include <vector>

#include "conversation_fixture.hpp"
#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-window/groups/group_commands.hpp"
#include "testing/build_paths.hpp"

namespace mirvok::window::test {
namespace {

using WR = core::WorkerRequest;

// Other cases build on this id: one more character makes it too long to be accepted, and upper
// case with spaces around it must still be recognised.
const std::string kBot = "bot_0123456789abcdef0123";  // 24 characters

// The blacklist flag is stored in the entry's suspended field, which the invitation checks use to
// tell a listed member from a blacklisted one.
core::DirectoryEntry person(std::string uid, std::string name, bool blacklisted = false) {
    core::DirectoryEntry e;
    e.key = {std::move(uid), kPersonConversation};
    e.name = std::move(name);
    e.suspended = blacklisted;
    return e;
}

// Prepares a group with two members and a directory that mixes people who can be invited with
// entries that must not be listed. The window stays closed, so a test can change the state first.
struct InviteFixture : ConversationFixture {
    GroupMembersFeature& members = chat.features().group_members;
    UtilityWindowsFeature& utility = chat.features().utility_windows;
    // This input belongs to the workspace and not to the invite window, so a test can type into it
    // before the window is open.
    QLineEdit* filter = chat.features().workspace.invite_search_input();
    // The same value opens the window and later finds it, so both steps refer to the same page of
    // the same group.
    const UtilityWindowKind kind = utility_kind(UtilityKind::GroupPage, kGroupInvitePage, kGroup);
    // Null until the window has been opened; the helpers below that search in it may only be
    // called after that.
    QWidget* window = nullptr;

    explicit InviteFixture(std::uint8_t my_role = core::kGroupRoleOwner) {
        chat.session.open_conversation = kGroup;
        // The role is stored twice, in the group's state and in the user's own member entry, and
        // both must agree. The user has to stay first in the member list for the index below.
        chat.session.group_states[kGroup].role = my_role;
        chat.session.group_members[kGroup] = {person(kMe, "我"), person("in", "已在群里")};
        chat.session.group_members[kGroup][0].role = my_role;
        // The order is deliberately not alphabetical, and the user, an existing member and the
        // group itself are included, so both filter and sorting have work to do.
        chat.session.directory_entries = {person("zed", "Zed"), person(kMe, "我"),
                                          person("in", "已在群里"), person("amy", "amy"),
                                          person("bob", "Bob")};
        core::DirectoryEntry group_entry;
        group_entry.key = kGroup;
        group_entry.name = "一个群";
        chat.session.directory_entries.push_back(group_entry);
    }
    void open_window() {
        utility.open_utility_window(kind);
        // The window appears only once the event loop has run, so its pointer is looked up again
        // on each poll. A failed assertion leaves just this helper, not the calling test.
        ASSERT_TRUE(run_until([&] { return (window = utility.utility_window(kind)) != nullptr; }));
        settle();
    }
    void settle() {
        // The tests write to the features' fields directly, so a render is requested by hand
        // before the widgets are read.
        chat.request_render();
        run_briefly();
    }
    components::Button* button() {
        return window->findChild<components::Button*>("invite-members");
    }
    QString label() { return button()->label(); }
    std::vector<QString> listed() {
        std::vector<QString> names;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            // Visibility is judged relative to the window, so rows hidden inside it are skipped
            // whether or not the window itself is on screen.
            if (w->objectName().startsWith("directory-entry-row-1:") && w->isVisibleTo(window)) {
                // The prefix, with its kind digit and colon, is 22 characters long, so what
                // remains is the uid.
                names.push_back(w->objectName().mid(22));
            }
        }
        return names;
    }
    void click_row(const QString& uid) {
        QWidget* row = window->findChild<QWidget*>("directory-entry-row-1:" + uid);
        ASSERT_NE(row, nullptr);
        const QPointF at(4, 4);
        // Press and release are sent directly to the row at one point, which makes a click. The
        // release names the left button as the cause but reports no button as still held, as Qt
        // does for a real one.
        QMouseEvent press(QEvent::MouseButtonPress, at, row->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(row, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, row->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(row, &release);
        settle();
    }
    QString empty_text() {
        auto* empty = window->findChild<components::TextBlock*>("group-invite-empty");
        // A hidden text is reported as empty, so the tests can check what is shown without asking
        // about visibility separately.
        return empty->isVisibleTo(window) ? empty->text() : QString();
    }
    QStringList notifications() {
        QStringList texts;
        for (QLabel* text : window->findChildren<QLabel*>("message-dialog-text")) {
            texts << text->text();
        }
        return texts;
    }
};

TEST(GroupInvitePage, TheContactsItListsAndItsEmptyTexts) {
    InviteFixture x;
    x.open_window();
    // The order ignores case: plain byte order would put Bob and Zed before amy. The user, the
    // member and the group are missing from the list.
    EXPECT_EQ(x.listed(), (std::vector<QString>{"amy", "bob", "zed"}));
    EXPECT_EQ(x.empty_text(), "");
    // The spaces must be trimmed and the case ignored for this to find Bob.
    x.filter->setText("  B ");
    x.settle();
    EXPECT_EQ(x.listed(), (std::vector<QString>{"bob"}));
    x.filter->setText("nobody");
    x.settle();
    EXPECT_EQ(x.empty_text(), "没有匹配的联系人");
    // A manager's bot id of a bot outside the group shows neither empty text.
    x.filter->setText(QString::fromStdString("  " + kBot + " ").toUpper());
    x.settle();
    EXPECT_TRUE(x.listed().empty());
    EXPECT_EQ(x.empty_text(), "");
    EXPECT_EQ(x.label(), "邀请 (1)");
    x.filter->clear();
    x.chat.session.directory_entries.resize(3);  // me, the member and someone else only
    // The first three entries are zed, the user and the member; dropping the first leaves only
    // people who cannot be invited. The filter is already clear, so the text is the one for having
    // no contacts and not for finding no match.
    x.chat.session.directory_entries.erase(x.chat.session.directory_entries.begin());
    x.settle();
    EXPECT_EQ(x.empty_text(), "暂无可邀请的联系人");
}

// A picture of the page with two picks, under the build tree's artifacts.
TEST(GroupInvitePage, Screenshot) {
    InviteFixture x;
    x.row(kGroup).title = "周末群";
    x.open_window();
    x.members.invite_selection = {"amy", "zed"};
    x.settle();
    const std::filesystem::path shots = mirvok::testing::artifacts_dir() / "group-members";
    std::filesystem::create_directories(shots);
    // Confirms that the picks have been rendered before the picture is taken.
    EXPECT_EQ(x.label(), "邀请 (2)");
    ASSERT_TRUE(x.window->grab().save(QString::fromStdString((shots / "invite.png").string())));
}

// The number is the picks plus the typed bot id, if the role allows it and it is not picked
// already. Three picks and a bot give 4 for the owner but 3 for a plain member, and a bot that is
// both picked and typed counts once.
TEST(GroupInvitePage, TheFootersCountPerRoleAndBotId) {
    struct Case {
        const char* name;
        std::uint8_t role;
        std::vector<std::string> picks;
        std::string typed;
        const char* label;
        bool enabled;
    };
    const Case cases[] = {
        {"nothing picked", core::kGroupRoleOwner, {}, "", "邀请", false},
        {"three picks and a bot, as owner",
         core::kGroupRoleOwner,
         {"amy", "bob", "zed"},
         kBot,
         "邀请 (4)",
         true},
        {"the same as a plain member",
         core::kGroupRoleMember,
         {"amy", "bob", "zed"},
         kBot,
         "邀请 (3)",
         true},
        {"a picked bot counts once",
         core::kGroupRoleAdministrator,
         {"amy", kBot},
         kBot,
         "邀请 (2)",
         true},
        {"a bot id of 25 characters", core::kGroupRoleOwner, {}, kBot + "0", "邀请", false},
        {"a bot already in the group", core::kGroupRoleOwner, {}, "in-bot", "邀请", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InviteFixture x(c.role);
        // This text is a marker, not a bot id. The row uses it to have the real bot added to the
        // group before the window opens, with the bot's proper id typed instead.
        if (c.typed == "in-bot") {
            x.chat.session.group_members[kGroup].push_back(person(kBot, "机器人"));
            x.filter->setText(QString::fromStdString(kBot));
        } else {
            x.filter->setText(QString::fromStdString(c.typed));
        }
        x.open_window();
        x.members.invite_selection = {c.picks.begin(), c.picks.end()};
        x.settle();
        EXPECT_EQ(x.label(), QString::fromUtf8(c.label));
        EXPECT_EQ(x.button()->isEnabled(), c.enabled);
    }
}

// Follows one invitation from picking through refusal and submission to the end, so each step
// relies on the state left by the one before it.
TEST(GroupInvitePage, SubmittingAndTheInvitationsResults) {
    InviteFixture x;
    x.open_window();
    x.click_row("amy");
    x.click_row("bob");
    x.click_row("zed");
    // The second click on the same row takes the pick back, leaving two.
    x.click_row("zed");
    EXPECT_EQ(x.members.invite_selection, (std::set<std::string>{"amy", "bob"}));
    x.filter->setText(QString::fromStdString(kBot));
    x.settle();
    ASSERT_EQ(x.label(), "邀请 (3)");

    // Refused: the busy status and the footer's error, nothing pending.
    x.refuse({K::ChangeGroupMembers});
    x.button()->click();
    x.settle();
    EXPECT_EQ(x.chat.session.status_text, "后台任务繁忙，请稍后重试");
    EXPECT_FALSE(x.members.pending_invite.has_value());
    auto* error = x.window->findChild<components::TextBlock*>("invite-members-error");
    EXPECT_EQ(error->text(), "请求队列繁忙，请重试");
    EXPECT_TRUE(error->isVisibleTo(x.window));

    // Queued: the status and error cleared, the footer submitting, picks locked.
    x.refuse({});
    // The refused request may still be in the worker's log, so it is cleared to make the count
    // below mean this submission alone.
    x.f.worker().clear();
    x.button()->click();
    x.settle();
    const auto sent = x.f.worker().requests<WR::ChangeGroupMembers>();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent[0]->remove);
    EXPECT_EQ(sent[0]->group, kGroup);
    // The two picks and the bot id typed in the filter go out as one request.
    EXPECT_EQ(sent[0]->member_uids, (std::vector<std::string>{"amy", "bob", kBot}));
    EXPECT_EQ(x.chat.session.status_text, "");
    EXPECT_FALSE(error->isVisibleTo(x.window));
    EXPECT_EQ(x.label(), "正在提交…");
    EXPECT_TRUE(x.button()->loading());
    x.click_row("zed");
    EXPECT_FALSE(x.members.invite_selection.contains("zed"));
    // Calls the command directly, past the locked button, so the command itself must refuse a
    // second submission while one is pending.
    x.members.submit_group_invite(kGroup);
    EXPECT_EQ(x.f.worker().requests<WR::ChangeGroupMembers>().size(), 1u);

    // Another group's footer: disabled, with its own count.
    const ConversationKey other{"g-other", kGroupConversation};
    // Changes the pending invitation's group in place, so this window is no longer the one
    // submitting; its label returns to the count but its button stays disabled.
    x.members.pending_invite->group = other;
    x.settle();
    EXPECT_EQ(x.label(), "邀请 (3)");
    EXPECT_FALSE(x.button()->isEnabled());
    // An answer for a group other than the pending one changes nothing.
    x.f.apply(std::make_unique<WorkerEvent::GroupInviteSubmitted>(kGroup, false));
    EXPECT_TRUE(x.members.pending_invite.has_value());
    // Restored so that the member lists below apply to the pending invitation again.
    x.members.pending_invite->group = kGroup;

    // A member list missing one invitee, or listing one blacklisted, does not end it.
    std::vector<core::DirectoryEntry> list = x.chat.session.group_members[kGroup];
    list.push_back(person("amy", "amy"));
    list.push_back(person("bob", "Bob"));
    // The bot has to stay last in the list, because the next step reaches it through the last
    // element to lift its blacklisting.
    list.push_back(person(kBot, "机器人", true));
    x.f.apply(std::make_unique<WorkerEvent::GroupMembersLoaded>(kGroup, list));
    EXPECT_TRUE(x.members.pending_invite.has_value());
    // People who have joined leave the picks at once, even while the invitation still waits for
    // the bot.
    EXPECT_FALSE(x.members.invite_selection.contains("amy"));
    list.back().suspended = false;
    x.f.apply(std::make_unique<WorkerEvent::GroupMembersLoaded>(kGroup, list));
    EXPECT_FALSE(x.members.pending_invite.has_value());
    EXPECT_TRUE(x.members.invite_selection.empty());
    EXPECT_TRUE(run_until([&] { return x.notifications() == QStringList{"邀请成功"}; }));
}

TEST(GroupInvitePage, TheWorkersAnswerAndAFailure) {
    struct Case {
        const char* name;
        // Each row holds a function that makes the event when needed, because an event is handed
        // over to the window and could not be moved out of a constant table.
        std::function<core::EventPtr()> event;
        // A null notification marks the failure row, and only then is the error text compared.
        const char* notification;
        const char* error;
    };
    const Case cases[] = {
        {"held for approval",
         [] { return std::make_unique<WorkerEvent::GroupInviteSubmitted>(kGroup, true); },
         "邀请已提交，等待审批", ""},
        {"added at once",
         [] { return std::make_unique<WorkerEvent::GroupInviteSubmitted>(kGroup, false); },
         "邀请成功", ""},
        {"refused by the service",
         [] {
             return std::make_unique<WorkerEvent::OperationFailed>(
                 "无权邀请", core::OperationScope::GroupInviteSubmit);
         },
         nullptr, "邀请失败：无权邀请"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InviteFixture x;
        x.open_window();
        x.members.invite_selection = {"amy"};
        x.settle();
        x.button()->click();
        // Checked before the event is applied; otherwise finding nothing pending afterwards would
        // prove nothing.
        ASSERT_TRUE(x.members.pending_invite.has_value());
        x.f.apply(c.event());
        x.settle();
        EXPECT_FALSE(x.members.pending_invite.has_value());
        if (c.notification) {
            EXPECT_TRUE(
                run_until([&] { return x.notifications() == QStringList{c.notification}; }));
            EXPECT_TRUE(x.members.invite_selection.empty());
        } else {
            auto* error = x.window->findChild<components::TextBlock*>("invite-members-error");
            EXPECT_EQ(error->text(), QString::fromUtf8(c.error));
            // A failure keeps the pick, so the user can submit again without choosing anew,
            // whereas success empties the selection.
            EXPECT_EQ(x.members.invite_selection, (std::set<std::string>{"amy"}));
            // A later member list listing the invitee shows no success: nothing was pending.
            auto list = x.chat.session.group_members[kGroup];
            list.push_back(person("amy", "amy"));
            x.f.apply(std::make_unique<WorkerEvent::GroupMembersLoaded>(kGroup, list));
            // Leaves time for a wrong success message to appear before the test concludes that
            // there is none.
            run_briefly();
            EXPECT_TRUE(x.notifications().isEmpty());
        }
    }
}

}  // namespace
}  // namespace mirvok::window::test
