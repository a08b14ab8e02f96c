#include "mirvok-core/worker/dispatch.hpp"

#include <utility>

#include "mirvok-core/worker/account_requests.hpp"
#include "mirvok-core/worker/attachment_requests.hpp"
#include "mirvok-core/worker/avatar_requests.hpp"
#include "mirvok-core/worker/conversation_requests.hpp"
#include "mirvok-core/worker/directory_requests.hpp"
#include "mirvok-core/worker/draft_requests.hpp"
#include "mirvok-core/worker/extras_requests.hpp"
#include "mirvok-core/worker/forward_requests.hpp"
#include "mirvok-core/worker/group_requests.hpp"
#include "mirvok-core/worker/history_requests.hpp"
#include "mirvok-core/worker/jobs/shared_jobs.hpp"
#include "mirvok-core/worker/line_requests.hpp"
#include "mirvok-core/worker/message_change_requests.hpp"
#include "mirvok-core/worker/reminder_bot_requests.hpp"
#include "mirvok-core/worker/session.hpp"
#include "mirvok-core/worker/wallet_requests.hpp"

namespace mirvok::core {

namespace {

// Runs the request's handler; none when the handler delivered its own events or the request is
// not served here.
std::optional<Outcome> dispatch(DispatchState& state, RequestPtr& request) {
    using K = WorkerRequestKind;
    switch (request->kind()) {
        // Routed to other threads by the handle; here only when posted directly.
        case K::PollQrLogin:
        case K::SendReply:
        case K::SendMention:
        case K::CheckGroupStatus:
        case K::LoadAvatar:
        case K::LoadAvatars:
        case K::RefreshAvatar:
        case K::RefreshAvatarNamed:
        case K::MarkConversationRead:
        case K::FlushReadReports:
        case K::SearchLocalMessages:
        case K::LocateMessageLocally:
        case K::SendText:
        case K::CancelOutboxMessage:
        case K::RetryOutboxMessage:
        case K::FetchMedia:
        case K::DownloadFileTo:
        case K::LoadVoice:
        case K::SaveMediaTo:
        case K::FetchFile:
        case K::ClearMediaCache:
        case K::DiscardMedia:
            return std::nullopt;
        // Nobody signs in twice in one worker.
        case K::RestoreSession:
        case K::LoginWithQrCode:
        case K::LoginWithPassword:
        case K::LoginWithPasswordAndCaptcha:
            if (state.client) {
                return std::nullopt;
            }
            if (request->kind() == K::RestoreSession) {
                return handle_restore_session(state);
            }
            return handle_sign_in(state, *request);
        case K::Logout:
            handle_logout(state);
            return std::nullopt;
        case K::RequestLoginCaptcha:
            return handle_login_captcha(*as<WorkerRequest::RequestLoginCaptcha>(*request));
        case K::RefreshDirectory:
        case K::SearchUser:
        case K::LoadContactCard:
        case K::ApplyFriend:
        case K::DeleteFriend:
        case K::LoadBlacklist:
        case K::SetUserBlacklisted:
        case K::SetFriendRemark:
        case K::LoadFriendRequests:
        case K::AnswerFriendRequest:
        case K::DeleteFriendRequest:
            return serve_directory_request(state, *request);
        case K::LoadGroupMembers:
        case K::LoadGroupName:
        case K::LoadGroupProfile:
        case K::GroupAction:
        case K::ManageGroupMember:
        case K::LoadGroupQrCode:
        case K::AcceptGroupInvite:
        case K::LoadGroupInvite:
        case K::CreateGroup:
        case K::RenameGroup:
        case K::UpdateGroupNotice:
        case K::ChangeGroupManager:
        case K::ChangeGroupMembers:
            return serve_group_request(state, *request);
        case K::SetGroupAvatar:
        case K::SetOwnAvatar:
        case K::UploadCroppedAvatar:
            return serve_avatar_request(state, *request);
        case K::SyncConversationDrafts:
        case K::SaveConversationDraft:
        case K::SyncMessageExtras:
            return serve_draft_request(state, *request);
        case K::SendFile:
        case K::SendTrackedFile:
        case K::SendImage:
        case K::SendTrackedImage:
            return serve_attachment_request(state, request);
        case K::SearchMessages:
        case K::LocateMessage:
        case K::LoadHistory:
        case K::LoadHistoryFromServer:
        case K::LoadStreamMessage:
        case K::LoadOlderHistory:
            return serve_history_request(state, *request);
        case K::EditMessage:
        case K::RevokeMessage:
        case K::DeleteMessages:
        case K::DeleteMessagesLocally:
        case K::ClearHistory:
            return serve_message_change_request(state, *request);
        case K::LoadReadReceiptSetting:
        case K::SetReadReceiptSetting:
        case K::SyncPinnedMessages:
        case K::PinMessage:
        case K::SyncReactions:
        case K::ToggleReaction:
            return serve_extras_request(state, *request);
        case K::SyncReminders:
        case K::CompleteReminder:
        case K::CompleteReminders:
        case K::PressBotButton:
        case K::LoadBotTablePage:
            return serve_reminder_bot_request(state, *request);
        case K::LoadWallets:
        case K::SendRedPacket:
        case K::LoadWalletsForSend:
        case K::LoadRedPacket:
        case K::QueryRedPacketStatus:
        case K::LoadRedPacketClaims:
        case K::ClaimRedPacket:
            return serve_wallet_request(state, request);
        case K::LoadOwnProfile:
        case K::SaveProfileName:
        case K::LoadOwnQrCode:
        case K::CheckForUpdate:
        case K::LoadLoginDevices:
        case K::RevokeLoginDevice:
            return serve_account_request(state, *request);
        case K::RequestLoginQrCode:
        case K::ProbeLines:
        case K::DownloadLineCatalog:
        case K::CheckConnectivity:
        case K::SwitchLine:
            return serve_line_request(state, request);
        case K::SetConversationPinned:
        case K::SetConversationMuted:
        case K::DeleteConversation:
        case K::SyncConversationsFull:
        case K::SyncConversations:
        case K::AcknowledgeConversationSync:
        case K::Connect:
            return serve_conversation_request(state, *request);
        case K::ForwardMessage:
        case K::ShareContactCard:
        case K::ForwardMerged:
            serve_forward_request(state, request);
            return std::nullopt;
    }
    return std::nullopt;
}

void deliver(DispatchState& state, Outcome outcome) {
    EventPtr event = outcome.result ? std::move(*outcome.result)
                                    : std::make_unique<WorkerEvent::OperationFailed>(
                                          std::move(outcome.result.error()), outcome.scope);
    if (!event) {
        return;
    }
    if (outcome.scope == OperationScope::GroupInviteSubmit) {
        send_event_blocking(state.context.events, std::move(event));
    } else {
        post_event(state.context.events, std::move(event));
    }
}

void end_loop(DispatchState& state) {
    DispatchContext& context = state.context;
    context.attachments.close();
    context.read_requests.close();
    context.media_a.close();
    context.media_b.close();
    context.voice.close();
    context.local_jobs.close();
    context.avatar_requests.close();
    context.group_status_requests.close();
    state.receipt_settings.reset();
    state.message_extras.clear();
    state.sign_in.reset();
    state.cache_endpoint.clear();
    state.cache.reset();
    state.client.reset();
}

}  // namespace

void expire_session(DispatchState& state) {
    clear_expired_credentials(state.context.session_record, state.context.events);
    state.ended = true;
}

bool take_unauthorised(const DispatchState& state) {
    return state.client && state.client->unauthorized();
}

void run_dispatch_loop(DispatchContext context) {
    DispatchState state(std::move(context));
    while (!state.ended) {
        std::optional<RequestPtr> request = state.context.main_requests.receive();
        if (!request) {
            break;
        }
        if (state.context.session_stop->load()) {
            expire_session(state);
            break;
        }
        std::optional<Outcome> outcome = dispatch(state, *request);
        if (outcome && !state.ended) {
            if (take_unauthorised(state)) {
                expire_session(state);
            } else {
                deliver(state, std::move(*outcome));
            }
        }
    }
    end_loop(state);
}

}  // namespace mirvok::core
