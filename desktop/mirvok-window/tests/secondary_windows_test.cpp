// The secondary-window core offscreen: centred bounds on a display, none, or a small one; a modal
// dialog keeps clicks off its owner, which is active again once it goes; a refused creation builds
// no view and keeps nothing; a slot is left alone by the late release of a window it no longer
// names.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "mirvok-window/secondary_windows.hpp"
#include "window_fixture.hpp"

namespace mirvok::window::test {
namespace {

// No value in display means there is no display to centre on; wanted is the size asked for, which
// expected may cut down.
struct CentredCase {
    const char* name;
    std::optional<QRectF> display;
    QSizeF wanted;
    QRectF expected;
};

TEST(SecondaryWindows, CentredBoundsFollowTheDisplay) {
    // Beside the primary, x is 1280 + (1280 - 360) / 2 = 1740 and y is (800 - 560) / 2 = 120, so
    // the display's own origin counts. A 300x400 display cuts the 360x560 window to its own size,
    // which keeps the corner at 0, 0 instead of going negative. With no display the wanted size
    // stands at the origin.
    const CentredCase cases[] = {
        {"display beside the primary", QRectF(1280, 0, 1280, 800), QSizeF(360, 560),
         QRectF(1740, 120, 360, 560)},
        {"display smaller than the window", QRectF(0, 0, 300, 400), QSizeF(360, 560),
         QRectF(0, 0, 300, 400)},
        {"no display", std::nullopt, QSizeF(360, 560), QRectF(0, 0, 360, 560)},
    };
    for (const CentredCase& c : cases) {
        EXPECT_EQ(centred_bounds(c.display, c.wanted), c.expected) << c.name;
    }
}

TEST(SecondaryWindows, UnknownDisplayCentresOnThePrimary) {
    const QRectF primary = QGuiApplication::primaryScreen()->geometry();
    // The expected value comes from the primary screen's real geometry, so the test holds whatever
    // size the platform plugin gives that screen.
    EXPECT_EQ(centred_bounds_on(nullptr, QSizeF(100, 80)),
              centred_bounds(primary, QSizeF(100, 80)));
}

// The view is a child of the window it is built for, so it is deleted with that window and the
// tests never free it.
QWidget* plain_view(QWidget& window) {
    auto* view = new QWidget(&window);
    view->setObjectName(QStringLiteral("view"));
    return view;
}

TEST(SecondaryWindows, ModalDialogBlocksItsOwnerUntilItCloses) {
    QWidget owner;
    auto* button = new QPushButton(QStringLiteral("press"), &owner);
    int presses = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++presses; });
    owner.resize(300, 200);
    owner.show();
    owner.activateWindow();
    // The setup below names no owner, yet the dialog must come out parented to this window. The
    // owner therefore has to be the active window before the dialog is opened.
    ASSERT_TRUE(run_until([&] { return QApplication::activeWindow() == &owner; }));

    WindowSetup setup;
    setup.kind = WindowKind::ModalDialog;
    setup.bounds = WindowBounds{BoundsMode::Windowed, QRectF(10, 10, 200, 150)};
    auto opened = open_secondary_window(setup, create_secondary_window, plain_view);
    ASSERT_TRUE(opened.has_value());
    // A QPointer turns null when the dialog is destroyed, which is how the end of the test sees
    // that it is gone; a plain pointer would dangle.
    QPointer<QWidget> dialog = opened->window;
    EXPECT_EQ(dialog->parentWidget(), &owner);
    EXPECT_EQ(opened->view->parentWidget(), dialog.data());
    ASSERT_TRUE(run_until([&] { return QApplication::activeWindow() == dialog; }));

    // Through the window system, as a user's click comes.
    const QPoint at = button->geometry().center();
    // The click goes to the QWindow, where modality is applied; a click sent to the button itself
    // would reach it in spite of the dialog. The button is a direct child of the owner, so its
    // geometry is already in window coordinates.
    QTest::mouseClick(owner.windowHandle(), Qt::LeftButton, {}, at);
    EXPECT_EQ(presses, 0) << "the owner took a click while the dialog was open";

    close_secondary_window(dialog);
    // Destruction and the return of activation come with the event loop, so each is waited for in
    // turn.
    ASSERT_TRUE(run_until([&] { return dialog.isNull(); }));
    EXPECT_TRUE(run_until([&] { return QApplication::activeWindow() == &owner; }));
    // The same click at the same point now counts, which shows that the first one was stopped by
    // the dialog and did not just miss the button.
    QTest::mouseClick(owner.windowHandle(), Qt::LeftButton, {}, at);
    EXPECT_EQ(presses, 1);
}

TEST(SecondaryWindows, NormalWindowIsATopLevelOfItsOwn) {
    WindowSetup setup;
    setup.title_bar = TitleBar{QStringLiteral("个人设置"), true};
    setup.bounds = WindowBounds{BoundsMode::Windowed, QRectF(20, 30, 360, 560)};
    setup.minimum_size = QSizeF(360, 400);
    auto opened = open_secondary_window(setup, create_secondary_window, plain_view);
    ASSERT_TRUE(opened.has_value());
    // A window without a parent has nobody to delete it, so the test takes it over here, before
    // the checks.
    std::unique_ptr<QWidget> window(opened->window.data());
    EXPECT_EQ(window->parentWidget(), nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("个人设置"));
    EXPECT_EQ(window->minimumSize(), QSize(360, 400));
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
}

TEST(SecondaryWindows, RefusedCreationBuildsNothing) {
    bool built = false;
    const WindowCreation refuse =
        [](const WindowSetup&) -> expected<std::unique_ptr<QWidget>, QString> {
        // The error text must reach the caller unchanged, and the view builder must not run, since
        // there is no window to hand it.
        return unexpected(QStringLiteral("no window"));
    };
    auto opened = open_secondary_window(WindowSetup{}, refuse, [&](QWidget& window) {
        built = true;
        return plain_view(window);
    });
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), QStringLiteral("no window"));
    EXPECT_FALSE(built);
}

TEST(SecondaryWindows, LateReleaseLeavesTheSuccessorsSlot) {
    WindowSlot slot;
    auto opened_old = open_secondary_window(WindowSetup{}, create_secondary_window, plain_view);
    auto opened_new = open_secondary_window(WindowSetup{}, create_secondary_window, plain_view);
    ASSERT_TRUE(opened_old && opened_new);
    QWidget* old_window = opened_old->window.data();
    slot.store(old_window);
    // take() empties the slot and hands back the window to close. The old window outlives this
    // call, so its release can come after the slot holds the new one.
    close_secondary_window(slot.take());
    slot.store(opened_new->window.data());
    // A release counts only for the window the slot names now: false for the old one, with the
    // slot untouched, and true for the new one.
    EXPECT_FALSE(slot.released_by(old_window));
    EXPECT_EQ(slot.open_window(), opened_new->window.data());
    EXPECT_TRUE(slot.released_by(opened_new->window.data()));
    delete opened_new->window.data();
    EXPECT_EQ(slot.open_window(), nullptr);
    // The old window goes later through the event loop; waiting for it here keeps it from
    // outliving the test.
    EXPECT_TRUE(run_until([&] { return opened_old->window.isNull(); }));
}

}  // namespace
}  // namespace mirvok::window::test
