// g++ 12 misreads the release of a failed send of a nested `expected` (the reply of request 106)
// as the release of memory never allocated or of a value never set; the channel's own tests run
// it under the sanitizers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "mirvok-core/worker/router.hpp"

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "mirvok-core/http/api_client.hpp"
#include "mirvok-core/payload/outgoing.hpp"

namespace mirvok::core {

namespace {

// The payload of request 25: the reply payload when it quotes, else a plain text; then whom it
// mentions.
JsonValue mention_payload(const WorkerRequest::SendMention& request) {
    JsonValue payload;
    if (request.quote) {
        payload = payload::build_outgoing_payload(request.text, *request.quote);
    } else {
        payload = JsonValue::object();
        payload["type"] = 1;
        payload["content"] = request.text;
    }
    JsonValue mention = JsonValue::object();
    std::visit(
        [&mention](const auto& target) {
            using T = std::decay_t<decltype(target)>;
            if constexpr (std::is_same_v<T, MentionAll>) {
                mention["all"] = 1;
            } else if constexpr (std::is_same_v<T, MentionUsers>) {
                mention["uids"] = target.uids;
            } else {
                mention["uids"] = target.uids;
                mention["names"] = target.names;
            }
        },
        request.target);
    payload["mention"] = std::move(mention);
    return payload;
}

bool post_prepared_send(RouterEnds& ends, ConversationKey conversation, std::string text,
                        const JsonValue& payload) {
    return post_realtime_command(ends.realtime,
                                 RealtimeCommand{RealtimeCommand::EnqueuePrepared{
                                     std::nullopt, std::move(conversation), std::move(text),
                                     compact_json_text(payload), OperationScope::Send}});
}

bool post_local_job(RouterEnds& ends, LocalJob::Variant job) {
    return ends.local_jobs.try_send(LocalJob{std::move(job)}).has_value();
}

bool post_media_job(MediaJobSender& queue, MediaJob::Variant job) {
    return queue.try_send(MediaJob{std::move(job)}).has_value();
}

// Records the id in flight and queues the request, both under the in-flight lock; a refused
// request leaves the id out. Whatever is refused is released after the lock.
bool post_tracked(RouterEnds& ends, RequestPtr request, std::uint64_t attachment_id) {
    std::optional<SendFailure<RequestPtr>> refused;
    return ends.in_flight->with([&](std::unordered_set<std::uint64_t>& ids) {
        if (!ids.insert(attachment_id).second) {
            return false;
        }
        auto sent = ends.main_requests.try_send(std::move(request));
        if (sent) {
            return true;
        }
        ids.erase(attachment_id);
        refused.emplace(std::move(sent.error()));
        return false;
    });
}

bool post_download(RouterEnds& ends, WorkerRequest::DownloadFileTo& request) {
    LoginSessionRef session = ends.login->with([](LoginSessionRef& current) { return current; });
    if (session) {
        return post_media_job(
            ends.media_a, MediaJob::Download{std::move(request.file_key), std::move(request.reply),
                                             std::move(session)});
    }
    // True only while the window still waits on the slot.
    return request.reply.try_send(unexpected(std::string(kSignInFirstText))).has_value();
}

}  // namespace

bool route_request(RouterEnds& ends, RequestPtr request) {
    if (!request) {
        return false;
    }
    using K = WorkerRequestKind;
    using R = WorkerRequest;
    switch (request->kind()) {
        case K::PollQrLogin: {
            auto poll = take_as<R::PollQrLogin>(request);
            return ends.qr_poll.push(QrPollJob{std::move(poll->line_url), std::move(poll->qr_token),
                                               poll->known_scanned, poll->generation});
        }
        case K::SendReply: {
            auto send = take_as<R::SendReply>(request);
            const JsonValue payload = payload::build_outgoing_payload(send->text, send->quote);
            return post_prepared_send(ends, std::move(send->conversation), std::move(send->text),
                                      payload);
        }
        case K::SendMention: {
            auto send = take_as<R::SendMention>(request);
            const JsonValue payload = mention_payload(*send);
            return post_prepared_send(ends, std::move(send->conversation), std::move(send->text),
                                      payload);
        }
        case K::CheckGroupStatus:
            return post_request(ends.group_status_requests, std::move(request));
        case K::LoadAvatar:
        case K::LoadAvatars:
        case K::RefreshAvatar:
        case K::RefreshAvatarNamed:
            return post_request(ends.avatar_requests, std::move(request));
        case K::MarkConversationRead:
        case K::FlushReadReports:
            return post_request(ends.read_requests, std::move(request));
        case K::SearchLocalMessages: {
            auto search = take_as<R::SearchLocalMessages>(request);
            return post_local_job(
                ends, LocalJob::SearchLocalMessages{std::move(search->keyword),
                                                    std::move(search->conversation), search->page});
        }
        case K::LocateMessageLocally: {
            auto locate = take_as<R::LocateMessageLocally>(request);
            return post_local_job(ends, LocalJob::LocateMessageLocally{
                                            std::move(locate->conversation), locate->target_seq});
        }
        case K::LoadHistory: {
            auto load = take_as<R::LoadHistory>(request);
            return post_local_job(ends, LocalJob::LoadHistory{std::move(load->conversation)});
        }
        case K::LoadOlderHistory: {
            auto load = take_as<R::LoadOlderHistory>(request);
            return post_local_job(
                ends, LocalJob::LoadOlderHistory{std::move(load->conversation), load->before_seq,
                                                 load->local_bound});
        }
        case K::SendText: {
            auto send = take_as<R::SendText>(request);
            return post_realtime_command(
                ends.realtime, RealtimeCommand{RealtimeCommand::SendText{
                                   std::move(send->conversation), std::move(send->text)}});
        }
        case K::CancelOutboxMessage: {
            auto cancel = take_as<R::CancelOutboxMessage>(request);
            return post_realtime_command(ends.realtime,
                                         RealtimeCommand{RealtimeCommand::CancelOutboxMessage{
                                             std::move(cancel->conversation), cancel->outbox_id}});
        }
        case K::RetryOutboxMessage: {
            auto retry = take_as<R::RetryOutboxMessage>(request);
            return post_realtime_command(ends.realtime,
                                         RealtimeCommand{RealtimeCommand::RetryOutboxMessage{
                                             std::move(retry->conversation), retry->outbox_id}});
        }
        case K::SendTrackedFile: {
            const std::uint64_t id = as<R::SendTrackedFile>(*request)->attachment_id;
            return post_tracked(ends, std::move(request), id);
        }
        case K::SendTrackedImage: {
            const std::uint64_t id = as<R::SendTrackedImage>(*request)->attachment_id;
            return post_tracked(ends, std::move(request), id);
        }
        case K::FetchMedia: {
            auto fetch = take_as<R::FetchMedia>(request);
            return post_media_job(ends.media_a,
                                  MediaJob::Fetch{std::move(fetch->key), MediaJob::NoCache{}});
        }
        case K::DownloadFileTo:
            return post_download(ends, *as<R::DownloadFileTo>(*request));
        case K::LoadVoice:
            return ends.voice.push(std::move(as<R::LoadVoice>(*request)->key));
        case K::SaveMediaTo: {
            auto save = take_as<R::SaveMediaTo>(request);
            return post_media_job(
                ends.media_a, MediaJob::Fetch{std::move(save->key),
                                              MediaJob::LookupKey{std::move(save->original_key)}});
        }
        case K::FetchFile: {
            auto fetch = take_as<R::FetchFile>(request);
            return post_media_job(ends.media_b,
                                  MediaJob::Fetch{std::move(fetch->file_key), MediaJob::SameKey{}});
        }
        case K::ClearMediaCache:
            return post_media_job(ends.media_b, MediaJob::ClearCache{});
        case K::DiscardMedia: {
            auto discard = take_as<R::DiscardMedia>(request);
            return post_media_job(ends.media_b, MediaJob::Discard{std::move(discard->key)});
        }
        case K::LoadWallets:
        case K::SendRedPacket:
        case K::LoadWalletsForSend:
        case K::RestoreSession:
        case K::Logout:
        case K::LoadOwnProfile:
        case K::SaveProfileName:
        case K::LoadOwnQrCode:
        case K::CheckForUpdate:
        case K::LoadRedPacket:
        case K::QueryRedPacketStatus:
        case K::LoadRedPacketClaims:
        case K::ClaimRedPacket:
        case K::LoadLoginDevices:
        case K::RevokeLoginDevice:
        case K::RequestLoginQrCode:
        case K::ProbeLines:
        case K::DownloadLineCatalog:
        case K::CheckConnectivity:
        case K::SwitchLine:
        case K::LoginWithQrCode:
        case K::SetConversationPinned:
        case K::SetConversationMuted:
        case K::ForwardMessage:
        case K::ShareContactCard:
        case K::ForwardMerged:
        case K::DeleteConversation:
        case K::LoginWithPassword:
        case K::RequestLoginCaptcha:
        case K::LoginWithPasswordAndCaptcha:
        case K::SyncConversationsFull:
        case K::SyncConversations:
        case K::AcknowledgeConversationSync:
        case K::Connect:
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
        case K::LoadGroupMembers:
        case K::LoadGroupName:
        case K::LoadGroupProfile:
        case K::GroupAction:
        case K::ManageGroupMember:
        case K::LoadGroupQrCode:
        case K::AcceptGroupInvite:
        case K::LoadGroupInvite:
        case K::SetGroupAvatar:
        case K::SetOwnAvatar:
        case K::UploadCroppedAvatar:
        case K::CreateGroup:
        case K::RenameGroup:
        case K::UpdateGroupNotice:
        case K::ChangeGroupManager:
        case K::SyncConversationDrafts:
        case K::SaveConversationDraft:
        case K::SyncMessageExtras:
        case K::LoadReadReceiptSetting:
        case K::SetReadReceiptSetting:
        case K::ChangeGroupMembers:
        case K::SearchMessages:
        case K::LocateMessage:
        case K::SyncPinnedMessages:
        case K::PinMessage:
        case K::SyncReactions:
        case K::SyncReminders:
        case K::CompleteReminder:
        case K::CompleteReminders:
        case K::ToggleReaction:
        case K::EditMessage:
        case K::PressBotButton:
        case K::LoadBotTablePage:
        case K::RevokeMessage:
        case K::DeleteMessages:
        case K::DeleteMessagesLocally:
        case K::ClearHistory:
        case K::LoadHistoryFromServer:
        case K::LoadStreamMessage:
        case K::SendFile:
        case K::SendImage:
            return post_request(ends.main_requests, std::move(request));
    }
    return false;  // a number outside the list
}

}  // namespace mirvok::core
