// `SettingsWindow`: the view of a utility window, the frame of its page. It keeps its kind, a weak
// handle to the main window's utility feature and the scroll handle of its body; its header shows
// the kind's title (none for the card details and a group's details), the login devices page's
// refresh and the close button "utility-window-close" ("关闭窗口"); the body below takes the rest
// and clips it. Every sync of the main window draws the page again; a window whose main window
// has gone, or whose details or group page no longer belongs to the open conversation (or the
// role it needs), closes itself after that sync.
//
// `open_settings_window` opens one on the secondary-window core and prepares its page first: the
// nickname page takes the current name into the nickname input with the caret at its end and a
// plain Enter there saves it; the members page empties the member search and each change of its
// text scrolls the body to the top; a person's details put that contact's remark (or nothing)
// into the remark input. System settings, card details and the members page register their
// release observers. UI thread only.
#pragma once

#include <QPointer>
#include <QScrollArea>

#include "mirvok-components/button.hpp"
#include "mirvok-components/style.hpp"
#include "mirvok-window/settings/utility_frame.hpp"
#include "mirvok-window/utility_windows.hpp"

namespace mirvok::window {

inline constexpr std::string_view kCloseUtilityWindowText = "关闭窗口";
inline constexpr std::string_view kRefreshDevicesText = "刷新设备列表";

class SettingsWindow final : public components::Box {
  public:
    SettingsWindow(UtilityWindowsFeature& feature, UtilityWindowKind kind, QWidget* parent);

    const UtilityWindowKind& kind() const { return kind_; }
    QScrollArea* body_scroll() const { return body_scroll_; }
    void sync();
    // The member search changed: the page goes back to its first row.
    void member_search_changed();

  private:
    UtilityWindowsFeature& feature_;
    UtilityWindowKind kind_;
    QPointer<QObject> alive_;
    components::Button* refresh_devices_ = nullptr;
    QScrollArea* body_scroll_;
    UtilityBody* body_;
};

expected<OpenedWindow, QString> open_settings_window(const WindowSetup& setup,
                                                     UtilityWindowsFeature& feature,
                                                     const UtilityWindowKind& kind);

}  // namespace mirvok::window
