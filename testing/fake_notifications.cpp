/*
 * Plays the desktop notification service on a named D-Bus connection. start connects, registers
 * the object and claims the service name; from then on Qt passes incoming calls to handleMessage,
 * which records and answers them. Tests read the two public lists and send signals back through
 * invoke_action. The connection is not stored but looked up by name_ wherever it is needed.
 */
#include "testing/fake_notifications.hpp"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>

#include <atomic>

namespace mirvok::testing {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

}  // namespace

FakeNotifications::FakeNotifications(QString name) : name_(std::move(name)) {}

std::unique_ptr<FakeNotifications> FakeNotifications::start(const std::string& address) {
    static std::atomic<unsigned> count{0};
    // Qt hands back the existing connection when a name is reused, so a counter gives each server
    // its own.
    const QString name = QStringLiteral("fake-notifications-%1").arg(++count);
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(address), name);
    auto server = std::unique_ptr<FakeNotifications>(new FakeNotifications(name));
    // The object is registered before the service name, so a client that sees the name appear can
    // call it at once.
    if (!bus.isConnected() || !bus.registerVirtualObject(kPath, server.get()) ||
        !bus.registerService(kService)) {
        // Destroying server here runs the destructor, which also disconnects the named connection.
        return nullptr;
    }
    return server;
}

FakeNotifications::~FakeNotifications() {
    QDBusConnection bus(name_);
    bus.unregisterService(kService);
    bus.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(name_);
}

void FakeNotifications::invoke_action(std::uint32_t id, const QString& action) {
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, "ActionInvoked");
    signal << id << action;
    QDBusConnection(name_).send(signal);
}

QString FakeNotifications::introspect(const QString&) const {
    return QStringLiteral(
        "<interface name=\"org.freedesktop.Notifications\">"
        "<method name=\"Notify\"><arg type=\"s\" direction=\"in\"/>"
        "<arg type=\"u\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
        "<arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
        "<arg type=\"as\" direction=\"in\"/><arg type=\"a{sv}\" direction=\"in\"/>"
        "<arg type=\"i\" direction=\"in\"/><arg type=\"u\" direction=\"out\"/></method>"
        "<method name=\"CloseNotification\"><arg type=\"u\" direction=\"in\"/></method>"
        "<signal name=\"ActionInvoked\"><arg type=\"u\"/><arg type=\"s\"/></signal>"
        "</interface>");
}

bool FakeNotifications::handleMessage(const QDBusMessage& message,
                                      const QDBusConnection& connection) {
    // Returning false leaves calls on other interfaces to Qt, such as introspection, for which it
    // calls introspect.
    if (message.interface() != kInterface) {
        return false;
    }
    const QList<QVariant> args = message.arguments();
    // Matching the whole signature guarantees the eight arguments, in these types, that the
    // indexing below relies on.
    if (message.member() == "Notify" && message.signature() == "susssasa{sv}i") {
        NotifyCall call;
        call.app_name = args[0].toString();
        call.replaces_id = args[1].toUInt();
        call.app_icon = args[2].toString();
        call.summary = args[3].toString();
        call.body = args[4].toString();
        call.actions = args[5].toStringList();
        // Qt may deliver the a{sv} map still marshalled, in which case it has to be streamed out;
        // otherwise the variant converts directly.
        if (args[6].userType() == qMetaTypeId<QDBusArgument>()) {
            args[6].value<QDBusArgument>() >> call.hints;
        } else {
            call.hints = args[6].toMap();
        }
        call.timeout = args[7].toInt();
        // Replacing id 7 answers 7 and leaves the counter alone; a first call with 0 answers 1.
        call.id = call.replaces_id != 0 ? call.replaces_id : ++next_id_;
        notified.push_back(call);
        // The variant holds an unsigned 32-bit value, so the reply goes out as the type "u" that
        // introspect declares.
        connection.send(message.createReply(QVariant::fromValue(call.id)));
        return true;
    }
    if (message.member() == "CloseNotification" && message.signature() == "u") {
        closed.push_back(args[0].toUInt());
        connection.send(message.createReply());
        return true;
    }
    connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
    // The error reply was the answer, so the message counts as handled.
    return true;
}

}  // namespace mirvok::testing
