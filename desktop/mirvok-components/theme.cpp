#include "mirvok-components/theme.hpp"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace mirvok::components {
namespace {

struct RoleEntry {
    const char* name;
    QRgb light_base;
    QRgb dark_base;
};

// The base table: the values a role has before (and unless) the program's palette writes it.
constexpr std::array<RoleEntry, kRoleCount> kRoles{{
    {"background", 0xFFFFFF, 0x0A0A0A},
    {"foreground", 0x0A0A0A, 0xFAFAFA},
    {"sidebar.background", 0xFAFAFA, 0x171717},
    {"primary.background", 0x171717, 0xFAFAFA},
    {"primary.foreground", 0xFAFAFA, 0x171717},
    {"primary.hover.background", 0x262626, 0xE5E5E5},
    {"button.primary.active.background", 0x404040, 0xD4D4D4},
    {"accent.background", 0xF5F5F5, 0x262626},
    {"list.hover.background", 0xF5F5F5, 0x262626},
    {"muted.background", 0xF5F5F5, 0x262626},
    {"muted.foreground", 0x737373, 0xA3A3A3},
    {"border", 0xE5E5E5, 0x262626},
    {"sidebar.foreground", 0x0A0A0A, 0xFAFAFA},
    {"button.primary.background", 0x171717, 0xFAFAFA},
    {"button.primary.foreground", 0xFAFAFA, 0x171717},
    {"button.primary.hover.background", 0x262626, 0xE5E5E5},
    {"list.active.background", 0xE5E5E5, 0x303030},
    {"accent.foreground", 0x171717, 0xFAFAFA},
    {"input.border", 0xE5E5E5, 0x262626},
    {"ring", 0xA3A3A3, 0x737373},
    {"danger.background", 0xEF4444, 0xDC2626},
    {"danger.foreground", 0xFFFFFF, 0xFAFAFA},
    {"secondary.background", 0xF1F3F6, 0x263140},
    {"secondary.foreground", 0x171717, 0xFAFAFA},
    {"secondary.hover.background", 0xE4E8ED, 0x2F3C4D},
    {"secondary.active.background", 0xD8DEE5, 0x38475A},
    {"selection", 0xB4D5FE, 0x2F5E8F},
    {"input.background", 0xFFFFFF, 0x101820},
    {"popover", 0xFFFFFF, 0x171717},
    {"popover.foreground", 0x0A0A0A, 0xFAFAFA},
    {"scrollbar.thumb", 0xD4D4D4, 0x404040},
}};

struct PaletteEntry {
    Role role;
    QRgb light;
    QRgb dark;
};

// The program's palette, in the order it is written.
constexpr std::array<PaletteEntry, 12> kPalette{{
    {Role::Background, 0xF5F7FA, 0x17212B},
    {Role::Foreground, 0x17253B, 0xE8EEF4},
    {Role::SidebarBackground, 0xFFFFFF, 0x1A2332},
    {Role::PrimaryBackground, 0x3478C8, 0x6BA8E5},
    {Role::PrimaryForeground, 0xFFFFFF, 0x101C29},
    {Role::PrimaryHoverBackground, 0x2C68A5, 0x82B6EA},
    {Role::ButtonPrimaryActiveBackground, 0x285F9E, 0x5595D3},
    {Role::AccentBackground, 0xEAF2FF, 0x2C3E50},
    {Role::ListHoverBackground, 0xEEF2F6, 0x263647},
    {Role::MutedBackground, 0xEEF2F6, 0x243344},
    {Role::MutedForeground, 0x64748B, 0xA7B8CA},
    {Role::Border, 0xE2E8F0, 0x3D5065},
}};

struct Copy {
    Role after;  // the palette colour after which the copy is made
    Role target;
    Role source;
};

constexpr std::array<Copy, 8> kCopies{{
    {Role::SidebarBackground, Role::SidebarForeground, Role::Foreground},
    {Role::PrimaryHoverBackground, Role::ButtonPrimaryBackground, Role::PrimaryBackground},
    {Role::PrimaryHoverBackground, Role::ButtonPrimaryForeground, Role::PrimaryForeground},
    {Role::PrimaryHoverBackground, Role::ButtonPrimaryHoverBackground,
     Role::PrimaryHoverBackground},
    {Role::AccentBackground, Role::ListActiveBackground, Role::AccentBackground},
    {Role::ListHoverBackground, Role::AccentForeground, Role::Foreground},
    {Role::Border, Role::InputBorder, Role::Border},
    {Role::Border, Role::Ring, Role::PrimaryBackground},
}};

constexpr const char* kFontFamily = "Segoe UI";

struct Kit {
    bool initialised = false;
    bool has_theme = false;
    Theme theme;
};

Kit& kit() {
    static Kit k;
    return k;
}

[[noreturn]] void not_initialised() {
    std::fputs("the component kit is used before init_component_kit\n", stderr);
    std::abort();
}

QPalette application_palette(const Theme& t) {
    QPalette p;
    const auto set = [&](QPalette::ColorRole qt, Role role) { p.setColor(qt, t.color(role)); };
    set(QPalette::Window, Role::Background);
    set(QPalette::WindowText, Role::Foreground);
    set(QPalette::Base, Role::InputBackground);
    set(QPalette::AlternateBase, Role::MutedBackground);
    set(QPalette::Text, Role::Foreground);
    set(QPalette::PlaceholderText, Role::MutedForeground);
    set(QPalette::Button, Role::SecondaryBackground);
    set(QPalette::ButtonText, Role::Foreground);
    set(QPalette::BrightText, Role::DangerForeground);
    set(QPalette::Highlight, Role::Selection);
    set(QPalette::HighlightedText, Role::Foreground);
    set(QPalette::ToolTipBase, Role::Popover);
    set(QPalette::ToolTipText, Role::PopoverForeground);
    set(QPalette::Link, Role::PrimaryBackground);
    for (const auto qt :
         {QPalette::Light, QPalette::Midlight, QPalette::Mid, QPalette::Dark, QPalette::Shadow}) {
        set(qt, Role::Border);
    }
    for (const auto qt : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, qt, t.color(Role::MutedForeground));
    }
    return p;
}

// Stock widgets follow the application palette; ours repaint from the theme and re-set the roles
// they put into their own palettes on the theme-change event.
void refresh_windows() {
    QApplication::setPalette(application_palette(kit().theme));
    for (QWidget* w : QApplication::allWidgets()) {
        QEvent change(theme_change_event());
        QApplication::sendEvent(w, &change);
        w->update();
    }
}

}  // namespace

const char* role_name(Role role) {
    return kRoles[static_cast<std::size_t>(role)].name;
}

const Theme& current_theme() {
    if (!kit().initialised) {
        not_initialised();
    }
    if (!kit().has_theme) {
        set_kit_theme_mode(false);
    }
    return kit().theme;
}

void set_kit_theme_mode(bool dark) {
    Kit& k = kit();
    if (!k.initialised) {
        not_initialised();
    }
    k.has_theme = true;
    k.theme.dark_ = dark;
    for (std::size_t i = 0; i < kRoleCount; ++i) {
        k.theme.colors_[i] = qRgb(0, 0, 0) | (dark ? kRoles[i].dark_base : kRoles[i].light_base);
    }
    refresh_windows();
}

void apply_theme_palette(bool dark) {
    Kit& k = kit();
    if (!k.initialised || !k.has_theme) {
        not_initialised();
    }
    Theme& t = k.theme;
    const QString kept_family = t.font_family_;
    t.font_family_ = QString::fromLatin1(kFontFamily);
    const auto at = [&](Role r) -> QRgb& { return t.colors_[static_cast<std::size_t>(r)]; };
    for (const PaletteEntry& e : kPalette) {
        at(e.role) = qRgb(0, 0, 0) | (dark ? e.dark : e.light);
        for (const Copy& c : kCopies) {
            if (c.after == e.role) {
                at(c.target) = at(c.source);
            }
        }
    }
    if (t.font_family_ != kept_family) {
        QApplication::setFont(font_fallback_list());
    }
    refresh_windows();
}

QFont program_font(int pixel_size, int weight) {
    QFont f;
    f.setFamilies({QString::fromLatin1(kFontFamily), QStringLiteral("Microsoft YaHei UI"),
                   QStringLiteral("Segoe UI Emoji")});
    f.setPixelSize(pixel_size);
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setStyle(QFont::StyleNormal);
    return f;
}

QFont font_fallback_list() {
    return program_font(13, 400);
}

QEvent::Type theme_change_event() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool repaint_on_hover_or_theme(QWidget& row, bool& hovered, const QEvent& event) {
    const QEvent::Type type = event.type();
    if (type == QEvent::HoverEnter || type == QEvent::HoverLeave) {
        hovered = type == QEvent::HoverEnter;
        row.update();
    } else if (type == theme_change_event()) {
        row.update();
        return true;
    }
    return false;
}

void mark_kit_initialised() {
    kit().initialised = true;
}

}  // namespace mirvok::components
