// The group sidebar beside an open group, on a shown window with the fake worker: the
// announcement and member states, the member filter and its list, the badges, the avatars its
// rows ask for, the toggle and the retries, and the overlay of a narrow window; screenshots in
// both themes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

#include "group_sidebar_fixture.hpp"
#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/elided_label.hpp"
#include "mirvok-components/theme.hpp"
#include "mirvok-window/chat/message_pane.hpp"
#include "mirvok-window/chat/uniform_list.hpp"
#include "mirvok-window/chat/workspace.hpp"
#include "mirvok-window/groups/group_sidebar.hpp"
#include "mirvok-window/groups/group_sidebar_rows.hpp"
#include "mirvok-window/window_features.hpp"
#include "mirvok-window/window_shell.hpp"
#include "testing/build_paths.hpp"

namespace mirvok::window::test {
namespace {

// Checks the sidebar at two levels: the filter functions directly on a member vector, and the
// rendered widgets through the Sidebar fixture. The widget tests follow one path: put data into
// the session or an error into the feature, settle, then look widgets up by object name and
// compare their visibility and text. Retry and avatar tests also look at what reached the fake
// worker or the fetch queue. Most state must be settled before it is read, while button clicks
// change the feature's errors at once.
TEST(GroupSidebarFilter, PositionsCountAndListId) {
    const std::vector<core::DirectoryEntry> members = some_members();
    struct Case {
        const char* query;
        std::vector<std::uint32_t> positions;
    };
    // Positions index the unfiltered vector, so the empty query gives 0, 1, 2, 4 with a gap where
    // the suspended entry sits. "u-" matches three uids; u-gone has the same prefix but stays out.
    const Case cases[] = {
        {"", {0, 1, 2, 4}}, {"admin", {1}},  // the lowered name
        {"u-owner", {0}},                    // the uid
        {"备注", {4}},                       // the remark
        {"已拉黑", {}},                      // blacklisted: never
        {"u-", {0, 1, 2}},  {"nobody", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(collect_matching_positions(members, 0, QString::fromUtf8(c.query)), c.positions)
            << c.query;
    }
    // The second argument is added to each position: the match at index 1 with a base of 10 comes
    // back as 11.
    EXPECT_EQ(collect_matching_positions(members, 10, QStringLiteral("admin")),
              (std::vector<std::uint32_t>{11}));
    // Five entries less the suspended one.
    EXPECT_EQ(counted_members(members), 4U);
    // Normalising trims the ideographic space U+3000 as well as ASCII blanks, and lowers the case.
    EXPECT_EQ(sidebar_member_query(QStringLiteral("  AdMin \u3000")), QStringLiteral("admin"));
    // The query is part of the list's id, so the object name changes with each search; the widget
    // tests use that to see which query is rendered.
    EXPECT_EQ(sidebar_members_list_id(kGroup, QStringLiteral("li")),
              QStringLiteral("sidebar-members-group-chat-li"));
}

TEST(GroupSidebar, AnnouncementStates) {
    struct Case {
        const char* name;
        // Runs on an open sidebar before the settle, so it only has to store state.
        std::function<void(Sidebar&)> set;
        bool box;
        QString placeholder;  // empty: none shown
        bool error;
        bool edit;
    };
    const Case cases[] = {
        {"before the profile", [](Sidebar&) {}, false, "正在加载…", false, false},
        {"blank notice", [](Sidebar& s) { s.profile(" \n\u3000 "); }, false, "暂无群公告", false,
         true},
        {"a notice", [](Sidebar& s) { s.profile("  周五团建  "); }, true, {}, false, true},
        {"a plain member has no edit button",
         [](Sidebar& s) { s.profile("周五团建", core::kGroupRoleMember); },
         true,
         {},
         false,
         false},
        {"an admin may edit",
         [](Sidebar& s) { s.profile("周五团建", core::kGroupRoleAdministrator); },
         true,
         {},
         false,
         true},
        {"no role on record",
         [](Sidebar& s) { s.profile("周五团建", core::kGroupRoleUnknown); },
         true,
         {},
         false,
         false},
        {"an error without a profile",
         [](Sidebar& s) {
             // An error for the open group replaces the loading text, so no placeholder is
             // expected beside it.
             s.feature().announcement_error = SidebarSectionError{kGroup, "网络错误"};
         },
         false,
         {},
         true,
         false},
        {"the error of another group",
         [](Sidebar& s) {
             // Errors carry the conversation they belong to. This one names kPeer, so the open
             // group still shows its loading text and no retry button.
             s.feature().announcement_error = SidebarSectionError{kPeer, "网络错误"};
         },
         false, "正在加载…", false, false},
        {"a notice and an error",
         [](Sidebar& s) {
             // A failed reload does not hide what is already held: notice, error, retry and edit
             // button show together.
             s.profile("周五团建");
             s.feature().announcement_error = SidebarSectionError{kGroup, "网络错误"};
         },
         true,
         {},
         true,
         true},
    };
    for (const Case& c : cases) {
        // A new window for each case, so no profile or error carries over to the next one.
        Sidebar s;
        c.set(s);
        s.settle();
        ASSERT_TRUE(s.shown("group-sidebar")) << c.name;
        EXPECT_EQ(s.shown("group-sidebar-announcement"), c.box) << c.name;
        if (c.box) {
            // One expected text serves all the notice cases, including the one stored with blanks
            // around it, which shows that the notice is trimmed for display.
            EXPECT_EQ(s.find<QLabel>("group-sidebar-notice")->text(), QStringLiteral("周五团建"))
                << c.name;
            // Plain text keeps markup in a notice from being interpreted by the label.
            EXPECT_EQ(s.find<QLabel>("group-sidebar-notice")->textFormat(), Qt::PlainText);
        }
        EXPECT_EQ(s.shown("sidebar-announcement-placeholder"), !c.placeholder.isEmpty()) << c.name;
        // The text is read only when a placeholder is expected, because text() needs the widget to
        // exist.
        if (!c.placeholder.isEmpty()) {
            EXPECT_EQ(s.text("sidebar-announcement-placeholder"), c.placeholder) << c.name;
        }
        EXPECT_EQ(s.shown("sidebar-announcement-error"), c.error) << c.name;
        EXPECT_EQ(s.shown("retry-sidebar-announcement"), c.error) << c.name;
        if (c.error) {
            EXPECT_EQ(s.text("sidebar-announcement-error"), QStringLiteral("网络错误")) << c.name;
        }
        EXPECT_EQ(s.shown("edit-group-announcement"), c.edit) << c.name;
    }
}

TEST(GroupSidebar, MemberStatesCountAndSearch) {
    Sidebar s;
    // Before the list arrived.
    EXPECT_EQ(s.text("sidebar-members-empty"), QStringLiteral("正在加载…"));
    // Without a list there is no count at all; a zero appears only once an empty list has arrived.
    EXPECT_FALSE(s.shown("group-sidebar-member-count"));
    EXPECT_TRUE(s.shown("sidebar-member-search"));
    EXPECT_EQ(s.feature().member_search_input()->placeholderText(), QStringLiteral("搜索群成员"));

    // An empty list is a loaded answer, so the text moves from loading to no members.
    s.members({});
    s.settle();
    EXPECT_EQ(s.text("sidebar-members-empty"), QStringLiteral("暂无成员"));
    EXPECT_EQ(s.find<ElidedLabel>("group-sidebar-member-count")->text(), QStringLiteral("0"));

    s.members(some_members());
    s.settle();
    EXPECT_FALSE(s.shown("sidebar-members-empty"));
    EXPECT_EQ(s.row_names(), (QStringList{"王群主", "Admin Li", "天气 Bot", "我"}));
    EXPECT_EQ(s.find<ElidedLabel>("group-sidebar-member-count")->text(), QStringLiteral("4"));
    // With no query the id ends in the bare hyphen.
    EXPECT_TRUE(s.find<UniformList>("sidebar-members-group-chat-"));

    // A query that matches nothing; the count stays without the blacklisted one.
    s.type(QStringLiteral("  NOBODY "));
    EXPECT_EQ(s.text("sidebar-members-empty"), QStringLiteral("未找到匹配成员"));
    // The id would hold the normalised query, here "nobody" from "  NOBODY ", but a list without
    // matches is not shown.
    EXPECT_FALSE(s.shown("sidebar-members-group-chat-nobody"));
    EXPECT_EQ(s.find<ElidedLabel>("group-sidebar-member-count")->text(), QStringLiteral("4"));
    s.type(QStringLiteral("admin"));
    EXPECT_EQ(s.row_names(), (QStringList{"Admin Li"}));
    EXPECT_TRUE(s.shown("sidebar-members-group-chat-admin"));

    // The member error with the list, then with nobody listed.
    s.feature().member_error = SidebarSectionError{kGroup, "无法加载群成员：超时"};
    s.settle();
    EXPECT_TRUE(s.shown("sidebar-members-error"));
    EXPECT_TRUE(s.shown("retry-sidebar-members"));
    // The error sits beside the rows and does not replace them.
    EXPECT_EQ(s.row_names(), (QStringList{"Admin Li"}));
    s.type(QStringLiteral("nobody"));
    EXPECT_TRUE(s.shown("sidebar-members-error"));
    // With an error and no rows, the error alone is shown; the no-match text would blame the query
    // for a list that failed to load.
    EXPECT_FALSE(s.shown("sidebar-members-empty"));
    EXPECT_FALSE(s.shown("sidebar-members-group-chat-nobody"));
}

TEST(GroupSidebar, ANewQueryStartsAtTheTop) {
    // A low window, so that 200 rows are far more than fit and the list can scroll.
    Sidebar s(1200, 500);
    std::vector<core::DirectoryEntry> many;
    for (int i = 0; i < 200; ++i) {
        many.push_back(sidebar_member("u" + std::to_string(i), "成员" + std::to_string(i)));
    }
    s.members(many);
    s.settle();
    // The reference is kept across both queries, so the same list object has to live on while its
    // id and rows change.
    UniformList& list = s.view().member_list();
    list.set_scroll_y(kSidebarMemberRowPx * 100);
    s.settle();
    // Proves that the scroll took effect; without it, the later checks for offset 0 would pass on
    // a list that never moved.
    ASSERT_GT(list.first_visible_index(), 90U);
    // Matches by substring: member 1, members 10 to 19 and members 100 to 199, which is 111 rows
    // with member 1 first.
    s.type(QStringLiteral("成员1"));
    EXPECT_EQ(list.scroll_y(), 0);
    EXPECT_EQ(s.row_names().value(0), QStringLiteral("成员1"));
    // Scrolled again, so that clearing the query is tested from an offset other than 0 too.
    list.set_scroll_y(kSidebarMemberRowPx * 50);
    s.type(QString());
    EXPECT_EQ(list.scroll_y(), 0);
    EXPECT_EQ(s.row_names().value(0), QStringLiteral("成员0"));
    EXPECT_EQ(list.row_count(), 200U);
}

TEST(GroupSidebar, RowsShowBadgesAndNamesAsPlainText) {
    Sidebar s;
    std::vector<core::DirectoryEntry> members = some_members();
    // Markup in a name must come out as typed, not as bold text.
    members.push_back(sidebar_member("u-html", "<b>粗体</b>"));
    s.members(members);
    s.settle();
    struct Case {
        const char* uid;
        const char* role;  // empty: no pill
        bool bot;
    };
    const Case cases[] = {
        {"u-owner", "群主", false}, {"u-admin", "管理员", false}, {"u-bot", "", true},
        {kMe, "", false},           {"u-html", "", false},
    };
    for (const Case& c : cases) {
        // Each row's object name is the member's uid.
        auto* row = s.find<QWidget>(QString::fromUtf8(c.uid));
        ASSERT_NE(row, nullptr) << c.uid;
        EXPECT_EQ(row->height(), kSidebarMemberRowPx);
        QWidget* pill = row->findChild<QWidget*>("sidebar-member-role");
        // The pill and the bot badge exist in every row and are only hidden, so a missing widget
        // would be a null pointer here. An empty role string in the table means a hidden pill.
        EXPECT_EQ(pill->isVisibleTo(row), *c.role != '\0') << c.uid;
        EXPECT_EQ(row->findChild<QWidget*>("bot-badge")->isVisibleTo(row), c.bot) << c.uid;
    }
    EXPECT_EQ(s.find<QWidget>("u-html")->findChild<ElidedLabel*>("sidebar-member-name")->text(),
              QStringLiteral("<b>粗体</b>"));
    // The suspended member gets no row, hidden or otherwise.
    EXPECT_EQ(s.find<QWidget>("u-gone"), nullptr);
}

TEST(GroupSidebar, AvatarKeysAreHandedOncePerQuery) {
    Sidebar s;
    s.members(some_members());
    // Cleared after the list is stored but before it is rendered, so the worker's record starts
    // with this render.
    s.f.worker().clear();
    s.settle();
    // A reference to the live set: the later checks on it see what each new query leaves there.
    const auto& requested = s.feature().avatars_requested();
    // One key for each listed member; the suspended one has no row and so asks for nothing.
    EXPECT_EQ(requested.size(), 4U);
    EXPECT_TRUE(requested.contains(ConversationKey{"u-admin", kPersonConversation}));
    EXPECT_FALSE(requested.contains(ConversationKey{"u-gone", kPersonConversation}));
    // Each is asked for or waits in the avatar queue, never twice there.
    const AvatarFetching& avatars = s.chat.features().avatar_fetching;
    // A key passes if it is queued at most once and is either queued or in flight. Queued once and
    // not in flight gives 1 <= 1 and 1 + 0 >= 1, so true; u-gone has 0 + 0 and fails.
    const auto waiting = [&](const char* uid) {
        const ConversationKey key{uid, kPersonConversation};
        const auto queued = std::ranges::count(avatars.fetch_queue, key);
        return queued <= 1 && queued + avatars.requests_in_flight.count(key) >= 1;
    };
    for (const char* uid : {"u-owner", "u-admin", "u-bot", kMe}) {
        EXPECT_TRUE(waiting(uid)) << uid;
    }
    EXPECT_FALSE(waiting("u-gone"));
    // Four keys are enough to reach the limit on parallel fetches; the rest wait in the queue.
    EXPECT_EQ(avatars.requests_in_flight.size(), kAvatarFetchesInFlight);
    // Taken as a number before the next renders, to compare the queue with itself afterwards.
    const std::size_t queued = s.chat.features().avatar_fetching.fetch_queue.size();

    // Another render hands nothing again.
    s.settle();
    s.settle();
    EXPECT_EQ(s.chat.features().avatar_fetching.fetch_queue.size(), queued);

    // A new query empties the set; its rows ask again (none twice in the queue).
    s.type(QStringLiteral("admin"));
    // The set now holds only the row that matches, not the four keys from before.
    EXPECT_EQ(requested.size(), 1U);
    EXPECT_TRUE(requested.contains(ConversationKey{"u-admin", kPersonConversation}));
    EXPECT_TRUE(waiting("u-admin"));

    // A cached avatar is not asked for.
    s.chat.features().avatar_fetching.cache[ConversationKey{"u-owner", kPersonConversation}] = {};
    // All four rows are back, yet the cache entry alone, even with an empty value, keeps u-owner
    // out of the set.
    s.type(QString());
    EXPECT_FALSE(requested.contains(ConversationKey{"u-owner", kPersonConversation}));

    // Closing the sidebar forgets the set.
    s.find<Button>("group-sidebar-toggle")->click();
    s.settle();
    EXPECT_TRUE(s.feature().avatars_requested().empty());
}

TEST(GroupSidebar, ToggleMakesAFreshInputAndRetriesPostForTheTarget) {
    Sidebar s;
    // No profile held: the toggle asked for one.
    QLineEdit* first = s.feature().member_search_input();
    first->setText(QStringLiteral("old"));
    // From here on the worker's record covers only the closing and the reopening.
    s.f.worker().clear();
    s.find<Button>("group-sidebar-toggle")->click();
    s.settle();
    EXPECT_FALSE(s.shown("group-sidebar"));
    EXPECT_EQ(s.feature().member_search_input(), nullptr);
    // Stored while the sidebar is closed, so that the reopening finds a profile and has no reason
    // to load one.
    s.profile("公告");
    s.find<Button>("group-sidebar-toggle")->click();
    s.settle();
    EXPECT_TRUE(s.shown("group-sidebar"));
    EXPECT_TRUE(s.f.worker().requests<WorkerRequest::LoadGroupProfile>().empty());
    ASSERT_NE(s.feature().member_search_input(), nullptr);
    // The text "old" is gone: a search does not outlive the sidebar it was typed in.
    EXPECT_TRUE(s.feature().member_search_input()->text().isEmpty());

    // Retries: accepted clears the section's error; refused keeps it with the busy text.
    s.feature().announcement_error = SidebarSectionError{kGroup, "超时"};
    s.feature().member_error = SidebarSectionError{kGroup, "无法加载群成员：超时"};
    s.settle();
    s.find<Button>("retry-sidebar-members")->click();
    // Checked without a settle, as the click handler itself clears the error.
    EXPECT_FALSE(s.feature().member_error);
    EXPECT_EQ(s.f.worker().requests<WorkerRequest::LoadGroupMembers>().size(), 1U);
    // Refuses one submission only: the first click keeps its error and sets the busy text, the
    // second is accepted and clears both.
    s.f.worker().script.refuse_next = 1;
    s.find<Button>("retry-sidebar-announcement")->click();
    EXPECT_TRUE(s.feature().announcement_error);
    EXPECT_EQ(s.chat.session.status_text, "后台任务繁忙，请稍后重试");
    s.find<Button>("retry-sidebar-announcement")->click();
    EXPECT_FALSE(s.feature().announcement_error);
    EXPECT_TRUE(s.chat.session.status_text.empty());

    // A retry for a group whose sidebar closed meanwhile posts nothing.
    s.f.worker().clear();
    s.chat.features().workspace.close_group_sidebar();
    // Called directly, since the closed sidebar offers no button to click.
    s.feature().retry_sidebar_section(kGroup, kSidebarMembers);
    EXPECT_TRUE(s.f.worker().submitted.empty());

    // The load failures become the sections' errors.
    s.f.apply(std::make_unique<WorkerEvent::GroupMembersLoadFailed>(kGroup, "断开"));
    s.f.apply(std::make_unique<WorkerEvent::GroupProfileLoadFailed>(kGroup, "拒绝"));
    EXPECT_EQ(s.feature().member_error->text, "无法加载群成员：断开");
    EXPECT_EQ(s.feature().announcement_error->text, "拒绝");
}

TEST(GroupSidebar, BesideTheMessagesOrOverThem) {
    // One width on each side of the point where the sidebar stops fitting beside the messages.
    for (const int width : {1200, 800}) {
        Sidebar s(width);
        s.members(some_members());
        s.settle();
        auto* row = s.find<QWidget>("chat-body-row");
        auto* column = s.find<QWidget>("chat-message-column");
        GroupSidebar& sidebar = s.view();
        const bool room = s.chat.shell()->workspace().layout().side_room;
        EXPECT_EQ(room, width == 1200);
        EXPECT_EQ(sidebar.overlaid(), !room);
        // right() is x + width - 1, so this means flush with the row's right edge in both layouts.
        EXPECT_EQ(sidebar.geometry().right(), row->width() - 1);
        if (room) {
            // Beside the messages, the sidebar takes its width from the column.
            EXPECT_EQ(column->width(), row->width() - kGroupSidebarWidth);
            EXPECT_EQ(sidebar.width(), kGroupSidebarWidth);
        } else {
            EXPECT_EQ(column->width(), row->width());
            // As an overlay it leaves the column at full width and grows by the strip for its
            // shadow.
            EXPECT_EQ(sidebar.width(), kGroupSidebarWidth + kGroupSidebarShadowPx);
        }
        // Another conversation closes it; the column takes the row again.
        s.chat.select_conversation(kPeer, false, true);
        s.settle();
        EXPECT_FALSE(s.shown("group-sidebar"));
        EXPECT_FALSE(s.chat.features().workspace.group_sidebar_target);
        EXPECT_EQ(column->width(), row->width());
    }
}

TEST(GroupSidebar, Screenshots) {
    const QString dir = QString::fromStdString(mirvok::testing::artifacts_dir().string());
    QDir().mkpath(dir);
    for (const bool dark : {false, true}) {
        // The theme is set for the whole process, so both calls come before the window is built.
        components::set_kit_theme_mode(dark);
        components::apply_theme_palette(dark);
        for (const int width : {1200, 800}) {
            Sidebar s(width);
            s.profile("本周五 18:00 团建，地点见群文件。\n请大家准时参加。");
            std::vector<core::DirectoryEntry> members = some_members();
            members[4].role = core::kGroupRoleAdministrator;  // so the edit button shows
            s.members(members);
            s.settle();
            const QString name = QStringLiteral("group-sidebar-%1-%2.png")
                                     .arg(dark ? "dark" : "light")
                                     .arg(width == 1200 ? "beside" : "overlay");
            // Only the saving is checked; the picture is not compared with anything. The four
            // files are named by theme and layout, such as group-sidebar-dark-overlay.png.
            EXPECT_TRUE(s.f.window->grab().save(dir + "/" + name)) << name.toStdString();
        }
    }
    // Back to the light theme, so that tests run later in this process do not inherit the dark
    // one.
    components::set_kit_theme_mode(false);
    components::apply_theme_palette(false);
}

}  // namespace
}  // namespace mirvok::window::test
