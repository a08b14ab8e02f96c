/*
 * Applies one worker event to the session model. A pre-pass first reads which conversation the
 * event concerns, drops that conversation's id index where the kind calls for it and moves the
 * revision if the conversation is open. A switch on the kind then hands the event to its handler,
 * whose answer is returned. The pre-pass has to come first, because handlers get the event as a
 * mutable reference and some cases take it apart.
 */
#include "mirvok-session/reducer.hpp"

#include <utility>

#include "mirvok-core/vocabulary/kind_cast.hpp"
#include "mirvok-session/account_events.hpp"
#include "mirvok-session/conversation_events.hpp"
#include "mirvok-session/directory_events.hpp"
#include "mirvok-session/history_events.hpp"
#include "mirvok-session/message_events.hpp"

namespace mirvok::session {

namespace {

using core::WorkerEvent;
using K = core::WorkerEventKind;

// The conversation an event's pre-pass concerns, if any, and whether its index goes.
struct PrePass {
    // Points into the event, so it is valid only while the event is alive and its key has not been
    // moved from. Null means that the pre-pass has nothing to do.
    const ConversationKey* conversation = nullptr;
    // False for kinds that move the revision but leave the conversation's id index in place.
    bool drop_index = true;
};

// For kinds that carry a whole message: the key is the one inside the message. Null when the event
// is not a T.
template <class T>
const ConversationKey* message_key(const WorkerEvent& event) {
    const auto* e = core::as<T>(event);
    return e ? &e->message.conversation : nullptr;
}

// For kinds that name their conversation directly in a `conversation` field. Null when the event
// is not a T.
template <class T>
const ConversationKey* conversation_key(const WorkerEvent& event) {
    const auto* e = core::as<T>(event);
    return e ? &e->conversation : nullptr;
}

// The first kind that matches gives the key.
template <class... Kinds>
const ConversationKey* message_conversation(const WorkerEvent& event) {
    // Stays null when no kind matches. The fold stops at the first key found, so the kinds after
    // it cannot overwrite the key with null.
    const ConversationKey* key = nullptr;
    (void)((key = message_key<Kinds>(event)) || ...);
    return key;
}

// The same short-circuiting search as message_conversation, for kinds with their own
// `conversation` field.
template <class... Kinds>
const ConversationKey* event_conversation(const WorkerEvent& event) {
    const ConversationKey* key = nullptr;
    (void)((key = conversation_key<Kinds>(event)) || ...);
    return key;
}

// Sorts the kinds into those that drop the index and move the revision, and those that only move
// the revision. An event has one kind, so the order of the checks does not affect the result. A
// kind named nowhere here gets an empty PrePass, and the pre-pass then touches neither index nor
// revision for it.
PrePass pre_pass_of(const WorkerEvent& event) {
    if (const auto* key =
            message_conversation<WorkerEvent::ForwardQueued, WorkerEvent::LocalMessageQueued,
                                 WorkerEvent::MessageUpdated, WorkerEvent::MessageQueued>(event)) {
        // Only the key is given, so drop_index keeps its default of true.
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
    // GroupLeft keeps its key in `group`, not in `conversation`, so the shared template cannot
    // read it.
    if (const auto* left = core::as<WorkerEvent::GroupLeft>(event)) {
        return {&left->group};
    }
    // The index survives a stream message, so its handler still finds the one built earlier.
    if (const auto* key = event_conversation<WorkerEvent::StreamMessage>(event)) {
        return {key, false};
    }
    // The key sits inside the message here, hence the other template; the index is kept as for a
    // stream message.
    if (const auto* key = message_conversation<WorkerEvent::PendingMessageConfirmed>(event)) {
        return {key, false};
    }
    return {};
}

// Runs before the handler and without knowing its outcome, so a moved revision means that the open
// conversation may have changed, not that it did. For example, MessageUpdated for a conversation
// that is not open drops its index and leaves the revision alone; for the open one it does both;
// StreamMessage for the open one only moves the revision.
void run_pre_pass(SessionModel& model, const WorkerEvent& event) {
    // This kind carries a list of conversations instead of one, so it is handled apart from
    // pre_pass_of. No index is dropped for it here.
    if (const auto* clears = core::as<WorkerEvent::HistoryClearsLoaded>(event)) {
        for (const core::HistoryClear& clear : clears->clears) {
            if (model.is_open(clear.conversation)) {
                ++model.revision;
                // One step of the revision is enough for the event, however many clears name the
                // open conversation.
                break;
            }
        }
        return;
    }
    const PrePass pass = pre_pass_of(event);
    if (!pass.conversation) {
        return;
    }
    // The index goes whether or not the conversation is open. Without one, conversation_messages
    // passes null to build_patches, which then searches the stored list itself; a stale index
    // could rule out an id that is stored and make a pending edit count as a new message.
    if (pass.drop_index) {
        model.message_index.erase(*pass.conversation);
    }
    if (model.is_open(*pass.conversation)) {
        ++model.revision;
    }
}

// The kind's handler, on the event that the caller still owns and releases afterwards.
template <class T, class... Extra>
bool dispatch(SessionModel& model, WorkerEvent& event, Extra... extra) {
    // The cast is unchecked: T must be the struct that belongs to the event's kind, which the
    // switch in apply_event ensures by pairing each case with its type. T also selects the handle
    // overload, so a type without one does not compile.
    return handle(model, static_cast<T&>(event), extra...);
}

}  // namespace

// Takes ownership of the event, which is released when the call ends at the latest. `in_view`
// matters only to received and confirmed messages; the other handlers do not get it.
bool SessionModel::apply_event(std::unique_ptr<core::WorkerEvent> event, bool in_view) {
    if (!event) {
        return false;
    }
    // Must stay ahead of the switch: the cases below may take the event or move parts out of it,
    // and the key that the pre-pass reads points into it.
    run_pre_pass(*this, *event);
    switch (event->kind()) {
        // The two bot kinds only feed the notice state, so the shown messages stay as they are and
        // the answer is false.
        case K::BotButtonAnswered: {
            auto answer = core::take_as<WorkerEvent::BotButtonAnswered>(event);
            // The event's message_id serves as the callback id. It has to equal the id given to
            // begin_bot_callback, or the answer is ignored.
            apply_bot_button_answer(answer->message_id, answer->flag, std::move(answer->text));
            return false;
        }
        case K::BotAnswerText: {
            auto answer = core::take_as<WorkerEvent::BotAnswerText>(event);
            apply_bot_answer_text(std::move(answer->answer_key), std::move(answer->text));
            return false;
        }
        // Both kinds end the session: the whole model, with its stored lists, pending sends,
        // notices and revision, is replaced by a default-constructed one. The answer is false even
        // though the lists are gone, so it does not tell the caller about the reset.
        case K::LoggedOut:
        case K::SessionExpired:
            *this = SessionModel{};
            return false;
        // The message is moved out of the event into the handler's by-value parameter, which
        // spares a copy; the event must not be used after this. The kind has no entry in
        // pre_pass_of, so neither index nor revision has been touched at this point.
        case K::MessageReceived:
            return apply_message_received(
                *this, std::move(core::take_as<WorkerEvent::MessageReceived>(event)->message),
                in_view);
        // From here on the event stays owned by this function and the handler works on it in
        // place, free to move parts out, since nothing reads the event after the handler returns.
        case K::ForwardQueued:
            return dispatch<WorkerEvent::ForwardQueued>(*this, *event);
        case K::LocalMessageQueued:
            return dispatch<WorkerEvent::LocalMessageQueued>(*this, *event);
        case K::MessageQueued:
            return dispatch<WorkerEvent::MessageQueued>(*this, *event);
        case K::PendingMessages:
            return dispatch<WorkerEvent::PendingMessages>(*this, *event);
        case K::StreamMessage:
            return dispatch<WorkerEvent::StreamMessage>(*this, *event);
        case K::MessageUpdated:
            return dispatch<WorkerEvent::MessageUpdated>(*this, *event);
        // MessagesStored and MessageSent, like the outbox list, retry and failure kinds below,
        // have no pre-pass entry; of the outbox kinds only OutboxMessageCancelled does.
        case K::MessagesStored:
            return dispatch<WorkerEvent::MessagesStored>(*this, *event);
        case K::MessageSent:
            return dispatch<WorkerEvent::MessageSent>(*this, *event);
        case K::OutboxListChanged:
            return dispatch<WorkerEvent::OutboxListChanged>(*this, *event);
        case K::OutboxMessageCancelled:
            return dispatch<WorkerEvent::OutboxMessageCancelled>(*this, *event);
        case K::OutboxRetrying:
            return dispatch<WorkerEvent::OutboxRetrying>(*this, *event);
        case K::OutboxSendFailed:
            return dispatch<WorkerEvent::OutboxSendFailed>(*this, *event);
        case K::DeliveryFlags:
            return dispatch<WorkerEvent::DeliveryFlags>(*this, *event);
        case K::MessageExtrasSynced:
            return dispatch<WorkerEvent::MessageExtrasSynced>(*this, *event);
        case K::MessagesDeletedLocally:
            return dispatch<WorkerEvent::MessagesDeletedLocally>(*this, *event);
        case K::MessagesDeleted:
            return dispatch<WorkerEvent::MessagesDeleted>(*this, *event);
        // The five kinds that bring in a history page reach their handlers with the index already
        // dropped and, for the open conversation, the revision already moved.
        case K::HistoryPageLoaded:
            return dispatch<WorkerEvent::HistoryPageLoaded>(*this, *event);
        case K::HistoryPageReloaded:
            return dispatch<WorkerEvent::HistoryPageReloaded>(*this, *event);
        case K::CachedHistoryLoaded:
            return dispatch<WorkerEvent::CachedHistoryLoaded>(*this, *event);
        case K::OlderHistoryLoadedLocally:
            return dispatch<WorkerEvent::OlderHistoryLoadedLocally>(*this, *event);
        case K::OlderHistoryLoaded:
            return dispatch<WorkerEvent::OlderHistoryLoaded>(*this, *event);
        // A failed load has no pre-pass entry, so the index and revision are still as they were.
        case K::OlderHistoryLoadFailed:
            return dispatch<WorkerEvent::OlderHistoryLoadFailed>(*this, *event);
        case K::HistoryCleared:
            return dispatch<WorkerEvent::HistoryCleared>(*this, *event);
        // The revision has already moved once if one of these clears names the open conversation.
        case K::HistoryClearsLoaded:
            return dispatch<WorkerEvent::HistoryClearsLoaded>(*this, *event);
        case K::PinnedMessagesLoaded:
            return dispatch<WorkerEvent::PinnedMessagesLoaded>(*this, *event);
        case K::ReactionsSynced:
            return dispatch<WorkerEvent::ReactionsSynced>(*this, *event);
        case K::PageReactions:
            return dispatch<WorkerEvent::PageReactions>(*this, *event);
        case K::ReactionsChanged:
            return dispatch<WorkerEvent::ReactionsChanged>(*this, *event);
        case K::ReadCounts:
            return dispatch<WorkerEvent::ReadCounts>(*this, *event);
        case K::ReadReceiptSetting:
            return dispatch<WorkerEvent::ReadReceiptSetting>(*this, *event);
        case K::RemindersLoaded:
            return dispatch<WorkerEvent::RemindersLoaded>(*this, *event);
        case K::RemindersCompleted:
            return dispatch<WorkerEvent::RemindersCompleted>(*this, *event);
        // This handler may apply the message as a received one, and needs in_view for the same
        // unread decision as MessageReceived.
        case K::PendingMessageConfirmed:
            return dispatch<WorkerEvent::PendingMessageConfirmed>(*this, *event, in_view);
        case K::HistoryLoadFailed:
            return dispatch<WorkerEvent::HistoryLoadFailed>(*this, *event);
        case K::ConversationStatusText:
            return dispatch<WorkerEvent::ConversationStatusText>(*this, *event);
        case K::OwnProfileLoaded:
            return dispatch<WorkerEvent::OwnProfileLoaded>(*this, *event);
        case K::LoginDevicesLoaded:
            return dispatch<WorkerEvent::LoginDevicesLoaded>(*this, *event);
        case K::LoginDeviceRevoked:
            return dispatch<WorkerEvent::LoginDeviceRevoked>(*this, *event);
        // The conversation's index is already gone when the handler runs, as it is for GroupLeft
        // below.
        case K::ConversationRemoved:
            return dispatch<WorkerEvent::ConversationRemoved>(*this, *event);
        case K::ConversationSettingChanged:
            return dispatch<WorkerEvent::ConversationSettingChanged>(*this, *event);
        case K::AvatarMissing:
            return dispatch<WorkerEvent::AvatarMissing>(*this, *event);
        case K::GroupInviteAccepted:
            return dispatch<WorkerEvent::GroupInviteAccepted>(*this, *event);
        case K::GroupInviteFailed:
            return dispatch<WorkerEvent::GroupInviteFailed>(*this, *event);
        case K::GroupProfileLoaded:
            return dispatch<WorkerEvent::GroupProfileLoaded>(*this, *event);
        case K::GroupActionDone:
            return dispatch<WorkerEvent::GroupActionDone>(*this, *event);
        case K::GroupLeft:
            return dispatch<WorkerEvent::GroupLeft>(*this, *event);
        case K::LoggedIn:
            return dispatch<WorkerEvent::LoggedIn>(*this, *event);
        case K::DirectoryLoaded:
            return dispatch<WorkerEvent::DirectoryLoaded>(*this, *event);
        case K::PresenceLoaded:
            return dispatch<WorkerEvent::PresenceLoaded>(*this, *event);
        case K::SavedGroupsLoaded:
            return dispatch<WorkerEvent::SavedGroupsLoaded>(*this, *event);
        case K::UserSearchResult:
            return dispatch<WorkerEvent::UserSearchResult>(*this, *event);
        case K::FriendRequestsLoaded:
            return dispatch<WorkerEvent::FriendRequestsLoaded>(*this, *event);
        case K::FriendRequestAnswered:
            return dispatch<WorkerEvent::FriendRequestAnswered>(*this, *event);
        case K::FriendRequestSent:
            return dispatch<WorkerEvent::FriendRequestSent>(*this, *event);
        case K::FriendRequestFailed:
            return dispatch<WorkerEvent::FriendRequestFailed>(*this, *event);
        case K::FriendDeleted:
            return dispatch<WorkerEvent::FriendDeleted>(*this, *event);
        case K::BlacklistLoaded:
            return dispatch<WorkerEvent::BlacklistLoaded>(*this, *event);
        case K::FriendRemarkSaved:
            return dispatch<WorkerEvent::FriendRemarkSaved>(*this, *event);
        case K::GroupMembersLoaded:
            return dispatch<WorkerEvent::GroupMembersLoaded>(*this, *event);
        case K::GroupMembersLoadFailed:
            return dispatch<WorkerEvent::GroupMembersLoadFailed>(*this, *event);
        case K::GroupMembersRefreshFailed:
            return dispatch<WorkerEvent::GroupMembersRefreshFailed>(*this, *event);
        case K::GroupCreated:
            return dispatch<WorkerEvent::GroupCreated>(*this, *event);
        case K::GroupRenamed:
            return dispatch<WorkerEvent::GroupRenamed>(*this, *event);
        case K::GroupNoticeUpdated:
            return dispatch<WorkerEvent::GroupNoticeUpdated>(*this, *event);
        case K::GroupMemberMuted:
            return dispatch<WorkerEvent::GroupMemberMuted>(*this, *event);
        case K::SendRejected:
            return dispatch<WorkerEvent::SendRejected>(*this, *event);
        case K::GroupTitleLoaded:
            return dispatch<WorkerEvent::GroupTitleLoaded>(*this, *event);
        case K::ConnectionState:
            return dispatch<WorkerEvent::ConnectionState>(*this, *event);
        case K::ConversationListSnapshot:
            return dispatch<WorkerEvent::ConversationListSnapshot>(*this, *event);
        case K::ReadCursors:
            return dispatch<WorkerEvent::ReadCursors>(*this, *event);
        case K::UnreadCleared:
            return dispatch<WorkerEvent::UnreadCleared>(*this, *event);
        case K::ReadCursorUpdated:
            return dispatch<WorkerEvent::ReadCursorUpdated>(*this, *event);
        case K::UnreadSnapshotApplied:
            return dispatch<WorkerEvent::UnreadSnapshotApplied>(*this, *event);
        case K::OperationFailed:
            return dispatch<WorkerEvent::OperationFailed>(*this, *event);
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
            // These kinds leave the model unchanged. They are listed by name and the switch has no
            // default, so a compiler that warns about unhandled enum values can point out a newly
            // added kind.
            return false;
    }
    // Every case above returns, so this is reached only by a kind value that has no case; it is
    // treated as no change.
    return false;
}

}  // namespace mirvok::session
