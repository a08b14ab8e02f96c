/*
 * Builds the icon with its menu and routes events to it. `build_tray` tests the picture and the
 * notification area before creating a `Tray`, whose constructor makes menu, icon, port and state
 * in that order because each later step uses the earlier ones. Clicks and menu items go through
 * `post` to `handle_tray_event`, while changes of the unread total go straight to `refresh_tray`.
 * The state and the window's tray hook share one port, which can therefore outlive the `Tray`.
 */
#include "mirvok-app/tray/tray.hpp"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <cstdio>
#include <string>
#include <utility>

#include "mirvok-window/main_window.hpp"
#include "mirvok-window/window_features.hpp"
#include "mirvok-window/window_lifecycle.hpp"

namespace mirvok::app {
namespace {

// The icon's setters on Qt's icon. Qt's setters report nothing; a set counts as failed once the
// icon or the notification area is gone, so that the window hides only to a reachable icon.
class QtTrayPort final : public TrayIconPort {
  public:
    QtTrayPort(QSystemTrayIcon& icon, QAction& unread_item, TrayImages images,
               std::function<bool()> available)
        : icon_(&icon),
          unread_item_(&unread_item),
          base_(QPixmap::fromImage(images.base)),
          unread_(QPixmap::fromImage(images.unread)),
          available_(std::move(available)) {}

    bool set_unread_icon(bool unread) override {
        if (!icon_) {
            return false;
        }
        icon_->setIcon(unread ? unread_ : base_);
        return available_();
    }
    bool set_tooltip(const QString& text) override {
        if (!icon_) {
            return false;
        }
        icon_->setToolTip(text);
        return available_();
    }
    void set_unread_item_enabled(bool enabled) override {
        if (unread_item_) {
            unread_item_->setEnabled(enabled);
        }
    }

  private:
    // Null once the `Tray` has deleted the icon. The window's hook may still hold this port then,
    // and its tooltip set answers false instead of touching a dead object.
    QPointer<QSystemTrayIcon> icon_;
    QPointer<QAction> unread_item_;
    QIcon base_;
    QIcon unread_;
    std::function<bool()> available_;
};

// 0 while the window has no chat, so an icon built at that point starts with the base picture and
// item 2 disabled.
std::uint64_t window_unread_total(const window::MainWindow& window) {
    const window::ChatWindow* chat = window.chat();
    return chat != nullptr ? chat->features().conversations.unread_total() : 0;
}

}  // namespace

TraySetup process_tray_setup() {
    return TraySetup{
        embedded_tray_icon_png(),
        [] { return QSystemTrayIcon::isSystemTrayAvailable(); },
        [](std::string_view text) {
            std::fwrite(text.data(), 1, text.size(), stderr);
            std::fflush(stderr);
        },
    };
}

Tray::Tray(window::MainWindow& window, TrayImages images, std::function<bool()> tray_available)
    : QObject(&window), window_(&window), menu_(std::make_unique<QMenu>()) {
    const std::uint64_t total = window_unread_total(window);
    // The order matters: `item(1)` below must be the unread entry, the one the port enables and
    // disables.
    const std::pair<const char*, TrayAction> entries[] = {
        {"打开 MIRVOK", TrayAction::Open},
        {"查看未读会话", TrayAction::ShowUnread},
        {"退出 MIRVOK", TrayAction::Quit},
    };
    for (const auto& [text, action] : entries) {
        QAction* added = menu_->addAction(QString::fromUtf8(text));
        connect(added, &QAction::triggered, this, [this, action = action] { post(action); });
    }
    icon_ = new QSystemTrayIcon(this);
    icon_->setContextMenu(menu_.get());
    auto port =
        std::make_shared<QtTrayPort>(*icon_, item(1), std::move(images), std::move(tray_available));
    state_ = initial_tray_state(port, total);
    icon_->show();
    if (window::ChatWindow* chat = window.chat()) {
        chat->tray_hook = [port](std::uint64_t unread_total) {
            return tray_tooltip_text(*port, unread_total);
        };
    }
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Trigger is the single left click; double clicks, middle clicks and context-menu
                // requests also arrive here and are passed over.
                if (reason == QSystemTrayIcon::Trigger) {
                    post(TrayAction::Open);
                }
            });
    // Qt tells no pointer entering the icon; the menu opening is the moment it is looked at.
    connect(menu_.get(), &QMenu::aboutToShow, this, [this] { post(TrayAction::Refresh); });
    // The guarded pointer turns a notification that comes after the `Tray` is destroyed into a
    // no-op.
    window.subscribe_unread_total([tray = QPointer<Tray>(this)](std::uint64_t unread_total) {
        if (tray) {
            refresh_tray(tray->state_, unread_total);
        }
    });
}

Tray::~Tray() {
    // The icon holds the menu as its context menu: it goes before the menu does.
    delete icon_;
}

QAction& Tray::item(int index) const {
    return *menu_->actions().at(index);
}

// Queuing lets the Qt signal that led here return before the window is raised or the application
// quits. With `this` as context, Qt drops calls still waiting when the `Tray` is destroyed.
void Tray::post(TrayAction action) {
    QMetaObject::invokeMethod(
        this, [this, action] { handle_tray_event(action, state_, window_); }, Qt::QueuedConnection);
}

// The picture is tested first, so when both tests would fail only the decode failure is written.
Tray* build_tray(window::MainWindow& window, const TraySetup& setup) {
    std::optional<TrayImages> images = decode_tray_images(setup.icon_png);
    if (!images) {
        setup.write_stderr(std::string(kTrayDecodeFailureText) + "\n");
        return nullptr;
    }
    if (!setup.tray_available()) {
        setup.write_stderr(std::string(kTrayCreateFailurePrefix) +
                           std::string(kTrayUnavailableReason) + "\n");
        return nullptr;
    }
    // Owned by `window` through the QObject parent, so the returned pointer must not be used after
    // the window is gone.
    return new Tray(window, std::move(*images), setup.tray_available);
}

void handle_tray_event(TrayAction action, TrayState& state,
                       const QPointer<window::MainWindow>& window) {
    if (!window) {
        return;
    }
    window::ChatWindow* chat = window->chat();
    switch (action) {
        case TrayAction::Open:
        case TrayAction::ShowUnread:
            // Both conditions are needed: a pending restore with a known user id still lets the
            // window come forward.
            if (chat != nullptr && chat->session_restore_pending &&
                chat->session.own_user_id.empty()) {
                return;
            }
            window::bring_window_to_front(*window);
            // Without a chat, ShowUnread ends up the same as Open.
            if (action == TrayAction::ShowUnread && chat != nullptr) {
                chat->open_first_unread_conversation();
            }
            return;
        case TrayAction::Refresh:
            // The total is read when the queued action runs, not when the menu opened.
            refresh_tray(state, window_unread_total(*window));
            return;
        case TrayAction::Quit:
            if (chat != nullptr && !chat->quit_app()) {
                window::bring_window_to_front(*window);
            }
            return;
    }
}

}  // namespace mirvok::app
