// A scripted `TrayIconPort`: keeps what the icon would show, logs every set in order, and fails
// the next N image or tooltip sets (a failed set changes nothing shown). UI-thread use only.
#pragma once

#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "mirvok-app/tray/tray_state.hpp"

namespace mirvok::testing {

class FakeTrayPort final : public app::TrayIconPort {
  public:
    // What is shown; unset until first set.
    std::optional<bool> unread_icon;
    std::optional<QString> tooltip;
    std::optional<bool> unread_item_enabled;
    // "icon", "tooltip" and "item" per call, failed ones too.
    std::vector<std::string> calls;
    std::size_t fail_icon_sets = 0;
    std::size_t fail_tooltip_sets = 0;

    bool set_unread_icon(bool unread) override {
        calls.emplace_back("icon");
        if (fail_icon_sets > 0) {
            --fail_icon_sets;
            return false;
        }
        unread_icon = unread;
        return true;
    }
    bool set_tooltip(const QString& text) override {
        calls.emplace_back("tooltip");
        if (fail_tooltip_sets > 0) {
            --fail_tooltip_sets;
            return false;
        }
        tooltip = text;
        return true;
    }
    void set_unread_item_enabled(bool enabled) override {
        calls.emplace_back("item");
        unread_item_enabled = enabled;
    }
};

}  // namespace mirvok::testing
