// The message search pane in the real window on a fake worker: Ctrl+F and the two search buttons
// open it in place of the conversation list with their scopes, only when nothing blocks it; the
// switches' texts and states; the page's notice and buttons; the hit rows (title, first line,
// disabled while an edit is saved) and a click opening the conversation at the message; the back
// button and Escape close it. A screenshot of the pane is saved.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <functional>

#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/elided_label.hpp"
#include "mirvok-components/text_selection.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok-window/chat/uniform_list.hpp"
#include "mirvok-window/chat/workspace.hpp"
#include "mirvok-window/search/search_pane.hpp"
#include "mirvok-window/window_features.hpp"
#include "mirvok-window/window_shell.hpp"
#include "testing/build_paths.hpp"
#include "window_fixture.hpp"

namespace mirvok::window::test::search_pane {
namespace {

using components::Button;

// A signed-in window with two titled conversations and the first one open. Table tests build one
// per case, so no pane, scope or typed term carries over. `f` is declared first because the
// references below are taken from the window it opens.
struct PaneShown {
    WindowFixture f;
    ChatWindow& chat;
    MessageSearchFeature& search;
    WorkspaceFeature& workspace;

    explicit PaneShown(int width = 1100)
        : chat(f.open()),
          search(chat.features().message_search),
          workspace(chat.features().workspace) {
        f.sign_in({kPeer, kGroup});
        // The rows exist only after the sign-in and follow the order of its list: 0 is the peer, 1
        // the group.
        chat.session.conversation_rows[0].title = "小王";
        chat.session.conversation_rows[1].title = "项目群";
        chat.session.open_conversation = kPeer;
        f.window->resize(width, 700);
        f.window->show();
        settle();
        // Drops the requests recorded during setup, so a test that counts them sees only its own.
        f.worker().clear();
    }
    // A processed event can post further ones, such as a layout after a render, so the loop gets
    // several turns. The count is fixed: this does not wait for a timer or a condition.
    void settle() {
        chat.request_render();
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::processEvents();
        }
    }
    template <class W>
    W* find(const QString& name) {
        return f.window->findChild<W*>(name);
    }
    // `isVisibleTo` looks at the hidden state between the widget and the window, so the answer
    // does not depend on the window itself being on the screen.
    bool shown(const QString& name) {
        auto* widget = find<QWidget>(name);
        return widget != nullptr && widget->isVisibleTo(f.window.get());
    }
    // A missing button yields a readable text, so the comparison fails with a message and not with
    // a null pointer.
    QString label(const QString& name) {
        auto* button = find<Button>(name);
        return button ? button->text() : QStringLiteral("<missing>");
    }
    // Sends the key straight to the workspace, past shortcuts and focus. The default widget
    // handler ignores key presses, so an accepted event means that something handled it.
    bool escape() {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&chat.shell()->workspace(), &press);
        return press.isAccepted();
    }
    // A key as the window system delivers it, shortcuts first, to the active window.
    void window_key(Qt::Key k, Qt::KeyboardModifiers modifiers) {
        settle();
        f.window->activateWindow();
        // If activation fails, only this helper returns: the key is not sent, and the caller's own
        // checks still run.
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
        QTest::keyClick(f.window.get(), k, modifiers);
    }
    // Page `page` of "相机" shown for all conversations.
    void show_page(std::vector<SearchHit> hits, std::uint32_t page = 1, bool has_more = false) {
        // The request goes out before its answer is applied, with the same term, page and scope as
        // the answer, so the page belongs to the search the pane is showing.
        search.update_message_search_term(true);
        workspace.message_search_input()->setText(QStringLiteral("相机"));
        // Setting the text may schedule a delayed search; stopping it leaves the explicit run
        // below as the only one.
        search.search_debounce_task.stop();
        search.run_message_search(page);
        f.apply(std::make_unique<WorkerEvent::MessageSearchResults>("相机", std::move(hits),
                                                                    std::nullopt, page, has_more));
        settle();
    }
};

// The sender is fixed, while title and text vary, since those are what the rows show.
SearchHit hit(const ConversationKey& conversation, std::string id, std::uint64_t seq,
              std::string title, std::string text) {
    return SearchHit{conversation, std::move(id), std::move(title), kOther, std::move(text), seq};
}

// The scope follows what is on screen: an open conversation gives the current scope, while no
// conversation or the contacts view gives all. A pane already open on all keeps that scope even
// though a conversation is open.
TEST(SearchPane, CtrlFAnywhereInTheWindowOpensThePaneWithItsScopeUnlessSomethingBlocksIt) {
    struct Case {
        const char* name;
        std::function<void(PaneShown&)> before;
        bool opens;
        bool all;
    } cases[] = {
        {"a conversation open", [](PaneShown&) {}, true, false},
        {"no conversation open", [](PaneShown& s) { s.chat.session.open_conversation.reset(); },
         true, true},
        {"the contacts view", [](PaneShown& s) { s.workspace.nav_view = 1; }, true, true},
        {"already open on all", [](PaneShown& s) { s.search.update_message_search_term(true); },
         true, true},
        {"the forward dialog open",
         [](PaneShown& s) { s.workspace.overlays.forward_dialog.emplace(); }, false, false},
        {"the detail panel open",
         [](PaneShown& s) { s.workspace.overlays.message_detail.emplace(); }, false, false},
        {"signed out", [](PaneShown& s) { s.chat.session.own_user_id.clear(); }, false, false},
    };
    for (const Case& c : cases) {
        PaneShown s;
        c.before(s);
        // Remembered because a refused shortcut must leave the pane as it was, open or closed.
        const bool was_open = s.workspace.message_search_open;
        s.window_key(Qt::Key_F, Qt::ControlModifier);
        EXPECT_EQ(s.workspace.message_search_open, c.opens || was_open) << c.name;
        // The scope is compared only where the pane should open; for a blocked shortcut the
        // table's value carries no meaning.
        if (c.opens) {
            EXPECT_EQ(s.search.search_all_conversations, c.all) << c.name;
        }
    }
    // Another modifier with it is not the shortcut.
    PaneShown s;
    s.window_key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(s.workspace.message_search_open);
}

// The pane and the conversation list exclude each other, so both are checked after each change.
// The chosen switch is recognised by the "✓ " before its label.
TEST(SearchPane, ThePaneTakesTheListsPlaceAndTheButtonsOpenItWithTheirScopes) {
    PaneShown s;
    EXPECT_TRUE(s.shown("conversation-pane"));
    EXPECT_FALSE(s.shown("message-search-pane"));
    s.find<Button>("open-current-message-search")->click();
    s.settle();
    EXPECT_TRUE(s.shown("message-search-pane"));
    EXPECT_FALSE(s.shown("conversation-pane"));
    EXPECT_FALSE(s.search.search_all_conversations);
    EXPECT_EQ(s.label("search-scope-0"), "✓ 当前会话");
    EXPECT_EQ(s.label("search-scope-1"), "全部会话");
    EXPECT_EQ(s.label("search-local-messages"), "本地缓存");

    s.find<Button>("dismiss-message-search")->click();
    s.settle();
    EXPECT_FALSE(s.workspace.message_search_open);
    EXPECT_TRUE(s.shown("conversation-pane"));

    s.find<Button>("open-message-search")->click();
    // Clicked before the window settles, so the labels read afterwards must reflect the new scope
    // and the local cache switch together.
    s.find<Button>("search-local-messages")->click();
    s.settle();
    EXPECT_TRUE(s.search.search_all_conversations);
    EXPECT_EQ(s.label("search-scope-1"), "✓ 全部会话");
    EXPECT_EQ(s.label("search-local-messages"), "✓ 本地缓存");
    EXPECT_TRUE(s.escape());
    EXPECT_FALSE(s.workspace.message_search_open);
}

TEST(SearchPane, WithNoConversationOpenTheCurrentScopeIsDisabledAndUnused) {
    PaneShown s;
    s.chat.session.open_conversation.reset();
    // Asks for the current scope although no conversation is open. The pane must fall back to all,
    // both in its labels and in the request it sends.
    s.search.update_message_search_term(false);
    s.settle();
    EXPECT_FALSE(s.find<Button>("search-scope-0")->isEnabled());
    EXPECT_EQ(s.label("search-scope-0"), "当前会话");
    EXPECT_EQ(s.label("search-scope-1"), "✓ 全部会话");
    s.workspace.message_search_input()->setText(QStringLiteral("相机"));
    s.search.run_message_search(1);
    // Read without turning the loop after the run, so a delayed search from the typed text has no
    // chance to add a second request.
    const auto sent = s.f.worker().requests<WorkerRequest::SearchMessages>();
    ASSERT_EQ(sent.size(), 1u);
    // A request without a conversation covers all of them.
    EXPECT_FALSE(sent[0]->conversation);
}

// Each page is empty. Only page 1 with nothing after it may say that there are no matches at all;
// page 1 with more to come, or page 3, speaks for itself alone. The previous button depends on the
// page number and the next button on `has_more`.
TEST(SearchPane, ThePagesNoticeAndButtons) {
    struct Case {
        std::uint32_t page;
        bool has_more;
        QString notice;
        bool previous;
    } cases[] = {
        {1, false, "未找到匹配消息", false},
        {1, true, "本页无匹配消息", false},
        {3, false, "本页无匹配消息", true},
    };
    for (const Case& c : cases) {
        PaneShown s;
        s.show_page({}, c.page, c.has_more);
        ASSERT_TRUE(s.shown("message-search-notice")) << c.page;
        EXPECT_EQ(s.find<components::TextBlock>("message-search-notice")->text(), c.notice);
        EXPECT_EQ(s.shown("search-previous"), c.previous) << c.page;
        EXPECT_EQ(s.shown("search-next"), c.has_more) << c.page;
    }
}

TEST(SearchPane, HitRowsShowTheTitleAndFirstLineAndOpenTheMessage) {
    PaneShown s;
    // Not among the conversation rows, so opening its hit also has to add a row.
    const ConversationKey unlisted{"new-chat", kPersonConversation};
    s.show_page({hit(kGroup, "g1", 4, "项目群", "相机到了\r\n明天拿"),
                 hit(unlisted, "n1", 9, "Alice", "相机")});
    EXPECT_TRUE(s.shown("message-search-results"));
    EXPECT_FALSE(s.shown("message-search-notice"));
    auto* first = s.find<Button>("search-hit-0");
    ASSERT_TRUE(first);
    auto* title = first->findChild<components::SelectableLabel*>("search-hit-name-0");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "项目群");
    QStringList lines;
    // The kit's labels carry no meta-object of their own.
    for (const QWidget* child : first->findChildren<QWidget*>()) {
        if (const auto* line = dynamic_cast<const components::ElidedLabel*>(child)) {
            lines << line->text();
        }
    }
    // Exactly one elided line is expected, cut before "\r\n"; the tooltip below keeps the whole
    // text with its break.
    EXPECT_EQ(lines, QStringList{"相机到了"});
    EXPECT_EQ(first->toolTip(), "项目群 · 相机到了\r\n明天拿");
    s.f.window->grab().save(QString::fromStdString(mirvok::testing::artifacts_dir().string()) +
                            "/message-search-pane.png");

    // Typing another word hides the page at once.
    s.workspace.message_search_input()->setText(QStringLiteral("相机包"));
    s.settle();
    EXPECT_FALSE(s.shown("message-search-results"));
    // The held page was found for this word, so typing it again brings the rows back without a new
    // search. The delayed one is stopped so that it cannot replace the page.
    s.workspace.message_search_input()->setText(QStringLiteral("相机"));
    s.search.search_debounce_task.stop();
    s.settle();

    // Disabled while an edit is saved.
    ComposerFeature& composer = s.chat.features().composer;
    ChatMessage editing = message(kPeer, kMe, 2);
    composer.edit_target = editing;
    // The saving set is keyed by conversation and holds message ids. The edit target must be among
    // them, which is why both fields are set here and both cleared afterwards.
    composer.edits_saving[kPeer].insert(editing.id);
    s.settle();
    EXPECT_FALSE(s.find<Button>("search-hit-1")->isEnabled());
    composer.edit_target.reset();
    composer.edits_saving.clear();
    s.settle();

    // A press and release of the mouse on the window where the row shows, as a user clicks.
    Button* second = s.find<Button>("search-hit-1");
    // The row's centre in window coordinates, as the click goes to the window and not to the
    // button.
    const QPoint at = second->mapTo(s.f.window.get(), second->rect().center());
    // The topmost child at that point may be a label inside the row, so the row or a descendant is
    // accepted. Anything else is lying over the row, and the message names it.
    QWidget* under = s.f.window->childAt(at);
    EXPECT_TRUE(under == second || second->isAncestorOf(under))
        << (under ? under->objectName().toStdString() + " " + under->metaObject()->className()
                  : std::string("nothing"));
    // Sent to the native window's handle, so Qt picks the receiving widget by position. Calling
    // `click()` on the button would succeed even if something covered it.
    QTest::mouseClick(s.f.window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    s.settle();
    EXPECT_TRUE(s.chat.session.is_open(unlisted));
    EXPECT_EQ(s.chat.session.conversation_rows.back().key, unlisted);
    ASSERT_TRUE(s.chat.features().located.context);
    // The hit's sequence, 9, becomes the place the conversation is opened at.
    EXPECT_EQ(s.chat.features().located.context->target, 9u);
    EXPECT_TRUE(s.workspace.message_search_open);
}

// What the window reports right after a sync (and where a click then lands) is where things
// end up: an answer hides the busy line above the hits, and the switches are relabelled.
TEST(SearchPane, ASyncLeavesTheRowsAndSwitchesWhereTheyShow) {
    PaneShown s;
    s.search.update_message_search_term(false);
    s.workspace.message_search_input()->setText(QStringLiteral("相机"));
    s.search.search_debounce_task.stop();
    // The search stays unanswered for now, which puts the busy line in the layout before the first
    // positions are taken.
    s.search.run_message_search(1);
    s.settle();
    ASSERT_TRUE(s.shown("message-search-loading"));
    auto* pane = s.find<SearchPane>("message-search-pane");
    ASSERT_TRUE(pane);
    // Gives the rectangle in window coordinates, so a shift of any parent widget shows as well as
    // one of the widget itself.
    const auto place = [&](const QString& id) {
        QWidget* w = s.find<QWidget>(id);
        return w ? QRect(w->mapTo(s.f.window.get(), QPoint(0, 0)), w->size()) : QRect();
    };
    s.f.apply(std::make_unique<WorkerEvent::MessageSearchResults>(
        "相机", std::vector<SearchHit>{hit(kPeer, "p1", 6, "小王", "相机")}, kPeer, 1, false));
    s.search.search_all_conversations = true;
    s.search.search_local_cache = true;
    // The page was delivered for `kPeer` alone; its scope is changed along with the switch so that
    // the two agree.
    s.search.results->scope = std::nullopt;
    // Called directly, and the positions are read before the loop turns. A layout left for a later
    // event would still give the old places here and differ from those after `settle()`.
    pane->sync(s.f.window->width());
    const QRect row = place("search-hit-0");
    const QRect local = place("search-local-messages");
    s.settle();
    EXPECT_FALSE(s.shown("message-search-loading"));
    EXPECT_EQ(row, place("search-hit-0"));
    EXPECT_EQ(local, place("search-local-messages"));
}

// `at` is local to the widget. `held` is the set of buttons down once the event has happened: the
// left one during press and move, none on release.
void send_mouse(QWidget& to, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent event(type, at, to.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(&to, &event);
}

// The title is the window's selectable text: a click on it opens the hit as a click on the row
// does, while a drag over it selects its text and opens nothing, nor does a later row click while
// the selection stands.
TEST(SearchPane, AHitsTitleIsSelectableAndADragOverItOpensNothing) {
    // The same three events serve both runs, and only the end point differs. For a click, press
    // and release share one point; for the drag, the pointer goes from one pixel inside the left
    // edge to one inside the right, which covers the whole title.
    for (const bool drag : {false, true}) {
        PaneShown s;
        s.show_page({hit(kGroup, "g1", 4, "项目群", "相机"), hit(kPeer, "p1", 6, "小王", "相机")});
        auto* title = s.find<components::SelectableLabel>("search-hit-name-0");
        ASSERT_TRUE(title) << drag;
        const QPoint from(1, title->height() / 2);
        const QPoint to = drag ? QPoint(title->width() - 1, title->height() / 2) : from;
        send_mouse(*title, QEvent::MouseButtonPress, from, Qt::LeftButton);
        send_mouse(*title, QEvent::MouseMove, to, Qt::LeftButton);
        send_mouse(*title, QEvent::MouseButtonRelease, to, Qt::NoButton);
        s.settle();
        // Selecting and opening exclude each other, so the three checks share one expectation: the
        // click leaves no selection and opens the hit, the drag does the reverse.
        EXPECT_EQ(components::text_selection::is_empty(s.f.window.get()), !drag) << drag;
        EXPECT_EQ(s.chat.session.is_open(kGroup), !drag) << drag;
        EXPECT_EQ(s.chat.features().located.context.has_value(), !drag) << drag;
        if (drag) {
            EXPECT_EQ(components::text_selection::holder_id(s.f.window.get()), "search-hit-name-0");
            EXPECT_EQ(components::text_selection::text(s.f.window.get()), "项目群");
            // Clicks the other row while the title's text is still selected; the located message
            // must stay unset.
            s.find<Button>("search-hit-1")->click();
            s.settle();
            EXPECT_FALSE(s.chat.features().located.context);
        }
    }
}

}  // namespace
}  // namespace mirvok::window::test::search_pane
