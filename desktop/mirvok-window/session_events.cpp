#include "mirvok-window/session_events.hpp"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <utility>

#include "mirvok-session/session_lists.hpp"
#include "mirvok-window/chat_window.hpp"
#include "mirvok-window/frame_steps.hpp"
#include "mirvok-window/main_window.hpp"
#include "mirvok-window/view_collectors.hpp"
#include "mirvok-window/window_features.hpp"

namespace mirvok::window {

using core::WorkerEvent;
using K = core::WorkerEventKind;

namespace {

std::atomic<bool> quit_seen{false};

bool is_listed(const session::SessionModel& session, const ConversationKey& key) {
    return std::ranges::find(session.conversation_rows, key, &core::ConversationSummary::key) !=
           session.conversation_rows.end();
}

bool online(const WorkerEvent& event) {
    return event.kind() == K::ConnectionState &&
           core::as<WorkerEvent::ConnectionState>(event)->state ==
               static_cast<std::int32_t>(session::kConnected);
}

template <class E>
bool open_with_reactions(const WorkerEvent& event, const session::SessionModel& session) {
    const auto& e = *core::as<E>(event);
    return session.is_open(e.conversation) && !e.reactions.empty();
}

bool one_of(K kind, std::initializer_list<K> kinds) {
    return std::ranges::find(kinds, kind) != kinds.end();
}

}  // namespace

void watch_application_quit() {
    static bool watching = false;
    if (!watching && QCoreApplication::instance() != nullptr) {
        watching = true;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                         [] { quit_seen = true; });
    }
}

bool application_quitting() {
    return quit_seen || QCoreApplication::closingDown();
}

expected<void, std::string> deliver_worker_event(const QPointer<MainWindow>& window,
                                                 const QPointer<ChatWindow>& view,
                                                 core::EventPtr event, bool& restoring) {
    if (QCoreApplication::instance() == nullptr) {
        return unexpected(std::string(kAppReleasedText));
    }
    if (application_quitting()) {
        return unexpected(std::string(kAppQuittingText));
    }
    if (!window || window->is_closed()) {
        return unexpected(std::string(kWindowNotFoundText));
    }
    // A record the window has replaced is as gone as a deleted one: its queued events are
    // never applied.
    if (!view || window->chat() != view.data()) {
        return unexpected(std::string(kEntityReleasedText));
    }
    view->apply_session_event(std::move(event), restoring);
    return {};
}

FrameFlags frame_flags(const WorkerEvent& event, const session::SessionModel& session) {
    const K kind = event.kind();
    const bool signed_in = !session.own_user_id.empty();
    FrameFlags flags;
    flags.group_data = one_of(kind, {K::LoggedIn, K::DirectoryLoaded, K::SavedGroupsLoaded,
                                     K::GroupCreated, K::ConversationListSnapshot}) ||
                       (kind == K::GroupMembersLoaded &&
                        session.is_open(core::as<WorkerEvent::GroupMembersLoaded>(event)->group));
    flags.reminder_sync =
        one_of(kind, {K::ConversationListSnapshot, K::RemindersChanged, K::RemindersCompleted}) ||
        (online(event) && signed_in);
    flags.avatars_forced = online(event) && signed_in;
    flags.media = one_of(kind, {K::ForwardQueued, K::LocalMessageQueued, K::MessageUpdated,
                                K::HistoryPageLoaded, K::HistoryPageReloaded,
                                K::OlderHistoryLoadedLocally, K::OlderHistoryLoaded,
                                K::CachedHistoryLoaded, K::MessageReceived, K::MessageQueued}) ||
                  online(event);
    if (const ChatMessage* message = incoming_message(event)) {
        flags.new_messages =
            session.is_open(message->conversation) && message->sender != session.own_user_id;
    }
    if (kind == K::ReactionsSynced) {
        flags.keep_at_bottom = open_with_reactions<WorkerEvent::ReactionsSynced>(event, session);
    } else if (kind == K::PageReactions) {
        flags.keep_at_bottom = open_with_reactions<WorkerEvent::PageReactions>(event, session);
    } else if (kind == K::ReactionsChanged) {
        const auto& e = *core::as<WorkerEvent::ReactionsChanged>(event);
        flags.keep_at_bottom = session.is_open(e.conversation) && !e.failure;
    }
    return flags;
}

Route LateWindowStep::on(const E::MediaReady&) {
    chat.request_render();
    return Route::Done;
}

Route LateWindowStep::on(const E::MediaFailed&) {
    chat.request_render();
    return Route::Done;
}

Route LateWindowStep::on(const E::VoiceReady&) {
    return Route::Done;
}

Route LateWindowStep::on(const E::GroupInviteLoaded&) {
    return Route::Done;
}

void ChatWindow::apply_session_event(core::EventPtr event, bool& restoring) {
#define MIRVOK_FEATURE_ARGUMENT(type, member, ...) features_->member,
    if (route_event(*event, AccountEventStep{*this, restoring},
                    MIRVOK_WINDOW_FEATURES(MIRVOK_FEATURE_ARGUMENT) ConversationEventStep{*this},
                    LateWindowStep{*this}) == Route::Done) {
#undef MIRVOK_FEATURE_ARGUMENT
        return;
    }

    const K kind = event->kind();
    const bool signed_in_before = !session.own_user_id.empty();
    FrameFlags flags = frame_flags(*event, session);
    flags.new_messages =
        flags.new_messages || features_->conversations.conversation_new_messages(*event);
    std::optional<ConversationKey> new_conversation;
    TimelineFeature& timeline = features().timeline;
    std::optional<UnseenMessage> unseen;
    if (const ChatMessage* message = incoming_message(*event)) {
        const bool own = message->sender == session.own_user_id;
        const std::uint8_t conversation_kind = message->conversation.kind;
        if (!own && !session.own_user_id.empty() &&
            (conversation_kind == kPersonConversation || conversation_kind == kGroupConversation) &&
            !is_listed(session, message->conversation)) {
            new_conversation = message->conversation;
        }
        if (!timeline.follow_newest && !own && session.is_open(message->conversation)) {
            unseen = UnseenMessage{message->id, message->seq};
        }
    }
    const bool scroll_to_newest = timeline.follow_newest;
    const bool foreground = flags.new_messages && timeline.follow_newest && in_foreground();
    // Before the reducer, so the alert's duplicate and read checks see the state without it.
    const std::optional<NewMessageNotice> notice =
        features_->incoming_alert.play_sound_for_incoming_message(session, *event);

    const bool added = session.apply_event(std::move(event), foreground);
    if (added) {
        if (scroll_to_newest) {
            timeline.scroll_timeline_to_end();
        } else if (unseen) {
            timeline.unseen_new_messages.push_back(std::move(*unseen));
        }
    }

    show_queued_notices();

    if (kind == K::LoggedIn && !signed_in_before) {
        if (!session.own_user_id.empty() &&
            !features().account.connection.connectivity_check_in_flight) {
            features().account.connection.connectivity_check_in_flight =
                submit(std::make_unique<core::WorkerRequest::CheckConnectivity>());
        }
        features().directory.directory_load_state =
            submit(std::make_unique<core::WorkerRequest::RefreshDirectory>())
                ? directory_load::kRequested
                : directory_load::kFailed;
    }

    if (flags.keep_at_bottom && scroll_to_newest && timeline.timeline_at_bottom()) {
        timeline.scroll_timeline_to_end();
    }

    if (new_conversation && is_listed(session, *new_conversation)) {
        submit(std::make_unique<core::WorkerRequest::SyncConversations>());
        features_->avatar_fetching.request_avatar_first(*new_conversation);
    }

    features_->history.post_sync_entries();

    if (flags.reminder_sync) {
        submit(std::make_unique<core::WorkerRequest::SyncReminders>(
            collect_group_conversation_ids(session.conversation_rows)));
    }

    if (flags.new_messages) {
        if (foreground) {
            timeline.send_read_receipts();
        } else {
            timeline.read_receipts_pending = true;
        }
    }

    retry_deferred_requests();

    if (flags.media) {
        features_->media.request_visible_media();
        features_->next_frame.request_visible_timeline_follow_up();
    }

    AvatarFetching& avatars = features_->avatar_fetching;
    if (flags.group_data || flags.avatars_forced) {
        avatars.schedule_avatar_fetches(flags.avatars_forced);
    } else if (!avatars.refresh_needed.empty()) {
        avatars.start_avatar_fetches();
    }

    if (!session.send_pending) {
        PendingOpen open = std::exchange(features_->conversations.pending_open, PendingOpen{});
        if (std::holds_alternative<OpenFirstUnread>(open)) {
            open_first_unread_conversation();
        } else if (auto* target = std::get_if<OpenConversation>(&open)) {
            if (is_listed(session, target->key)) {
                activate_conversation(target->key, target->anchor_seq);
            }
        }
    }

    apply_pending_toast_activation();
    if (notice && own_window) {
        own_window->publish_new_message_notice(*notice);
    }

    request_render();
}

}  // namespace mirvok::window
