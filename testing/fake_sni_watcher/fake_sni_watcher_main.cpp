// A stand-in notification-area host on the session bus it is started on: it owns
// org.kde.StatusNotifierWatcher, says a host is registered, and keeps the items that register.
// Driven by lines on standard input, each answered by one JSON line on standard output:
//   state             the last registered item's tooltip title, status, its 32 x 32 IconPixmap
//                     (the colour at (25, 25)) and its menu's items (id, label, enabled), or
//                     {"item":null} before any item registered
//   save-icon <path>  writes that IconPixmap as a PNG
//   activate          calls the item's Activate(0, 0)
//   menu <label>      sends the "clicked" event of the menu item with that label
// Any failure answers {"error": text}.
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QStringList>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
// Each call to an item goes to this fixed path, because registration keeps an item's service name
// and not its path.
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// The limit for one blocking call. A "state" command makes up to five in a row (ToolTip, Status,
// IconPixmap, Menu, GetLayout), so a slow item can hold its answer for about 25 s, still under the
// 30 s that FakeSniWatcher::ask waits by default.
constexpr int kCallTimeoutMs = 5000;

// Answers the raw D-Bus messages sent to the watcher's path. It shares `items` with Host, and both
// run on the main thread, so the list needs no lock.
class Watcher final : public QDBusVirtualObject {
  public:
    // Service names without duplicates, the latest registration last; Host talks to that last one.
    QStringList items;

    // Serves introspection only. handleMessage does not consult this text, so a new member has to
    // be added in both places.
    QString introspect(const QString&) const override {
        return QStringLiteral(
            "<interface name=\"org.kde.StatusNotifierWatcher\">"
            "<method name=\"RegisterStatusNotifierItem\"><arg type=\"s\" direction=\"in\"/>"
            "</method>"
            "<method name=\"RegisterStatusNotifierHost\"><arg type=\"s\" direction=\"in\"/>"
            "</method>"
            "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
            "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
            "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
            "</interface>");
    }

    // True means the message was dealt with here and its reply already sent; false leaves it to
    // QtDBus to answer with an error.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        // The arguments are the interface and the property name; the size check guards the index 1
        // used below.
        if (message.interface() == kPropertiesInterface && member == QLatin1String("Get") &&
            message.arguments().size() == 2) {
            const std::optional<QVariant> value = property(message.arguments()[1].toString());
            if (!value) {
                connection.send(message.createErrorReply(
                    QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                    message.arguments()[1].toString()));
                return true;
            }
            // Get returns a D-Bus variant, so the value is wrapped in QDBusVariant; a bare bool
            // would go out with the type "b" in place of "v". The map of GetAll needs no wrapping,
            // since QVariantMap already marshals its values as variants.
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(*value))));
            return true;
        }
        if (message.interface() == kPropertiesInterface && member == QLatin1String("GetAll")) {
            QVariantMap all;
            for (const char* name : {"RegisteredStatusNotifierItems",
                                     "IsStatusNotifierHostRegistered", "ProtocolVersion"}) {
                // Dereferenced without a check because property() knows each of these names; a
                // name added here must be added there too.
                all.insert(QString::fromLatin1(name), *property(QString::fromLatin1(name)));
            }
            connection.send(message.createReply(QVariant(all)));
            return true;
        }
        if (member == QLatin1String("RegisterStatusNotifierItem") &&
            message.arguments().size() == 1) {
            QString service = message.arguments()[0].toString();
            // An item may name only its object path; it is then on the caller's connection.
            if (service.startsWith(QLatin1Char('/'))) {
                // On a received message service() is the sender's unique bus name, such as ":1.7".
                service = message.service();
            }
            // Registering again moves a service to the end: with [a, b], a second call from a
            // gives [b, a], and Host then talks to a.
            items.removeAll(service);
            items.append(service);
            connection.send(message.createReply());
            return true;
        }
        if (member == QLatin1String("RegisterStatusNotifierHost")) {
            connection.send(message.createReply());
            return true;
        }
        return false;
    }

  private:
    std::optional<QVariant> property(const QString& name) const {
        if (name == QLatin1String("RegisteredStatusNotifierItems")) {
            return QVariant(items);
        }
        if (name == QLatin1String("IsStatusNotifierHostRegistered")) {
            // Constant, whether or not RegisterStatusNotifierHost was called. Tray clients
            // commonly check it before they show an item.
            return QVariant(true);
        }
        if (name == QLatin1String("ProtocolVersion")) {
            return QVariant(0);
        }
        return std::nullopt;
    }
};

// One entry of an icon list: rows from the top without padding, four bytes a pixel in the order
// alpha, red, green, blue.
struct Pixmap {
    int width = 0;
    int height = 0;
    QByteArray argb;  // network byte order
};

// Reads one property with a blocking Get. `error` is written on failure only, so a caller can pass
// one string through several reads and still find a failure afterwards.
std::optional<QVariant> item_property(const QDBusConnection& bus, const QString& item,
                                      const QString& name, QString& error) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(item, kItemPath, kPropertiesInterface, "Get");
    call.setArguments({kItemInterface, name});
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        error = name + QStringLiteral(": ") + reply.errorMessage();
        return std::nullopt;
    }
    return reply.arguments()[0].value<QDBusVariant>().variant();
}

// Reads an array of (width, height, bytes) in wire order. The argument is a cursor that reading
// moves forward even though it is const, so after the call it stands just behind the array.
std::vector<Pixmap> read_pixmaps(const QDBusArgument& argument) {
    std::vector<Pixmap> pixmaps;
    argument.beginArray();
    while (!argument.atEnd()) {
        Pixmap p;
        argument.beginStructure();
        argument >> p.width >> p.height >> p.argb;
        argument.endStructure();
        pixmaps.push_back(p);
    }
    argument.endArray();
    return pixmaps;
}

// Takes the first entry of exactly this size and never scales. The byte count must match too, 32 *
// 32 * 4 = 4096 for size 32, or the loop below could read past the end.
std::optional<QImage> image_of(const std::vector<Pixmap>& pixmaps, int size) {
    for (const Pixmap& p : pixmaps) {
        if (p.width != size || p.height != size || p.argb.size() != size * size * 4) {
            continue;
        }
        QImage image(size, size, QImage::Format_ARGB32);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                // For (25, 25) at size 32 the offset is (25 * 32 + 25) * 4 = 3300: alpha is at
                // 3300 and blue at 3303. Going byte by byte gives the same colour on any host byte
                // order.
                const auto* at =
                    reinterpret_cast<const unsigned char*>(p.argb.constData()) + (y * size + x) * 4;
                image.setPixel(x, y, qRgba(at[1], at[2], at[3], at[0]));
            }
        }
        return image;
    }
    return std::nullopt;
}

// The children of a layout node (id, properties, children), depth first.
void read_menu_node(const QDBusArgument& argument, QJsonArray& out) {
    int id = 0;
    QVariantMap properties;
    argument.beginStructure();
    argument >> id >> properties;
    argument.beginArray();
    // Gathered first and descended into after this node is appended, so a parent comes before its
    // children in `out`.
    QList<QDBusVariant> children;
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        children.append(child);
    }
    argument.endArray();
    argument.endStructure();
    // Id 0 is the root, a container and not an entry. Submenus are flattened into the same array:
    // a root holding 1 (with child 3) and 2 gives 1, 3, 2.
    if (id != 0) {
        QJsonObject item;
        item.insert("id", id);
        item.insert("label", properties.value("label").toString());
        // A menu may leave out properties that have their default value, so a missing "enabled"
        // reads as true and a missing "type" as "standard".
        item.insert("enabled", properties.value("enabled", true).toBool());
        item.insert("type", properties.value("type", QStringLiteral("standard")).toString());
        out.append(item);
    }
    for (const QDBusVariant& child : children) {
        read_menu_node(child.variant().value<QDBusArgument>(), out);
    }
}

// Turns one command line into one JSON object, asking the item over the bus while the caller
// waits. It keeps a reference to the watcher, which must outlive it.
class Host {
  public:
    Host(QDBusConnection bus, Watcher& watcher) : bus_(std::move(bus)), watcher_(watcher) {}

    QJsonObject answer(const QString& line) {
        // Comes first because back() needs a non-empty list. "state" gets a null item here and no
        // error, so a test can poll it until the program registers.
        if (watcher_.items.isEmpty()) {
            return line == QLatin1String("state") ? QJsonObject{{"item", QJsonValue()}}
                                                  : QJsonObject{{"error", "no item registered"}};
        }
        const QString item = watcher_.items.back();
        QString error;
        if (line == QLatin1String("state")) {
            return state(item);
        }
        // The prefix is 10 characters with its space, so the rest of the line is the path, spaces
        // included. The format is given explicitly and does not depend on the file's suffix.
        if (line.startsWith(QLatin1String("save-icon "))) {
            std::optional<QImage> image = icon(item, error);
            if (!image) {
                return {{"error", error}};
            }
            return image->save(line.mid(10), "PNG") ? QJsonObject{{"ok", true}}
                                                    : QJsonObject{{"error", "cannot save"}};
        }
        if (line == QLatin1String("activate")) {
            QDBusMessage call =
                QDBusMessage::createMethodCall(item, kItemPath, kItemInterface, "Activate");
            call.setArguments({0, 0});
            return sent(bus_.call(call, QDBus::Block, kCallTimeoutMs));
        }
        if (line.startsWith(QLatin1String("menu "))) {
            const QString label = line.mid(5);
            const std::optional<QString> path = menu_path(item, error);
            if (!path) {
                return {{"error", error}};
            }
            // The layout is fetched anew for each click, so the id is a current one. The first
            // entry with exactly this label is taken, at any depth.
            const QJsonArray entries = menu(item, *path, error);
            for (const QJsonValue& entry : entries) {
                if (entry["label"].toString() != label) {
                    continue;
                }
                QDBusMessage call =
                    QDBusMessage::createMethodCall(item, *path, kMenuInterface, "Event");
                // The arguments are id, event name, data and timestamp. Their C++ types set the
                // D-Bus signature "isvu": 0u makes the timestamp unsigned, and QDBusVariant makes
                // the data a variant.
                call.setArguments({entry["id"].toInt(), QStringLiteral("clicked"),
                                   QVariant::fromValue(QDBusVariant(QString())), 0u});
                return sent(bus_.call(call, QDBus::Block, kCallTimeoutMs));
            }
            return {{"error", "no menu item " + label}};
        }
        return {{"error", "unknown command " + line}};
    }

  private:
    // A call that timed out also comes back as an error message, so it is reported here as well.
    static QJsonObject sent(const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ErrorMessage) {
            return {{"error", reply.errorMessage()}};
        }
        return {{"ok", true}};
    }

    std::optional<QImage> icon(const QString& item, QString& error) {
        const std::optional<QVariant> value = item_property(bus_, item, "IconPixmap", error);
        if (!value) {
            return std::nullopt;
        }
        std::optional<QImage> image = image_of(read_pixmaps(value->value<QDBusArgument>()), 32);
        if (!image) {
            error = QStringLiteral("no 32 x 32 IconPixmap");
        }
        return image;
    }

    std::optional<QString> menu_path(const QString& item, QString& error) {
        const std::optional<QVariant> value = item_property(bus_, item, "Menu", error);
        if (!value) {
            return std::nullopt;
        }
        return value->value<QDBusObjectPath>().path();
    }

    QJsonArray menu(const QString& item, const QString& path, QString& error) {
        QDBusMessage call = QDBusMessage::createMethodCall(item, path, kMenuInterface, "GetLayout");
        // Parent 0 is the root, depth -1 asks for all levels and an empty name list for all
        // properties. The reply holds a revision and then the layout, hence the two arguments
        // required below.
        call.setArguments({0, -1, QStringList()});
        const QDBusMessage reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
        QJsonArray entries;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) {
            error = QStringLiteral("GetLayout: ") + reply.errorMessage();
            return entries;
        }
        read_menu_node(reply.arguments()[1].value<QDBusArgument>(), entries);
        return entries;
    }

    // Each part is read on its own: one that fails is left out and the others still appear.
    // `error` keeps the last failure only, so a failed Status followed by an icon of the wrong
    // size reports the icon, if the menu then succeeds.
    QJsonObject state(const QString& item) {
        QString error;
        QJsonObject state{{"item", item}};
        if (std::optional<QVariant> tip = item_property(bus_, item, "ToolTip", error)) {
            const QDBusArgument argument = tip->value<QDBusArgument>();
            QString icon_name, title, description;
            argument.beginStructure();
            argument >> icon_name;
            // The result is dropped; the call is needed to move the cursor past the tooltip's
            // icons to the title.
            read_pixmaps(argument);
            argument >> title >> description;
            argument.endStructure();
            state.insert("tooltip", title);
        }
        if (std::optional<QVariant> status = item_property(bus_, item, "Status", error)) {
            state.insert("status", status->toString());
        }
        if (std::optional<QImage> image = icon(item, error)) {
            // fromRgba keeps the alpha, and HexArgb writes it first: opaque red is "#ffff0000".
            state.insert("icon_25_25",
                         QColor::fromRgba(image->pixel(25, 25)).name(QColor::HexArgb));
        }
        if (std::optional<QString> path = menu_path(item, error)) {
            state.insert("menu", menu(item, *path, error));
        }
        if (!error.isEmpty()) {
            state.insert("error", error);
        }
        return state;
    }

    QDBusConnection bus_;
    Watcher& watcher_;
};

// Compact JSON has no line breaks and escapes those inside strings, so an answer is always one
// line. Without the flush a piped stdout would hold it in the buffer while the test waits.
void write_line(const QJsonObject& answer) {
    const QByteArray line = QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "no session bus: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    Watcher watcher;
    // The object goes up before the name, so a client that sees the name appear finds the object
    // there.
    if (!bus.registerVirtualObject(kWatcherPath, &watcher) ||
        !bus.registerService(kWatcherService)) {
        std::fprintf(stderr, "cannot own %s\n", qPrintable(kWatcherService));
        return 1;
    }
    Host host(bus, watcher);
    // Sent only once the name is owned. FakeSniWatcher::start waits for this line, so a program
    // started after it finds the watcher.
    write_line({{"ready", true}});
    // Commands arrive through the event loop because the same loop serves registrations. While a
    // command runs, its blocking calls hold the thread, and registrations wait.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        std::string line;
        // One line is read per wake-up, which relies on the driver waiting for each answer before
        // it sends the next command. End of input, when the test closes its pipe, ends the
        // program.
        if (!std::getline(std::cin, line)) {
            QCoreApplication::quit();
            return;
        }
        write_line(host.answer(QString::fromStdString(line)));
    });
    return app.exec();
}
