// `SettingsWindow`: the view of a utility window. It keeps its kind, a weak handle to the main
// window's utility feature and the scroll handle of its body; its header shows the kind's title
// and the close button "utility-window-close" ("关闭窗口"), and every sync of the main window
// draws it again (a window whose main window has gone closes itself).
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

#include "mirvok-components/style.hpp"
#include "mirvok-window/utility_windows.hpp"

namespace mirvok::window {

inline constexpr std::string_view kCloseUtilityWindowText = "关闭窗口";

class SettingsWindow final : public components::Box {
  public:
    SettingsWindow(UtilityWindowsFeature& feature, UtilityWindowKind kind, QWidget* parent);

    const UtilityWindowKind& kind() const { return kind_; }
    QScrollArea* body_scroll() const { return body_scroll_; }
    void sync();
    // The member search changed: the page goes back to its first row.
    void member_search_changed();

  private:
    UtilityWindowKind kind_;
    QPointer<QObject> alive_;
    QScrollArea* body_scroll_;
};

expected<OpenedWindow, QString> open_settings_window(const WindowSetup& setup,
                                                     UtilityWindowsFeature& feature,
                                                     const UtilityWindowKind& kind);

}  // namespace mirvok::window
