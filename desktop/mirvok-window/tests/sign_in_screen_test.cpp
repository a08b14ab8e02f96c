// The sign-in screen, the line selector, their menus and the workspace title bar, found by
// their object names.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QWindow>

#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/icons.hpp"
#include "mirvok-components/spinner.hpp"
#include "mirvok-window/login/login_menus.hpp"
#include "mirvok-window/window_features.hpp"
#include "mirvok-window/window_shell.hpp"
#include "sign_in_fixture.hpp"

namespace mirvok::window::test {
namespace {

using components::Button;
using components::TextBlock;

// Runs the sign-in window with its real widgets on a fake worker. A test changes the login or
// session state directly, calls sync() so that the widgets are derived from it again, and then
// reads them by object name; before that sync they still show the earlier state. Menus are opened
// by clicking their buttons and compared as lists of text. The tests outside this fixture cover a
// start with an empty catalogue, the line menu built without a button, and the arithmetic that
// places a menu.
struct Screen : SignInFixture, ::testing::Test {
    // The base class is built first, so the catalogue lines and the data directory are already set
    // when open() runs. A test may call open() again, which is why sync() asks the window for its
    // current chat instead of using this reference.
    ChatWindow& chat = open();
    Screen() {
        // The resize-edge test depends on this size: with 384 by 450, the point (383, 449) is the
        // last pixel of the bottom right corner.
        window->resize(384, 450);
        window->show();
        sync();
    }
    // Asks for a render and runs the event loop until the sync counter has passed its earlier
    // value. Call it after each change of state and before reading a widget.
    void sync() {
        ChatWindow& current = *window->chat();
        current.request_render();
        const std::uint64_t before = current.sync_count();
        run_until([&] { return current.sync_count() > before; });
    }
    // Searches the whole widget tree below the window. The result is null when no widget has the
    // name or when the one that has it is not a W.
    template <class W = QWidget>
    W* find(const char* name) const {
        return window->findChild<W*>(QString::fromUtf8(name));
    }
    // A name that is not found counts as disabled. A widget also reads as disabled when one of its
    // parents is.
    bool enabled(const char* name) const {
        QWidget* w = find(name);
        return w != nullptr && w->isEnabled();
    }
    // The placeholder turns a wrong or missing name into a readable mismatch instead of a null
    // access.
    QString text(const char* name) const {
        auto* block = find<TextBlock>(name);
        return block != nullptr ? block->text() : QStringLiteral("(missing)");
    }
    // Whether the widget is shown as far as its own and its parents' flags go.
    bool shown(const char* name) const {
        QWidget* w = find(name);
        return w != nullptr && w->isVisibleTo(window.get());
    }
    // The five controls `controls_locked` disables.
    std::vector<bool> locked_controls() const {
        return {enabled("account_input"), enabled("password_input"), enabled("login"),
                enabled("refresh-scan"), enabled("login-mode-menu")};
    }
    // Clicks the button and waits for the popup, which may appear only once the event loop runs.
    // The result is null if no menu came up, so callers assert it before use. Close an earlier
    // menu first, because the active popup is taken whatever button it belongs to.
    QMenu* open_menu(const char* button) {
        auto* b = find<Button>(button);
        b->click();
        QMenu* menu = nullptr;
        run_until([&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu != nullptr && menu->isVisible();
        });
        return menu;
    }
    // Writes each action as one string: "[x] " in front if checked, "[ ] " if checkable but not
    // checked, nothing for a plain entry, and " (inert)" behind a disabled one. A chosen second
    // line thus reads "[x] 备用线路 · 检测失败".
    static QStringList entries(const QMenu& menu) {
        QStringList out;
        for (QAction* a : menu.actions()) {
            out << (a->isChecked()     ? "[x] "
                    : a->isCheckable() ? "[ ] "
                                       : "") +
                       a->text() + (a->isEnabled() ? "" : " (inert)");
        }
        return out;
    }
};

// One value for each entry of locked_controls(); the length 5 has to change together with that
// list, or the comparisons fail on size.
const std::vector<bool> kAllOn(5, true);
const std::vector<bool> kAllOff(5, false);

TEST_F(Screen, SignedOutShowsTheSignInScreenInAccountMode) {
    auto* shell = find<QStackedWidget>("window-shell");
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->currentWidget(), find("sign-in-screen"));
    EXPECT_EQ(find<Button>("login-mode-menu")->label(), "账号登录");
    EXPECT_TRUE(find<Button>("login-mode-menu")->caret());
    EXPECT_EQ(find("login-mode-menu")->accessibleName(), "切换登录方式");
    EXPECT_EQ(find("login-mode-menu")->toolTip(), "");
    EXPECT_EQ(find<Button>("login")->label(), "登录");
    EXPECT_EQ(find<Button>("login")->look(), components::ButtonLook::Emphasised);
    EXPECT_TRUE(shown("account-form"));
    EXPECT_FALSE(shown("qr-form"));
    EXPECT_EQ(find("close-login")->size(), QSize(36, 36));
    EXPECT_EQ(find("logo")->size(), QSize(104, 104));
    EXPECT_EQ(find("login-line-status")->height(), 36);
    EXPECT_EQ(find("sign-in-column")->width(), 280);
    EXPECT_EQ(locked_controls(), kAllOn);
    // No probe answer has been applied yet, so the first line is selected and still being
    // measured. The spinner below follows from the same state.
    EXPECT_EQ(text("line-status"), "主线路 · 检测中…");
    EXPECT_TRUE(shown("line-status-spinner"));
    EXPECT_FALSE(shown("login-status"));  // empty status text
    EXPECT_FALSE(shown("login-line-error"));
    EXPECT_EQ(find("login-endpoint")->accessibleName(), "切换线路");
    EXPECT_EQ(find("login-endpoint")->height(), 28);
    EXPECT_EQ(find("refresh-login-lines")->size(), QSize(28, 28));
    EXPECT_EQ(find("refresh-login-lines")->toolTip(), "重新检测线路");
    EXPECT_FALSE(enabled("refresh-login-lines"));  // every line still probing
    // Typed passwords are masked.
    EXPECT_EQ(find<QLineEdit>("password_input")->echoMode(), QLineEdit::Password);
}

// Every row changes one piece of state and expects the five controls, the status text, the spinner
// and the line button to follow from it on the next sync. The columns are independent: a switch in
// flight locks the line button but not the form, while an empty line list locks the form but
// leaves the line button usable for entering an address.
TEST_F(Screen, EachSyncRederivesTheControls) {
    struct Row {
        const char* name;
        std::function<void(ChatWindow&)> arrange;
        std::vector<bool> controls;
        QString status;
        bool spinner;
        bool line_button;
    };
    const Row rows[] = {
        {"measured",
         [](ChatWindow& c) {
             c.features().login.login.probes[0] = {LineProbeState::kMeasured, 42};
         },
         kAllOn, "主线路 · 42 ms", false, true},
        {"failed",
         [](ChatWindow& c) {
             c.features().login.login.probes[0] = {LineProbeState::kFailed, 0};
         },
         kAllOn, "主线路 · 检测失败", false, true},
        {"no lines",
         [](ChatWindow& c) {
             // Lines and probes are matched by index, so they are emptied together.
             c.features().login.login.lines.clear();
             c.features().login.login.probes.clear();
         },
         kAllOff, "暂时无法获取线路，请重启重试或手动输入地址", false, true},
        {"catalogue pending",
         [](ChatWindow& c) {
             // A pending catalogue address is enough to change the status text, although the three
             // lines are still there.
             c.features().login.login.pending_catalog_url = "https://c.example/lines.json";
         },
         kAllOff, "正在检测自定义线路…", true, false},
        {"switch in flight",
         [](ChatWindow& c) {
             c.features().login.login.probes[0] = {LineProbeState::kMeasured, 42};
             c.features().login.login.line_switch = 2;
         },
         kAllOn, "正在切换至测试线路…", true, false},
        {"pending", [](ChatWindow& c) { c.session.login_pending = true; }, kAllOff,
         "主线路 · 检测中…", true, false},
        {"stopped while busy",
         [](ChatWindow& c) { c.features().login.login.service_stopped = true; }, kAllOff,
         "主线路 · 服务已停止", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new chat for each row, because an emptied line list or a stopped service would
        // otherwise carry over into the next one.
        ChatWindow& c = open();
        row.arrange(c);
        sync();
        EXPECT_EQ(locked_controls(), row.controls);
        EXPECT_EQ(text("line-status"), row.status);
        EXPECT_EQ(shown("line-status-spinner"), row.spinner);
        EXPECT_EQ(enabled("login-endpoint"), row.line_button);
    }
}

TEST(SmokeScreen, TheOneLineIsACustomLine) {
    // Has to be set before open(), as the sign-in state is made there. With the catalogue empty
    // too, the loopback address is the one line left to probe.
    mirvok::testing::ScopedEnv smoke("MIRVOK_INSTALL_SMOKE", "1");
    replace_catalog_lines({}, {});
    WindowFixture f;
    ChatWindow& chat = f.open();
    EXPECT_EQ(f.worker().requests<WorkerRequest::ProbeLines>().at(0)->base_urls,
              std::vector<std::string>{"http://127.0.0.1:1/v1"});
    // The event changes the state, and the label follows with a later sync, hence the wait below.
    // The name "自定义线路 1" comes from the line being in neither catalogue list.
    f.apply(std::make_unique<WorkerEvent::LineProbed>(false, 0, "http://127.0.0.1:1/v1"));
    ASSERT_TRUE(run_until([&] {
        auto* status = f.window->findChild<TextBlock*>(QStringLiteral("line-status"));
        return status != nullptr && status->text() == QStringLiteral("自定义线路 1 · 检测失败");
    }));
    chat.features().login.select_login_line(0);
    // Even after a line was chosen there is no path to save it to, so this run leaves no preferred
    // line behind.
    EXPECT_FALSE(chat.features().login.login.preferred_line_path);
}

TEST_F(Screen, StoppedServiceShowsOnlyTheStoppedText) {
    // This goes further than the service_stopped flag in the table above: the line selector is
    // hidden and a fixed text is shown in its place, besides the locked controls.
    chat.show_sign_in_stopped();
    sync();
    EXPECT_TRUE(shown("line-probing-stopped"));
    EXPECT_EQ(text("line-probing-stopped"), "线路检测已停止");
    EXPECT_FALSE(shown("line-selector"));
    EXPECT_EQ(locked_controls(), kAllOff);
    EXPECT_TRUE(shown("login-status"));
    EXPECT_EQ(text("login-status"), "登录服务已停止，请重新启动客户端");
}

TEST_F(Screen, PendingSignInShowsTheLoadingButton) {
    chat.session.login_pending = true;
    sync();
    EXPECT_EQ(find<Button>("login")->label(), "登录中…");
    EXPECT_TRUE(find<Button>("login")->loading());
    // Clearing the flag is enough to bring the button back: its label and loading mark are derived
    // on each sync, not switched by the sign-in call.
    chat.session.login_pending = false;
    chat.features().login.login.line_error = "<b>不可用</b>";
    sync();
    EXPECT_EQ(find<Button>("login")->label(), "登录");
    EXPECT_FALSE(find<Button>("login")->loading());
    EXPECT_TRUE(shown("login-line-error"));
    EXPECT_EQ(text("login-line-error"), "<b>不可用</b>");  // drawn as it is, never as markup
}

TEST_F(Screen, QrModeLayout) {
    chat.features().login.set_login_mode(true);
    chat.features().login.login.qr_status = "二维码已过期，请刷新";
    // The image is 50 pixels wide while the widget is expected at 144, so the size on screen must
    // not depend on the size of the code.
    chat.features().login.login.qr_image = QImage(50, 50, QImage::Format_RGB32);
    sync();
    EXPECT_FALSE(shown("account-form"));
    EXPECT_TRUE(shown("qr-form"));
    EXPECT_EQ(find<Button>("login-mode-menu")->label(), "扫码登录");
    EXPECT_EQ(find("qr-image")->size(), QSize(144, 144));
    EXPECT_TRUE(shown("qr-image"));
    EXPECT_EQ(text("qr-status"), "二维码已过期，请刷新");
    EXPECT_TRUE(shown("qr-status"));
    EXPECT_EQ(find<Button>("refresh-scan")->label(), "刷新二维码");
    // Muted text without a spinner, unless a code is being made or retried.
    QWidget* spinner = find("qr-status-spinner");
    EXPECT_FALSE(spinner->isVisibleTo(window.get()));
    // The code and its expired text are still in place, so the retry count alone has to bring up
    // the spinner.
    chat.features().login.login.qr_retries = 1;
    sync();
    EXPECT_TRUE(spinner->isVisibleTo(window.get()));
    // Back to 0, so that the spinner expected below cannot come from the retry count but has to
    // come from the code being made.
    chat.features().login.login.qr_retries = 0;
    chat.features().login.login.qr_image.reset();
    chat.features().login.login.qr_status = "正在生成二维码…";
    sync();
    EXPECT_TRUE(spinner->isVisibleTo(window.get()));
    EXPECT_FALSE(shown("qr-image"));
}

TEST_F(Screen, ModeMenuOpensBelowTheButton) {
    QMenu* menu = open_menu("login-mode-menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entries(*menu), (QStringList{"[x] 账号登录", "[ ] 扫码登录"}));
    QWidget* button = find("login-mode-menu");
    // The menu's top left corner sits on the first pixel row under the button, with the left edges
    // aligned.
    EXPECT_EQ(menu->geometry().topLeft(), button->mapToGlobal(QPoint(0, button->height())));
    menu->actions()[1]->trigger();
    EXPECT_TRUE(chat.features().login.login.qr_mode);
    // Triggering an action from code does not close the popup, and open_menu() could then find
    // this old menu with its old check marks.
    menu->close();
    sync();
    menu = open_menu("login-mode-menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entries(*menu), (QStringList{"[ ] 账号登录", "[x] 扫码登录"}));
    menu->close();
}

TEST_F(Screen, LineMenuOpensAboveTheButtonFromTheLastSync) {
    // One probe for each catalogue line in order: two production lines, then the test line. The
    // three states together cover each text a line entry can show here.
    chat.features().login.login.probes = {{LineProbeState::kMeasured, 12},
                                          {LineProbeState::kFailed, 0},
                                          {LineProbeState::kProbing, 0}};
    chat.features().login.login.selected = 1;
    sync();
    chat.features().login.login.probes[0] = {LineProbeState::kMeasured, 999};  // not yet shown
    QMenu* menu = open_menu("login-endpoint");
    ASSERT_NE(menu, nullptr);
    // The first entry says 12 ms and not 999, because the menu uses the values of the last sync.
    // It therefore agrees with the status text the user sees next to it.
    EXPECT_EQ(entries(*menu), (QStringList{"[ ] 主线路 · 12 ms", "[x] 备用线路 · 检测失败",
                                           "[ ] 测试线路 · 检测中…", "自定义线路…"}));
    QWidget* button = find("login-endpoint");
    const QRect geometry = menu->geometry();
    // bottomLeft() of a QRect is the last row inside it, so one pixel further down is the button's
    // top edge: the menu touches the button without covering it.
    EXPECT_EQ(geometry.bottomLeft() + QPoint(0, 1), button->mapToGlobal(QPoint(0, 0)));
    // Line entries come first in the menu, so the action index is also the line index, and the
    // selection changes at once without a sync.
    menu->actions()[2]->trigger();
    EXPECT_EQ(chat.features().login.login.selected, 2u);
    menu->actions()[3]->trigger();  // the custom line dialog: nothing to see yet
    menu->close();
}

TEST(LineMenu, EndsByTheCallerAndTheLineCount) {
    WindowFixture f;
    ChatWindow& chat = f.open();
    const LineMenuState one{{"主线路"}, {{LineProbeState::kMeasured, 3}}, 0, true};
    const LineMenuState signed_in{{"主线路"}, {{LineProbeState::kMeasured, 3}}, 0, false};
    // Default-made probes count as still running, which is where the "检测中…" in the last row comes
    // from.
    const LineMenuState two{{"a", "b"}, {{}, {}}, 0, false};
    // Each row ends up with two actions. With one line, the second is a closing entry: the custom
    // line choice if the menu belongs to the sign-in button and the state's last field is true,
    // otherwise the note that there is just one line. With two lines no closing entry is added on
    // the title bar's button.
    const struct {
        const LineMenuState& state;
        const char* button;
        QString last;
        int count;
    } rows[] = {
        {one, "login-endpoint", "自定义线路…", 2},
        {signed_in, "login-endpoint", "当前仅配置了一条线路", 2},
        {one, "system-endpoint", "当前仅配置了一条线路", 2},
        {two, "system-endpoint", "b · 检测中…", 2},
    };
    for (const auto& row : rows) {
        // Built without a parent widget, so the unique_ptr is the menu's sole owner.
        std::unique_ptr<QMenu> menu(build_server_line_menu(chat.features().login, row.state,
                                                           QString::fromUtf8(row.button), nullptr));
        ASSERT_EQ(menu->actions().size(), row.count);
        EXPECT_EQ(menu->actions().back()->text(), row.last) << row.button;
    }
    // An item chosen after the record went does nothing.
    std::unique_ptr<QMenu> stale(
        build_server_line_menu(chat.features().login, two, "system-endpoint", nullptr));
    // The menu outlives the chat it was built for, so its actions have to notice that the login
    // state is gone. There is no value to compare: getting through the trigger is the check. The
    // chat reference must not be used from here on.
    f.window->install_chat(nullptr);
    stale->actions()[1]->trigger();
}

// Corners 0 and 1 open below, at 227 + 1 = 228; corners 2 and 3 open above, at 200 - 60 = 140.
// Even corners align the left edges at 100, odd ones the right edges, at 179 - 120 + 1 = 60.
TEST(MenuPosition, FourCorners) {
    const QRect button(100, 200, 80, 28);  // right 179, bottom 227
    const QSize menu(120, 60);
    EXPECT_EQ(menu_position(button, menu, 0), QPoint(100, 228));
    EXPECT_EQ(menu_position(button, menu, 1), QPoint(60, 228));
    EXPECT_EQ(menu_position(button, menu, 2), QPoint(100, 140));
    EXPECT_EQ(menu_position(button, menu, 3), QPoint(60, 140));
}

TEST_F(Screen, SignedInShowsTheWorkspaceTitleBar) {
    sign_in();
    sync();
    auto* shell = find<QStackedWidget>("window-shell");
    EXPECT_EQ(shell->currentWidget(), find("workspace"));
    EXPECT_EQ(find("workspace-title-bar")->height(), 36);
    EXPECT_EQ(text("workspace-title"), "MIRVOK");
    const struct {
        const char* id;
        const char* tip;
        int icon;
    } buttons[] = {{"minimize-workspace", "最小化窗口", 34},
                   {"maximize-workspace", "最大化窗口", 35},
                   {"close-workspace", "关闭主窗口", 3}};
    for (const auto& b : buttons) {
        auto* button = find<Button>(b.id);
        ASSERT_NE(button, nullptr) << b.id;
        EXPECT_EQ(button->toolTip(), b.tip);
        EXPECT_EQ(button->accessibleName(), b.tip);
        EXPECT_EQ(button->icon_svg(), components::app_icon_svg(b.icon));
        EXPECT_EQ(button->size(), QSize(46, 36));
        EXPECT_EQ(button->look(), components::ButtonLook::Ghost);
    }

    // Taken before maximising, to check that restoring brings back both size and position.
    const QRect normal = window->geometry();
    find<Button>("maximize-workspace")->click();
    // The window state and the tooltip change through the event loop, and not necessarily
    // together, so the wait covers both.
    ASSERT_TRUE(run_until([&] {
        return window->isMaximized() &&
               find("maximize-workspace")->toolTip() == QStringLiteral("还原窗口");
    }));
    EXPECT_EQ(find<Button>("maximize-workspace")->icon_svg(), components::app_icon_svg(36));
    find<Button>("maximize-workspace")->click();
    ASSERT_TRUE(run_until([&] {
        return !window->isMaximized() &&
               find("maximize-workspace")->toolTip() == QStringLiteral("最大化窗口");
    }));
    EXPECT_TRUE(run_until([&] { return window->geometry() == normal; }))
        << "restored to its earlier size and place";
    // Maximised once more, so that closing is tested from that state too.
    find<Button>("maximize-workspace")->click();
    EXPECT_TRUE(run_until([&] { return window->isMaximized(); }));

    // Closing hides the window to the notification area.
    chat.tray_hook = [](std::uint64_t) { return true; };
    // With the hook answering true, the button hides the window, whereas closing the signed-out
    // window in the next test quits.
    find<Button>("close-workspace")->click();
    EXPECT_TRUE(run_until([&] { return !window->isVisible(); }));
    EXPECT_EQ(fake->calls(), 1u);
}

TEST_F(Screen, CloseLoginClosesTheWindow) {
    bool quit = false;
    chat.set_quit_action([&] { quit = true; });
    QWidget* close = find("close-login");
    EXPECT_EQ(close->cursor().shape(), Qt::PointingHandCursor);
    // The press and the release are sent by hand because this control is looked up as a plain
    // QWidget, which has no click() to call.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), close->mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5),
                        close->mapToGlobal(QPointF(5, 5)), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(close, &press);
    QApplication::sendEvent(close, &release);
    // Signed out, the window's own close handler saves the drafts and quits.
    EXPECT_TRUE(run_until([&] { return quit; }));
    // Quitting has to stop the worker exactly once.
    EXPECT_EQ(worker().shutdowns, 1u);
}

TEST_F(Screen, FramelessWithResizeEdgesOverItsChildren) {
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    QWindow* handle = window->windowHandle();
    ASSERT_NE(handle, nullptr);
    // The move goes to the QWindow and not to a widget, since the children cover the whole area
    // and would receive it first. Without WA_SetCursor the window has no cursor of its own, which
    // counts as the arrow.
    const auto hover = [&](QPointF at) {
        QMouseEvent move(QEvent::MouseMove, at, handle->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &move);
        return window->testAttribute(Qt::WA_SetCursor) ? window->cursor().shape() : Qt::ArrowCursor;
    };
    // The sign-in screen covers the whole window, yet its corners resize it.
    EXPECT_EQ(hover({383, 449}), Qt::SizeFDiagCursor);
    // On the left edge but far from both corners, so it resizes sideways only.
    EXPECT_EQ(hover({0, 200}), Qt::SizeHorCursor);
    // Away from the edges the resize cursor of the previous move has to be taken back.
    EXPECT_EQ(hover({190, 200}), Qt::ArrowCursor);
}

}  // namespace
}  // namespace mirvok::window::test
