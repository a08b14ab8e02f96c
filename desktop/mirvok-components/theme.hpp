// The program's theme: per mode a base table of every colour role the widgets read, with the
// program's palette written over it, and the one program font.
//
// Colours are 24-bit RGB kept as QColor RGB (no HSL round trip, which moves channels). Widgets
// read `current_theme()` at paint time and keep no colour of their own. A switch repaints every
// window and sends each widget a theme-change event (`theme_change_event()`), so widgets that put
// a role into their QPalette re-set it. UI thread only.
#pragma once

#include <QColor>
#include <QEvent>
#include <QFont>
#include <QString>

#include <array>
#include <cstdint>

class QWidget;

namespace mirvok::components {

enum class Role : std::uint8_t {
    // The twelve colours of the program's palette.
    Background,
    Foreground,
    SidebarBackground,
    PrimaryBackground,
    PrimaryForeground,
    PrimaryHoverBackground,
    ButtonPrimaryActiveBackground,
    AccentBackground,
    ListHoverBackground,
    MutedBackground,
    MutedForeground,
    Border,
    // The eight copies of palette colours.
    SidebarForeground,
    ButtonPrimaryBackground,
    ButtonPrimaryForeground,
    ButtonPrimaryHoverBackground,
    ListActiveBackground,
    AccentForeground,
    InputBorder,
    Ring,
    // Roles only the base table sets.
    DangerBackground,
    DangerForeground,
    SecondaryBackground,
    SecondaryForeground,
    SecondaryHoverBackground,
    SecondaryActiveBackground,
    Selection,
    InputBackground,
    Popover,
    PopoverForeground,
    ScrollbarThumb,
    Count,
};

inline constexpr std::size_t kRoleCount = static_cast<std::size_t>(Role::Count);

// The role's key, e.g. "list.hover.background".
const char* role_name(Role role);

class Theme {
  public:
    bool dark() const { return dark_; }
    QColor color(Role role) const {
        return QColor::fromRgb(colors_[static_cast<std::size_t>(role)]);
    }
    QRgb rgb(Role role) const { return colors_[static_cast<std::size_t>(role)]; }
    const QString& font_family() const { return font_family_; }

  private:
    friend void set_kit_theme_mode(bool dark);
    friend void apply_theme_palette(bool dark);

    bool dark_ = false;
    std::array<QRgb, kRoleCount> colors_{};
    QString font_family_;
};

// The theme; ends the program when the kit was not initialised (`init_component_kit`).
const Theme& current_theme();

// Sets the mode and re-applies the base table of that mode to every role; repaints.
void set_kit_theme_mode(bool dark);

// Sets the font family "Segoe UI", writes the palette of the mode and its eight copies, and
// repaints every window. The application font is set only when the family changed.
void apply_theme_palette(bool dark);

// The program font: "Segoe UI", then "Microsoft YaHei UI" and "Segoe UI Emoji"; 13 px, weight 400.
QFont font_fallback_list();

// The program font at another pixel size and weight.
QFont program_font(int pixel_size, int weight);

// The event type every widget receives after a theme change.
QEvent::Type theme_change_event();

// A painted row's event step: a hover entering or leaving sets `hovered` and repaints (the event
// goes on to the widget), a theme change repaints and is taken (true).
bool repaint_on_hover_or_theme(QWidget& row, bool& hovered, const QEvent& event);

// Called by `init_component_kit`; before it, reading the theme ends the program.
void mark_kit_initialised();

}  // namespace mirvok::components
