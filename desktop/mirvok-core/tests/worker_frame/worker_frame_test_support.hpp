// The worker frame's test set-up: bodies that hand their start records to the test instead of
// serving, a worker started with them, and one request of every kind.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "mirvok-core/worker/worker.hpp"

namespace mirvok::core::test {

using namespace std::chrono_literals;

// Start records as the bodies hand them over.
template <class T>
class Inbox {
  public:
    void put(T value) {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(value));
        }
        arrived_.notify_all();
    }

    // The first `count` records, waiting at most 5 s for them; fewer when they do not come.
    std::vector<T> take(std::size_t count) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, 5s, [&] { return items_.size() >= count; });
        std::vector<T> taken;
        while (!items_.empty() && taken.size() < count) {
            taken.push_back(std::move(items_.front()));
            items_.erase(items_.begin());
        }
        return taken;
    }

  private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<T> items_;
};

// Bodies that record their start values and return at once: the test then owns every receiver.
struct Recorder {
    Inbox<DispatchContext> dispatch;
    Inbox<RealtimeStart> realtime;
    Inbox<LocalHistoryStart> local_history;
    Inbox<MediaWorkerStart> media;
    Inbox<VoiceWorkerStart> voice;
    Inbox<QrPollStart> qr_poll;
    Inbox<AttachmentWorkerStart> attachment;
    Inbox<ReadWorkerStart> read_state;
    Inbox<AvatarCacheStart> avatar_cache;
    Inbox<AvatarDownloadStart> avatar_download;
    Inbox<GroupStatusStart> group_status;
    Inbox<HistoryImportStart> history_import;
    Inbox<LineProbeStart> line_probe;
    Inbox<CatalogDownloadStart> catalog_download;
    Inbox<ConnectivityCheckStart> connectivity_check;
};

inline WorkerBodies recording_bodies(const std::shared_ptr<Recorder>& recorder) {
    WorkerBodies bodies;
    bodies.dispatch = [recorder](DispatchContext s) { recorder->dispatch.put(std::move(s)); };
    bodies.realtime = [recorder](RealtimeStart s) { recorder->realtime.put(std::move(s)); };
    bodies.local_history = [recorder](LocalHistoryStart s) {
        recorder->local_history.put(std::move(s));
    };
    bodies.media = [recorder](MediaWorkerStart s) { recorder->media.put(std::move(s)); };
    bodies.voice = [recorder](VoiceWorkerStart s) { recorder->voice.put(std::move(s)); };
    bodies.qr_poll = [recorder](QrPollStart s) { recorder->qr_poll.put(std::move(s)); };
    bodies.attachment = [recorder](AttachmentWorkerStart s) {
        recorder->attachment.put(std::move(s));
    };
    bodies.read_state = [recorder](ReadWorkerStart s) { recorder->read_state.put(std::move(s)); };
    bodies.avatar_cache = [recorder](AvatarCacheStart s) {
        recorder->avatar_cache.put(std::move(s));
    };
    bodies.avatar_download = [recorder](AvatarDownloadStart s) {
        recorder->avatar_download.put(std::move(s));
    };
    bodies.group_status = [recorder](GroupStatusStart s) {
        recorder->group_status.put(std::move(s));
    };
    bodies.history_import = [recorder](HistoryImportStart s) {
        recorder->history_import.put(std::move(s));
    };
    bodies.line_probe = [recorder](LineProbeStart s) { recorder->line_probe.put(std::move(s)); };
    bodies.catalog_download = [recorder](CatalogDownloadStart s) {
        recorder->catalog_download.put(std::move(s));
    };
    bodies.connectivity_check = [recorder](ConnectivityCheckStart s) {
        recorder->connectivity_check.put(std::move(s));
    };
    return bodies;
}

// A worker whose start-time threads handed their records over: media A is `media[0]`.
struct RecordedWorker {
    using Start = std::function<StartedWorker(WorkerBodies)>;
    explicit RecordedWorker(const Start& start = [](WorkerBodies bodies) {
        return spawn_worker(std::move(bodies), std::nullopt);
    }) {
        auto started = start(recording_bodies(recorder));
        handle = std::move(started.handle);
        events = std::move(started.events);
        auto dispatches = recorder->dispatch.take(1);
        auto realtimes = recorder->realtime.take(1);
        auto locals = recorder->local_history.take(1);
        media = recorder->media.take(2);
        auto voices = recorder->voice.take(1);
        qr = recorder->qr_poll.take(2);
        auto attachments = recorder->attachment.take(1);
        if (dispatches.size() != 1 || realtimes.size() != 1 || locals.size() != 1 ||
            media.size() != 2 || voices.size() != 1 || qr.size() != 2 || attachments.size() != 1) {
            ADD_FAILURE() << "a start-time thread did not start";
            std::abort();
        }
        dispatch = std::move(dispatches[0]);
        realtime = std::move(realtimes[0]);
        local = std::move(locals[0]);
        voice = std::move(voices[0]);
        attachment = std::move(attachments[0]);
        // The media threads started in either order: a probe on A tells them apart.
        EXPECT_TRUE(dispatch->media_a.try_send(MediaJob{MediaJob::ClearCache{}}));
        if (!media[0].jobs.try_receive()) {
            std::swap(media[0], media[1]);
            EXPECT_TRUE(media[0].jobs.try_receive());
        }
    }

    void sign_in(LoginSessionRef session) {
        dispatch->login->with([&](LoginSessionRef& slot) { slot = std::move(session); });
    }

    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::unique_ptr<WorkerHandle> handle;
    EventReceiver events;
    std::optional<DispatchContext> dispatch;
    std::optional<RealtimeStart> realtime;
    std::optional<LocalHistoryStart> local;
    std::vector<MediaWorkerStart> media;
    std::optional<VoiceWorkerStart> voice;
    std::vector<QrPollStart> qr;
    std::optional<AttachmentWorkerStart> attachment;
};

// One request of the kind, every field value-initialised.
inline std::unique_ptr<WorkerRequest> sample_request(WorkerRequestKind kind) {
    using K = WorkerRequestKind;
    using R = WorkerRequest;
    switch (kind) {
        case K::LoadWallets:
            return std::make_unique<R::LoadWallets>(std::uint64_t{});
        case K::SendRedPacket:
            return std::make_unique<R::SendRedPacket>(RedPacketSendRequest{});
        case K::LoadWalletsForSend:
            return std::make_unique<R::LoadWalletsForSend>(std::uint64_t{});
        case K::RestoreSession:
            return std::make_unique<R::RestoreSession>();
        case K::Logout:
            return std::make_unique<R::Logout>();
        case K::LoadOwnProfile:
            return std::make_unique<R::LoadOwnProfile>();
        case K::SaveProfileName:
            return std::make_unique<R::SaveProfileName>(ProfileChange{});
        case K::LoadOwnQrCode:
            return std::make_unique<R::LoadOwnQrCode>();
        case K::CheckForUpdate:
            return std::make_unique<R::CheckForUpdate>();
        case K::LoadRedPacket:
            return std::make_unique<R::LoadRedPacket>(std::string{});
        case K::QueryRedPacketStatus:
            return std::make_unique<R::QueryRedPacketStatus>(ChatMessage{});
        case K::LoadRedPacketClaims:
            return std::make_unique<R::LoadRedPacketClaims>(std::uint64_t{}, std::string{});
        case K::ClaimRedPacket:
            return std::make_unique<R::ClaimRedPacket>(std::string{});
        case K::LoadLoginDevices:
            return std::make_unique<R::LoadLoginDevices>();
        case K::RevokeLoginDevice:
            return std::make_unique<R::RevokeLoginDevice>(std::string{});
        case K::RequestLoginQrCode:
            return std::make_unique<R::RequestLoginQrCode>(std::uint64_t{}, std::string{});
        case K::ProbeLines:
            return std::make_unique<R::ProbeLines>(std::vector<std::string>{});
        case K::DownloadLineCatalog:
            return std::make_unique<R::DownloadLineCatalog>(std::string{});
        case K::CheckConnectivity:
            return std::make_unique<R::CheckConnectivity>();
        case K::SwitchLine:
            return std::make_unique<R::SwitchLine>(std::string{});
        case K::PollQrLogin:
            return std::make_unique<R::PollQrLogin>(bool{}, std::uint64_t{}, std::string{},
                                                    std::string{});
        case K::LoginWithQrCode:
            return std::make_unique<R::LoginWithQrCode>(std::string{}, std::string{});
        case K::SetConversationPinned:
            return std::make_unique<R::SetConversationPinned>(ConversationKey{}, bool{});
        case K::SetConversationMuted:
            return std::make_unique<R::SetConversationMuted>(ConversationKey{}, bool{});
        case K::SendReply:
            return std::make_unique<R::SendReply>(ConversationKey{}, std::string{}, ReplyQuote{});
        case K::SendMention:
            return std::make_unique<R::SendMention>(std::optional<ReplyQuote>{}, ConversationKey{},
                                                    std::string{}, MentionTarget{});
        case K::ForwardMessage:
            return std::make_unique<R::ForwardMessage>(ConversationKey{}, ChatMessage{});
        case K::ShareContactCard:
            return std::make_unique<R::ShareContactCard>(ConversationKey{}, ConversationKey{});
        case K::ForwardMerged:
            return std::make_unique<R::ForwardMerged>(std::vector<ForwardSelection>{},
                                                      ConversationKey{});
        case K::DeleteConversation:
            return std::make_unique<R::DeleteConversation>(ConversationKey{});
        case K::LoginWithPassword:
            return std::make_unique<R::LoginWithPassword>(std::string{}, std::string{},
                                                          std::string{});
        case K::RequestLoginCaptcha:
            return std::make_unique<R::RequestLoginCaptcha>(std::string{});
        case K::LoginWithPasswordAndCaptcha:
            return std::make_unique<R::LoginWithPasswordAndCaptcha>(
                std::string{}, std::string{}, std::string{}, std::string{}, std::uint16_t{});
        case K::SyncConversationsFull:
            return std::make_unique<R::SyncConversationsFull>();
        case K::SyncConversations:
            return std::make_unique<R::SyncConversations>();
        case K::AcknowledgeConversationSync:
            return std::make_unique<R::AcknowledgeConversationSync>();
        case K::Connect:
            return std::make_unique<R::Connect>();
        case K::CheckGroupStatus:
            return std::make_unique<R::CheckGroupStatus>(std::uint64_t{});
        case K::RefreshDirectory:
            return std::make_unique<R::RefreshDirectory>();
        case K::SearchUser:
            return std::make_unique<R::SearchUser>(std::string{});
        case K::LoadContactCard:
            return std::make_unique<R::LoadContactCard>(std::string{});
        case K::ApplyFriend:
            return std::make_unique<R::ApplyFriend>(FriendCandidate{}, std::string{});
        case K::DeleteFriend:
            return std::make_unique<R::DeleteFriend>(ConversationKey{});
        case K::LoadBlacklist:
            return std::make_unique<R::LoadBlacklist>();
        case K::SetUserBlacklisted:
            return std::make_unique<R::SetUserBlacklisted>(bool{}, ConversationKey{});
        case K::SetFriendRemark:
            return std::make_unique<R::SetFriendRemark>(ConversationKey{}, std::string{});
        case K::LoadFriendRequests:
            return std::make_unique<R::LoadFriendRequests>();
        case K::AnswerFriendRequest:
            return std::make_unique<R::AnswerFriendRequest>(bool{}, FriendRequest{});
        case K::DeleteFriendRequest:
            return std::make_unique<R::DeleteFriendRequest>(std::string{});
        case K::LoadGroupMembers:
            return std::make_unique<R::LoadGroupMembers>(ConversationKey{});
        case K::LoadGroupName:
            return std::make_unique<R::LoadGroupName>(ConversationKey{});
        case K::LoadGroupProfile:
            return std::make_unique<R::LoadGroupProfile>(ConversationKey{});
        case K::GroupAction:
            return std::make_unique<R::GroupAction>(std::uint8_t{}, std::uint8_t{},
                                                    ConversationKey{});
        case K::ManageGroupMember:
            return std::make_unique<R::ManageGroupMember>(std::uint8_t{}, std::uint8_t{},
                                                          ConversationKey{}, std::string{});
        case K::LoadGroupQrCode:
            return std::make_unique<R::LoadGroupQrCode>(ConversationKey{});
        case K::AcceptGroupInvite:
            return std::make_unique<R::AcceptGroupInvite>(ConversationKey{}, std::string{});
        case K::LoadGroupInvite:
            return std::make_unique<R::LoadGroupInvite>(ConversationKey{}, std::string{});
        case K::LoadAvatar:
            return std::make_unique<R::LoadAvatar>(ConversationKey{}, std::optional<std::string>{});
        case K::LoadAvatars:
            return std::make_unique<R::LoadAvatars>(std::vector<ConversationKey>{});
        case K::RefreshAvatar:
            return std::make_unique<R::RefreshAvatar>(ConversationKey{});
        case K::RefreshAvatarNamed:
            return std::make_unique<R::RefreshAvatarNamed>(ConversationKey{}, std::uint64_t{});
        case K::SetGroupAvatar:
            return std::make_unique<R::SetGroupAvatar>(ConversationKey{}, std::string{});
        case K::SetOwnAvatar:
            return std::make_unique<R::SetOwnAvatar>(std::string{});
        case K::UploadCroppedAvatar:
            return std::make_unique<R::UploadCroppedAvatar>(ConversationKey{}, Bytes{});
        case K::CreateGroup:
            return std::make_unique<R::CreateGroup>(std::string{}, std::vector<std::string>{});
        case K::RenameGroup:
            return std::make_unique<R::RenameGroup>(ConversationKey{}, std::string{});
        case K::UpdateGroupNotice:
            return std::make_unique<R::UpdateGroupNotice>(ConversationKey{}, std::string{});
        case K::ChangeGroupManager:
            return std::make_unique<R::ChangeGroupManager>(std::uint8_t{}, ConversationKey{},
                                                           std::string{});
        case K::MarkConversationRead:
            return std::make_unique<R::MarkConversationRead>(
                ConversationKey{}, std::vector<std::string>{}, std::uint32_t{});
        case K::FlushReadReports:
            return std::make_unique<R::FlushReadReports>();
        case K::SyncConversationDrafts:
            return std::make_unique<R::SyncConversationDrafts>();
        case K::SaveConversationDraft:
            return std::make_unique<R::SaveConversationDraft>(ConversationKey{}, std::string{});
        case K::SyncMessageExtras:
            return std::make_unique<R::SyncMessageExtras>(ConversationKey{});
        case K::LoadReadReceiptSetting:
            return std::make_unique<R::LoadReadReceiptSetting>(ConversationKey{});
        case K::SetReadReceiptSetting:
            return std::make_unique<R::SetReadReceiptSetting>(bool{}, ConversationKey{});
        case K::ChangeGroupMembers:
            return std::make_unique<R::ChangeGroupMembers>(bool{}, ConversationKey{},
                                                           std::vector<std::string>{});
        case K::SearchMessages:
            return std::make_unique<R::SearchMessages>(std::string{}, std::uint32_t{},
                                                       std::optional<ConversationKey>{});
        case K::SearchLocalMessages:
            return std::make_unique<R::SearchLocalMessages>(
                std::string{}, std::optional<ConversationKey>{}, std::uint32_t{});
        case K::LocateMessage:
            return std::make_unique<R::LocateMessage>(ConversationKey{}, std::uint64_t{});
        case K::LocateMessageLocally:
            return std::make_unique<R::LocateMessageLocally>(ConversationKey{}, std::uint64_t{});
        case K::SyncPinnedMessages:
            return std::make_unique<R::SyncPinnedMessages>(ConversationKey{});
        case K::PinMessage:
            return std::make_unique<R::PinMessage>(bool{}, ChatMessage{});
        case K::SyncReactions:
            return std::make_unique<R::SyncReactions>(std::uint64_t{}, ConversationKey{});
        case K::SyncReminders:
            return std::make_unique<R::SyncReminders>(std::vector<std::string>{});
        case K::CompleteReminder:
            return std::make_unique<R::CompleteReminder>(std::uint64_t{});
        case K::CompleteReminders:
            return std::make_unique<R::CompleteReminders>(std::vector<std::uint64_t>{});
        case K::ToggleReaction:
            return std::make_unique<R::ToggleReaction>(std::uint64_t{}, std::string{},
                                                       ChatMessage{});
        case K::EditMessage:
            return std::make_unique<R::EditMessage>(ChatMessage{}, std::string{});
        case K::PressBotButton:
            return std::make_unique<R::PressBotButton>(std::uint64_t{}, ConversationKey{},
                                                       std::string{}, std::string{});
        case K::LoadBotTablePage:
            return std::make_unique<R::LoadBotTablePage>(std::uint64_t{}, std::uint64_t{},
                                                         BotTablePageReply{}, ConversationKey{},
                                                         std::string{});
        case K::RevokeMessage:
            return std::make_unique<R::RevokeMessage>(ChatMessage{});
        case K::DeleteMessages:
            return std::make_unique<R::DeleteMessages>(std::vector<ChatMessage>{});
        case K::DeleteMessagesLocally:
            return std::make_unique<R::DeleteMessagesLocally>(ConversationKey{},
                                                              std::vector<std::string>{});
        case K::ClearHistory:
            return std::make_unique<R::ClearHistory>(ConversationKey{});
        case K::LoadHistory:
            return std::make_unique<R::LoadHistory>(ConversationKey{});
        case K::LoadHistoryFromServer:
            return std::make_unique<R::LoadHistoryFromServer>(ConversationKey{});
        case K::LoadStreamMessage:
            return std::make_unique<R::LoadStreamMessage>(ConversationKey{}, std::string{},
                                                          std::uint64_t{}, std::uint64_t{});
        case K::LoadOlderHistory:
            return std::make_unique<R::LoadOlderHistory>(ConversationKey{}, std::uint64_t{},
                                                         std::optional<std::uint64_t>{});
        case K::SendText:
            return std::make_unique<R::SendText>(ConversationKey{}, std::string{});
        case K::CancelOutboxMessage:
            return std::make_unique<R::CancelOutboxMessage>(std::uint32_t{}, ConversationKey{});
        case K::RetryOutboxMessage:
            return std::make_unique<R::RetryOutboxMessage>(std::uint32_t{}, ConversationKey{});
        case K::SendFile:
            return std::make_unique<R::SendFile>(ConversationKey{}, std::string{});
        case K::SendTrackedFile:
            return std::make_unique<R::SendTrackedFile>(std::uint64_t{}, ContentDigest{},
                                                        ConversationKey{}, std::string{});
        case K::SendImage:
            return std::make_unique<R::SendImage>(std::string_view{}, ConversationKey{}, Bytes{});
        case K::SendTrackedImage:
            return std::make_unique<R::SendTrackedImage>(std::uint64_t{}, std::string_view{},
                                                         ConversationKey{}, Bytes{});
        case K::FetchMedia:
            return std::make_unique<R::FetchMedia>(std::string{});
        case K::DownloadFileTo:
            return std::make_unique<R::DownloadFileTo>(DownloadReply{}, std::string{});
        case K::LoadVoice:
            return std::make_unique<R::LoadVoice>(std::weak_ptr<const std::string>{});
        case K::SaveMediaTo:
            return std::make_unique<R::SaveMediaTo>(std::string{}, std::string{});
        case K::FetchFile:
            return std::make_unique<R::FetchFile>(std::string{});
        case K::ClearMediaCache:
            return std::make_unique<R::ClearMediaCache>();
        case K::DiscardMedia:
            return std::make_unique<R::DiscardMedia>(std::string{});
    }
    return nullptr;
}

inline WorkerRequestKind kind_number(int number) {
    return static_cast<WorkerRequestKind>(number);
}

// The one-to-one and the group conversation the requests name.
inline const ConversationKey kPerson{"u2", kPersonConversation};
inline const ConversationKey kGroup{"g1", kGroupConversation};

}  // namespace mirvok::core::test
