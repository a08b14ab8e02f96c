// The notification-area icon, built once at launch on `QSystemTrayIcon` with its context menu
// ("打开 MIRVOK", "查看未读会话", "退出 MIRVOK"; the library's default button opens it). It shows
// the main window's unread total (picture, tooltip, item 2 enabled while it is not 0), installs
// the window's tray hook and turns a left click and the menu into `TrayAction`s, which are queued
// to the UI thread and handled there in order by `handle_tray_event`. Opening the menu refreshes.
// When no notification area is available the icon counts as not created: the failure is
// written, no hook is installed and closing the window minimises it. UI thread only.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "mirvok-app/tray/tray_images.hpp"
#include "mirvok-app/tray/tray_state.hpp"

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace mirvok::window {
class MainWindow;
}

namespace mirvok::app {

inline constexpr std::string_view kTrayDecodeFailureText =
    "Unable to decode the MIRVOK notification area icon";
inline constexpr std::string_view kTrayCreateFailurePrefix =
    "Unable to create the MIRVOK notification area icon: ";
inline constexpr std::string_view kTrayUnavailableReason = "no notification area is available";

enum class TrayAction : std::uint8_t { Open = 0, ShowUnread = 1, Refresh = 2, Quit = 3 };

// What `build_tray` takes from outside; tests replace it.
struct TraySetup {
    QByteArray icon_png;
    std::function<bool()> tray_available;
    std::function<void(std::string_view text)> write_stderr;
};

// The process's: the embedded mark, Qt's availability answer, the standard error stream.
TraySetup process_tray_setup();

class Tray final : public QObject {
  public:
    Tray(window::MainWindow& window, TrayImages images, std::function<bool()> tray_available);
    ~Tray() override;

    QSystemTrayIcon& icon() const { return *icon_; }
    QMenu& menu() const { return *menu_; }
    // The three items in menu order.
    QAction& item(int index) const;
    const TrayState& state() const { return state_; }

  private:
    void post(TrayAction action);

    QPointer<window::MainWindow> window_;
    std::unique_ptr<QMenu> menu_;
    QSystemTrayIcon* icon_;
    TrayState state_;
};

// The icon for `window`, a child of it; none (after writing why) when the pictures do not
// decode or no notification area is available.
Tray* build_tray(window::MainWindow& window, const TraySetup& setup);

// Open and ShowUnread do nothing while a restore is pending and nobody is signed in; otherwise
// they bring the window forward, and ShowUnread then opens the first unread conversation.
// Refresh re-reads the unread total. Quit quits the application, or, when the window refuses
// (drafts not saved), brings it forward so that the reason is seen. A window gone drops it.
void handle_tray_event(TrayAction action, TrayState& state,
                       const QPointer<window::MainWindow>& window);

}  // namespace mirvok::app
