#include "mirvok-window/login/login_menus.hpp"

#include <QAction>
#include "mirvok-window/login/login_feature.hpp"
#include "mirvok-window/login/login_texts.hpp"

namespace mirvok::window {

QMenu* build_login_mode_menu(LoginFeature& login, bool qr_mode, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("login-mode-popup"));
    for (const bool qr : {false, true}) {
        QAction* item = menu->addAction(qtext(qr ? kQrModeText : kAccountModeText));
        item->setCheckable(true);
        item->setChecked(qr == qr_mode);
        QObject::connect(item, &QAction::triggered, menu, [&login, alive = login.lifetime(), qr] {
            if (!alive.expired()) {
                login.set_login_mode(qr);
            }
        });
    }
    return menu;
}

QMenu* build_server_line_menu(LoginFeature& login, const LineMenuState& state,
                              const QString& line_button_id, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("server-line-popup"));
    for (std::size_t i = 0; i < state.labels.size() && i < state.probes.size(); ++i) {
        QAction* item =
            menu->addAction(qtext(format_login_line_label(state.labels[i], state.probes[i])));
        item->setCheckable(true);
        item->setChecked(i == state.selected);
        QObject::connect(item, &QAction::triggered, menu, [&login, alive = login.lifetime(), i] {
            if (!alive.expired()) {
                login.select_login_line(i);
            }
        });
    }
    if (line_button_id == QStringLiteral("login-endpoint") && state.signed_out) {
        QAction* custom = menu->addAction(qtext(kCustomLineItemText));
        QObject::connect(custom, &QAction::triggered, menu, [&login, alive = login.lifetime()] {
            if (!alive.expired()) {
                login.open_custom_line_dialog();
            }
        });
    } else if (state.labels.size() == 1) {
        menu->addAction(qtext(kSingleLineItemText))->setEnabled(false);
    }
    return menu;
}

QPoint menu_position(const QRect& button, QSize menu, int anchor) {
    switch (anchor) {
        case 1:
            return {button.right() + 1 - menu.width(), button.bottom() + 1};
        case 2:
            return {button.left(), button.top() - menu.height()};
        case 3:
            return {button.right() + 1 - menu.width(), button.top() - menu.height()};
        default:
            return {button.left(), button.bottom() + 1};
    }
}

void open_menu_at(QMenu& menu, QWidget& button, int anchor) {
    menu.setAttribute(Qt::WA_DeleteOnClose);
    const QRect global(button.mapToGlobal(QPoint(0, 0)), button.size());
    menu.popup(menu_position(global, menu.sizeHint(), anchor));
}

}  // namespace mirvok::window
