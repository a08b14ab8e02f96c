// The signed-in workspace: the layout decision, the rail, the left pane's drag, Escape, the
// message pane's body states and the conversation pane's header, texts, footer and refresh, on
// a window with the fake worker; screenshots of the whole workspace.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>

#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/elided_label.hpp"
#include "mirvok-components/icons.hpp"
#include "mirvok-components/kit.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok-window/chat/conversation_list.hpp"
#include "mirvok-window/chat/conversation_pane.hpp"
#include "mirvok-window/chat/message_pane.hpp"
#include "mirvok-window/chat/message_pane_body.hpp"
#include "mirvok-window/chat/nav_rail.hpp"
#include "mirvok-window/chat/workspace.hpp"
#include "mirvok-window/settings/appearance.hpp"
#include "mirvok-window/window_features.hpp"
#include "mirvok-window/window_shell.hpp"
#include "testing/build_paths.hpp"
#include "window_fixture.hpp"

namespace mirvok::window::test {
namespace {

using components::Button;
using components::ElidedLabel;
using components::SelectableLabel;
using components::TextBlock;

// Builds the layout's input with only the fields the tables vary. An empty `dragged` means the
// user has not moved the edge, which is different from any number, since the default width then
// follows the window.
WorkspaceInputs inputs(float width, bool open = false, std::optional<float> dragged = {},
                       bool search = false, std::uint8_t nav = 0, std::uint8_t page = 0) {
    WorkspaceInputs in;
    in.viewport_width = width;
    in.conversation_open = open;
    in.dragged_width = dragged;
    in.message_search_open = search;
    in.nav_view = nav;
    in.directory_page = page;
    return in;
}

// Checks the layout as plain arithmetic, with no window. The rows sit on both sides of each
// threshold: 539 and 540 for the narrow form, 155 and 156 for icon only, 999 and 1000 for side
// room.
TEST(WorkspaceLayoutRule, WidthsPanesAndRoom) {
    struct Case {
        const char* name;
        WorkspaceInputs in;
        float list_width;
        // `narrow` depends on the width alone, while `compact_chat` also needs an open
        // conversation with neither the contacts tab nor the search in front of it.
        bool narrow, icon_only, compact_chat, side_room;
    };
    // With a rem of 16, 16.5 rem is 264 and 13.5 rem is 216. The upper bound is the width less 64,
    // 5 and 300, so 539 gives 170, 540 gives 171 and 560 gives 191. A drag to 40 stops at 64, or
    // at 168 while the search or the add-friend page needs the room. At 1000 wide, a list of 400
    // leaves 1000 - 64 - 5 - 400 = 531 for the messages.
    const Case cases[] = {
        {"539 open: the message pane instead of the list", inputs(539, true), 170, true, false,
         true, false},
        {"540 open: both panes", inputs(540, true), 171, false, false, false, false},
        {"539 nothing open: the list fills", inputs(539), 170, true, false, false, false},
        {"539 open on the contacts tab: the list", inputs(539, true, {}, false, 1), 170, true,
         false, false, false},
        {"539 open with the search: the list", inputs(539, true, {}, true), 170, true, false, false,
         false},
        {"1200: 16.5 rem", inputs(1200), 264, false, false, false, true},
        {"870: 13.5 rem", inputs(870), 216, false, false, false, false},
        {"dragged to 40: icon only at 64", inputs(1200, false, 40), 64, false, true, false, true},
        {"dragged to 40 with the search open: 168", inputs(1200, false, 40, true), 168, false,
         false, false, false},
        {"dragged to 40 on the add-friend page: 168", inputs(1200, false, 40, false, 1, 1), 168,
         false, false, false, true},
        {"dragged to 155: icon only", inputs(1200, false, 155), 155, false, true, false, true},
        {"dragged to 156: not icon only", inputs(1200, false, 156), 156, false, false, false, true},
        {"much too small, dragged: the bound", inputs(560, false, 500), 191, false, false, false,
         false},
        {"999: never side room", inputs(999), 264, false, false, false, false},
        {"1000 with 264: room", inputs(1000), 264, false, false, false, true},
        {"1000 dragged to 400: 531 left, no room", inputs(1000, false, 400), 400, false, false,
         false, false},
    };
    for (const Case& c : cases) {
        const WorkspaceLayout l = workspace_layout(c.in);
        EXPECT_FLOAT_EQ(l.list_width, c.list_width) << c.name;
        EXPECT_EQ(l.narrow, c.narrow) << c.name;
        EXPECT_EQ(l.icon_only, c.icon_only) << c.name;
        EXPECT_EQ(l.compact_chat, c.compact_chat) << c.name;
        EXPECT_EQ(l.side_room, c.side_room) << c.name;
    }
    // The upper bound is raised to the lower one before clamping: W - 4 rem - 5 - 300 < 168.
    const WorkspaceLayout tiny = workspace_layout(inputs(300));
    // The formula gives 300 - 64 - 5 - 300 = -69 here, so the bound reported is the raised one.
    EXPECT_FLOAT_EQ(tiny.max_list_width, 168);
    EXPECT_FLOAT_EQ(tiny.list_width, 168);
    // 600 - 64 - 5 - 300 = 231, which is above 168 and so stands as computed.
    const WorkspaceLayout small = workspace_layout(inputs(600, false, 400));
    EXPECT_FLOAT_EQ(small.max_list_width, 231);
    // The bound would be 31, so it is raised to 168 and the drag to 500 is cut down to that.
    EXPECT_FLOAT_EQ(workspace_layout(inputs(400, false, 500)).list_width, 168);
}

// A signed-in window shown at a chosen width, with three listed conversations.
struct Shown {
    // Must stay declared before `chat`: members are initialized in this order, and `chat` is a
    // reference obtained from the fixture.
    WindowFixture f;
    ChatWindow& chat;

    explicit Shown(int width = 1200, int height = 700) : chat(f.open()) {
        // The tests address the conversations by this order: row 0 is the peer chat, row 1 the
        // group and row 2 the third one.
        f.sign_in({kPeer, kGroup, {"third", kPersonConversation}});
        chat.session.own_name = "我";
        chat.session.conversation_rows[0].title = "小王";
        chat.session.conversation_rows[1].title = "项目群";
        chat.session.conversation_rows[2].title = "Alice";
        chat.session.connection_state = session::kConnected;
        f.window->resize(width, height);
        f.window->show();
        settle();
        // Drops whatever opening, signing in and the first renders posted, so that a test's
        // `kinds()` lists only what its own actions asked for. It has to come after `settle`.
        f.worker().clear();
    }
    // Brings the widgets in line with state a test has set directly. Call it between such a change
    // and any check of a widget; checks of the state itself don't need it.
    void settle() {
        chat.request_render();
        // Handling one event can queue another, such as a layout pass after a render, so the queue
        // is run several times. The count is fixed and nothing here waits for a timer or an
        // answer.
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::processEvents();
        }
    }
    Workspace& workspace() { return chat.shell()->workspace(); }
    template <class W>
    W* find(const char* name) {
        // Searches the whole tree under the window and gives null when no widget has both the type
        // and the name, so callers that use the result directly rely on its being built.
        return f.window->findChild<W*>(QString::fromUtf8(name));
    }
    // Asks whether the widget would show within the window, so a hidden ancestor counts as hidden.
    // It answers false for a widget that doesn't exist as well as for a hidden one.
    bool shown(const char* name) {
        auto* widget = find<QWidget>(name);
        return widget != nullptr && widget->isVisibleTo(f.window.get());
    }
    // Sends the key straight to the workspace, whichever widget has the focus. Qt passes an
    // ignored key event on to the parents, so false means that nobody up to the window took it.
    // Shift is held to show that a modifier doesn't keep Escape from working.
    bool escape() {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::ShiftModifier);
        QApplication::sendEvent(&workspace(), &key);
        return key.isAccepted();
    }
    // Renders the window into a PNG in the artifacts folder, which is created if needed. The check
    // covers the writing alone; the picture isn't compared with anything.
    void save(const QString& name) {
        QDir().mkpath(QString::fromStdString(mirvok::testing::artifacts_dir().string()));
        EXPECT_TRUE(f.window->grab().save(
            QString::fromStdString(mirvok::testing::artifacts_dir().string()) + "/" + name +
            ".png"));
    }
};

TEST(Workspace, RailTabsAndTheContactsDot) {
    Shown s;
    EXPECT_EQ(s.find<QWidget>("navigation-rail")->width(), 64);
    // The tabs are looked up once and used after several renders, so they must be updated in
    // place, not rebuilt.
    auto* chats = s.find<NavTab>("nav-chats");
    auto* contacts = s.find<NavTab>("nav-contacts");
    auto* settings = s.find<NavTab>("open-settings");
    EXPECT_EQ(chats->size(), QSize(40, 40));
    EXPECT_TRUE(chats->selected());
    EXPECT_FALSE(contacts->selected());
    EXPECT_EQ(chats->toolTip(), "消息");
    EXPECT_EQ(settings->accessibleName(), "系统设置");

    struct Case {
        std::uint64_t status;
        const char* token;
        bool marked;
    };
    // The dot needs both a status of 0 and a token: a request without a token or with status 1
    // leaves the tab plain. The marked case comes first, so the later ones also show the dot going
    // away.
    for (const Case c : {Case{0, "tok", true}, Case{0, "", false}, Case{1, "tok", false}}) {
        core::FriendRequest request;
        request.to_uid = "u";
        request.token = c.token;
        request.status = c.status;
        // Replaces the list, so each case is judged on its single request.
        s.chat.session.friend_request_list = {request};
        s.settle();
        EXPECT_EQ(contacts->toolTip().toStdString(),
                  c.marked ? "通讯录，有待处理好友申请" : "通讯录");
        EXPECT_EQ(contacts->accessibleName(), contacts->toolTip());
        // Asked relative to the tab, so the answer concerns the dot's own state and not the rest
        // of the window.
        EXPECT_EQ(contacts->findChild<QWidget*>("status-dot")->isVisibleTo(contacts), c.marked);
    }
    const QWidget* dot = contacts->findChild<QWidget*>("status-dot");
    // The tab is 40 wide; 4 of margin and 8 of dot put the left edge at 28, with the same margin
    // of 4 at the top. The dot is hidden after the last case, but it keeps its geometry.
    EXPECT_EQ(dot->geometry(), QRect(40 - 4 - 8, 4, 8, 8));
}

TEST(Workspace, ContactsTabLoadsTheDirectoryOnce) {
    struct Case {
        // Kinds the fake worker turns down. A refused command still appears in `kinds()`, which is
        // why the lists below include it.
        std::set<K> refused;
        std::vector<K> posted;
        std::uint8_t state;
        bool friend_requests_stale;
    };
    // The refusals differ in effect. A refused directory refresh stops the sequence and marks the
    // load failed, with nothing more posted. Refused friend requests are only noted as failed, and
    // the blacklist is still asked for.
    const Case cases[] = {
        {{},
         {K::RefreshDirectory, K::LoadFriendRequests, K::LoadBlacklist},
         directory_load::kRequested,
         false},
        {{K::LoadFriendRequests},
         {K::RefreshDirectory, K::LoadFriendRequests, K::LoadBlacklist},
         directory_load::kRequested,
         true},
        {{K::RefreshDirectory}, {K::RefreshDirectory}, directory_load::kFailed, false},
    };
    for (const Case& c : cases) {
        Shown s;
        // Set before the click, because the commands are posted, and turned down, as a result of
        // it.
        s.f.worker().script.refused_kinds = c.refused;
        s.find<NavTab>("nav-contacts")->click();
        s.settle();
        EXPECT_EQ(s.f.worker().kinds(), c.posted);
        EXPECT_EQ(s.chat.features().directory.directory_load_state, c.state);
        EXPECT_EQ(s.chat.features().account.connection.friend_requests_load_failed,
                  c.friend_requests_stale);
        // The tab changes in every case, the refused refresh included: navigation doesn't depend
        // on the load.
        EXPECT_EQ(s.chat.features().workspace.nav_view, 1);
        EXPECT_TRUE(s.find<NavTab>("nav-contacts")->selected());
        EXPECT_TRUE(s.shown("directory-pane"));
        EXPECT_FALSE(s.shown("conversations"));
        EXPECT_FALSE(s.shown("conversation-header"));
    }
    // A second press while a load is under way asks for nothing.
    Shown s;
    s.find<NavTab>("nav-contacts")->click();
    // Moves off the first page by hand, so that the press below has something to reset. The press
    // returns to page 0 even though it loads nothing.
    s.chat.features().directory.directory_page = 1;
    // Forgets the commands of the first press; the empty list checked below then belongs to the
    // second.
    s.f.worker().clear();
    s.find<NavTab>("nav-contacts")->click();
    EXPECT_TRUE(s.f.worker().kinds().empty());
    EXPECT_EQ(s.chat.features().directory.directory_page, 0);
    s.find<NavTab>("nav-chats")->click();
    EXPECT_EQ(s.chat.features().workspace.nav_view, 0);
}

TEST(Workspace, DraggingTheEdgeResizesThePaneUntilNarrow) {
    Shown s;
    auto* handle = s.find<ListResizeHandle>("resize-conversation-list");
    auto* left = s.find<QWidget>("left-pane");
    EXPECT_EQ(left->width(), 264);
    // Pointer x relative to the first press; the handle itself moves as the pane resizes.
    const QPointF origin = handle->mapToGlobal(QPointF(2, 100));
    // `dx` counts from the first press in global coordinates, and the local position is worked out
    // afresh for each event. `buttons` is what is held during the event, which matters for a move
    // or a release.
    const auto mouse = [&](QEvent::Type type, int dx, Qt::MouseButtons buttons) {
        const QPointF global = origin + QPointF(dx, 0);
        QMouseEvent e(type, handle->mapFromGlobal(global), global, Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(handle, &e);
    };
    mouse(QEvent::MouseButtonPress, 0, Qt::LeftButton);
    EXPECT_TRUE(s.chat.features().workspace.list_resize_active);
    // 264 - 224 = 40, which the layout raises to 64. The clamped width is what gets stored, not
    // the 40 the pointer asked for.
    mouse(QEvent::MouseMove, -224, Qt::LeftButton);  // to 40
    s.settle();
    EXPECT_EQ(s.chat.features().workspace.list_width, 64.F);
    EXPECT_EQ(left->width(), 64);
    EXPECT_TRUE(s.workspace().layout().icon_only);
    EXPECT_FALSE(s.shown("conversation_filter_input"));
    // Still measured from the width at the press: 264 + 100 = 364. Counting from the 64 of the
    // move before would give another result.
    mouse(QEvent::MouseMove, 100, Qt::LeftButton);
    EXPECT_EQ(s.chat.features().workspace.list_width, 364.F);
    // By the time of a release the button is no longer held, hence the empty set.
    mouse(QEvent::MouseButtonRelease, 100, Qt::NoButton);
    EXPECT_FALSE(s.chat.features().workspace.list_resize_active);

    // A drag that outlives the wide layout ends without changing the width.
    mouse(QEvent::MouseButtonPress, 0, Qt::LeftButton);
    // 500 is below the limit of 540, so the window turns narrow in the middle of the drag, and the
    // handle disappears.
    s.f.window->resize(500, 700);
    s.settle();
    EXPECT_FALSE(s.chat.features().workspace.list_resize_active);
    EXPECT_FALSE(s.shown("resize-conversation-list"));
    // The drag is over, so this move must leave the stored 364 alone, ready for when the window is
    // wide again.
    mouse(QEvent::MouseMove, -50, Qt::LeftButton);
    EXPECT_EQ(s.chat.features().workspace.list_width, 364.F);
    // A move without the button held ends the drag too.
    s.f.window->resize(1200, 700);
    s.settle();
    mouse(QEvent::MouseButtonPress, 0, Qt::LeftButton);
    // Stands for a release that never reached the handle. The move ends the drag and isn't
    // applied, so the width stays 364 instead of becoming 334.
    mouse(QEvent::MouseMove, -30, Qt::NoButton);
    EXPECT_FALSE(s.chat.features().workspace.list_resize_active);
    EXPECT_EQ(s.chat.features().workspace.list_width, 364.F);
}

TEST(Workspace, NarrowWindowShowsOnePane) {
    // Under 540, so a single pane is shown next to the rail, and with nothing open that pane is
    // the list.
    Shown s(520);
    EXPECT_TRUE(s.shown("left-pane"));
    EXPECT_FALSE(s.shown("chat-file-drop"));
    EXPECT_FALSE(s.shown("resize-conversation-list"));
    // The status line belongs to whichever pane is visible: the list's copy here, the chat's copy
    // once a conversation is open.
    s.chat.session.status_text = "同步失败";
    s.settle();
    EXPECT_TRUE(s.shown("conversation-status-line"));
    EXPECT_FALSE(s.shown("chat-status-line"));

    s.chat.select_conversation(kPeer, false, true);
    s.settle();
    EXPECT_FALSE(s.shown("left-pane"));
    EXPECT_TRUE(s.shown("chat-file-drop"));
    EXPECT_TRUE(s.shown("compact-back"));
    EXPECT_TRUE(s.shown("chat-status-line"));
    // With the list gone, the message pane takes all the width but the rail's 64, that is 456.
    EXPECT_EQ(s.find<QWidget>("chat-file-drop")->width(), 520 - 64);

    // Back to the list, unless a send awaits its answer.
    s.chat.session.send_pending = true;
    s.find<Button>("compact-back")->click();
    EXPECT_EQ(s.chat.session.open_conversation, kPeer);
    s.chat.session.send_pending = false;
    s.chat.features().composer.message_input()->setPlainText(QStringLiteral("未写完"));
    // The sidebar belongs to the conversation being left, so going back has to clear its target
    // too.
    s.chat.features().workspace.group_sidebar_target = kPeer;
    s.find<Button>("compact-back")->click();
    s.settle();
    EXPECT_FALSE(s.chat.session.open_conversation);
    EXPECT_FALSE(s.chat.features().workspace.group_sidebar_target);
    // The unsent text is kept as a draft under its conversation's key instead of being lost with
    // the pane.
    EXPECT_EQ(s.chat.features().composer.drafts[kPeer], "未写完");
    EXPECT_TRUE(s.shown("left-pane"));
    EXPECT_FALSE(s.shown("chat-file-drop"));
}

// One press deals with one layer, and the rows set up two or more at once to show which goes
// first. Each row checks what is left, whether the key was consumed and whether the focus went to
// the composer.
TEST(Workspace, EscapeClosesTheTopmostOverlay) {
    struct Case {
        const char* name;
        std::function<void(ChatWindow&)> open;
        // Whether the key was taken, which is separate from whether something closed: a saving
        // editor takes it and closes nothing.
        bool consumed;
        std::function<bool(const ChatWindow&)> after;
        bool composer_focused;
    };
    const Case cases[] = {
        {"preview and forward: only the preview",
         [](ChatWindow& c) {
             // The preview lies above the forward dialog, so it goes first. The dialog is still
             // open afterwards, and the composer doesn't get the focus.
             c.features().workspace.overlays.attachment_preview = kPeer;
             c.features().workspace.overlays.forward_dialog.emplace();
         },
         true,
         [](const ChatWindow& c) {
             return !c.features().workspace.overlays.attachment_preview &&
                    c.features().workspace.overlays.forward_dialog;
         },
         false},
        {"a saving editor closes nothing",
         [](ChatWindow& c) {
             // The `true` marks the editor as saving. It swallows the key, so neither the dialog
             // nor the sidebar behind it closes during the save.
             c.features().workspace.overlays.announcement_editor =
                 AnnouncementEditorSlot{kGroup, true, {}, {}};
             c.features().workspace.overlays.forward_dialog.emplace();
             c.features().workspace.group_sidebar_target = kGroup;
         },
         true,
         [](const ChatWindow& c) {
             return c.features().workspace.overlays.announcement_editor &&
                    c.features().workspace.overlays.forward_dialog &&
                    c.features().workspace.group_sidebar_target;
         },
         false},
        {"a sending red packet stays, the menu goes",
         [](ChatWindow& c) {
             // Unlike the saving editor, a sending red packet doesn't block what comes after it:
             // it is passed over, and the same press closes the attachment menu.
             c.features().workspace.overlays.red_packet_sender.emplace(kPeer).sending = true;
             c.features().workspace.overlays.attachment_menu_for = kPeer;
         },
         true,
         [](const ChatWindow& c) {
             return c.features().workspace.overlays.red_packet_sender &&
                    !c.features().workspace.overlays.attachment_menu_for;
         },
         true},
        {"the editor before the sidebar",
         [](ChatWindow& c) {
             // Here the editor isn't saving, so it closes. The sidebar stays, as one press never
             // reaches past the layer it closed.
             c.features().workspace.overlays.announcement_editor =
                 AnnouncementEditorSlot{kGroup, false, {}, {}};
             c.features().workspace.group_sidebar_target = kGroup;
         },
         true,
         [](const ChatWindow& c) {
             return !c.features().workspace.overlays.announcement_editor &&
                    c.features().workspace.group_sidebar_target;
         },
         true},
        {"the search pane",
         [](ChatWindow& c) { c.features().workspace.message_search_open = true; }, true,
         [](const ChatWindow& c) { return !c.features().workspace.message_search_open; }, true},
        {"nothing open is not consumed", [](ChatWindow&) {}, false,
         [](const ChatWindow&) { return true; }, false},
    };
    for (const Case& c : cases) {
        Shown s;
        s.chat.session.open_conversation = kPeer;
        s.settle();
        // Puts the focus somewhere else first, so that a focused composer afterwards can only be
        // the result of the Escape.
        s.find<QWidget>("conversation_filter_input")->setFocus();
        // Applied after the render and with none following, so the key handler has to decide from
        // the state itself.
        c.open(s.chat);
        EXPECT_EQ(s.escape(), c.consumed) << c.name;
        EXPECT_TRUE(c.after(s.chat)) << c.name;
        EXPECT_EQ(s.chat.features().composer.message_input()->hasFocus(), c.composer_focused)
            << c.name;
    }

    // An edit in progress goes back to the saved draft; a reply quote stays.
    Shown s;
    s.chat.select_conversation(kPeer, false, true);
    // What the composer held before the edit began. Ending the edit must put this back in place of
    // the changed text.
    s.chat.features().composer.saved_composer_text = "草稿";
    s.chat.features().composer.edit_target = test::message(kPeer, kMe, 3);
    s.chat.features().composer.reply_quote = ReplyQuote{};
    s.chat.features().composer.message_input()->setPlainText(QStringLiteral("改过的"));
    EXPECT_TRUE(s.escape());
    EXPECT_FALSE(s.chat.features().composer.edit_target);
    EXPECT_TRUE(s.chat.features().composer.reply_quote);
    EXPECT_EQ(s.chat.features().composer.message_input()->toPlainText(), "草稿");
    // The reply quote is still set, yet the second press isn't consumed: a quote alone is nothing
    // for Escape to close.
    EXPECT_FALSE(s.escape());
}

TEST(Workspace, MessagePaneBodyStates) {
    struct Case {
        const char* name;
        std::function<void(ChatWindow&)> set;
        PaneBody body;
    };
    // The rows also fix the precedence. A request in flight beats a failure, so a retry shows as
    // loading, and stored messages beat a failure, so a failed reload doesn't hide what is already
    // there.
    const Case cases[] = {
        {"nothing open", [](ChatWindow&) {}, PaneBody::NoConversation},
        {"requested and failed: loading",
         [](ChatWindow& c) {
             c.session.open_conversation = kPeer;
             c.features().history.requests.in_flight.insert(kPeer);
             c.features().history.requests.reload_needed.insert(kPeer);
         },
         PaneBody::Loading},
        {"failed",
         [](ChatWindow& c) {
             c.session.open_conversation = kPeer;
             c.features().history.requests.reload_needed.insert(kPeer);
         },
         PaneBody::Failed},
        {"3 unread, nothing loaded",
         [](ChatWindow& c) {
             c.session.open_conversation = kPeer;
             // Unread messages with none stored mean that the conversation isn't really empty, so
             // it must not be announced as such.
             c.session.conversation_rows[0].unread = 3;
         },
         PaneBody::UnreadNotSynced},
        {"not listed, no messages",
         [](ChatWindow& c) {
             // A key with no row in the list has no unread count to go by, so it falls through to
             // the empty state.
             c.session.open_conversation = ConversationKey{"x", 1};
         },
         PaneBody::Empty},
        {"messages",
         [](ChatWindow& c) {
             c.session.open_conversation = kPeer;
             c.features().history.requests.reload_needed.insert(kPeer);
             c.session.stored_messages[kPeer] = {test::message(kPeer, kOther, 1)};
         },
         PaneBody::Timeline},
    };
    // Loading and the timeline have no entry because they show no text; the lookup below skips
    // them.
    const std::map<PaneBody, const char*> texts{{PaneBody::NoConversation, "从左侧选择一个会话"},
                                                {PaneBody::Failed, "消息加载失败"},
                                                {PaneBody::UnreadNotSynced, "未读消息暂未同步"},
                                                {PaneBody::Empty, "暂无消息"}};
    for (const Case& c : cases) {
        Shown s;
        c.set(s.chat);
        // Checked on the bare state before rendering, so a wrong decision is told apart from a
        // wrong display of it. The checks after `settle` cover the widgets.
        EXPECT_EQ(message_pane_body(s.chat.session, s.chat.features().history), c.body) << c.name;
        s.settle();
        EXPECT_EQ(s.shown("messages"), c.body == PaneBody::Timeline) << c.name;
        EXPECT_EQ(s.shown("message-pane-state"), c.body != PaneBody::Timeline) << c.name;
        EXPECT_EQ(s.shown("message-pane-loading"), c.body == PaneBody::Loading) << c.name;
        EXPECT_EQ(s.shown("retry-conversation-history"), offers_retry(c.body)) << c.name;
        if (texts.contains(c.body)) {
            EXPECT_EQ(s.find<TextBlock>("message-pane-state-text")->text().toStdString(),
                      texts.at(c.body))
                << c.name;
        }
    }
    // The retry asks for the page again.
    Shown s;
    s.chat.session.open_conversation = kPeer;
    s.chat.features().history.requests.reload_needed.insert(kPeer);
    s.settle();
    s.find<Button>("retry-conversation-history")->click();
    // The exact list also shows that rendering the failed state asked for nothing by itself: only
    // the press did.
    EXPECT_EQ(s.f.worker().kinds(), std::vector<K>{K::LoadHistory});
    s.settle();
    EXPECT_TRUE(s.shown("message-pane-loading"));
}

TEST(Workspace, ConversationPaneTextsAndFooter) {
    Shown s;
    // Kept across renders while its text changes, so the label has to be one widget that is
    // updated and not replaced.
    auto* empty = s.find<TextBlock>("conversation-empty");
    auto* filter = s.find<QLineEdit>("conversation_filter_input");
    filter->setText(QStringLiteral("zzz"));
    s.settle();
    EXPECT_TRUE(s.shown("conversation-empty"));
    EXPECT_EQ(empty->text(), "没有匹配的会话");
    // The spaces around the name are ignored in matching; otherwise this filter would find
    // nothing.
    filter->setText(QStringLiteral(" 小王 "));
    s.settle();
    EXPECT_FALSE(s.shown("conversation-empty"));
    EXPECT_TRUE(s.shown("conversation-1-peer-chat"));
    EXPECT_FALSE(s.shown("conversation-2-group-chat"));
    filter->clear();
    // With no rows and no filter the wording changes: nothing exists, as opposed to nothing
    // matching.
    s.chat.session.conversation_rows.clear();
    s.settle();
    EXPECT_EQ(empty->text(), "暂无会话");
    // Icon only: no filter, no empty text.
    s.chat.features().workspace.list_width = 40.F;
    // A filter that would match nothing has no effect here, because the field holding it is hidden
    // and the user couldn't clear it.
    filter->setText(QStringLiteral("zzz"));
    s.settle();
    EXPECT_FALSE(s.shown("conversation-empty"));
    EXPECT_FALSE(s.shown("conversation-filter"));

    struct Footer {
        std::uint32_t state;
        // Empty when no round trip is known, which shows as a dash and not as 0 ms.
        std::optional<std::uint64_t> latency;
        const char* account;
        const char* ping;
        bool spinner;
    };
    Shown w;
    // One window goes through all four states, so the spinner has to appear and also go away
    // again. It turns only in states 2 and 4, where a connection is being made.
    for (const Footer& c : {Footer{3, 38, "我 · 在线", "Ping 38 ms", false},
                            Footer{7, std::nullopt, "我 · 离线", "Ping —", false},
                            Footer{2, std::nullopt, "我 · 连接中", "Ping —", true},
                            Footer{4, 12, "我 · 重连中", "Ping 12 ms", true}}) {
        w.chat.session.connection_state = c.state;
        // The flag says whether the number counts. The 0 filled in for a missing latency must not
        // reach the label.
        w.chat.features().account.connection.last_connectivity = {c.latency.has_value(),
                                                                  c.latency.value_or(0)};
        w.settle();
        const auto* account = w.find<SelectableLabel>("connection-account");
        EXPECT_EQ(account->text().toStdString(), c.account);
        // `shown_text` is what is left after shortening, so equality means that the account wasn't
        // cut.
        EXPECT_EQ(account->shown_text(), account->text()) << "the free width is the account's";
        EXPECT_EQ(w.find<ElidedLabel>("conversation-server-ping")->text().toStdString(), c.ping);
        EXPECT_EQ(w.shown("connection-spinner"), c.spinner);
    }
    EXPECT_EQ(w.find<ElidedLabel>("conversation-server-ping")->toolTip(),
              "当前服务器 API 线路的往返延迟");
    w.chat.features().workspace.list_width = 40.F;
    // Qt shows a tooltip that looks like markup as rich text. A name taken as it is would turn
    // bold here, so the tooltip has to carry it escaped.
    w.chat.session.own_name = "<b>我</b>";
    w.settle();
    EXPECT_FALSE(w.shown("conversation-footer"));
    // The footer has no room in the icon-only form, so its account, state and ping are joined in
    // one tooltip. The values are those of the loop's last row, state 4 and 12 ms.
    EXPECT_EQ(w.find<QWidget>("compact-connection-status")->toolTip(),
              "&lt;b&gt;我&lt;/b&gt; · 重连中 · Ping 12 ms");
}

// Refresh always posts a full sync. It adds a connect in states 5 and 0 but not in 3, and a
// history request when a conversation is open. The order is compared as well.
TEST(Workspace, RefreshSyncsConnectsWhenOfflineAndAsksTheOpenHistory) {
    struct Case {
        std::uint32_t state;
        bool open;
        std::set<K> refused;
        std::vector<K> posted;
        const char* status;
    };
    // In the last row both commands are refused: the second is still tried after the first fails,
    // and the status line then says that the background is busy.
    const Case cases[] = {
        {5, false, {}, {K::SyncConversationsFull, K::Connect}, ""},
        {0, false, {}, {K::SyncConversationsFull, K::Connect}, ""},
        {3, false, {}, {K::SyncConversationsFull}, ""},
        {3, true, {}, {K::SyncConversationsFull, K::LoadHistoryFromServer}, ""},
        {5,
         false,
         {K::SyncConversationsFull, K::Connect},
         {K::SyncConversationsFull, K::Connect},
         "后台任务繁忙，请稍后重试"},
    };
    for (const Case& c : cases) {
        Shown s;
        s.chat.session.connection_state = c.state;
        // An old message is put there first, so that an empty status afterwards shows the refresh
        // cleared it.
        s.chat.session.status_text = "旧的";
        if (c.open) {
            s.chat.session.open_conversation = kPeer;
        }
        s.f.worker().script.refused_kinds = c.refused;
        s.find<Button>("refresh")->click();
        EXPECT_EQ(s.f.worker().kinds(), c.posted) << c.state;
        EXPECT_EQ(s.chat.session.status_text, c.status) << c.state;
    }
}

// Writes ten pictures: for the light and the dark theme, three widths with nothing open, one
// icon-only list and one narrow window with a conversation. The names carry the theme and the
// form, so none overwrites another.
TEST(Workspace, Screenshots) {
    for (const bool dark : {false, true}) {
        // One width for each form of the list: the wide default of 264, the smaller default of
        // 216, and the single narrow pane.
        for (const int width : {1200, 870, 520}) {
            Shown s(width);
            s.chat.features().appearance.set_appearance(dark);
            // Gives each of the three rows a different look: unread with a preview, pinned, and
            // muted with a two-digit count.
            s.chat.session.conversation_rows[0].unread = 3;
            s.chat.session.conversation_rows[0].preview = "明天见";
            s.chat.session.conversation_rows[1].pinned = true;
            s.chat.session.conversation_rows[2].muted = true;
            s.chat.session.conversation_rows[2].unread = 12;
            s.chat.features().account.connection.last_connectivity = {true, 38};
            s.settle();
            s.save(QStringLiteral("workspace-%1-%2").arg(dark ? "dark" : "light").arg(width));
        }
        Shown s;
        s.chat.features().appearance.set_appearance(dark);
        s.chat.features().workspace.list_width = 40.F;
        s.chat.select_conversation(kPeer, false, true);
        s.settle();
        s.save(QStringLiteral("workspace-%1-icon-only").arg(dark ? "dark" : "light"));
        // Narrow with a conversation open: the rail and the message pane, with its way back.
        Shown narrow(520);
        narrow.chat.features().appearance.set_appearance(dark);
        narrow.chat.select_conversation(kPeer, false, true);
        narrow.settle();
        // Makes sure the picture shows the single message pane, since saving alone would succeed
        // for any layout.
        EXPECT_TRUE(narrow.shown("compact-back"));
        EXPECT_FALSE(narrow.shown("left-pane"));
        narrow.save(QStringLiteral("workspace-%1-520-open").arg(dark ? "dark" : "light"));
    }
}

}  // namespace
}  // namespace mirvok::window::test
