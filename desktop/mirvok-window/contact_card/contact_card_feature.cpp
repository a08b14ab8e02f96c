#include "mirvok-window/contact_card/contact_card_feature.hpp"

#include <QMetaObject>
#include <QWidget>

#include <algorithm>

#include "mirvok-core/vocabulary/request.hpp"
#include "mirvok-window/busy_texts.hpp"
#include "mirvok-window/contact_card/contact_card_page.hpp"
#include "mirvok-window/secondary_windows.hpp"

namespace mirvok::window {

using core::WorkerRequest;

namespace {

bool card_lists_friend(const session::SessionModel& session, const ConversationKey& key) {
    return std::ranges::find(session.directory_entries, key, &core::DirectoryEntry::key) !=
           session.directory_entries.end();
}

const UtilityWindowKind kContactCardWindow = utility_kind(UtilityKind::CardDetails);

}  // namespace

ContactCardFeature::ContactCardFeature(WindowServices& services, TimelineFeature& timeline,
                                       WorkspaceFeature& workspace, DirectoryFeature& directory,
                                       AvatarFetching& avatar_fetching, DetailsFeature& details,
                                       UtilityWindowsFeature& utility_windows)
    : services_(services),
      timeline_(timeline),
      workspace_(workspace),
      directory_(directory),
      avatar_fetching_(avatar_fetching),
      details_(details),
      utility_windows_(utility_windows) {
    utility_windows_.contact_card_page = [this](QWidget* parent) {
        return new ContactCardPage(*this, utility_windows_, parent);
    };
    utility_windows_.card_details_closed = [this] { drop_card(); };
    timeline_.contact_card_clicked = [this](const FriendCandidate& person) {
        open_contact_card(person);
    };
    timeline_.sender_clicked = [this](const FriendCandidate& person) { open_sender_card(person); };
}

ContactCardFeature::~ContactCardFeature() {
    utility_windows_.contact_card_page = nullptr;
    utility_windows_.card_details_closed = nullptr;
    timeline_.contact_card_clicked = nullptr;
    timeline_.sender_clicked = nullptr;
    avatar_fetching_.contact_card_user.reset();
}

void ContactCardFeature::drop_card() {
    card_.reset();
    avatar_fetching_.contact_card_user.reset();
}

void ContactCardFeature::open_contact_card(const FriendCandidate& person) {
    pending_.reset();
    avatar_fetching_.request_avatar_first(ConversationKey{person.uid, kPersonConversation});
    if (card_ && card_->person.uid == person.uid) {
        card_->person = person;
    } else {
        card_ = ContactCard{.person = person, .friend_request = card_request::Idle{}};
    }
    card_->fetched = false;
    card_->from_group = false;
    avatar_fetching_.contact_card_user = person.uid;
    if (directory_.directory_load_state != directory_load::kRequested &&
        directory_.directory_load_state != directory_load::kLoaded) {
        directory_.reload_directory();
    }
    utility_windows_.open_utility_window(kContactCardWindow);
    services_.request_render();
}

void ContactCardFeature::open_sender_card(const FriendCandidate& person) {
    open_contact_card(person);
    if (card_) {
        card_->from_group = true;
    }
}

void ContactCardFeature::load_contact_card(const ConversationKey& conversation,
                                           const std::string& user_id) {
    const PendingContactCard asked{conversation, user_id};
    if (pending_ == asked || (card_ && card_->person.uid == user_id)) {
        return;
    }
    if (services_.submit(std::make_unique<WorkerRequest::LoadContactCard>(user_id))) {
        services_.show_status({});
        pending_ = asked;
    } else {
        services_.show_status(std::string(kContactCardLoadBusyText));
    }
    services_.request_render();
}

std::optional<std::string> ContactCardFeature::bot_card_user(
    const ConversationKey& conversation) const {
    if (pending_ && pending_->conversation == conversation) {
        return pending_->user_id;
    }
    if (card_) {
        return card_->person.uid;
    }
    return std::nullopt;
}

void ContactCardFeature::reload_directory() {
    directory_.reload_directory();
    services_.request_render();
}

void ContactCardFeature::send_friend_request_from_card(const std::string& user_id) {
    const session::SessionModel& session = services_.session_model();
    if (!card_ || card_->person.uid != user_id || user_id == session.own_user_id ||
        card_->person.verification.empty() ||
        directory_.directory_load_state != directory_load::kLoaded ||
        card_lists_friend(session, ConversationKey{user_id, kPersonConversation}) ||
        std::holds_alternative<card_request::Sending>(card_->friend_request) ||
        std::holds_alternative<card_request::Sent>(card_->friend_request)) {
        return;
    }
    // The card's request goes without a note of its own.
    if (services_.post_command(std::make_unique<WorkerRequest::ApplyFriend>(card_->person, ""))) {
        card_->friend_request = card_request::Sending{};
    } else {
        card_->friend_request = card_request::Failed{std::string(kQueueBusyRetryText)};
    }
    services_.request_render();
}

void ContactCardFeature::open_chat_from_card(const ConversationKey& key, QWidget* from) {
    const session::SessionModel& session = services_.session_model();
    if (session.send_pending || !card_ || card_->person.uid != key.channel_id ||
        !card_lists_friend(session, key)) {
        return;
    }
    utility_windows_.slot(kContactCardWindow).take();
    drop_card();
    if (from != nullptr) {
        close_secondary_window(from);
    }
    QMetaObject::invokeMethod(
        &context_, [this, key] { open_chat_from_card_deferred(key); }, Qt::QueuedConnection);
}

void ContactCardFeature::open_chat_from_card_deferred(const ConversationKey& key) {
    if (!card_lists_friend(services_.session_model(), key)) {
        return;
    }
    workspace_.nav_view = 0;
    drop_card();
    details_.close_message_detail();
    // A friend without a chat yet gets its row, so that the chat opens under its name.
    directory_.list_conversation(key);
    services_.select_conversation(key, false, false);
    if (QWidget* main = services_.dialog_parent()) {
        QWidget* window = main->window();
        if (!window->isVisible()) {
            window->show();
        }
        bring_viewer_forward(window);
    }
    services_.request_render();
}

void ContactCardFeature::on(const E::ContactCardLoaded& event) {
    if (!pending_ || pending_->user_id != event.user_id) {
        return;
    }
    const ConversationKey asked_from = std::move(pending_->conversation);
    pending_.reset();
    if (!services_.session_model().is_open(asked_from)) {
        return;
    }
    if (!event.card) {
        services_.show_status(event.card.error());
        return;
    }
    open_contact_card(*event.card);
    card_->fetched = true;
}

void ContactCardFeature::on(const E::FriendRequestSent& event) {
    if (card_ && card_->person.uid == event.user_id) {
        card_->friend_request = card_request::Sent{};
    }
}

void ContactCardFeature::on(const E::FriendRequestFailed& event) {
    if (card_ && card_->person.uid == event.user_id) {
        card_->friend_request = card_request::Failed{event.text};
    }
}

}  // namespace mirvok::window
