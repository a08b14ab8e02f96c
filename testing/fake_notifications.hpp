// A stand-in desktop notification server: it owns org.freedesktop.Notifications on the bus at
// the address it is given (a private dbus-daemon the test starts, see fake_sni_watcher.hpp's
// `PrivateSessionBus`), answers `Notify` with the replaced id or a new one, records every
// `Notify` and `CloseNotification`, and emits `ActionInvoked` when asked. It runs in the test's
// own Qt loop on a connection of its own. UI thread only.
#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mirvok::testing {

struct NotifyCall {
    QString app_name;
    std::uint32_t replaces_id = 0;
    QString app_icon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    std::int32_t timeout = 0;
    std::uint32_t id = 0;  // the answer
};

class FakeNotifications final : public QDBusVirtualObject {
  public:
    // The server on the bus at `address`, or none when it cannot connect or own the name.
    static std::unique_ptr<FakeNotifications> start(const std::string& address);
    ~FakeNotifications() override;

    std::vector<NotifyCall> notified;
    std::vector<std::uint32_t> closed;

    void invoke_action(std::uint32_t id, const QString& action);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

  private:
    explicit FakeNotifications(QString name);
    QString name_;
    std::uint32_t next_id_ = 0;
};

}  // namespace mirvok::testing
