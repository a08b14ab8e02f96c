// The group member pages offscreen on the fake worker: the page cut (matches, blacklisted members
// for managers only and after the rest, the clamped page), the rows' status lines and caption
// places, the "群成员" window (caption by role, empty texts, the pager and its blacklist page, the
// page index reset on opening, the search scrolling to the top on typing only) and the member
// events' notices.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "conversation_fixture.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/elided_label.hpp"
#include "mirvok-window/groups/group_commands.hpp"
#include "mirvok-window/groups/member_pages.hpp"
#include "mirvok-window/groups/member_rows.hpp"
#include "mirvok-window/settings_window.hpp"
#include "mirvok-window/test_status.hpp"
#include "mirvok/json_text.hpp"
#include "testing/build_paths.hpp"

namespace mirvok::window::test {
namespace {

// The name contains the uid, so a search for an id also matches the default name. Tests that must
// tell the two apart set the name themselves.
core::DirectoryEntry group_member(std::string uid, std::uint8_t role = core::kGroupRoleMember,
                                  bool blacklisted = false, std::uint64_t mute_until = 0,
                                  bool robot = false) {
    core::DirectoryEntry e;
    e.key = {uid, kPersonConversation};
    e.name = "name-" + uid;
    e.role = role;
    e.suspended = blacklisted;
    e.mute_until = mute_until;
    e.is_robot = robot;
    return e;
}

// `normal` plain members n000…, then `blacklisted` ones b000….
std::vector<core::DirectoryEntry> crowd(int normal, int blacklisted = 0) {
    std::vector<core::DirectoryEntry> members;
    for (int i = 0; i < normal; ++i) {
        // Padding to three digits makes the order of the strings the order of the numbers, which
        // the avatar test relies on when it compares uids as a range.
        members.push_back(
            group_member(QStringLiteral("n%1").arg(i, 3, 10, QChar('0')).toStdString()));
    }
    for (int i = 0; i < blacklisted; ++i) {
        members.push_back(
            group_member(QStringLiteral("b%1").arg(i, 3, 10, QChar('0')).toStdString(),
                         core::kGroupRoleMember, true));
    }
    return members;
}

// A page holds pointers to entries, so the ids are copied out to compare them as plain strings.
std::vector<std::string> uids(const MemberPage& page) {
    std::vector<std::string> out;
    for (const core::DirectoryEntry* m : page.members) {
        out.push_back(m->key.channel_id);
    }
    return out;
}

// The cut filters by query, puts blacklisted members last or drops them, then slices into pages of
// 64. The counts `normal` and `blacklisted` cover all matches, while `shown` covers the one page.
TEST(MemberPageCut, PagesMatchesAndTheBlacklist) {
    struct Case {
        const char* name;
        std::vector<core::DirectoryEntry> members;
        QString query;
        bool managers;
        std::size_t asked;
        std::size_t pages, page, normal, blacklisted, shown;
        std::string first;
    };
    std::vector<core::DirectoryEntry> mixed = {group_member("b-one", 0, true),
                                               group_member("n-one"), group_member("n-two")};
    // The names no longer contain the uids, so "n-tw" can match "n-two" by its id only and "li s"
    // by its lowered name only.
    mixed[1].name = "张三";
    mixed[2].name = "Li Si";
    // Trace for the manager's case: 130 + 3 = 133 members make three pages, and index 2 starts at
    // 128, which leaves 5 to show beginning with "n128". Without the blacklisted ones, 130 leave
    // 2. An index past the end is clamped to the last page, and no match gives 0 pages with index
    // 0.
    const Case cases[] = {
        {"64 make one page", crowd(64), {}, false, 0, 1, 0, 64, 0, 64, "n000"},
        {"65 make two; index 5 shows the last", crowd(65), {}, false, 5, 2, 1, 65, 0, 1, "n064"},
        {"no match: no page, index 0, empty", crowd(3), "zzz", false, 4, 0, 0, 0, 0, 0, ""},
        {"a member never sees the blacklisted",
         crowd(130, 3),
         {},
         false,
         2,
         3,
         2,
         130,
         0,
         2,
         "n128"},
        {"a manager sees them after the rest", crowd(130, 3), {}, true, 2, 3, 2, 130, 3, 5, "n128"},
        {"blacklisted first in the list, listed last", mixed, {}, true, 0, 1, 0, 2, 1, 3, "n-one"},
        {"a query matching only the id", mixed, "n-tw", false, 0, 1, 0, 1, 0, 1, "n-two"},
        {"a lowered name matches", mixed, "li s", false, 0, 1, 0, 1, 0, 1, "n-two"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MemberPage page = filter_member_page(c.members, c.query, c.managers, c.asked);
        EXPECT_EQ(page.pages, c.pages);
        EXPECT_EQ(page.page, c.page);
        EXPECT_EQ(page.normal, c.normal);
        EXPECT_EQ(page.blacklisted, c.blacklisted);
        ASSERT_EQ(page.members.size(), c.shown);
        // An empty page has no first member to read.
        if (c.shown > 0) {
            EXPECT_EQ(page.members[0]->key.channel_id, c.first);
        }
    }
    // The blacklisted tail of a manager's last page.
    const auto members = crowd(130, 3);
    // Index 9 is clamped to 2, so the slice is 128 to 132: the last two plain members, then the
    // three blacklisted ones.
    EXPECT_EQ(uids(filter_member_page(members, {}, true, 9)),
              (std::vector<std::string>{"n128", "n129", "b000", "b001", "b002"}));
}

// A status is the role's word, followed by at most one state. A caption belongs above the first
// blacklisted row of a page, so it is repeated when the blacklist runs on to a further page.
TEST(MemberRowRules, StatusLinesAndTheCaptionsPlace) {
    constexpr std::uint64_t now = 1'700'000'000;
    struct Status {
        const char* name;
        core::DirectoryEntry member;
        std::uint64_t now;
        const char* text;
    };
    // A mute runs while its end is strictly later than now: now + 1 is muted, now is not. An end
    // of 0 never counts, and with the clock at 0 an end of 1 still lies ahead.
    const Status statuses[] = {
        {"a plain member", group_member("a"), now, "成员"},
        {"the owner", group_member("a", core::kGroupRoleOwner), now, "群主"},
        {"a muted admin", group_member("a", core::kGroupRoleAdministrator, false, now + 1), now,
         "管理员 · 禁言中"},
        {"a mute ending now has ended", group_member("a", 0, false, now), now, "成员"},
        {"0 is no mute", group_member("a", 0, false, 0), now, "成员"},
        {"before 1970 any mute runs", group_member("a", 0, false, 1), 0, "成员 · 禁言中"},
        {"blacklisted wins over muted", group_member("a", 0, true, now + 60), now, "成员 · 黑名单"},
    };
    for (const Status& s : statuses) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(member_status_text(s.member, s.now), QString::fromUtf8(s.text));
    }
    // `index` and `first_blacklisted` are places in the whole filtered list, not on the page;
    // `page_start` is the place of the page's first row.
    struct Caption {
        const char* name;
        std::size_t index, page_start, first_blacklisted;
        bool blacklisted, shown;
    };
    // A blacklisted row gets the caption when its index is the larger of the page start and the
    // first blacklisted place: 70 for a page from 64, and 128 for a page from 128. In the last
    // case 64 is also the larger of 64 and 0, so only the flag keeps the caption away.
    const Caption captions[] = {
        {"the first blacklisted member mid-page", 70, 64, 70, true, true},
        {"a later blacklisted one on that page", 71, 64, 70, true, false},
        {"a page beginning inside the blacklist", 128, 128, 70, true, true},
        {"its second row", 129, 128, 70, true, false},
        {"a member who is not blacklisted", 64, 64, 0, false, false},
    };
    for (const Caption& c : captions) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            blacklist_caption_above(c.index, c.page_start, c.first_blacklisted, c.blacklisted),
            c.shown);
    }
}

TEST(MemberRowRules, TheDetailsPreviewRowShowsTheManagersRoleAndTheBotBadge) {
    WindowFixture f;
    f.open();
    struct Case {
        const char* name;
        core::DirectoryEntry member;
        const char* role;
        bool badge;
    };
    const Case cases[] = {
        {"the owner", group_member("o", core::kGroupRoleOwner), "群主", false},
        {"an admin", group_member("a", core::kGroupRoleAdministrator), "管理员", false},
        {"a plain member has no role text", group_member("m"), "", false},
        {"a bot", group_member("b", core::kGroupRoleMember, false, 0, true), "", true},
    };
    // One row is bound to the members in turn, so a name, role text or badge left over from the
    // previous member would show up as a failure.
    GroupMemberInfoRow row(f.chat().avatars());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        row.bind(c.member);
        EXPECT_EQ(row.objectName(),
                  QString::fromStdString("group-info-member-" + c.member.key.channel_id));
        auto* role = row.findChild<components::ElidedLabel*>("member-role");
        // The row itself is never shown here, so visibility is asked relative to it. A hidden role
        // label counts as no text, whatever it still holds.
        EXPECT_EQ(role->isVisibleTo(&row) ? role->text() : QString(), QString::fromUtf8(c.role));
        EXPECT_EQ(row.findChild<QWidget*>("member-bot-badge")->isVisibleTo(&row), c.badge);
        EXPECT_EQ(row.findChild<components::ElidedLabel*>("member-name")->text(),
                  QString::fromStdString(c.member.name));
    }
}

// Opens the members window on a given list and reads it back by object names. Call `open_window`
// before the lookups, since they go through `window`, which is null until then. After changing the
// session or the page index directly, call `settle` to see the result.
struct MembersFixture : ConversationFixture {
    UtilityWindowsFeature& utility = chat.features().utility_windows;
    GroupMembersFeature& members = chat.features().group_members;
    const UtilityWindowKind kind = utility_kind(UtilityKind::GroupPage, kGroupMembersPage, kGroup);
    QWidget* window = nullptr;

    explicit MembersFixture(std::uint8_t my_role, std::vector<core::DirectoryEntry> list) {
        chat.session.open_conversation = kGroup;
        row(kGroup).title = "周末群";
        list.insert(list.begin(), group_member(kMe, my_role));
        chat.session.group_members[kGroup] = std::move(list);
        // Has to match the role in my list entry above, so that the window sees one consistent
        // role.
        chat.session.group_states[kGroup].role = my_role;
        chat.set_wall_clock([] { return QDateTime::fromSecsSinceEpoch(1'700'000'000); });
    }
    // Returns void because the ASSERT macros can only be used in such functions.
    void open_window() {
        utility.open_utility_window(kind);
        ASSERT_TRUE(run_until([&] { return (window = utility.utility_window(kind)) != nullptr; }));
        settle();
    }
    // Drawing is requested and then done by the event loop, so both steps are needed before
    // reading widgets.
    void settle() {
        chat.request_render();
        run_briefly();
    }
    template <class W = QWidget>
    W* find(const QString& name) const {
        return window->findChild<W*>(name);
    }
    // A widget that does not exist counts as not shown, so a false result does not tell missing
    // from hidden.
    bool shown(const QString& name) const {
        const QWidget* w = find(name);
        return w != nullptr && w->isVisibleTo(window);
    }
    // Gives the block's text even while it is hidden; pair it with `shown` where visibility
    // matters.
    QString text(const QString& name) const {
        if (auto* block = find<components::TextBlock>(name)) {
            return block->text();
        }
        // A missing block yields a text naming it, so the failed comparison tells what was not
        // found instead of crashing.
        return QStringLiteral("<missing %1>").arg(name);
    }
    // The shown member rows, top to bottom.
    std::vector<QString> rows() const {
        std::vector<QString> names;
        // Expects uids of lower-case letters, digits and hyphens that begin with a letter; a
        // member with another uid would not be listed.
        static const QRegularExpression row(QStringLiteral("^group-member-[a-z]+[-0-9a-z]*$"));
        for (QWidget* w : window->findChildren<QWidget*>(row)) {
            // The container, the caption and the notice have names that fit the pattern too, so
            // they are taken out by name. Hidden rows are skipped.
            if (w->isVisibleTo(window) && w->objectName() != "group-member-rows" &&
                w->objectName() != "group-member-blacklist-caption" &&
                w->objectName() != "group-member-error") {
                // Cuts off "group-member-", which is 13 characters, and leaves the uid.
                names.push_back(w->objectName().mid(13));
            }
        }
        return names;
    }
    // The caption is searched below the row's own parent, so a caption standing over a different
    // row is not mistaken for this one. A row that is not there gives false.
    bool caption_over(const QString& uid) const {
        const QWidget* row = find("group-member-" + uid);
        const QWidget* caption =
            row ? row->parentWidget()->findChild<QWidget*>("group-member-blacklist-caption")
                : nullptr;
        return caption != nullptr && caption->isVisibleTo(window);
    }
    void press(const QString& name) {
        auto* button = find<QAbstractButton>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        // Clicking a disabled button does nothing in Qt, so without this check the test would fail
        // later and less clearly.
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        button->click();
        settle();
    }
};

TEST(GroupMembersWindow, RowsCaptionsAndBadges) {
    std::vector<core::DirectoryEntry> list = {
        group_member("owner", core::kGroupRoleOwner),
        group_member("admin", core::kGroupRoleAdministrator, false, 1'700'000'060),
        group_member("bot", core::kGroupRoleMember, false, 0, true),
        group_member("banned", core::kGroupRoleMember, true),
    };
    for (const std::uint8_t role : {core::kGroupRoleOwner, core::kGroupRoleMember}) {
        SCOPED_TRACE(role);
        MembersFixture x(role, list);
        x.open_window();
        const bool manager = role == core::kGroupRoleOwner;
        EXPECT_EQ(x.window->findChild<components::ElidedLabel*>("caption")->text(),
                  manager ? "成员管理" : "成员列表");
        std::vector<QString> expected = {kMe, "owner", "admin", "bot"};
        if (manager) {
            expected.push_back("banned");
        }
        EXPECT_EQ(x.rows(), expected);
        EXPECT_FALSE(x.caption_over("owner"));
        // For a plain member the row does not exist at all, which also reads as no caption.
        EXPECT_EQ(x.caption_over("banned"), manager);
        QWidget* admin = x.find("group-member-admin");
        ASSERT_NE(admin, nullptr);
        EXPECT_EQ(admin->findChild<components::ElidedLabel*>("member-status")->text(),
                  "管理员 · 禁言中");
        // The badge only for the bot, between its name and its status.
        const auto badge_of = [&](const char* uid) {
            QWidget* r = x.find(QStringLiteral("group-member-") + uid);
            QWidget* badge = r->findChild<QWidget*>("member-bot-badge");
            if (badge == nullptr || !badge->isVisibleTo(x.window)) {
                return false;
            }
            QLayout* line = r->layout();
            // The layout gives -1 for a widget it does not hold, so a badge placed outside this
            // line fails the first comparison.
            const int at = line->indexOf(badge);
            return line->indexOf(r->findChild<QWidget*>("member-name")) < at &&
                   at < line->indexOf(r->findChild<QWidget*>("member-status"));
        };
        EXPECT_TRUE(badge_of("bot"));
        EXPECT_FALSE(badge_of("admin"));
        // The subtitle is the same for both roles: five entries with me, less the blacklisted one,
        // also when the owner sees that one listed.
        EXPECT_EQ(x.text("group-settings-subtitle"), "群聊 · 4 位成员");
    }
}

// A page index may lie past the end: the window shows the last page but keeps the stored index,
// and the pager buttons step from the page shown.
TEST(GroupMembersWindow, ThePagerAndTheBlacklistPage) {
    // 65 listed members (me and 64 more): two pages; index 5 shows the second.
    MembersFixture x(core::kGroupRoleMember, crowd(64, 3));
    // Set before opening, to show that opening throws an old index away.
    x.members.member_page = 5;
    x.open_window();
    // Opening the window starts at the first page.
    EXPECT_EQ(x.members.member_page, 0u);
    EXPECT_EQ(x.text("members-page-text"), "第 1 / 2 页 · 共 65 条");
    EXPECT_FALSE(x.find<QAbstractButton>("members-page-prev")->isEnabled());
    EXPECT_FALSE(x.shown("members-page-blacklist"));
    EXPECT_EQ(x.rows().size(), 64u);
    x.members.member_page = 5;
    x.settle();
    EXPECT_EQ(x.text("members-page-text"), "第 2 / 2 页 · 共 65 条");
    EXPECT_EQ(x.rows(), (std::vector<QString>{"n063"}));
    EXPECT_FALSE(x.find<QAbstractButton>("members-page-next")->isEnabled());
    EXPECT_EQ(x.members.member_page, 5u) << "the index is clamped for display only";
    x.press("members-page-prev");
    // The step starts at the shown second page, not at the stored 5, so it gives 0 and not 4.
    EXPECT_EQ(x.members.member_page, 0u);
    x.press("members-page-next");
    EXPECT_EQ(x.members.member_page, 1u);

    // An owner of 130 and 3 blacklisted: the blacklist stands on the third page.
    MembersFixture owner(core::kGroupRoleOwner, crowd(129, 3));
    owner.open_window();
    // A manager's total includes the blacklist: 1 + 129 + 3 = 133, which makes three pages. The
    // plain member above was told 65, without the three blacklisted.
    EXPECT_EQ(owner.text("members-page-text"), "第 1 / 3 页 · 共 133 条");
    ASSERT_TRUE(owner.shown("members-page-blacklist"));
    auto* view = owner.window->findChild<SettingsWindow*>();
    QScrollBar* bar = view->body_scroll()->verticalScrollBar();
    // The scroll range stays 0 until the page is laid out; setting the bar before that would leave
    // it at 0 and prove nothing.
    ASSERT_TRUE(run_until([&] { return bar->maximum() > 0; }));
    // Pressing Enter in the search keeps the scroll; typing brings it back to the top.
    QLineEdit* search = owner.utility.member_filter_input();
    bar->setValue(bar->maximum());
    const int kept = bar->value();
    ASSERT_GT(kept, 0);
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(bar->value(), kept);
    // Every name here begins with "name-", so "n" matches the whole list and the page keeps its
    // length. The scroll thus returns to the top because of the typing, not because the content
    // shrank.
    search->setText("n");
    owner.settle();
    EXPECT_EQ(bar->value(), 0);
    search->clear();
    owner.settle();
    ASSERT_TRUE(run_until([&] { return bar->maximum() > 0; }));
    // Scrolls down again so that the jump to the blacklist has to bring the view back to the top
    // itself.
    bar->setValue(bar->maximum());
    owner.press("members-page-blacklist");
    // The first blacklisted member is at place 130, and 130 / 64 gives page index 2.
    EXPECT_EQ(owner.members.member_page, 2u);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(owner.find<QAbstractButton>("members-page-blacklist")->isEnabled());
    // This page starts at place 128. With me at 0 that is n127, followed by n128 and the blacklist
    // from 130 on.
    EXPECT_EQ(owner.rows(), (std::vector<QString>{"n127", "n128", "b000", "b001", "b002"}));
    EXPECT_TRUE(owner.caption_over("b000"));
    EXPECT_FALSE(owner.caption_over("b001"));
    search->setText("b00");
    owner.settle();
    // The search finds the blacklist by id; the index beyond the last page shows the only one.
    EXPECT_EQ(owner.rows(), (std::vector<QString>{"b000", "b001", "b002"}));
    EXPECT_TRUE(owner.caption_over("b000"));
    // Three matches fit on one page, so there is nothing to page through.
    EXPECT_FALSE(owner.shown("group-members-pager"));
    search->setText("nobody");
    owner.settle();
    EXPECT_EQ(owner.text("group-members-empty"), "没有匹配的成员");
    EXPECT_TRUE(owner.shown("group-members-empty"));
}

TEST(GroupMembersWindow, APageShownAnewAsksForItsMembersAvatars) {
    MembersFixture x(core::kGroupRoleMember, crowd(70));
    const auto asked_on_second_page = [&] {
        for (const auto* one : x.f.worker().requests<WorkerRequest::LoadAvatar>()) {
            const std::string& uid = one->subject.channel_id;
            // These are the uids of the second page: with me and n000 to n062 on the first, n063
            // to n069 remain. Comparing strings works because the numbers are padded.
            if (uid >= "n063" && uid <= "n069") {
                return true;
            }
        }
        return false;
    };
    x.open_window();
    run_briefly();
    EXPECT_FALSE(asked_on_second_page());
    x.f.worker().clear();
    AvatarFetching& avatars = x.chat.features().avatar_fetching;
    // The first page's requests may still be noted as in flight, as nothing has answered them
    // here. Emptying the record gives the second page a fresh start.
    avatars.requests_in_flight.clear();
    x.press("members-page-next");
    EXPECT_TRUE(run_until(asked_on_second_page));
}

TEST(GroupMembersWindow, TheTestStatusNamesTheRowsTheirStatusAndThePager) {
    MembersFixture x(core::kGroupRoleOwner, crowd(70, 1));
    // Index 1 is n000, because the fixture put me in front. The end lies 600 seconds after the
    // fixed clock, so the mute is running.
    x.chat.session.group_members[kGroup][1].mute_until = 1'700'000'600;
    x.open_window();
    const auto line = parse_json_str(test_status_line(x.chat));
    ASSERT_TRUE(line);
    const JsonValue& window = (*line)["utility"]["windows"].at(0);
    EXPECT_EQ(window.value("title", ""), "群成员");
    EXPECT_TRUE(window["controls"]["group-member-n000"].is_array());
    EXPECT_TRUE(window["controls"]["members-page-next"].is_array());
    // The first page ends with n062, so the status lists only controls of the page being shown.
    EXPECT_FALSE(window["controls"].contains("group-member-b000")) << "on the second page";
    // The text reported for a row is its status line, not the member's name.
    EXPECT_EQ(window["texts"].value("group-member-n000", ""), "成员 · 禁言中");
    EXPECT_EQ(window["texts"].value("group-member-n001", ""), "成员");
    EXPECT_EQ(window["texts"].value("members-page-text", ""), "第 1 / 2 页 · 共 72 条");
}

// Pictures of the page (an owner's view: an admin muted, a bot, the blacklist) and of a
// member's menu, under the build tree's artifacts.
TEST(GroupMembersWindow, Screenshots) {
    // Given to the fixture with me in front as the owner, so the picture shows the manager's view
    // with the blacklist caption.
    std::vector<core::DirectoryEntry> list = {
        group_member("owner-chen", core::kGroupRoleAdministrator, false, 1'700'000'600),
        group_member("bot", core::kGroupRoleMember, false, 0, true),
        group_member("wang"),
        group_member("banned", core::kGroupRoleMember, true),
    };
    list[0].name = "陈默";
    list[1].name = "天气机器人";
    list[2].name = "王芳";
    list[3].name = "路人乙";
    MembersFixture x(core::kGroupRoleOwner, list);
    x.open_window();
    const std::filesystem::path shots = mirvok::testing::artifacts_dir() / "group-members";
    // Saving a picture does not create missing folders, so they must exist first.
    std::filesystem::create_directories(shots);
    // Only the saving is checked; the pictures are for looking at and are not compared with
    // anything.
    ASSERT_TRUE(
        x.window->grab().save(QString::fromStdString((shots / "members-owner.png").string())));
    QWidget* row = x.find("group-member-wang");
    ASSERT_NE(row, nullptr);
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(4, 4), row->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(row->parentWidget(), &click);
    QMenu* menu = nullptr;
    // Waits until the menu is visible, so that the picture below is taken of an opened menu.
    ASSERT_TRUE(run_until([&] {
        menu = x.window->findChild<QMenu*>("group-member-menu");
        return menu != nullptr && menu->isVisible();
    }));
    ASSERT_TRUE(menu->grab().save(QString::fromStdString((shots / "member-menu.png").string())));
    menu->close();
}

TEST(GroupMembersWindow, LoadingAndTheMemberNoticeWithItsRetry) {
    MembersFixture x(core::kGroupRoleAdministrator, crowd(2));
    x.open_window();
    EXPECT_FALSE(x.shown("group-members-loading"));
    EXPECT_FALSE(x.shown("group-member-error"));
    // The member events of the open group set the notice; another group's do not.
    struct Case {
        const char* name;
        // A function and not a finished event, because the case needs two events, one for another
        // group and one for this group, and applying an event hands it over.
        std::function<core::EventPtr(const ConversationKey&)> event;
        const char* text;
    };
    // The failed load gets a prefix before the worker's text; the other two show the text as it
    // came.
    const Case cases[] = {
        {"72: a failed load",
         [](const ConversationKey& g) {
             return std::make_unique<WorkerEvent::GroupMembersLoadFailed>(g, "超时");
         },
         "无法加载群成员：超时"},
        {"73: a failed member action",
         [](const ConversationKey& g) {
             return std::make_unique<WorkerEvent::GroupMemberActionFailed>(g, "无权操作");
         },
         "无权操作"},
        {"74: a failed refresh",
         [](const ConversationKey& g) {
             return std::make_unique<WorkerEvent::GroupMembersRefreshFailed>(g, "刷新失败");
         },
         "刷新失败"},
    };
    const ConversationKey other{"other-group", kGroupConversation};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        x.f.apply(c.event(other));
        // Relies on no notice being left from the case before, which the loaded event at the end
        // of the loop sees to.
        EXPECT_FALSE(x.members.group_member_error().has_value());
        x.f.apply(c.event(kGroup));
        ASSERT_TRUE(x.members.group_member_error().has_value());
        EXPECT_EQ(x.members.group_member_error()->text, c.text);
        x.settle();
        EXPECT_TRUE(x.shown("group-member-error"));
        // 71 for the group clears it.
        x.f.apply(std::make_unique<WorkerEvent::GroupMembersLoaded>(
            kGroup, x.chat.session.group_members[kGroup]));
        EXPECT_FALSE(x.members.group_member_error().has_value());
    }
    // Without a list: the loading hint, then the failure with "刷新成员" (refused, then queued).
    x.chat.session.group_members.erase(kGroup);
    // The group now has no entry at all, which means not loaded yet and is drawn as loading, with
    // the card hidden.
    x.settle();
    EXPECT_TRUE(x.shown("group-members-loading"));
    EXPECT_FALSE(x.shown("group-members-card"));
    x.f.apply(std::make_unique<WorkerEvent::GroupMembersLoadFailed>(kGroup, "断网"));
    x.settle();
    EXPECT_FALSE(x.shown("group-members-loading"));
    // Without a list there is no count to show, so the subtitle is the bare word.
    EXPECT_EQ(x.text("group-settings-subtitle"), "群聊");
    // Empties the record so that the kinds compared below are those of the two retries only.
    x.f.worker().clear();
    x.refuse({K::LoadGroupMembers});
    x.press("retry-group-members");
    EXPECT_EQ(x.chat.session.status_text, "后台任务繁忙，请稍后重试");
    // The refusal goes to the status while the notice stays, so its retry button can be pressed
    // again.
    EXPECT_TRUE(x.members.group_member_error().has_value());
    x.refuse({});
    x.press("retry-group-members");
    // Two entries, since the worker also records the attempt it refused.
    EXPECT_EQ(x.kinds(), (std::vector<K>{K::LoadGroupMembers, K::LoadGroupMembers}));
    // The notice goes as soon as the retry is queued, before an answer arrives, and the refusal's
    // status text goes with it.
    EXPECT_FALSE(x.members.group_member_error().has_value());
    EXPECT_EQ(x.chat.session.status_text, "");
}

}  // namespace
}  // namespace mirvok::window::test
