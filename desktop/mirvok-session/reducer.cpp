#include "mirvok-session/reducer.hpp"

#include <utility>

#include "mirvok-core/worker/kind_cast.hpp"
#include "mirvok-session/message_events.hpp"

namespace mirvok::session {

namespace {

using core::WorkerEvent;
using K = core::WorkerEventKind;

// The conversation an event's pre-pass concerns, if any, and whether its index goes.
struct PrePass {
    const ConversationKey* conversation = nullptr;
    bool drop_index = true;
};

template <class T>
const ConversationKey* message_key(const WorkerEvent& event) {
    const auto* e = core::as<T>(event);
    return e ? &e->message.conversation : nullptr;
}

template <class T>
const ConversationKey* conversation_key(const WorkerEvent& event) {
    const auto* e = core::as<T>(event);
    return e ? &e->conversation : nullptr;
}

// The first kind that matches gives the key.
template <class... Kinds>
const ConversationKey* message_conversation(const WorkerEvent& event) {
    const ConversationKey* key = nullptr;
    (void)((key = message_key<Kinds>(event)) || ...);
    return key;
}

template <class... Kinds>
const ConversationKey* event_conversation(const WorkerEvent& event) {
    const ConversationKey* key = nullptr;
    (void)((key = conversation_key<Kinds>(event)) || ...);
    return key;
}

PrePass pre_pass_of(const WorkerEvent& event) {
    if (const auto* key = message_conversation<WorkerEvent::ForwardQueued,
                                               WorkerEvent::LocalMessageQueued,
                                               WorkerEvent::MessageUpdated,
                                               WorkerEvent::MessageQueued>(event)) {
        return {key};
    }
    if (const auto* key = event_conversation<
            WorkerEvent::HistoryPageLoaded, WorkerEvent::HistoryPageReloaded,
            WorkerEvent::OlderHistoryLoadedLocally, WorkerEvent::ConversationRemoved,
            WorkerEvent::MessagesDeletedLocally, WorkerEvent::MessagesDeleted,
            WorkerEvent::HistoryCleared, WorkerEvent::OlderHistoryLoaded,
            WorkerEvent::CachedHistoryLoaded, WorkerEvent::OutboxMessageCancelled>(event)) {
        return {key};
    }
    if (const auto* left = core::as<WorkerEvent::GroupLeft>(event)) {
        return {&left->group};
    }
    if (const auto* key = event_conversation<WorkerEvent::StreamMessage>(event)) {
        return {key, false};
    }
    if (const auto* key = message_conversation<WorkerEvent::PendingMessageConfirmed>(event)) {
        return {key, false};
    }
    return {};
}

void run_pre_pass(SessionModel& model, const WorkerEvent& event) {
    if (const auto* clears = core::as<WorkerEvent::HistoryClearsLoaded>(event)) {
        for (const core::HistoryClear& clear : clears->clears) {
            if (model.is_open(clear.conversation)) {
                ++model.revision;
                break;
            }
        }
        return;
    }
    const PrePass pass = pre_pass_of(event);
    if (!pass.conversation) {
        return;
    }
    if (pass.drop_index) {
        model.message_index.erase(*pass.conversation);
    }
    if (model.is_open(*pass.conversation)) {
        ++model.revision;
    }
}

}  // namespace

bool SessionModel::apply_event(std::unique_ptr<core::WorkerEvent> event, bool in_view) {
    if (!event) {
        return false;
    }
    run_pre_pass(*this, *event);
    switch (event->kind()) {
        case K::BotButtonAnswered: {
            auto answer = core::take_as<WorkerEvent::BotButtonAnswered>(event);
            apply_bot_button_answer(answer->message_id, answer->flag, std::move(answer->text));
            return false;
        }
        case K::BotAnswerText: {
            auto answer = core::take_as<WorkerEvent::BotAnswerText>(event);
            apply_bot_answer_text(std::move(answer->answer_key), std::move(answer->text));
            return false;
        }
        case K::LoggedOut:
        case K::SessionExpired:
            *this = SessionModel{};
            return false;
        case K::MessageReceived:
            return apply_message_received(
                *this, std::move(core::take_as<WorkerEvent::MessageReceived>(event)->message),
                in_view);
        // Kinds whose handlers the model does not have yet: released unchanged.
        case K::HistoryLoadFailed:
        case K::ConversationStatusText:
        case K::OwnProfileLoaded:
        case K::LoginDevicesLoaded:
        case K::LoginDeviceRevoked:
        case K::ForwardQueued:
        case K::LocalMessageQueued:
        case K::ConversationRemoved:
        case K::ConversationSettingChanged:
        case K::AvatarMissing:
        case K::GroupInviteAccepted:
        case K::GroupInviteFailed:
        case K::GroupProfileLoaded:
        case K::GroupActionDone:
        case K::GroupLeft:
        case K::LoggedIn:
        case K::DirectoryLoaded:
        case K::PresenceLoaded:
        case K::SavedGroupsLoaded:
        case K::UserSearchResult:
        case K::FriendRequestsLoaded:
        case K::FriendRequestAnswered:
        case K::FriendRequestSent:
        case K::FriendRequestFailed:
        case K::FriendDeleted:
        case K::BlacklistLoaded:
        case K::FriendRemarkSaved:
        case K::GroupMembersLoaded:
        case K::GroupMembersLoadFailed:
        case K::GroupMembersRefreshFailed:
        case K::GroupCreated:
        case K::GroupRenamed:
        case K::GroupNoticeUpdated:
        case K::GroupMemberMuted:
        case K::SendRejected:
        case K::GroupTitleLoaded:
        case K::ConnectionState:
        case K::ConversationListSnapshot:
        case K::ReadCursors:
        case K::PinnedMessagesLoaded:
        case K::ReactionsSynced:
        case K::ReactionsChanged:
        case K::PageReactions:
        case K::MessageExtrasSynced:
        case K::RemindersCompleted:
        case K::RemindersLoaded:
        case K::MessageUpdated:
        case K::HistoryPageLoaded:
        case K::HistoryPageReloaded:
        case K::MessagesDeletedLocally:
        case K::MessagesDeleted:
        case K::HistoryCleared:
        case K::HistoryClearsLoaded:
        case K::OlderHistoryLoadedLocally:
        case K::OlderHistoryLoaded:
        case K::UnreadCleared:
        case K::ReadCursorUpdated:
        case K::UnreadSnapshotApplied:
        case K::ReadCounts:
        case K::ReadReceiptSetting:
        case K::CachedHistoryLoaded:
        case K::PendingMessages:
        case K::StreamMessage:
        case K::PendingMessageConfirmed:
        case K::MessageQueued:
        case K::MessagesStored:
        case K::MessageSent:
        case K::OutboxListChanged:
        case K::OutboxMessageCancelled:
        case K::OutboxRetrying:
        case K::OutboxSendFailed:
        case K::DeliveryFlags:
        case K::OlderHistoryLoadFailed:
        case K::OperationFailed:
            return false;
        // Kinds the window handles itself, or nobody.
        case K::LoginCaptcha:
        case K::RealtimeUnavailable:
        case K::SignInRequired:
        case K::LineProbed:
        case K::LineCatalogDownloaded:
        case K::ConnectivityChecked:
        case K::OwnQrCodeLoaded:
        case K::UpdateCheckResult:
        case K::RedPacketLoaded:
        case K::WalletsLoaded:
        case K::RedPacketSent:
        case K::ClaimedRedPacketsLoaded:
        case K::RedPacketStatus:
        case K::RedPacketClaimsLoaded:
        case K::RedPacketClaimed:
        case K::QrLoginStatus:
        case K::LineConfirmed:
        case K::ConversationSyncState:
        case K::AttachmentFailed:
        case K::ChannelUpdated:
        case K::ConversationDraftsSynced:
        case K::PendingDraftsLoaded:
        case K::ConversationSyncRequested:
        case K::ConversationDraftsUpdated:
        case K::AvatarChanged:
        case K::AvatarVersionChanged:
        case K::AvatarUpdated:
        case K::AvatarLoaded:
        case K::GroupInviteSubmitted:
        case K::GroupQrCodeLoaded:
        case K::GroupQrCodeFailed:
        case K::GroupInviteLoaded:
        case K::GroupProfileLoadFailed:
        case K::MediaReady:
        case K::MediaFailed:
        case K::VoiceReady:
        case K::MediaCacheCleared:
        case K::ContactCardLoaded:
        case K::FriendRequestReceived:
        case K::DirectoryChanged:
        case K::GroupMemberActionFailed:
        case K::GroupNameChanged:
        case K::GroupProfileChanged:
        case K::GroupMemberStateChanged:
        case K::MessageSearchResults:
        case K::LocalSearchResults:
        case K::MessageLocated:
        case K::MessageLocatedLocally:
        case K::PinnedMessagesSyncRequested:
        case K::ReactionsSyncRequested:
        case K::ConversationRefreshHint:
        case K::HistoryStateChanged:
        case K::RemindersChanged:
        case K::MessageEdited:
        case K::UnreadClearFailed:
        case K::StreamEnded:
        case K::SendAck:
            return false;
    }
    return false;
}

}  // namespace mirvok::session
