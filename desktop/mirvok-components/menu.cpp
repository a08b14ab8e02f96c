/*
 * Fills popup menus with text entries, icon entries, separators and ready-made value submenus. The
 * three value submenus share one template, which turns a table of codes and labels into entries
 * that report the chosen code. Handlers are held by the actions' connections, so they live as long
 * as the entries do.
 */
#include "mirvok-components/menu.hpp"

#include <QAction>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPalette>

#include <array>
#include <cstddef>
#include <memory>
#include <utility>

#include "mirvok-components/icons.hpp"
#include "mirvok-components/style.hpp"

namespace mirvok::components {

namespace {

// A number without an SVG gives an empty icon. The text colour and pixel ratio are read once, so
// the icon does not follow a later palette change.
QIcon entry_icon(const QMenu& menu, int app_icon, double icon_rem) {
    const char* svg = app_icon_svg(app_icon);
    if (!svg) {
        return {};
    }
    return QIcon(icon_pixmap(svg, menu.palette().color(QPalette::Text), rem(icon_rem),
                             menu.devicePixelRatioF()));
}

// An empty handler is left unconnected, because calling an empty std::function throws. The action
// is also the connection's context, so the handler goes away with it.
void connect_click(QAction* action, std::function<void()> on_click) {
    if (on_click) {
        QObject::connect(action, &QAction::triggered, action,
                         [on_click = std::move(on_click)] { on_click(); });
    }
}

template <std::size_t N>
QMenu* value_submenu(QMenu& parent, std::optional<int> icon, const QString& label,
                     const std::array<std::pair<std::uint8_t, QString>, N>& values,
                     std::optional<std::uint8_t> current, std::function<void(std::uint8_t)> pick,
                     std::optional<int> entry_icon_number) {
    auto* submenu = new QMenu(&parent);
    // The entries share one handler instead of holding a copy each, so state kept inside it is
    // common to the whole submenu.
    auto shared_pick = std::make_shared<std::function<void(std::uint8_t)>>(std::move(pick));
    for (const auto& [value, text] : values) {
        // The code is captured by value: the click comes long after the table and this loop are
        // gone.
        const auto chosen = [shared_pick, value = value] {
            if (*shared_pick) {
                (*shared_pick)(value);
            }
        };
        // Entries with an icon ignore `current` and never show a check mark.
        if (entry_icon_number) {
            add_icon_text_entry(*submenu, text, *entry_icon_number, 1, chosen);
        } else {
            // Without a current value the comparison is false for each entry, so none is checked.
            // The same holds for a value missing from the table, such as an opacity of 55.
            add_text_entry(*submenu, text, current == value, chosen);
        }
    }
    add_submenu(parent, submenu, label, icon);
    return submenu;
}

std::array<std::pair<std::uint8_t, QString>, 11> opacity_values() {
    std::array<std::pair<std::uint8_t, QString>, 11> values;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The index runs from 0 to 10, so the largest value is 100 and fits the 8-bit code.
        const auto percent = static_cast<std::uint8_t>(i * 10);
        values[i] = {percent, QString::number(percent) + QLatin1Char('%')};
    }
    return values;
}

}  // namespace

QAction* add_text_entry(QMenu& menu, const QString& label, bool checked,
                        std::function<void()> on_click) {
    QAction* action = menu.addAction(label);
    // An unchecked entry is not checkable either, otherwise a click would toggle a check mark onto
    // it.
    action->setCheckable(checked);
    action->setChecked(checked);
    connect_click(action, std::move(on_click));
    return action;
}

QAction* add_icon_text_entry(QMenu& menu, const QString& label, int app_icon, double icon_rem,
                             std::function<void()> on_click) {
    QAction* action = menu.addAction(entry_icon(menu, app_icon, icon_rem), label);
    connect_click(action, std::move(on_click));
    return action;
}

QAction* add_submenu(QMenu& parent, QMenu* submenu, const QString& label,
                     std::optional<int> app_icon, double icon_rem) {
    // The flags are passed on because setParent() with the parent alone resets them, and the
    // submenu would become an embedded child widget instead of a popup.
    submenu->setParent(&parent, submenu->windowFlags());
    submenu->setTitle(label);
    if (app_icon) {
        submenu->setIcon(entry_icon(parent, *app_icon, icon_rem));
    }
    // The returned action is the submenu's own menu action, which shows the title and icon set
    // above.
    return parent.addMenu(submenu);
}

void add_separator_after_entries(QMenu& menu) {
    const QList<QAction*> actions = menu.actions();
    // This can be called ahead of each optional group: if a group adds nothing, the separator is
    // still last and the next call adds no second one.
    if (!actions.isEmpty() && !actions.back()->isSeparator()) {
        menu.addSeparator();
    }
}

// The handler sits behind a shared pointer because the connected lambda is const and could not
// empty a plain captured copy.
void on_menu_dismissed(QMenu& menu, std::function<void()> dismissed) {
    auto once = std::make_shared<std::function<void()>>(std::move(dismissed));
    QObject::connect(&menu, &QMenu::aboutToHide, &menu, [once] {
        // The handler is taken out before it runs, so neither a hide caused by the handler itself
        // nor a later showing of the same menu runs it again.
        if (std::function<void()> run = std::exchange(*once, nullptr)) {
            run();
        }
    });
}

QMenu* chat_background_fit_submenu(QMenu& parent, std::optional<int> icon, const QString& label,
                                   std::uint8_t current, std::function<void(std::uint8_t)> pick) {
    const std::array<std::pair<std::uint8_t, QString>, 4> modes = {{
        {0, QStringLiteral("填充")},
        {1, QStringLiteral("适应")},
        {2, QStringLiteral("拉伸")},
        {3, QStringLiteral("平铺")},
    }};
    // No icon number is passed, so the modes become text entries and the current one can carry the
    // check mark.
    return value_submenu(parent, icon, label, modes, current, std::move(pick), std::nullopt);
}

QMenu* chat_background_opacity_submenu(QMenu& parent, std::optional<int> icon, const QString& label,
                                       std::uint8_t current,
                                       std::function<void(std::uint8_t)> pick) {
    return value_submenu(parent, icon, label, opacity_values(), current, std::move(pick),
                         std::nullopt);
}

QMenu* mute_duration_submenu(QMenu& parent, std::optional<int> icon, const QString& label,
                             std::function<void(std::uint8_t)> pick) {
    const std::array<std::pair<std::uint8_t, QString>, 6> durations = {{
        {1, QStringLiteral("1 分钟")},
        {2, QStringLiteral("10 分钟")},
        {3, QStringLiteral("1 小时")},
        {4, QStringLiteral("1 天")},
        {5, QStringLiteral("1 周")},
        {6, QStringLiteral("1 个月")},
    }};
    // There is no current duration to mark. The bell number selects the icon form of the entries,
    // while `icon` belongs to the entry that opens the submenu.
    return value_submenu(parent, icon, label, durations, std::nullopt, std::move(pick),
                         kMutedBellIcon);
}

}  // namespace mirvok::components
