// Entries of the program's popup menus beyond the icon rows (`menu_item_with_icon`): plain text
// entries with a checked flag, entries that open a submenu, the separator that never leads or
// doubles, and the dismissal notice. The three submenus other menus embed take the handler their
// entries call with the chosen value.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QAction;
class QMenu;

namespace mirvok::components {

// A plain text entry; `checked` marks it (checkable only then). `on_click` runs when chosen.
QAction* add_text_entry(QMenu& menu, const QString& label, bool checked,
                        std::function<void()> on_click);
// An `AppIcon`-carrying plain text entry (`icon_rem` square), never checked.
QAction* add_icon_text_entry(QMenu& menu, const QString& label, int app_icon, double icon_rem,
                             std::function<void()> on_click);
// Makes `parent` the submenu's parent and appends an entry that opens it.
QAction* add_submenu(QMenu& parent, QMenu* submenu, const QString& label,
                     std::optional<int> app_icon = std::nullopt, double icon_rem = 1);
// A separator only after an entry that is not one itself.
void add_separator_after_entries(QMenu& menu);
// `dismissed` runs once when the menu closes, whatever closed it.
void on_menu_dismissed(QMenu& menu, std::function<void()> dismissed);

// The chat background's fit modes 0 "填充", 1 "适应", 2 "拉伸", 3 "平铺", the current one checked.
QMenu* chat_background_fit_submenu(QMenu& parent, std::optional<int> icon, const QString& label,
                                   std::uint8_t current, std::function<void(std::uint8_t)> pick);
// Opacities 0 % to 100 % in steps of 10, the one equal to `current` checked.
QMenu* chat_background_opacity_submenu(QMenu& parent, std::optional<int> icon, const QString& label,
                                       std::uint8_t current,
                                       std::function<void(std::uint8_t)> pick);
// Mute durations by code: 1 "1 分钟", 2 "10 分钟", 3 "1 小时", 4 "1 天", 5 "1 周", 6 "1 个月", each
// with the muted bell at 1 rem; `pick` gets the code.
QMenu* mute_duration_submenu(QMenu& parent, std::optional<int> icon, const QString& label,
                             std::function<void(std::uint8_t)> pick);

inline constexpr int kMutedBellIcon = 31;

}  // namespace mirvok::components
