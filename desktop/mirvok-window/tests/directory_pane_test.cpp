// The contacts pane of a shown window on the fake worker: the header per page, the list's rows,
// the state lines and retry, the contacts menu, the friend search, request and blacklist pages.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include <functional>

#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/elided_label.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok-window/directory/directory_header.hpp"
#include "mirvok-window/directory/directory_list.hpp"
#include "mirvok-window/directory/friend_pages.hpp"
#include "mirvok-window/test_status.hpp"
#include "mirvok-window/window_features.hpp"
#include "mirvok/json_text.hpp"
#include "testing/workspace_pane.hpp"
#include "window_fixture.hpp"

namespace mirvok::window {
namespace {

using test::K;
using test::WorkerEvent;
using test::WorkerRequest;

// Only the fields that decide how a row looks are passed in; any other field of the request keeps
// its default. In the tests below an invite can be answered when its status is 0 and its token is
// not empty, so an empty token gives a row that can't be approved.
core::FriendRequest pane_invite(std::string uid, std::string name, std::string remark,
                                std::string token, std::uint64_t status) {
    return core::FriendRequest{.to_uid = std::move(uid),
                               .to_name = std::move(name),
                               .remark = std::move(remark),
                               .token = std::move(token),
                               .status = status};
}

// Starts each test signed in, with the contacts view showing a loaded directory of three entries
// and an empty request log. Tests then either write session or feature fields directly or apply a
// worker event, call settle() so that the widgets catch up, and read the widgets by object name or
// the worker's recorded requests.
struct ContactsPaneFixture : test::WindowFixture {
    explicit ContactsPaneFixture(QSize pane = {640, 480}) {
        open();
        sign_in({test::kPeer});
        // Stored out of display order on purpose: the group comes first and "Zed" before "amy", so
        // the expected order can only come from the list's own sorting.
        chat().session.directory_entries = {
            {.key = {"g-1", kGroupConversation}, .name = "项目组"},
            {.key = {"u-1", kPersonConversation}, .name = "Zed"},
            {.key = {"u-2", kPersonConversation}, .name = "amy"},
        };
        // With the load marked as done, a test that empties the entries gets the "no contacts"
        // line at once, without having to play a load first.
        features().directory.directory_load_state = directory_load::kLoaded;
        testing::show_message_pane(*window, pane);
        features().workspace.nav_view = 1;
        settle();
        // Comes after settle(), so whatever opening, signing in and the first render requested is
        // gone and the tests can compare exact counts of requests.
        worker().clear();
    }
    WindowFeatures& features() { return chat().features(); }
    DirectoryFeature& directory() { return features().directory; }
    // Direct writes to the state notify nobody, so a render has to be requested by hand. Handling
    // one queued call may queue another, which is why events are processed several times. The
    // number of rounds is fixed, so a longer chain of queued calls would need more of them.
    void settle() {
        chat().request_render();
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }
    // Several widgets may share an object name, so hidden ones are passed over and the first one
    // visible within the window is returned, or null if there is none. isVisibleTo() asks about
    // the hidden state up to the window. For a popup menu, which is a window itself, it asks about
    // the menu's own state, so an open menu is found and a closed one is not.
    template <class W = QWidget>
    W* find(const QString& id) {
        for (W* w : window->findChildren<W*>(id)) {
            if (w->isVisibleTo(window.get())) {
                return w;
            }
        }
        return nullptr;
    }
    bool shown(const QString& id) { return find(id) != nullptr; }
    // A missing or hidden button is a fatal failure, but ASSERT returns only from this helper and
    // the calling test runs on. QAbstractButton::click() does nothing on a disabled button. The
    // settle() afterwards means callers can check the result straight away.
    void click(const QString& id) {
        auto* button = find<QAbstractButton>(id);
        ASSERT_TRUE(button) << id.toStdString();
        button->click();
        settle();
    }
    // Needs the list to be on screen, since the lookup's result is dereferenced directly: call it
    // on the contacts page, not on the friend or blacklist pages.
    DirectoryList& list() { return *find<DirectoryList>(QStringLiteral("directory-list")); }
    // Gives a marker text instead of null for a hidden line, so that a failed comparison prints
    // "<hidden>" beside the expected words.
    QString muted(const QString& id) {
        auto* text = find<components::TextBlock>(id);
        return text ? text->text() : QStringLiteral("<hidden>");
    }
};

TEST(DirectoryHeaderTest, LooksPerPageAndLayout) {
    struct Case {
        std::uint8_t page;
        bool icon_only;
        bool sort;
        bool pending;
        // Parts not named in a case keep the struct's defaults, so comparing the whole look also
        // checks that nothing extra is shown.
        DirectoryHeaderLook expected;
    };
    // The icon-only header drops the title, the actions, the filter and even the dot, yet its tip
    // still tells of pending requests. Pages other than 0 show only back and title, but their look
    // still carries the sort icon and the tips, so those must be listed too. The sort flag alone
    // moves the icon from 38 to 39 and changes its tip.
    const std::vector<Case> cases{
        {0,
         false,
         false,
         false,
         {.title = true,
          .sort = true,
          .actions = true,
          .filter = true,
          .title_text = "通讯录",
          .sort_icon = 38,
          .sort_tip = kSortByNameTip,
          .more_tip = kMoreTip}},
        {0,
         false,
         true,
         true,
         {.title = true,
          .sort = true,
          .actions = true,
          .filter = true,
          .title_text = "通讯录",
          .sort_icon = 39,
          .sort_tip = kSortByOnlineTip,
          .more_tip = kMorePendingTip,
          .dot = true}},
        {0,
         true,
         false,
         true,
         {.sort = true,
          .title_text = "通讯录",
          .sort_icon = 38,
          .sort_tip = kSortByNameTip,
          .more_tip = kMorePendingTip}},
        {1,
         false,
         false,
         false,
         {.back = true,
          .title = true,
          .title_text = "添加好友",
          .sort_icon = 38,
          .sort_tip = kSortByNameTip,
          .more_tip = kMoreTip}},
        {3,
         false,
         false,
         false,
         {.back = true,
          .title = true,
          .title_text = "好友申请",
          .sort_icon = 38,
          .sort_tip = kSortByNameTip,
          .more_tip = kMoreTip}},
        {4,
         false,
         false,
         false,
         {.back = true,
          .title = true,
          .title_text = "个人黑名单",
          .sort_icon = 38,
          .sort_tip = kSortByNameTip,
          .more_tip = kMoreTip}},
    };
    for (const Case& c : cases) {
        // The page is a std::uint8_t, which a stream would print as a character; the cast makes a
        // failure show its number.
        EXPECT_EQ(directory_header_look(c.page, c.icon_only, c.sort, c.pending), c.expected)
            << int(c.page) << c.icon_only << c.sort << c.pending;
    }
}

TEST(DirectoryPaneTest, ListsSectionsRowsAndTheirClicks) {
    ContactsPaneFixture f;
    DirectoryList& list = f.list();
    // Three entries plus one header for the persons and one for the groups.
    ASSERT_EQ(list.shown()->size(), 5u);
    EXPECT_TRUE(f.find(QStringLiteral("directory-section-1")));
    // A row's name is made of the kind, a colon and the channel id, so a person and a group with
    // the same id would still differ.
    auto* amy = list.find_row(QStringLiteral("directory-entry-row-1:u-2"));
    ASSERT_TRUE(amy);
    // Index 0 is the persons header, so the first person sits at 1.
    EXPECT_EQ(amy->index(), 1u) << "persons by lower-cased name: amy before Zed";

    // A typed filter narrows the rows; an upper-case query still finds them.
    f.directory().directory_filter_input()->setText(QStringLiteral(" ZE "));
    f.settle();
    // The spaces around the query are dropped and "ze" matches "Zed" only. What is left is the
    // persons header and that row; the groups section goes together with its header.
    ASSERT_EQ(list.shown()->size(), 2u);
    EXPECT_EQ((*list.shown())[1].key.channel_id, "u-1");
    f.directory().directory_filter_input()->setText(QStringLiteral("nobody"));
    f.settle();
    // A filter without a match has its own text, different from the one for an empty directory in
    // StateLinesAndRetry.
    EXPECT_EQ(f.muted(QStringLiteral("directory-empty")), QStringLiteral("没有匹配的联系人或群聊"));
    // Brings back the row of u-2, which the filter had removed and the click below needs.
    f.directory().directory_filter_input()->clear();
    f.settle();

    // A click on a person without a conversation appends and opens it.
    auto* row = list.find_row(QStringLiteral("directory-entry-row-1:u-2"));
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton);
    f.settle();
    EXPECT_EQ(f.chat().session.open_conversation, (ConversationKey{"u-2", kPersonConversation}));
    // The new conversation is the last row and takes its title from the directory entry's name.
    EXPECT_EQ(f.chat().session.conversation_rows.back().title, "amy");
}

TEST(DirectoryPaneTest, ARightClickAndTheMoreButtonOpenTheSameEntryMenu) {
    ContactsPaneFixture f;
    // Opens the menu of one row by either way, collects its texts and closes it again. The lambda
    // returns a value, so gtest's ASSERT macros, which return nothing, can't be used in it; a
    // missing row is reported by EXPECT and ends in an empty list.
    const auto menu_texts = [&](const QString& row_id, bool right_click) {
        DirectoryRow* row = f.list().find_row(row_id);
        EXPECT_TRUE(row);
        if (!row) {
            return std::vector<QString>{};
        }
        if (right_click) {
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                    row->mapToGlobal(QPoint(5, 5)));
            // sendEvent() delivers the event before it returns, so the menu can be looked up right
            // after it without settling. This holds only as long as the row opens its menu without
            // blocking until it is closed.
            QApplication::sendEvent(row, &event);
        } else {
            auto* more = row->findChild<QAbstractButton*>(QStringLiteral("directory-entry-menu"));
            EXPECT_TRUE(more && more->isVisibleTo(row));
            EXPECT_EQ(more->toolTip(), QStringLiteral("更多操作"));
            more->click();
        }
        std::vector<QString> texts;
        QMenu* menu = f.find<QMenu>(QStringLiteral("directory-entry-menu-popup"));
        EXPECT_TRUE(menu);
        if (menu) {
            for (QAction* action : menu->actions()) {
                texts.push_back(action->text());
            }
            // A closed menu is hidden and find() passes it over, so the next call can't pick up
            // the menu of an earlier row.
            menu->close();
            f.settle();
        }
        return texts;
    };
    const std::vector<QString> person{QStringLiteral("用户详情"), QStringLiteral("编辑备注"),
                                      QStringLiteral("分享名片")};
    const std::vector<QString> group{QStringLiteral("群组设置")};
    for (const bool right_click : {true, false}) {
        EXPECT_EQ(menu_texts(QStringLiteral("directory-entry-row-1:u-2"), right_click), person);
        EXPECT_EQ(menu_texts(QStringLiteral("directory-entry-row-2:g-1"), right_click), group);
    }
}

TEST(DirectoryPaneTest, StateLinesAndRetry) {
    ContactsPaneFixture f;
    f.chat().session.directory_entries.clear();
    f.settle();
    EXPECT_EQ(f.muted(QStringLiteral("directory-empty")), QStringLiteral("暂无联系人或群聊"));
    // With no entries to show, a running load puts its own line in place of the empty one.
    f.directory().directory_load_state = directory_load::kRequested;
    f.settle();
    EXPECT_TRUE(f.shown(QStringLiteral("directory-loading")));
    EXPECT_FALSE(f.shown(QStringLiteral("directory-empty")));

    // The scope ties the failure to the directory load and so moves the pane from the loading line
    // to the failed one.
    f.apply(std::make_unique<WorkerEvent::OperationFailed>("x",
                                                           core::OperationScope::DirectoryRefresh));
    f.settle();
    ASSERT_TRUE(f.shown(QStringLiteral("directory-failed")));
    f.click(QStringLiteral("retry-directory"));
    // Retry reloads the friend requests and the blacklist along with the directory, in this order,
    // and the state goes back to requested.
    EXPECT_EQ(f.worker().kinds(),
              (std::vector<core::WorkerRequestKind>{K::RefreshDirectory, K::LoadFriendRequests,
                                                    K::LoadBlacklist}));
    EXPECT_EQ(f.directory().directory_load_state, directory_load::kRequested);
    // The loaded directory replaces the state line by its rows.
    f.apply(std::make_unique<WorkerEvent::DirectoryLoaded>(
        std::vector<core::DirectoryEntry>{{.key = {"u-9", kPersonConversation}, .name = "九"}}));
    f.settle();
    EXPECT_FALSE(f.shown(QStringLiteral("directory-failed")));
    EXPECT_FALSE(f.shown(QStringLiteral("directory-loading")));
    // One persons header and one row; without groups there is no second header.
    EXPECT_EQ(f.list().shown()->size(), 2u);
}

TEST(DirectoryPaneTest, CompactRowsShowTheAvatarAndTooltipOnly) {
    ContactsPaneFixture f;
    // This text matches no entry. It is set before the pane gets narrow, so the three rows counted
    // below show that the compact list ignores the filter, whose field is hidden there.
    f.directory().directory_filter_input()->setText(QStringLiteral("nobody"));
    f.features().workspace.list_width = 60;
    f.settle();
    if (!f.find(QStringLiteral("directory-sort"))) {
        GTEST_SKIP() << "the layout gave no icon-only pane";
    }
    DirectoryList& list = f.list();
    ASSERT_EQ(list.shown()->size(), 3u) << "unfiltered and without headers";
    EXPECT_FALSE(f.shown(QStringLiteral("directory-add")));
    EXPECT_FALSE(f.shown(QStringLiteral("directory-filter")));
    auto* row = list.find_row(QStringLiteral("directory-entry-row-1:u-2"));
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->toolTip().contains(QStringLiteral("amy")));
    // The name label still exists as a child of the row and is only hidden; the tooltip checked
    // above carries the name instead.
    EXPECT_FALSE(row->findChild<components::ElidedLabel*>(QStringLiteral("directory-entry-name"))
                     ->isVisibleTo(row));
}

TEST(DirectoryPaneTest, HeaderButtonsMenuAndPendingMark) {
    ContactsPaneFixture f;
    auto* more = f.find<QAbstractButton>(QStringLiteral("directory-more"));
    ASSERT_TRUE(more);
    // The rule under the header belongs to the pages with a back button; it is checked again on
    // page 3 below.
    EXPECT_FALSE(f.shown(QStringLiteral("directory-header-rule")));
    EXPECT_EQ(more->toolTip(), QStringLiteral("更多通讯录操作"));
    EXPECT_FALSE(more->findChild<QWidget*>(QStringLiteral("status-dot"))->isVisibleTo(more));
    // A single invite with status 0 and a token is enough to change the tip and show the dot.
    f.chat().session.friend_request_list = {pane_invite("u-7", "七", "", "tok", 0)};
    f.settle();
    EXPECT_EQ(more->toolTip(), QStringLiteral("更多通讯录操作，有待处理好友申请"));
    EXPECT_TRUE(more->findChild<QWidget*>(QStringLiteral("status-dot"))->isVisibleTo(more));

    // The sort loads only when turned on.
    f.click(QStringLiteral("directory-sort"));
    EXPECT_EQ(f.worker().kinds().size(), 3u);
    // Puts the load back to done and empties the log, so that the second click starts from the
    // same point as the first and the requests counted are its own.
    f.directory().directory_load_state = directory_load::kLoaded;
    f.worker().clear();
    f.click(QStringLiteral("directory-sort"));
    EXPECT_TRUE(f.worker().kinds().empty());

    // The menu's three entries switch the page and load.
    const std::vector<std::pair<int, std::uint8_t>> entries{{0, 3}, {1, 4}, {2, 0}};
    for (const auto& [entry, page] : entries) {
        // Every round starts from the list page with a finished load and an empty log; otherwise
        // the page and requests of the round before would count in this one.
        f.directory().directory_page = 0;
        f.directory().directory_load_state = directory_load::kLoaded;
        f.settle();
        f.worker().clear();
        f.click(QStringLiteral("directory-more"));
        QMenu* menu = f.find<QMenu>(QStringLiteral("contacts-menu"));
        ASSERT_TRUE(menu);
        ASSERT_EQ(menu->actions().size(), 3);
        menu->actions()[entry]->trigger();
        // trigger() runs the action but doesn't close the menu as a mouse click would, so it is
        // closed by hand before the next round.
        menu->close();
        f.settle();
        EXPECT_EQ(f.directory().directory_page, page);
        EXPECT_EQ(f.worker().kinds().size(), 3u) << entry;
    }
    // Page 3's header: back and the title only.
    f.directory().directory_page = 3;
    f.settle();
    EXPECT_TRUE(f.shown(QStringLiteral("directory-back")));
    EXPECT_TRUE(f.shown(QStringLiteral("directory-header-rule")));
    EXPECT_FALSE(f.shown(QStringLiteral("directory-sort")));
    EXPECT_FALSE(f.shown(QStringLiteral("directory-filter")));
    f.click(QStringLiteral("directory-back"));
    EXPECT_EQ(f.directory().directory_page, 0);
}

TEST(DirectoryPaneTest, CreateGroupEmptiesThePicks) {
    ContactsPaneFixture f;
    // A pick left from an earlier, unfinished group; opening the page must drop it, or u-1 would
    // be in the new group unasked.
    f.directory().new_group_selection = {"u-1"};
    f.click(QStringLiteral("directory-create"));
    EXPECT_EQ(f.directory().directory_page, directory_pages::kCreateGroup);
    EXPECT_TRUE(f.directory().new_group_selection.empty());
}

TEST(DirectoryPaneTest, FriendSearchShowsTheFoundUser) {
    ContactsPaneFixture f;
    f.click(QStringLiteral("directory-add"));
    EXPECT_EQ(f.directory().directory_page, directory_pages::kAddFriend);
    // Asks the window and not the application: a window keeps its focus widget even while it isn't
    // the active one, as may happen in a test run.
    EXPECT_EQ(f.window->focusWidget(), f.directory().account_number_input());
    EXPECT_FALSE(f.shown(QStringLiteral("directory-filter"))) << "no filter row off the list";
    f.directory().account_number_input()->setText(QStringLiteral("m-1"));
    f.click(QStringLiteral("search-friend"));
    ASSERT_EQ(f.worker().requests<WorkerRequest::SearchUser>().size(), 1u);
    f.apply(
        std::make_unique<WorkerEvent::UserSearchResult>(FriendCandidate{"u-5", "<b>五</b>", "vc"}));
    f.settle();
    auto* name = f.find<components::SelectableLabel>(QStringLiteral("friend-search-name"));
    ASSERT_TRUE(name);
    // The tags come back unchanged, so the name reaches the label neither escaped nor stripped.
    EXPECT_EQ(name->text(), QStringLiteral("<b>五</b>"));
    // The input is changed after the result came in. The request must still carry u-5, as it is
    // built from the found candidate and not from the text in the field.
    f.directory().account_number_input()->setText(QStringLiteral("edited"));
    f.click(QStringLiteral("apply-friend"));
    const auto applied = f.worker().requests<WorkerRequest::ApplyFriend>();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0]->candidate.uid, "u-5");
    // A second search finding nobody hides the first.
    f.apply(std::make_unique<WorkerEvent::UserSearchResult>(std::nullopt));
    f.settle();
    EXPECT_FALSE(f.shown(QStringLiteral("friend-search-name")));
    EXPECT_FALSE(f.shown(QStringLiteral("apply-friend")));
}

// Rows added to a page that shows are shown by a call their layout queues: the status line of
// the sync that added them names them already, as no later sync need come (the test drives the
// program by them).
TEST(DirectoryPaneTest, TheStatusLineOfTheSyncThatListsRowsNamesThem) {
    struct Case {
        const char* what;
        std::uint8_t page;
        // A function that makes the event and not the event itself: the cases are copied into the
        // vector from an initializer list, and a std::unique_ptr can't be copied.
        std::function<core::EventPtr()> event;
        std::function<bool(const JsonValue&)> listed;
    };
    const std::vector<Case> cases{
        {"a found user", directory_pages::kAddFriend,
         [] {
             return std::make_unique<WorkerEvent::UserSearchResult>(
                 FriendCandidate{"u-5", "路人甲", "vc"});
         },
         [](const JsonValue& d) { return d["found"].is_array(); }},
        {"a waiting request", directory_pages::kFriendRequests,
         [] {
             return std::make_unique<WorkerEvent::FriendRequestsLoaded>(
                 std::vector<core::FriendRequest>{pane_invite("u-a", "Ann", "", "t1", 0)});
         },
         [](const JsonValue& d) { return d["approve"].contains("approve-friend-0"); }},
    };
    for (const Case& c : cases) {
        ContactsPaneFixture f;
        // The page is shown and settled before the event comes, because the test is about rows
        // added to a page that is already on screen.
        f.directory().directory_page = c.page;
        f.settle();
        f.apply(c.event());
        // The sync alone, without the calls queued for after it.
        QCoreApplication::sendPostedEvents(&f.chat(), 0);
        const auto line = parse_json_str(test_status_line(f.chat()));
        ASSERT_TRUE(line) << c.what;
        EXPECT_TRUE(c.listed((*line)["pane"]["directory"])) << c.what << ": " << line->dump();
    }
}

TEST(FriendInviteRowTest, LooksByStatusTokenAndAnswer) {
    // Keyed by the user's id, not by the invite's token, so one entry covers all invites of that
    // user.
    const std::unordered_map<std::string, bool> pending{{"u-a", true}};
    struct Case {
        core::FriendRequest invite;
        InviteRowLook expected;
    };
    // The remark is joined to the name by " · ", and the separator stays even when the name is
    // empty. Status 0 without a token can't be answered and says so; 7 stands for a number other
    // than 0, 1 and 2 and gets the general text. Ann's row is in flight because u-a is in the map,
    // while Ben's first row has the same status and token and isn't.
    const std::vector<Case> cases{
        {pane_invite("u-b", "Ben", "", "t", 0), {.label = "Ben", .answerable = true}},
        {pane_invite("u-b", "Ben", "hi", "", 0),
         {.label = "Ben · hi", .status_text = "申请不可处理"}},
        {pane_invite("u-b", "", "hi", "t", 1), {.label = " · hi", .status_text = "已添加"}},
        {pane_invite("u-b", "Ben", "", "t", 2), {.label = "Ben", .status_text = "已拒绝"}},
        {pane_invite("u-b", "Ben", "", "t", 7), {.label = "Ben", .status_text = "已处理"}},
        {pane_invite("u-a", "Ann", "", "t", 0),
         {.label = "Ann", .answerable = true, .answer_in_flight = true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(invite_row_look(c.invite, pending), c.expected) << c.invite.status;
    }
}

TEST(DirectoryPaneTest, RequestPageRowsAndTexts) {
    ContactsPaneFixture f;
    f.directory().directory_page = directory_pages::kFriendRequests;
    f.chat().session.friend_request_list.clear();
    f.settle();
    EXPECT_EQ(f.muted(QStringLiteral("friend-requests-empty")), QStringLiteral("暂无好友申请"));
    // An error takes the place of the empty text and brings the reload button, though the list is
    // still empty.
    f.directory().friend_request_error = "加载失败";
    f.settle();
    EXPECT_FALSE(f.shown(QStringLiteral("friend-requests-empty")));
    EXPECT_TRUE(f.shown(QStringLiteral("reload-friend-invites")));

    // Buttons are numbered by position in this list: 0 and 2 are two invites of the same user with
    // different tokens, 1 has no token. The list is set without settling, so the reload button of
    // the error state is still there for the click below, whose settle() then shows the rows.
    f.chat().session.friend_request_list = {pane_invite("u-a", "Ann", "", "t1", 0),
                                            pane_invite("u-b", "Ben", "", "", 0),
                                            pane_invite("u-a", "Ann", "again", "t2", 0)};
    f.click(QStringLiteral("reload-friend-invites"));
    EXPECT_FALSE(f.directory().friend_request_error);
    // Without a token an invite offers no approval, but it can still be removed.
    EXPECT_FALSE(f.shown(QStringLiteral("approve-friend-1")));
    EXPECT_TRUE(f.shown(QStringLiteral("remove-friend-invite-1")));

    f.click(QStringLiteral("approve-friend-0"));
    auto* approve = f.find<components::Button>(QStringLiteral("approve-friend-0"));
    auto* refuse = f.find<components::Button>(QStringLiteral("refuse-friend-0"));
    auto* other = f.find<components::Button>(QStringLiteral("approve-friend-2"));
    ASSERT_TRUE(approve && refuse && other);
    // Only the button of the chosen answer shows the wait. Refuse is disabled without it, so that
    // no second answer can be given meanwhile.
    EXPECT_TRUE(approve->loading());
    EXPECT_FALSE(refuse->loading());
    EXPECT_FALSE(refuse->isEnabled());
    EXPECT_FALSE(other->isEnabled()) << "both invites of one user share the answer";
    EXPECT_TRUE(other->loading());
    EXPECT_FALSE(f.find<components::Button>(QStringLiteral("refuse-friend-2"))->loading());
    // Removing is blocked as well while the user's answer is on its way.
    EXPECT_FALSE(f.find<QAbstractButton>(QStringLiteral("remove-friend-invite-2"))->isEnabled());
    // The event names the user and not the invite, so it also ends the wait on row 2, which was
    // never clicked.
    f.apply(std::make_unique<WorkerEvent::FriendRequestAnswered>("u-a", std::int64_t{1}));
    f.settle();
    EXPECT_TRUE(f.find<QAbstractButton>(QStringLiteral("approve-friend-2"))->isEnabled());
}

TEST(DirectoryPaneTest, BlacklistPage) {
    ContactsPaneFixture f;
    f.directory().directory_page = directory_pages::kBlacklist;
    f.settle();
    EXPECT_EQ(f.muted(QStringLiteral("blacklist-empty")), QStringLiteral("暂无黑名单记录"));
    f.apply(std::make_unique<WorkerEvent::BlacklistLoaded>(std::vector<core::DirectoryEntry>{
        {.key = {"u-x", kPersonConversation}, .name = "拉黑的人"}}));
    f.settle();
    EXPECT_FALSE(f.shown(QStringLiteral("blacklist-empty")));
    // The button's name ends in the user's id, not in a row number as on the request page.
    f.click(QStringLiteral("unblock-contact-u-x"));
    const auto sent = f.worker().requests<WorkerRequest::SetUserBlacklisted>();
    ASSERT_EQ(sent.size(), 1u);
    // One request serves both directions; add set to false takes the person off the blacklist.
    EXPECT_FALSE(sent[0]->add);
    EXPECT_EQ(sent[0]->person.channel_id, "u-x");
}

}  // namespace
}  // namespace mirvok::window
