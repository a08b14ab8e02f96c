// What the notification-area icon shows, kept in step with the unread total. The icon's three
// setters sit behind `TrayIconPort`, so a test can script their failures. The refresh sets only
// what changed since the last refresh and records an image or a count only after its set
// succeeded, so a failed set is tried again at the next refresh. UI thread only.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

namespace mirvok::app {

class TrayIconPort {
  public:
    virtual ~TrayIconPort() = default;
    // The unread picture, or the base picture; true when it was set.
    virtual bool set_unread_icon(bool unread) = 0;
    // True when the tooltip was set.
    virtual bool set_tooltip(const QString& text) = 0;
    // The "查看未读会话" item.
    virtual void set_unread_item_enabled(bool enabled) = 0;
};

struct TrayState {
    std::shared_ptr<TrayIconPort> port;
    std::uint64_t last_tooltip_count = 0;
    bool unread_item_enabled = false;
    bool unread_icon_shown = false;
};

// Sets the port to show `unread_total` (picture, tooltip, item) and answers the state of an icon
// that shows it.
TrayState initial_tray_state(std::shared_ptr<TrayIconPort> port, std::uint64_t unread_total);

void refresh_tray(TrayState& state, std::uint64_t unread_total);

// The tray hook's body: the tooltip for the total, nothing else; true when it was set.
bool tray_tooltip_text(TrayIconPort& port, std::uint64_t unread_total);

}  // namespace mirvok::app
