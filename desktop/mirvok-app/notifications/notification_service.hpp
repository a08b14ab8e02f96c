// Desktop notifications of an installed copy, on org.freedesktop.Notifications over D-Bus.
//
// Each new-message notice of the main window becomes one notification "MIRVOK" / "收到一条新消息"
// (sound suppressed, the server's own timeout, the one action "default"), tagged by its
// activation token: a notice whose token is already queued replaces that notification (its
// replaces_id) and its entry. The last eight stay queued, oldest first; a ninth closes the
// oldest. Each shown toast is also recorded in the notice records, so a click that finds no
// entry (one that left the queue, or after a restart) still opens its conversation. The calls
// run one at a time and never block: the next notice waits for the reply to the previous one.
// Without a bus or a server, "Unable to show an MIRVOK notification: " and the D-Bus error go to
// standard error, nothing is recorded, and the next notice tries again.
//
// A click is `ActionInvoked(id, "default")` for an id this process showed. Its token goes
// through `activate` (16 hex digits) into the activation channel of eight places (dropped when
// full) and, on the next turn of the loop, to the main window: an entry in the queue hands over
// its window token (a rebuilt window refuses an older one), else the notice records are asked.
// The service holds the activator lock and lives as long as the main window (its parent).
// UI thread only.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "mirvok-app/notifications/activator_lock.hpp"
#include "mirvok-core/channel.hpp"
#include "mirvok-window/new_message_notice.hpp"

namespace mirvok::window {
class MainWindow;
}

namespace mirvok::app {

inline constexpr std::string_view kNotificationFailurePrefix =
    "Unable to show an MIRVOK notification: ";
inline constexpr std::string_view kNotificationTitle = "MIRVOK";
inline constexpr std::string_view kNotificationBody = "收到一条新消息";
inline constexpr std::size_t kShownNotifications = 8;
inline constexpr std::size_t kActivationPlaces = 8;

struct NotificationSetup {
    // The session bus's address; none or empty means no bus.
    std::function<std::optional<std::string>()> bus_address;
    std::function<void(std::string_view line)> write_stderr;
};

// The process's own: $DBUS_SESSION_BUS_ADDRESS and the standard error stream.
NotificationSetup process_notification_setup();

class NotificationService final : public QObject {
    Q_OBJECT

  public:
    // Subscribes to the window's notices; a child of the window.
    NotificationService(window::MainWindow& window, ActivatorLock lock, NotificationSetup setup);
    ~NotificationService() override;

    void show(const window::NewMessageNotice& notice);
    // A clicked toast's token: checked, then queued for the main window.
    void activate(std::string_view token);

    struct Entry {
        std::string token;
        window::NewMessageNotice notice;
        std::uint32_t id = 0;
    };
    const std::deque<Entry>& entries() const { return entries_; }

  private Q_SLOTS:
    void on_action_invoked(uint id, const QString& action);

  private:
    bool connected();
    void show_next();
    void shown(Entry entry);
    void close(std::uint32_t id);
    void deliver_activations();

    window::MainWindow& window_;
    ActivatorLock lock_;
    NotificationSetup setup_;
    std::optional<QDBusConnection> bus_;
    QString bus_name_;
    std::deque<window::NewMessageNotice> waiting_;
    bool in_flight_ = false;
    std::deque<Entry> entries_;
    std::unordered_map<std::uint32_t, std::string> shown_tokens_;
    core::Sender<std::string> activation_sender_;
    core::Receiver<std::string> activation_receiver_;
};

// The service for an installed copy, unless another process of the session holds the activator
// lock in `runtime_dir`; none then.
NotificationService* start_notification_service(window::MainWindow& window,
                                                const std::filesystem::path& runtime_dir,
                                                NotificationSetup setup);

}  // namespace mirvok::app
