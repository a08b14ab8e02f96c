/*
 * Turns the main window's new-message notices into D-Bus notifications and brings clicks on them
 * back to the chat window. A notice goes through show, waiting_ and show_next, which sends one
 * Notify call at a time; a good reply leads to shown, which stores the entry, and then the next
 * waiting notice has its turn. A click comes back as an id, is mapped to a token through
 * shown_tokens_, crosses the activation channel and reaches the chat in deliver_activations. The
 * bus is opened on demand, so show_next has to call connected before it uses bus_.
 */
#include "mirvok-app/notifications/notification_service.hpp"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "mirvok-app/notifications/activation_token.hpp"
#include "mirvok-core/saved_sign_in/desktop_activation.hpp"
#include "mirvok-window/chat_window.hpp"
#include "mirvok-window/main_window.hpp"

namespace mirvok::app {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");

QString utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

NotificationSetup process_notification_setup() {
    return NotificationSetup{[] {
                                 const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
                                 return address ? std::optional<std::string>(address)
                                                : std::nullopt;
                             },
                             [](std::string_view line) {
                                 std::fwrite(line.data(), 1, line.size(), stderr);
                                 std::fflush(stderr);
                             }};
}

NotificationService::NotificationService(window::MainWindow& window, ActivatorLock lock,
                                         NotificationSetup setup)
    : QObject(&window), window_(window), lock_(std::move(lock)), setup_(std::move(setup)) {
    auto [sender, receiver] = core::make_channel<std::string>(kActivationPlaces);
    activation_sender_ = std::move(sender);
    activation_receiver_ = std::move(receiver);
    // A QPointer turns null once the service is destroyed, so a notice that arrives later is
    // dropped instead of reaching a dead object.
    QPointer<NotificationService> self(this);
    window.subscribe_new_message_notices([self](const window::NewMessageNotice& notice) {
        if (self) {
            self->show(notice);
        }
    });
}

NotificationService::~NotificationService() {
    if (bus_) {
        QDBusConnection::disconnectFromBus(bus_name_);
    }
}

// Reuses the live connection or opens a new one; bus_ is usable only after this returned true. A
// dropped connection is closed first and the address is asked for again, so a bus that appears
// later is found.
bool NotificationService::connected() {
    if (bus_ && bus_->isConnected()) {
        return true;
    }
    if (bus_) {
        QDBusConnection::disconnectFromBus(bus_name_);
        bus_.reset();
    }
    const std::optional<std::string> address = setup_.bus_address();
    static std::atomic<unsigned> connections{0};
    // QtDBus keeps connections by name, so each attempt takes a new number, shared by all services
    // of the process: mirvok-notifications-1, then mirvok-notifications-2.
    bus_name_ = QStringLiteral("mirvok-notifications-%1").arg(++connections);
    QDBusConnection bus = QDBusConnection::connectToBus(
        address ? QString::fromStdString(*address) : QString(), bus_name_);
    if (!bus.isConnected()) {
        const QString error = bus.lastError().isValid() ? bus.lastError().message()
                                                        : QStringLiteral("no session bus");
        QDBusConnection::disconnectFromBus(bus_name_);
        setup_.write_stderr(std::string(kNotificationFailurePrefix) + error.toStdString() + "\n");
        return false;
    }
    // The subscription belongs to this connection, so it has to be made again after each
    // reconnect.
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(on_action_invoked(uint, QString)));
    bus_ = bus;
    return true;
}

void NotificationService::show(const window::NewMessageNotice& notice) {
    if (window_.chat() == nullptr) {
        return;
    }
    waiting_.push_back(notice);
    show_next();
}

// Does nothing while a Notify call is unanswered. Because of that wait, entries_ already holds the
// previous notification's id when the next notice looks for one to replace, so two quick notices
// of one conversation end as one notification.
void NotificationService::show_next() {
    if (in_flight_ || waiting_.empty()) {
        return;
    }
    window::NewMessageNotice notice = std::move(waiting_.front());
    waiting_.pop_front();
    // Without a bus this notice is given up and the next is tried: three waiting notices make
    // three attempts and leave the queue empty.
    if (!connected()) {
        show_next();
        return;
    }
    std::string token = activation_token(notice);
    const auto same = std::ranges::find(entries_, token, &Entry::token);
    // An id of 0 asks the server for a new notification.
    const std::uint32_t replaces = same == entries_.end() ? 0 : same->id;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The order and the types are fixed by the Notify method: application name, replaced id, icon,
    // summary, body, actions as key and label pairs, hints, timeout. The id must stay an unsigned
    // 32-bit value to match the signature.
    call << utf8(kNotificationTitle) << replaces << QString() << utf8(kNotificationTitle)
         << utf8(kNotificationBody) << QStringList{kDefaultAction, utf8(kNotificationTitle)}
         << QVariantMap{{QStringLiteral("suppress-sound"), true}} << -1;
    in_flight_ = true;
    auto* watcher = new QDBusPendingCallWatcher(bus_->asyncCall(call), this);
    // With this service as context and parent, a reply that comes after its destruction runs
    // nothing.
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, this,
        [this, watcher, entry = Entry{std::move(token), std::move(notice), 0}]() mutable {
            watcher->deleteLater();
            // Cleared before show_next runs below, which would otherwise return at once and leave
            // the queue standing.
            in_flight_ = false;
            const QDBusPendingReply<uint> reply = *watcher;
            if (reply.isError()) {
                setup_.write_stderr(std::string(kNotificationFailurePrefix) +
                                    reply.error().message().toStdString() + "\n");
            } else {
                entry.id = reply.value();
                shown(std::move(entry));
            }
            show_next();
        });
}

void NotificationService::shown(Entry entry) {
    // Removing the old entry first keeps each token at most once in entries_ and moves a replaced
    // conversation to the newest end.
    std::erase_if(entries_, [&](const Entry& e) { return e.token == entry.token; });
    core::record_toast_notice(entry.token, entry.notice.user_id,
                              ConversationKey{entry.notice.conversation_id, entry.notice.kind});
    // Has to come before entry is moved from. The mapping stays when the entry leaves entries_, so
    // a later click on this id still yields its token.
    shown_tokens_[entry.id] = entry.token;
    entries_.push_back(std::move(entry));
    // One call adds one entry, so removing one is enough: eight entries and a new token make nine,
    // the front goes, eight remain.
    if (entries_.size() > kShownNotifications) {
        const std::uint32_t oldest = entries_.front().id;
        entries_.pop_front();
        close(oldest);
    }
}

void NotificationService::close(std::uint32_t id) {
    if (!bus_ || !bus_->isConnected()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                       QStringLiteral("CloseNotification"));
    call << id;
    bus_->asyncCall(call);  // a failure is of no consequence
}

void NotificationService::on_action_invoked(uint id, const QString& action) {
    if (action != kDefaultAction) {
        return;
    }
    // The signal can concern another program's notification; an id that is not in the map is
    // ignored.
    if (const auto found = shown_tokens_.find(id); found != shown_tokens_.end()) {
        activate(found->second);
    }
}

void NotificationService::activate(std::string_view token) {
    if (!well_formed_activation_token(token) || !activation_sender_.try_send(std::string(token))) {
        return;
    }
    // Queued even on the same thread, so the chat is called from the event loop after the D-Bus
    // handler has returned.
    QMetaObject::invokeMethod(
        this, [this] { deliver_activations(); }, Qt::QueuedConnection);
}

void NotificationService::deliver_activations() {
    // One run takes out what is waiting, so a second run queued by the same burst may find the
    // channel empty and simply ends.
    for (auto token = activation_receiver_.try_receive(); token;
         token = activation_receiver_.try_receive()) {
        window::ChatWindow* chat = window_.chat();
        if (chat == nullptr) {
            return;
        }
        const auto entry = std::ranges::find(entries_, *token, &Entry::token);
        if (entry != entries_.end()) {
            // A copy, so the notice stays valid even if entries_ changes during the call below.
            const window::NewMessageNotice notice = entry->notice;
            chat->handle_toast_activation(
                notice.user_id, ConversationKey{notice.conversation_id, notice.kind}, notice.token);
        } else if (const auto record = core::find_toast_notice(*token)) {
            chat->queue_toast_activation(record->first, record->second);
        }
    }
}

NotificationService* start_notification_service(window::MainWindow& window,
                                                const std::filesystem::path& runtime_dir,
                                                NotificationSetup setup) {
    std::optional<ActivatorLock> lock = ActivatorLock::acquire(runtime_dir);
    if (!lock) {
        return nullptr;
    }
    // The window owns the service as its QObject parent, so the caller must not delete the
    // returned pointer.
    return new NotificationService(window, std::move(*lock), std::move(setup));
}

}  // namespace mirvok::app
