// The core every secondary window is opened with. `WindowSetup` is the options record the asking
// side fills; `open_secondary_window` makes the top level through a creation step (a seam tests
// replace to refuse), builds the window's view inside it as its root, places it and shows it, and
// hands back the window with its view. A refused creation builds nothing and keeps nothing.
//
// Kinds: a normal window is a top level of its own with a taskbar entry; a modal dialog is owned by
// the window active when it is made (`Qt::WindowModal`, so that window takes no input while the
// dialog lives), has no taskbar entry, and raises and activates its owner when it goes. Full
// screen opens on the setup's display with the rectangle as the bounds it returns to.
//
// `WindowSlot` is one reusable window's handle: compared by identity (`QPointer`), so the late
// release of an old window never clears the slot of its successor. A window closes for good
// (`WA_DeleteOnClose`); a closing window counts as gone. UI thread only.
#pragma once

#include <QPointer>
#include <QRectF>
#include <QScreen>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

#include "std_compat/expected.hpp"

namespace mirvok::window {

enum class WindowKind : std::uint8_t { Normal, ModalDialog };
enum class BoundsMode : std::uint8_t { Windowed, FullScreen };

struct WindowBounds {
    BoundsMode mode = BoundsMode::Windowed;
    QRectF rect;  // for full screen, the bounds it returns to
};

struct TitleBar {
    std::optional<QString> title;
    bool transparent = false;
};

struct WindowSetup {
    QPointer<QScreen> display;  // none: no display named
    std::optional<WindowBounds> bounds;
    std::optional<TitleBar> title_bar;  // none: no system title bar
    std::optional<QSizeF> minimum_size;
    WindowKind kind = WindowKind::Normal;
    bool focus_on_open = true;
    bool show_on_open = true;
    bool resizable = true;
    bool minimisable = true;
};

// Centred on `display` (none: origin (0, 0) and the wanted size), the size clamped to it.
QRectF centred_bounds(std::optional<QRectF> display, QSizeF wanted);
// The same on `display` when it is one of the application's screens, else on the primary one.
QRectF centred_bounds_on(const QScreen* display, QSizeF wanted);

// The screen a widget's window is on; none when it cannot be found.
QPointer<QScreen> screen_of(const QWidget* widget);

// What the image and table viewers open with: a modal dialog full screen on the main window's
// display (none when not found), returning to the main window's current bounds.
WindowSetup full_screen_viewer_setup(const QWidget* main_window);

struct OpenedWindow {
    QPointer<QWidget> window;
    QWidget* view = nullptr;  // owned by the window
};

using WindowCreation =
    std::function<expected<std::unique_ptr<QWidget>, QString>(const WindowSetup& setup)>;
// The real creation: the top level of the setup's kind, not yet shown.
expected<std::unique_ptr<QWidget>, QString> create_secondary_window(const WindowSetup& setup);

// `build_view` makes the window's view with the new window as its parent.
expected<OpenedWindow, QString> open_secondary_window(
    const WindowSetup& setup, const WindowCreation& creation,
    const std::function<QWidget*(QWidget& window)>& build_view);

// Runs `released` (while `context` lives) when `window` closes, for whatever reason; the window
// goes right after.
void on_window_released(QWidget* window, QObject* context,
                        std::function<void(const QObject* closed)> released);

// Asks an open window to close (and go); a window already gone is ignored.
void close_secondary_window(QWidget* window);
// Brings an open window to the front and activates it.
void bring_viewer_forward(QWidget* window);
// A close button's action: the window `inside` belongs to closes after the current event; nothing
// is asked and no other state is touched.
void close_current_window(QWidget& inside);

class WindowSlot;
// Empties each slot first, then closes each window that was in one; a window already gone is
// ignored.
void close_user_windows(std::initializer_list<WindowSlot*> slots);

class WindowSlot {
  public:
    // The window, while it is open and not closing.
    QWidget* open_window() const;
    void store(QWidget* window) { window_ = window; }
    // Empties the slot, handing out what it held.
    QWidget* take();
    // Whether a window being released may clear this slot: it names that window or nothing.
    bool released_by(const QObject* closed) const;

  private:
    QPointer<QWidget> window_;
};

}  // namespace mirvok::window
