// The utility windows offscreen: each kind's options; one window per kind and page, raised when
// asked again; the slots the release observers clear and the stale ones the others keep; the
// requests that open nothing; a refused creation's status text; the pages prepared on opening
// (nickname, members search, a person's remark); the close button and a conversation switch; the
// members search test.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <functional>
#include <vector>

#include "conversation_fixture.hpp"
#include "mirvok-components/elided_label.hpp"
#include "mirvok-window/settings_window.hpp"
#include "mirvok-window/utility_windows.hpp"

namespace mirvok::window::test {
namespace {

// Exercises the utility windows from request to destruction: a test asks for a UtilityWindowKind,
// lets the event loop run the queued opening, then reads that kind's slot, the session's status
// text, the account panes or the requests the worker accepted. Worker answers are fed back as
// events, so a save or load stays pending until the test applies its reply. Closing is also
// finished by the event loop, so windows are watched through QPointer until they turn null.
// Opening depends on session state (the signed-in id, the open conversation, the role in the
// group), which therefore has to be set before the request.
struct UtilityOptionsCase {
    UtilityWindowKind kind;
    const char* title;
    QSizeF size;
    QSizeF minimum;
};

// Looks only at the computed WindowSetup and opens no window. The details entry takes its title
// and size from the conversation's type: a person gives 用户详情 at 360 x 560, a group 群资料 at 360 x
// 530.
TEST(UtilityWindows, OptionsByKind) {
    const ConversationKey person{"p1", kPersonConversation};
    const ConversationKey group{"g1", kGroupConversation};
    const UtilityOptionsCase cases[] = {
        {utility_kind(UtilityKind::SystemSettings), "系统设置", {360, 560}, {360, 400}},
        {utility_kind(UtilityKind::PersonalSettings), "个人设置", {360, 560}, {360, 400}},
        {utility_kind(UtilityKind::Account, kNicknamePage), "修改昵称", {360, 240}, {320, 210}},
        {utility_kind(UtilityKind::Account, kOwnQrPage), "我的二维码", {360, 380}, {320, 340}},
        {utility_kind(UtilityKind::Account, kLoginDevicesPage), "登录设备", {360, 560}, {360, 400}},
        {utility_kind(UtilityKind::CardDetails), "名片详情", {400, 340}, {360, 300}},
        {utility_kind(UtilityKind::Details, 0, person), "用户详情", {360, 560}, {360, 400}},
        {utility_kind(UtilityKind::Details, 0, group), "群资料", {360, 530}, {340, 400}},
        {utility_kind(UtilityKind::GroupPage, kGroupManagePage, group),
         "群管理",
         {360, 560},
         {360, 400}},
        {utility_kind(UtilityKind::GroupPage, kGroupMembersPage, group),
         "群成员",
         {360, 560},
         {360, 400}},
        {utility_kind(UtilityKind::GroupPage, kGroupInvitePage, group),
         "邀请成员",
         {360, 560},
         {360, 400}},
        {utility_kind(UtilityKind::GroupPage, kGroupQrPage, group),
         "群二维码",
         {360, 560},
         {360, 400}},
    };
    // The expected rectangle comes from the same centred_bounds helper, so the test holds on any
    // screen size. It proves the size and the screen used, not the centring arithmetic.
    const QRectF primary = QGuiApplication::primaryScreen()->geometry();
    for (const UtilityOptionsCase& c : cases) {
        SCOPED_TRACE(c.title);
        const WindowSetup setup = utility_window_setup(c.kind, nullptr);
        ASSERT_TRUE(setup.title_bar && setup.title_bar->title);
        EXPECT_EQ(setup.title_bar->title->toStdString(), c.title);
        EXPECT_TRUE(setup.title_bar->transparent);
        ASSERT_TRUE(setup.bounds && setup.minimum_size);
        EXPECT_EQ(setup.bounds->mode, BoundsMode::Windowed);
        EXPECT_EQ(setup.bounds->rect, centred_bounds(primary, c.size));
        EXPECT_EQ(*setup.minimum_size, c.minimum);
        EXPECT_EQ(setup.kind, WindowKind::Normal);
        EXPECT_TRUE(setup.focus_on_open && setup.show_on_open && setup.resizable &&
                    setup.minimisable);
    }
}

// A match is a plain substring search in the lowered name or the lowered id. For "u42" the name
// "bob" fails but the id "U42", lowered to "u42", matches; an empty term is contained in
// everything.
TEST(UtilityWindows, MembersSearchMatchesLowerCasedNameThenId) {
    struct Case {
        const char* term;
        const char* name;
        const char* id;
        bool matches;
    };
    const Case cases[] = {
        {"", "Anyone", "u1", true},
        {"ali", "ALICE", "u1", true},
        {"u42", "Bob", "U42", true},
        {"bo", "Carol", "u7", false},
        // The term is taken as given: an upper-case term never meets the lowered texts.
        {"ALI", "Alice", "u1", false},
        {"李", "小李", "x", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(contact_matches_query(QString::fromUtf8(c.term), QString::fromUtf8(c.name),
                                        QString::fromUtf8(c.id)),
                  c.matches)
            << c.term << " in " << c.name << " / " << c.id;
    }
}

// The top-level windows now shown with this title.
int utility_windows_titled(const char* title) {
    int count = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // A closed window may still be in Qt's list until it is destroyed; the visibility test
        // leaves it out.
        if (top->isVisible() && top->windowTitle() == QString::fromUtf8(title)) {
            ++count;
        }
    }
    return count;
}

// Adds the two ways of asking for a window to the conversation fixture. open() suits requests that
// must succeed, ask() those that may open nothing and so offer no condition to wait for.
struct UtilityFixture : ConversationFixture {
    UtilityWindowsFeature& utility = chat.features().utility_windows;

    // The nickname tests rely on this name: it is what the page fills in, and saving it again
    // counts as no change.
    UtilityFixture() { chat.session.own_name = "老王"; }

    // Asks for `kind` and waits until its slot shows a window.
    QWidget* open(const UtilityWindowKind& kind) {
        utility.open_utility_window(kind);
        // The result of the wait is ignored. If no window appears in time the method returns null,
        // so callers check the pointer before using it.
        run_until([&] { return utility.utility_window(kind) != nullptr; });
        return utility.utility_window(kind);
    }
    // Asks for `kind` and lets the queued step run; answers the slot's window.
    QWidget* ask(const UtilityWindowKind& kind) {
        utility.open_utility_window(kind);
        // Gives the queued opening a short time to run, so that a null result means the request
        // was refused rather than not yet handled.
        run_briefly();
        return utility.utility_window(kind);
    }
    // Writes the role for kGroup straight into the session. It asks for no render, so a window
    // already open reacts only after something else requests one.
    void role(std::uint8_t role) { chat.session.group_states[kGroup].role = role; }
};

TEST(UtilityWindows, OneWindowPerKindAndPage) {
    UtilityFixture x;
    const UtilityWindowKind settings = utility_kind(UtilityKind::SystemSettings);
    QWidget* first = x.open(settings);
    ASSERT_NE(first, nullptr);
    // The returned widget is the top-level window; the SettingsWindow that knows its kind is a
    // child inside it.
    EXPECT_EQ(first->findChild<SettingsWindow*>()->kind(), settings);
    // Having no parent widget makes it a top-level window of its own, not a child of the main
    // window.
    EXPECT_EQ(first->parentWidget(), nullptr);
    EXPECT_EQ(first->minimumSize(), QSize(360, 400));
    EXPECT_EQ(first->geometry().size(), QSize(360, 560));
    EXPECT_TRUE(first->windowFlags() & Qt::FramelessWindowHint) << "the view draws its title row";

    // Asked again: the open one is raised and no second one opens.
    EXPECT_EQ(x.ask(settings), first);
    EXPECT_EQ(utility_windows_titled("系统设置"), 1);

    // Both requests have the kind Account and differ only in the page, so the page has to be part
    // of what selects a slot.
    const QPointer<QWidget> nickname = x.open(utility_kind(UtilityKind::Account, kNicknamePage));
    const QPointer<QWidget> devices = x.open(utility_kind(UtilityKind::Account, kLoginDevicesPage));
    ASSERT_TRUE(nickname && devices);
    EXPECT_NE(nickname, devices) << "another page opens a window of its own";
    EXPECT_EQ(utility_windows_titled("修改昵称"), 1);
    EXPECT_EQ(utility_windows_titled("登录设备"), 1);
    // Opening the account pages must leave the slot of the settings window as it was.
    EXPECT_EQ(x.utility.utility_window(settings), first);
}

// A closed window can leave its slot in two conditions: emptied by a release observer, or still
// holding the closed window. Both must read as "not open" and both must allow a new window.
TEST(UtilityWindows, ReleasedSlotsAndStaleOnes) {
    UtilityFixture x;
    // Set before the group pages are requested, since a group page can be refused while the role
    // is unknown.
    x.role(core::kGroupRoleMember);
    struct Case {
        const char* name;
        UtilityWindowKind kind;
        // False means the slot still holds the closed window's pointer right after close().
        bool cleared;  // by its release observer
    };
    const Case cases[] = {
        {"system settings", utility_kind(UtilityKind::SystemSettings), true},
        {"card details", utility_kind(UtilityKind::CardDetails), true},
        {"members page", utility_kind(UtilityKind::GroupPage, kGroupMembersPage, kGroup), true},
        {"nickname page", utility_kind(UtilityKind::Account, kNicknamePage), false},
        {"personal settings", utility_kind(UtilityKind::PersonalSettings), false},
        {"invite page", utility_kind(UtilityKind::GroupPage, kGroupInvitePage, kGroup), false},
    };
    x.chat.session.open_conversation = kGroup;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<QWidget> window = x.open(c.kind);
        ASSERT_TRUE(window);
        window->close();
        // Right after the close, before the window goes: its slot was emptied, or it is stale.
        WindowSlot& slot = x.utility.slot(c.kind);
        // Null in both conditions, so open_window() alone cannot tell an emptied slot from a stale
        // one.
        EXPECT_EQ(slot.open_window(), nullptr);
        // take() returns the raw content and empties the slot, which shows the difference. The
        // pointer is stored back so that the reopening below meets the slot exactly as the close
        // left it.
        QWidget* held = slot.take();
        EXPECT_EQ(held == nullptr, c.cleared);
        slot.store(held);
        // Lets the old window be destroyed first, so the fresh one is opened against a slot whose
        // former window is gone.
        ASSERT_TRUE(run_until([&] { return window.isNull(); }));
        // A new request opens a fresh window in the slot.
        QWidget* again = x.open(c.kind);
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(again->isVisible());
        // Takes the window out of its slot before closing it, so no open window is carried into
        // the next row.
        close_secondary_window(x.utility.slot(c.kind).take());
    }
}

// System settings is used because its release observer clears the slot. That observer must clear
// only when the slot still holds its own window.
TEST(UtilityWindows, LateReleaseLeavesTheSuccessorsSlot) {
    UtilityFixture x;
    const UtilityWindowKind settings = utility_kind(UtilityKind::SystemSettings);
    QPointer<QWidget> old_window = x.open(settings);
    ASSERT_TRUE(old_window);
    // The slot now names another window when the old one is released.
    x.utility.slot(settings).take();
    // With the slot emptied by hand, the request cannot find the old window and creates a second
    // one while the first is still open.
    QPointer<QWidget> successor = x.open(settings);
    ASSERT_TRUE(successor);
    ASSERT_NE(old_window, successor);
    old_window->close();
    // An observer that cleared without comparing would have emptied the slot here, and the next
    // request would open a duplicate beside the successor.
    EXPECT_EQ(x.utility.utility_window(settings), successor);
}

// Covers the conditions checked before opening: somebody is signed in, the conversation named is
// the open one, and the role allows the page. The management page needs an administrator or the
// owner, while a plain member may open the members page.
TEST(UtilityWindows, RequestsThatOpenNothing) {
    const ConversationKey other_person{"someone-else", kPersonConversation};
    const ConversationKey other_group{"another-group", kGroupConversation};
    struct Case {
        const char* name;
        UtilityWindowKind kind;
        std::uint8_t role;
        bool signed_in;
        bool opens;
    };
    const Case cases[] = {
        {"details of the open group", utility_kind(UtilityKind::Details, 0, kGroup),
         core::kGroupRoleMember, true, true},
        {"details of another conversation", utility_kind(UtilityKind::Details, 0, other_person),
         core::kGroupRoleMember, true, false},
        {"management page for a plain member",
         utility_kind(UtilityKind::GroupPage, kGroupManagePage, kGroup), core::kGroupRoleMember,
         true, false},
        {"management page for an admin",
         utility_kind(UtilityKind::GroupPage, kGroupManagePage, kGroup),
         core::kGroupRoleAdministrator, true, true},
        {"management page for the owner",
         utility_kind(UtilityKind::GroupPage, kGroupManagePage, kGroup), core::kGroupRoleOwner,
         true, true},
        {"members page for a plain member",
         utility_kind(UtilityKind::GroupPage, kGroupMembersPage, kGroup), core::kGroupRoleMember,
         true, true},
        {"group QR page without a known role",
         utility_kind(UtilityKind::GroupPage, kGroupQrPage, kGroup), core::kGroupRoleUnknown, true,
         false},
        {"a page of another group",
         utility_kind(UtilityKind::GroupPage, kGroupInvitePage, other_group), core::kGroupRoleOwner,
         true, false},
        {"system settings signed out", utility_kind(UtilityKind::SystemSettings),
         core::kGroupRoleOwner, false, false},
    };
    // Each row builds its own fixture, so a window opened or a role set by one row cannot decide
    // the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UtilityFixture x;
        x.chat.session.open_conversation = kGroup;
        x.role(c.role);
        if (!c.signed_in) {
            // An empty own id is what counts as signed out. The owner role stays set in that row,
            // so the refusal can come only from the missing id.
            x.chat.session.own_user_id.clear();
        }
        // Cleared just before the request, so any text found afterwards was written by it.
        x.chat.session.status_text.clear();
        QWidget* opened = c.opens ? x.open(c.kind) : x.ask(c.kind);
        EXPECT_EQ(opened != nullptr, c.opens);
        EXPECT_EQ(x.chat.session.status_text, "") << "a refused request shows nothing";
    }
}

TEST(UtilityWindows, RefusedCreationShowsTheKindsTitle) {
    UtilityFixture x;
    int tries = 0;
    // Replaces the function that creates the window. It counts its calls, which shows that the
    // creation was attempted and not skipped by an earlier check.
    x.utility.creation = [&](const WindowSetup&) -> expected<std::unique_ptr<QWidget>, QString> {
        ++tries;
        return unexpected(QStringLiteral("窗口系统拒绝"));
    };
    const UtilityWindowKind settings = utility_kind(UtilityKind::SystemSettings);
    x.utility.open_utility_window(settings);
    // The creation runs in a queued step, so the count is still 0 when open_utility_window
    // returns.
    ASSERT_TRUE(run_until([&] { return tries == 1; }));
    // The text joins the kind's title and the reason returned by the creation: 无法打开 + 系统设置 + ：+
    // 窗口系统拒绝.
    EXPECT_EQ(x.chat.session.status_text, "无法打开系统设置：窗口系统拒绝");
    // A failed creation must leave the slot empty; otherwise a later request could take it for an
    // opened window.
    EXPECT_EQ(x.utility.slot(settings).take(), nullptr);

    x.utility.creation = create_secondary_window;
    EXPECT_NE(x.open(settings), nullptr) << "the next request opens";
}

TEST(UtilityWindows, NicknamePageTakesTheNameAndEnterSaves) {
    UtilityFixture x;
    // The input belongs to the directory feature and exists before the page opens, so earlier
    // typing would survive unless opening replaces it.
    QLineEdit* input = x.chat.features().directory.nickname_input();
    input->setText("old typing");
    ASSERT_NE(x.open(utility_kind(UtilityKind::Account, kNicknamePage)), nullptr);
    EXPECT_EQ(input->text(), "老王");
    EXPECT_EQ(input->cursorPosition(), 2) << "the caret stands after the name";

    // Drops the requests made so far, so that kinds() holds only what the keys below cause.
    x.f.worker().clear();
    // The spaces are there on purpose: the saved name is expected without them.
    input->setText("  新名字 ");
    // Ctrl+Enter is the input's secondary Enter: it saves nothing.
    QTest::keyClick(input, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(x.kinds().empty());
    QTest::keyClick(input, Qt::Key_Return);
    const auto saved = x.f.worker().requests<WorkerRequest::SaveProfileName>();
    ASSERT_EQ(saved.size(), 1U);
    EXPECT_EQ(std::get<core::ProfileNameChange>(saved[0]->change).name, "新名字");
    EXPECT_EQ(x.chat.features().account.panes.name_being_saved, "新名字");
    // name_being_saved is still set because no answer has been applied, and that blocks a second
    // request.
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_EQ(x.kinds().size(), 1U) << "nothing more while a name is being saved";
}

// The typed text is trimmed before it is checked, so three spaces count as empty and " 老王 " equals
// the current name. An unchanged name closes the page without a request. A full queue leaves
// name_being_saved unset, so the user can try again.
TEST(UtilityWindows, NicknameSaveChecks) {
    struct Case {
        const char* name;
        const char* typed;
        bool refuse;
        bool posted;
        const char* error;
        bool closes;
    };
    const Case cases[] = {
        {"empty", "   ", false, false, "请输入 1 至 20 个字符的昵称", false},
        {"21 characters", "一二三四五六七八九十一二三四五六七八九十一", false, false,
         "请输入 1 至 20 个字符的昵称", false},
        {"20 characters", "一二三四五六七八九十一二三四五六七八九十", false, true, "", false},
        {"the current name", " 老王 ", false, false, "", true},
        {"queue full", "小王", true, false, "后台任务繁忙，请重试", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UtilityFixture x;
        const UtilityWindowKind page = utility_kind(UtilityKind::Account, kNicknamePage);
        QPointer<QWidget> window = x.open(page);
        ASSERT_TRUE(window);
        x.f.worker().clear();
        // Makes the worker refuse this one kind, as a full queue would; the page must then report
        // an error and stay open.
        if (c.refuse) {
            x.refuse({K::SaveProfileName});
        }
        x.chat.features().directory.nickname_input()->setText(QString::fromUtf8(c.typed));
        // Calls the save directly, so the rows test its checks apart from the key handling.
        x.utility.save_profile_name();
        const std::vector<K> accepted = x.f.worker().accepted_kinds();
        EXPECT_EQ(std::ranges::count(accepted, K::SaveProfileName), c.posted ? 1 : 0);
        EXPECT_EQ(x.chat.features().account.panes.name_being_saved.has_value(), c.posted);
        EXPECT_EQ(x.chat.features().account.panes.name_save_error, c.error);
        if (c.closes) {
            EXPECT_TRUE(run_until([&] { return window.isNull(); }));
        } else {
            // There is no event to wait for when the page should stay, so the loop runs briefly to
            // give a wrongly queued close the chance to show.
            run_briefly();
            EXPECT_FALSE(window.isNull());
        }
    }
}

TEST(UtilityWindows, MembersPageEmptiesTheSearchAndTypingScrollsToTheTop) {
    UtilityFixture x;
    x.chat.session.open_conversation = kGroup;
    x.role(core::kGroupRoleMember);
    QLineEdit* search = x.utility.member_filter_input();
    // Text left from an earlier search; opening the page has to empty it or the list would start
    // out filtered.
    search->setText("zhang");
    QWidget* window = x.open(utility_kind(UtilityKind::GroupPage, kGroupMembersPage, kGroup));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(search->text(), "");
    EXPECT_EQ(search->cursorPosition(), 0);

    auto* view = window->findChild<SettingsWindow*>();
    // A body taller than the window, scrolled down.
    view->body_scroll()->widget()->setMinimumHeight(3000);
    // The scroll bar gets its range only when the layout has run. Before that its maximum is 0 and
    // setValue(500) would be clamped to 0.
    ASSERT_TRUE(run_until([&] { return view->body_scroll()->verticalScrollBar()->maximum() > 0; }));
    view->body_scroll()->verticalScrollBar()->setValue(500);
    // Confirms the scroll really happened, without which the final check for 0 would pass for
    // nothing.
    ASSERT_EQ(view->body_scroll()->verticalScrollBar()->value(), 500);
    search->setText("li");
    // Read directly after setText, so the jump to the top must be made while the text change is
    // handled, not in a later event.
    EXPECT_EQ(view->body_scroll()->verticalScrollBar()->value(), 0);
}

TEST(UtilityWindows, PersonDetailsTakeTheContactsRemark) {
    struct Case {
        const char* name;
        std::optional<std::string> remark;
        bool listed;
        const char* expected;
    };
    const Case cases[] = {
        {"with a remark", "同事小张", true, "同事小张"},
        {"without a remark", std::nullopt, true, ""},
        {"not a contact", "ignored", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UtilityFixture x;
        core::DirectoryEntry group_entry;
        // A group with the person's channel id is listed first. A lookup by id alone would take
        // its remark, so the conversation type must be compared too.
        group_entry.key = ConversationKey{kPeer.channel_id, kGroupConversation};
        group_entry.remark = "a group of the same id";
        x.chat.session.directory_entries.push_back(group_entry);
        // When this is false the row's remark is not used at all: only the group entry is in the
        // directory, and the field must come out empty.
        if (c.listed) {
            core::DirectoryEntry entry;
            entry.key = kPeer;
            entry.remark = c.remark;
            x.chat.session.directory_entries.push_back(entry);
        }
        QLineEdit* remark = x.chat.features().directory.friend_remark_input();
        // Must be replaced even when there is no remark, or one person's text would appear in the
        // details of another.
        remark->setText("left over");
        ASSERT_NE(x.open(utility_kind(UtilityKind::Details, 0, kPeer)), nullptr);
        EXPECT_EQ(remark->text().toStdString(), c.expected);
    }
}

TEST(UtilityWindows, CloseButtonAndConversationSwitch) {
    UtilityFixture x;
    x.role(core::kGroupRoleMember);
    const UtilityWindowKind settings = utility_kind(UtilityKind::SystemSettings);
    QPointer<QWidget> window = x.open(settings);
    ASSERT_TRUE(window);
    auto* close = window->findChild<QAbstractButton*>("utility-window-close");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->toolTip(), "关闭窗口");
    close->click();
    // The close is put off until the click has been handled, so the button is not destroyed inside
    // its own click.
    EXPECT_TRUE(window->isVisible()) << "it closes after the current event, not inside it";
    EXPECT_TRUE(run_until([&] { return window.isNull(); }));

    QPointer<QWidget> kept = x.open(settings);
    // Details open only for the open conversation, so this also relies on kPeer being open when
    // the fixture is ready.
    QPointer<QWidget> details = x.open(utility_kind(UtilityKind::Details, 0, kPeer));
    ASSERT_TRUE(kept && details);
    x.chat.select_conversation(kGroup, false, true);
    EXPECT_TRUE(run_until([&] { return details.isNull(); })) << "a switch closes the details";
    // The switch empties the slot as well as closing the window, so no stale pointer remains for
    // these details.
    EXPECT_EQ(x.utility.slot(utility_kind(UtilityKind::Details, 0, kPeer)).take(), nullptr);
    EXPECT_EQ(x.utility.utility_window(settings), kept) << "the settings stay open";

    // kGroup is the open conversation since the switch above, and the member role set at the start
    // allows this page.
    QPointer<QWidget> members =
        x.open(utility_kind(UtilityKind::GroupPage, kGroupMembersPage, kGroup));
    ASSERT_TRUE(members);
    x.chat.select_conversation(kPeer, false, true);
    EXPECT_TRUE(run_until([&] { return members.isNull(); })) << "and the group pages";
}

// Two separate routes must both close every utility window. One account page and one window of
// another kind are opened, so closing a single slot would not be enough.
TEST(UtilityWindows, SigningOutAndHidingTheWindowCloseThemAll) {
    for (const bool sign_out : {true, false}) {
        SCOPED_TRACE(sign_out ? "signing out" : "hiding the main window");
        UtilityFixture x;
        const QPointer<QWidget> settings = x.open(utility_kind(UtilityKind::SystemSettings));
        const QPointer<QWidget> nickname =
            x.open(utility_kind(UtilityKind::Account, kNicknamePage));
        ASSERT_TRUE(settings && nickname);
        if (sign_out) {
            // Signs out the way the worker reports it, through an event, rather than by clearing
            // the id in the session.
            x.f.apply(std::make_unique<WorkerEvent::LoggedOut>());
        } else {
            x.chat.hide_to_tray();
        }
        EXPECT_TRUE(run_until([&] { return settings.isNull() && nickname.isNull(); }));
    }
}

// The save stays pending until a loaded profile carries the very name that was sent. Closing on
// the first profile to arrive would take an older answer for the confirmation.
TEST(UtilityWindows, NicknamePageClosesOnceTheProfileConfirmsTheName) {
    UtilityFixture x;
    const UtilityWindowKind page = utility_kind(UtilityKind::Account, kNicknamePage);
    QPointer<QWidget> window = x.open(page);
    ASSERT_TRUE(window);
    x.chat.features().directory.nickname_input()->setText("新名字");
    x.utility.save_profile_name();
    AccountPanes& panes = x.chat.features().account.panes;
    ASSERT_EQ(panes.name_being_saved, "新名字");

    // Another name (an earlier load answering late): the save still waits, the page stays.
    x.f.apply(std::make_unique<WorkerEvent::OwnProfileLoaded>("老王", "1001", 0));
    // Lets a wrongly queued close take effect before the page is checked to be still there.
    run_briefly();
    EXPECT_EQ(panes.name_being_saved, "新名字");
    EXPECT_FALSE(window.isNull());

    x.f.apply(std::make_unique<WorkerEvent::OwnProfileLoaded>("新名字", "1001", 0));
    EXPECT_FALSE(panes.name_being_saved);
    // Read before the event loop runs. A nickname window closed by the user leaves its slot stale,
    // so here the confirmation itself must have emptied it.
    EXPECT_EQ(x.utility.slot(page).take(), nullptr) << "its slot emptied";
    EXPECT_TRUE(run_until([&] { return window.isNull(); }));
}

// Opening a page may post one first load, depending on the page and on what is already held.
// Accepted, the page shows that it is loading; refused, it shows an error instead of waiting for
// an answer that will not come.
TEST(UtilityWindows, FirstLoadsAcceptedAndRefused) {
    struct Case {
        const char* name;
        UtilityWindowKind kind;
        bool refuse;
        bool qr_held;
        // The accepted first loads in order. A refused one does not appear, so the refused rows
        // expect an empty list.
        std::vector<K> posted;
        std::function<void(UtilityFixture&)> check;
    };
    const Case cases[] = {
        {"personal settings",
         utility_kind(UtilityKind::PersonalSettings),
         false,
         false,
         {K::LoadOwnProfile},
         [](UtilityFixture& x) { EXPECT_EQ(x.chat.session.status_text, ""); }},
        {"personal settings refused",
         utility_kind(UtilityKind::PersonalSettings),
         true,
         false,
         {},
         [](UtilityFixture& x) {
             EXPECT_EQ(x.chat.session.status_text, "后台任务繁忙，请稍后重试");
         }},
        {"nickname page",
         utility_kind(UtilityKind::Account, kNicknamePage),
         false,
         false,
         {},
         [](UtilityFixture& x) { EXPECT_EQ(x.chat.features().account.panes.name_save_error, ""); }},
        {"own QR code",
         utility_kind(UtilityKind::Account, kOwnQrPage),
         false,
         false,
         {K::LoadOwnQrCode},
         [](UtilityFixture& x) { EXPECT_TRUE(x.chat.features().account.panes.own_qr_loading); }},
        {"own QR code refused",
         utility_kind(UtilityKind::Account, kOwnQrPage),
         true,
         false,
         {},
         [](UtilityFixture& x) {
             EXPECT_FALSE(x.chat.features().account.panes.own_qr_loading);
             EXPECT_EQ(x.chat.features().account.panes.own_qr_error, "后台任务繁忙，请重试");
         }},
        {"own QR code held",
         utility_kind(UtilityKind::Account, kOwnQrPage),
         false,
         true,
         {},
         [](UtilityFixture& x) { EXPECT_FALSE(x.chat.features().account.panes.own_qr_loading); }},
        {"login devices",
         utility_kind(UtilityKind::Account, kLoginDevicesPage),
         false,
         false,
         {K::LoadLoginDevices},
         [](UtilityFixture& x) {
             EXPECT_EQ(x.chat.features().account.panes.device_list, DeviceListPhase::Loading);
         }},
        {"login devices refused",
         utility_kind(UtilityKind::Account, kLoginDevicesPage),
         true,
         false,
         {},
         [](UtilityFixture& x) {
             EXPECT_EQ(x.chat.features().account.panes.device_list, DeviceListPhase::Failed);
             EXPECT_EQ(x.chat.features().account.panes.device_list_error, "后台任务繁忙，请重试");
         }},
        {"system settings",
         utility_kind(UtilityKind::SystemSettings),
         false,
         false,
         {},
         [](UtilityFixture&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UtilityFixture x;
        AccountPanes& panes = x.chat.features().account.panes;
        // Opening the nickname page has to clear this error from an earlier attempt; its row
        // expects an empty text.
        panes.name_save_error = "left over";
        if (c.qr_held) {
            // An image already in the panes makes the load unnecessary, so the page must post
            // nothing and must not show itself as loading.
            panes.own_qr_image = QImage(8, 8, QImage::Format_RGB32);
        }
        if (c.refuse) {
            x.refuse({K::LoadOwnProfile, K::LoadOwnQrCode, K::LoadLoginDevices});
        }
        // The personal settings row expects this text to be gone after an accepted load, and the
        // refused row expects it replaced.
        x.chat.session.status_text = "old";
        ASSERT_NE(x.open(c.kind), nullptr);
        std::vector<K> first_loads;
        // Keeps only the three first-load kinds, because the worker's record is not cleared here
        // and may hold other requests.
        for (const K kind : x.f.worker().accepted_kinds()) {
            if (kind == K::LoadOwnProfile || kind == K::LoadOwnQrCode ||
                kind == K::LoadLoginDevices) {
                first_loads.push_back(kind);
            }
        }
        EXPECT_EQ(first_loads, c.posted);
        c.check(x);
    }
}

TEST(UtilityWindows, HeaderTitleAndTheDevicesRefresh) {
    struct Case {
        const char* name;
        UtilityWindowKind kind;
        // Null stands for a header without a title label; the title box and the close button are
        // expected all the same.
        const char* title;  // none: no title text
        bool refresh;
    };
    const Case cases[] = {
        {"system settings", utility_kind(UtilityKind::SystemSettings), "系统设置", false},
        {"nickname", utility_kind(UtilityKind::Account, kNicknamePage), "修改昵称", false},
        {"own QR code", utility_kind(UtilityKind::Account, kOwnQrPage), "我的二维码", false},
        {"login devices", utility_kind(UtilityKind::Account, kLoginDevicesPage), "登录设备", true},
        {"a group's details", utility_kind(UtilityKind::Details, 0, kGroup), nullptr, false},
        {"card details", utility_kind(UtilityKind::CardDetails), nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UtilityFixture x;
        // Needed by the group details row, as details of a conversation that is not open are
        // refused.
        x.chat.session.open_conversation = kGroup;
        QWidget* window = x.open(c.kind);
        ASSERT_NE(window, nullptr);
        auto* header_title = window->findChild<QWidget*>("title-box");
        ASSERT_NE(header_title, nullptr);
        // dynamic_cast on a null pointer gives null, so a missing child and a child of another
        // type both end as a null label.
        auto* label = dynamic_cast<components::ElidedLabel*>(
            header_title->findChild<QWidget*>(QStringLiteral("title")));
        if (c.title == nullptr) {
            EXPECT_EQ(label, nullptr);
        } else {
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text().toStdString(), c.title);
        }
        EXPECT_NE(window->findChild<QAbstractButton*>("utility-window-close"), nullptr);
        auto* refresh = window->findChild<QAbstractButton*>("refresh-login-devices");
        EXPECT_EQ(refresh != nullptr, c.refresh);
        if (refresh != nullptr) {
            EXPECT_EQ(refresh->toolTip(), "刷新设备列表");
        }
    }
}

// Opening the page starts a load of its own. That load has to be answered first, or the refresh
// button would still be disabled and the clicks would do nothing.
TEST(UtilityWindows, DevicesRefreshPostsOneLoadWhileBusy) {
    UtilityFixture x;
    QWidget* window = x.open(utility_kind(UtilityKind::Account, kLoginDevicesPage));
    ASSERT_NE(window, nullptr);
    auto* refresh = window->findChild<QAbstractButton*>("refresh-login-devices");
    ASSERT_NE(refresh, nullptr);
    x.f.apply(std::make_unique<WorkerEvent::LoginDevicesLoaded>(std::vector<core::LoginDevice>{}));
    ASSERT_TRUE(run_until([&] { return refresh->isEnabled(); }));
    x.f.worker().clear();
    refresh->click();
    // The event loop does not run between the two clicks, so the second has to be stopped by the
    // loading state itself and not by a later render that disables the button.
    refresh->click();
    EXPECT_EQ(std::ranges::count(x.f.worker().accepted_kinds(), K::LoadLoginDevices), 1);
    EXPECT_TRUE(run_until([&] { return !refresh->isEnabled(); })) << "disabled while loading";
}

TEST(UtilityWindows, ReconnectReloadsTheOpenDevicesPageOnce) {
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "page open" : "page closed by the user");
        UtilityFixture x;
        QPointer<QWidget> window = x.open(utility_kind(UtilityKind::Account, kLoginDevicesPage));
        ASSERT_TRUE(window);
        // Answers the load made on opening in both rows; while it was pending, a reload on
        // reconnecting could be held back as already running.
        x.f.apply(
            std::make_unique<WorkerEvent::LoginDevicesLoaded>(std::vector<core::LoginDevice>{}));
        if (!open) {
            window->close();
            // Waits until the window is gone, so the reconnect finds no devices page and has
            // nothing to reload.
            ASSERT_TRUE(run_until([&] { return window.isNull(); }));
        }
        x.chat.session.connection_state = 1;
        x.f.worker().clear();
        x.f.apply(std::make_unique<WorkerEvent::ConnectionState>(
            static_cast<std::int32_t>(session::kConnected)));
        // The same state reported a second time must not add another load, so the count stays at 1
        // with the page open and at 0 without it.
        x.f.apply(std::make_unique<WorkerEvent::ConnectionState>(
            static_cast<std::int32_t>(session::kConnected)));
        const std::vector<K> accepted = x.f.worker().accepted_kinds();
        EXPECT_EQ(std::ranges::count(accepted, K::LoadLoginDevices), open ? 1 : 0);
    }
}

// Both pages belong to the same group, but only management depends on the higher role, so a change
// of role must close one and leave the other.
TEST(UtilityWindows, LosingTheAdminRoleClosesManagementNotMembers) {
    UtilityFixture x;
    x.chat.session.open_conversation = kGroup;
    x.role(core::kGroupRoleAdministrator);
    QPointer<QWidget> manage =
        x.open(utility_kind(UtilityKind::GroupPage, kGroupManagePage, kGroup));
    QPointer<QWidget> members =
        x.open(utility_kind(UtilityKind::GroupPage, kGroupMembersPage, kGroup));
    ASSERT_TRUE(manage && members);
    x.role(core::kGroupRoleMember);
    // The role was written straight into the session, which notifies nobody; the render is what
    // makes the window compare the open pages with the new role.
    x.chat.request_render();
    EXPECT_TRUE(run_until([&] { return manage.isNull(); }));
    // The management page is already gone at this point. The extra run gives a mistaken close of
    // the members page time to happen before it is checked.
    run_briefly();
    EXPECT_FALSE(members.isNull());
    EXPECT_TRUE(members->isVisible());
}

TEST(UtilityWindows, RailSettingsTabAndOwnAvatarOpenTheirWindows) {
    UtilityFixture x;
    x.chat.session.connection_state = session::kConnected;
    // Real mouse events need a shown window with laid-out children, so the main window is sized,
    // shown and waited for before the rail is used.
    x.f.window->resize(1000, 700);
    x.f.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(x.f.window.get()));
    auto* tab = x.f.window->findChild<QAbstractButton*>("open-settings");
    auto* avatar = x.f.window->findChild<QWidget*>("profile-settings");
    ASSERT_TRUE(tab && avatar);
    ASSERT_TRUE(run_until([&] { return tab->isVisible() && avatar->isVisible(); }));
    tab->click();
    // The predicate returns the window pointer itself; non-null counts as true, so the wait ends
    // once the slot shows a window.
    EXPECT_TRUE(run_until(
        [&] { return x.utility.utility_window(utility_kind(UtilityKind::SystemSettings)); }));
    // A right click on the avatar opens nothing; a left click opens the personal settings.
    const UtilityWindowKind personal = utility_kind(UtilityKind::PersonalSettings);
    QTest::mouseClick(avatar, Qt::RightButton);
    // Without running the loop the check for null would pass even if the right click had queued an
    // opening.
    run_briefly();
    EXPECT_EQ(x.utility.utility_window(personal), nullptr);
    QTest::mouseClick(avatar, Qt::LeftButton);
    EXPECT_TRUE(run_until([&] { return x.utility.utility_window(personal) != nullptr; }));
    EXPECT_EQ(utility_windows_titled("个人设置"), 1);
}

}  // namespace
}  // namespace mirvok::window::test
