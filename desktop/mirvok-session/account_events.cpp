/*
 * Applies account events to the session model: identity, profile, login devices, connection state
 * and failure texts. The handlers move strings out of the event, so an event is used up by being
 * handled. They share `status_text`, where a later text replaces an earlier one, and `own_user_id`
 * and `connection_state` as set by earlier events decide how a later failure is worded. Each
 * handler returns false.
 */
#include "mirvok-session/account_events.hpp"

#include <utility>

#include "mirvok-session/session_lists.hpp"
#include "mirvok/input_checks.hpp"

namespace mirvok::session {

namespace {

// A conversation's failure text shows only while the open conversation has nothing to show.
bool show_when_empty(SessionModel& model, const ConversationKey& conversation, std::string& text) {
    if (model.disbanded_groups.contains(conversation) || !model.is_open(conversation)) {
        return false;
    }
    // A conversation with no stored list and one with an empty list count alike. Once a single
    // message is stored, the text is dropped.
    const auto list = model.stored_messages.find(conversation);
    if (list == model.stored_messages.end() || list->second.empty()) {
        model.status_text = std::move(text);
    }
    return false;
}

}  // namespace

bool handle(SessionModel& model, WorkerEvent::HistoryLoadFailed& event) {
    return show_when_empty(model, event.conversation, event.text);
}

bool handle(SessionModel& model, WorkerEvent::ConversationStatusText& event) {
    return show_when_empty(model, event.conversation, event.text);
}

bool handle(SessionModel& model, WorkerEvent::OwnProfileLoaded& event) {
    // The name is copied first because the next line moves it out of the event.
    model.own_name = event.name;
    model.own_profile = OwnProfile{std::move(event.name), std::move(event.short_no), event.sex};
    return false;
}

bool handle(SessionModel& model, WorkerEvent::LoginDevicesLoaded& event) {
    model.login_devices = std::move(event.devices);
    return false;
}

bool handle(SessionModel& model, WorkerEvent::LoginDeviceRevoked& event) {
    // Before the device list has been loaded there is nothing to remove from, and the event is
    // ignored.
    if (model.login_devices) {
        remove_login_devices(*model.login_devices, event.device_id);
    }
    return false;
}

bool handle(SessionModel& model, WorkerEvent::AvatarMissing& event) {
    if (!event.text) {
        return false;
    }
    const ConversationKey& subject = event.subject;
    // The kind is compared as well, so a group whose id equals the user's own does not count as
    // the own avatar.
    const bool own = subject.kind == kPersonConversation && subject.channel_id == model.own_user_id;
    if (model.is_open(subject) || own) {
        model.status_text = std::move(*event.text);
    }
    return false;
}

bool handle(SessionModel& model, WorkerEvent::LoggedIn& event) {
    model.own_user_id = std::move(event.user_id);
    model.own_name = std::move(event.display_name);
    model.login_pending = false;
    return false;
}

bool handle(SessionModel& model, WorkerEvent::ConnectionState& event) {
    model.connection_state = static_cast<std::uint32_t>(event.state);
    if (model.connection_state != kConnected) {
        model.pending_messages.clear();
    } else if (model.status_text == kOfflineStatusText) {
        model.status_text.clear();
    }
    return false;
}

bool handle(SessionModel& model, WorkerEvent::OperationFailed& event) {
    using core::OperationScope;
    const OperationScope scope = event.scope;
    // The window shows these failures in its own forms.
    if (scope == OperationScope::MessageSearch || scope == OperationScope::FriendInvites ||
        scope == OperationScope::GroupInviteSubmit || scope == OperationScope::LocalMessageSearch) {
        // Returning here leaves the status line and both pending flags as they are.
        return false;
    }
    // The flag is cleared whatever text is shown below, so a failed send or login does not leave
    // the model waiting.
    if (scope == OperationScope::Send) {
        model.send_pending = false;
    } else if (scope == OperationScope::Login) {
        model.login_pending = false;
    }
    const std::string& text = event.message;
    // The length is in bytes and must exceed 20: a 20-byte text is shown as it came, while one of
    // 21 bytes with the prefix is replaced when signed in and offline. `text` refers to
    // `event.message`, so it must not be read after the move below.
    if (!model.own_user_id.empty() && model.connection_state != kConnected && text.size() > 20 &&
        text.starts_with(kNetworkRequestFailedPrefix)) {
        model.status_text = kOfflineStatusText;
    } else {
        model.status_text = std::move(event.message);
    }
    return false;
}

}  // namespace mirvok::session
