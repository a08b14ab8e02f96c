// `WorkerEvent`: what the worker tells the window, and what the real-time client's callbacks tell
// the real-time loop.
//
// One owned value of 136 kinds, numbered as the event list says (0 to 135). Each kind is a
// `final` struct nested in the base, `WorkerEvent::LoginCaptcha` and so on, with its fields in
// the list's order; the base carries the kind. An event travels as `std::unique_ptr` of the base
// and is taken apart with `as<T>` or `take_as<T>` (kind_cast.hpp) after a `switch` on `kind()`,
// which the build checks for missing kinds. A result field holds the value or the failure text.
//
// Dropping an event releases everything it owns. The printers name the kind and never a field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <fmt/core.h>

#include "mirvok-core/payload/server_records.hpp"
#include "mirvok-core/records/account.hpp"
#include "mirvok-core/records/conversations.hpp"
#include "mirvok-core/records/directory.hpp"
#include "mirvok-core/records/messages.hpp"
#include "mirvok-core/records/sign_in.hpp"
#include "mirvok-core/records/wallet.hpp"
#include "mirvok-core/vocabulary/event_kinds.hpp"
#include "mirvok-core/vocabulary/kind_cast.hpp"
#include "mirvok-core/vocabulary/operation_scope.hpp"
#include "mirvok/catalog_line.hpp"
#include "mirvok/chat_message.hpp"
#include "mirvok/message_detail.hpp"
#include "mirvok/unread_snapshot.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

enum class WorkerEventKind : std::uint8_t {
#define MIRVOK_EVENT_ENUMERATOR(number, name) name = number,
    MIRVOK_WORKER_EVENT_KINDS(MIRVOK_EVENT_ENUMERATOR)
#undef MIRVOK_EVENT_ENUMERATOR
};

inline constexpr std::size_t kWorkerEventKindCount = 0
#define MIRVOK_EVENT_COUNT(number, name) +1
    MIRVOK_WORKER_EVENT_KINDS(MIRVOK_EVENT_COUNT)
#undef MIRVOK_EVENT_COUNT
    ;

// "LoginCaptcha" and so on.
std::string_view kind_name(WorkerEventKind kind);

class WorkerEvent {
  public:
    WorkerEvent(const WorkerEvent&) = delete;
    WorkerEvent& operator=(const WorkerEvent&) = delete;
    virtual ~WorkerEvent() = default;

    WorkerEventKind kind() const { return kind_; }

#define MIRVOK_EVENT_DECLARATION(number, name) struct name;
    MIRVOK_WORKER_EVENT_KINDS(MIRVOK_EVENT_DECLARATION)
#undef MIRVOK_EVENT_DECLARATION

  protected:
    explicit WorkerEvent(WorkerEventKind kind) : kind_(kind) {}

  private:
    WorkerEventKind kind_;
};

struct WorkerEvent::LoginCaptcha final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::LoginCaptcha;
    LoginCaptcha(std::string line_url, expected<std::optional<SliderCaptcha>, std::string> captcha)
        : WorkerEvent(kKind), line_url(std::move(line_url)), captcha(std::move(captcha)) {}
    std::string line_url;
    expected<std::optional<SliderCaptcha>, std::string> captcha;
};

struct WorkerEvent::BotButtonAnswered final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::BotButtonAnswered;
    BotButtonAnswered(std::uint8_t flag, std::string text, std::string message_id)
        : WorkerEvent(kKind),
          flag(std::move(flag)),
          text(std::move(text)),
          message_id(std::move(message_id)) {}
    std::uint8_t flag;
    std::string text;
    std::string message_id;
};

struct WorkerEvent::BotAnswerText final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::BotAnswerText;
    BotAnswerText(std::string answer_key, std::string text)
        : WorkerEvent(kKind), answer_key(std::move(answer_key)), text(std::move(text)) {}
    std::string answer_key;
    std::string text;
};

struct WorkerEvent::RealtimeUnavailable final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::RealtimeUnavailable;
    explicit RealtimeUnavailable(bool unavailable)
        : WorkerEvent(kKind), unavailable(std::move(unavailable)) {}
    bool unavailable;
};

struct WorkerEvent::SignInRequired final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::SignInRequired;
    SignInRequired() : WorkerEvent(kKind) {}
};

struct WorkerEvent::HistoryLoadFailed final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::HistoryLoadFailed;
    HistoryLoadFailed(ConversationKey conversation, std::string text)
        : WorkerEvent(kKind), conversation(std::move(conversation)), text(std::move(text)) {}
    ConversationKey conversation;
    std::string text;
};

struct WorkerEvent::ConversationStatusText final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::ConversationStatusText;
    ConversationStatusText(ConversationKey conversation, std::string text, bool retryable)
        : WorkerEvent(kKind),
          conversation(std::move(conversation)),
          text(std::move(text)),
          retryable(std::move(retryable)) {}
    ConversationKey conversation;
    std::string text;
    bool retryable;
};

struct WorkerEvent::LoggedOut final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::LoggedOut;
    LoggedOut() : WorkerEvent(kKind) {}
};

struct WorkerEvent::SessionExpired final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::SessionExpired;
    SessionExpired() : WorkerEvent(kKind) {}
};

struct WorkerEvent::LineProbed final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::LineProbed;
    LineProbed(bool reachable, std::uint64_t latency_ms, std::string line_url)
        : WorkerEvent(kKind),
          reachable(std::move(reachable)),
          latency_ms(std::move(latency_ms)),
          line_url(std::move(line_url)) {}
    bool reachable;
    std::uint64_t latency_ms;
    std::string line_url;
};

struct WorkerEvent::LineCatalogDownloaded final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::LineCatalogDownloaded;
    LineCatalogDownloaded(std::string catalog_url,
                          expected<std::vector<CatalogLine>, std::string> lines)
        : WorkerEvent(kKind), catalog_url(std::move(catalog_url)), lines(std::move(lines)) {}
    std::string catalog_url;
    expected<std::vector<CatalogLine>, std::string> lines;
};

struct WorkerEvent::ConnectivityChecked final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::ConnectivityChecked;
    ConnectivityChecked(bool reachable, std::uint64_t latency_ms, std::string line_url)
        : WorkerEvent(kKind),
          reachable(std::move(reachable)),
          latency_ms(std::move(latency_ms)),
          line_url(std::move(line_url)) {}
    bool reachable;
    std::uint64_t latency_ms;
    std::string line_url;
};

struct WorkerEvent::OwnProfileLoaded final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::OwnProfileLoaded;
    OwnProfileLoaded(std::string name, std::string short_no, std::uint64_t sex)
        : WorkerEvent(kKind),
          name(std::move(name)),
          short_no(std::move(short_no)),
          sex(std::move(sex)) {}
    std::string name;
    std::string short_no;
    std::uint64_t sex;
};

struct WorkerEvent::OwnQrCodeLoaded final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::OwnQrCodeLoaded;
    explicit OwnQrCodeLoaded(std::string qr_text)
        : WorkerEvent(kKind), qr_text(std::move(qr_text)) {}
    std::string qr_text;
};

struct WorkerEvent::UpdateCheckResult final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::UpdateCheckResult;
    explicit UpdateCheckResult(std::optional<UpdateInfo> update)
        : WorkerEvent(kKind), update(std::move(update)) {}
    std::optional<UpdateInfo> update;
};

struct WorkerEvent::LoginDevicesLoaded final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::LoginDevicesLoaded;
    explicit LoginDevicesLoaded(std::vector<LoginDevice> devices)
        : WorkerEvent(kKind), devices(std::move(devices)) {}
    std::vector<LoginDevice> devices;
};

struct WorkerEvent::RedPacketLoaded final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::RedPacketLoaded;
    RedPacketLoaded(expected<RedPacketInfo, std::string> details, std::string packet_id)
        : WorkerEvent(kKind), details(std::move(details)), packet_id(std::move(packet_id)) {}
    expected<RedPacketInfo, std::string> details;
    std::string packet_id;
};

struct WorkerEvent::WalletsLoaded final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::WalletsLoaded;
    WalletsLoaded(expected<WalletList, std::string> wallets, std::uint64_t generation)
        : WorkerEvent(kKind), wallets(std::move(wallets)), generation(std::move(generation)) {}
    expected<WalletList, std::string> wallets;
    std::uint64_t generation;
};

struct WorkerEvent::RedPacketSent final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::RedPacketSent;
    explicit RedPacketSent(std::optional<std::string> failure)
        : WorkerEvent(kKind), failure(std::move(failure)) {}
    std::optional<std::string> failure;
};

struct WorkerEvent::ClaimedRedPacketsLoaded final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::ClaimedRedPacketsLoaded;
    explicit ClaimedRedPacketsLoaded(std::vector<std::string> packet_ids)
        : WorkerEvent(kKind), packet_ids(std::move(packet_ids)) {}
    std::vector<std::string> packet_ids;
};

struct WorkerEvent::RedPacketStatus final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::RedPacketStatus;
    RedPacketStatus(std::optional<RedPacketInfo> details, ConversationKey conversation,
                    std::optional<MessageDetail> detail, std::uint64_t message_seq)
        : WorkerEvent(kKind),
          details(std::move(details)),
          conversation(std::move(conversation)),
          detail(std::move(detail)),
          message_seq(std::move(message_seq)) {}
    std::optional<RedPacketInfo> details;
    ConversationKey conversation;
    std::optional<MessageDetail> detail;
    std::uint64_t message_seq;
};

struct WorkerEvent::RedPacketClaimsLoaded final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::RedPacketClaimsLoaded;
    RedPacketClaimsLoaded(expected<RedPacketClaimPage, std::string> page, std::string packet_id,
                          std::uint64_t offset)
        : WorkerEvent(kKind),
          page(std::move(page)),
          packet_id(std::move(packet_id)),
          offset(std::move(offset)) {}
    expected<RedPacketClaimPage, std::string> page;
    std::string packet_id;
    std::uint64_t offset;
};

struct WorkerEvent::RedPacketClaimed final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::RedPacketClaimed;
    RedPacketClaimed(std::string packet_id, expected<RedPacketClaim, std::string> claim)
        : WorkerEvent(kKind), packet_id(std::move(packet_id)), claim(std::move(claim)) {}
    std::string packet_id;
    expected<RedPacketClaim, std::string> claim;
};

struct WorkerEvent::LoginDeviceRevoked final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::LoginDeviceRevoked;
    explicit LoginDeviceRevoked(std::string device_id)
        : WorkerEvent(kKind), device_id(std::move(device_id)) {}
    std::string device_id;
};

struct WorkerEvent::QrLoginStatus final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::QrLoginStatus;
    QrLoginStatus(core::QrLoginStatus status, std::uint64_t generation)
        : WorkerEvent(kKind), status(std::move(status)), generation(std::move(generation)) {}
    core::QrLoginStatus status;
    std::uint64_t generation;
};

struct WorkerEvent::LineConfirmed final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::LineConfirmed;
    explicit LineConfirmed(std::string line_url)
        : WorkerEvent(kKind), line_url(std::move(line_url)) {}
    std::string line_url;
};

struct WorkerEvent::ConversationSyncState final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::ConversationSyncState;
    explicit ConversationSyncState(bool ack_pending)
        : WorkerEvent(kKind), ack_pending(std::move(ack_pending)) {}
    bool ack_pending;
};

struct WorkerEvent::ForwardQueued final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::ForwardQueued;
    explicit ForwardQueued(ChatMessage message) : WorkerEvent(kKind), message(std::move(message)) {}
    ChatMessage message;
};

struct WorkerEvent::LocalMessageQueued final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::LocalMessageQueued;
    LocalMessageQueued(ChatMessage message, std::uint64_t attachment_id)
        : WorkerEvent(kKind),
          message(std::move(message)),
          attachment_id(std::move(attachment_id)) {}
    ChatMessage message;
    std::uint64_t attachment_id;
};

struct WorkerEvent::AttachmentFailed final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::AttachmentFailed;
    AttachmentFailed(std::string text, std::uint64_t attachment_id)
        : WorkerEvent(kKind), text(std::move(text)), attachment_id(std::move(attachment_id)) {}
    std::string text;
    std::uint64_t attachment_id;
};

struct WorkerEvent::ConversationRemoved final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::ConversationRemoved;
    explicit ConversationRemoved(ConversationKey conversation)
        : WorkerEvent(kKind), conversation(std::move(conversation)) {}
    ConversationKey conversation;
};

struct WorkerEvent::ChannelUpdated final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::ChannelUpdated;
    ChannelUpdated() : WorkerEvent(kKind) {}
};

struct WorkerEvent::ConversationSettingChanged final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::ConversationSettingChanged;
    ConversationSettingChanged(ConversationKey conversation, bool muted_setting, bool value)
        : WorkerEvent(kKind),
          conversation(std::move(conversation)),
          muted_setting(std::move(muted_setting)),
          value(std::move(value)) {}
    ConversationKey conversation;
    bool muted_setting;
    bool value;
};

struct WorkerEvent::ConversationDraftsSynced final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::ConversationDraftsSynced;
    explicit ConversationDraftsSynced(std::vector<ConversationDraft> drafts)
        : WorkerEvent(kKind), drafts(std::move(drafts)) {}
    std::vector<ConversationDraft> drafts;
};

struct WorkerEvent::PendingDraftsLoaded final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::PendingDraftsLoaded;
    explicit PendingDraftsLoaded(std::vector<ConversationDraft> drafts)
        : WorkerEvent(kKind), drafts(std::move(drafts)) {}
    std::vector<ConversationDraft> drafts;
};

struct WorkerEvent::ConversationSyncRequested final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::ConversationSyncRequested;
    ConversationSyncRequested() : WorkerEvent(kKind) {}
};

struct WorkerEvent::ConversationDraftsUpdated final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::ConversationDraftsUpdated;
    ConversationDraftsUpdated(ConversationKey conversation, std::string text)
        : WorkerEvent(kKind), conversation(std::move(conversation)), text(std::move(text)) {}
    ConversationKey conversation;
    std::string text;
};

struct WorkerEvent::AvatarChanged final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::AvatarChanged;
    explicit AvatarChanged(ConversationKey subject)
        : WorkerEvent(kKind), subject(std::move(subject)) {}
    ConversationKey subject;
};

struct WorkerEvent::AvatarVersionChanged final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::AvatarVersionChanged;
    AvatarVersionChanged(ConversationKey subject, std::uint64_t version)
        : WorkerEvent(kKind), subject(std::move(subject)), version(std::move(version)) {}
    ConversationKey subject;
    std::uint64_t version;
};

struct WorkerEvent::AvatarUpdated final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::AvatarUpdated;
    AvatarUpdated(ConversationKey subject, std::optional<AvatarImage> avatar)
        : WorkerEvent(kKind), subject(std::move(subject)), avatar(std::move(avatar)) {}
    ConversationKey subject;
    std::optional<AvatarImage> avatar;
};

struct WorkerEvent::AvatarLoaded final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::AvatarLoaded;
    AvatarLoaded(ConversationKey subject, std::string version, Bytes image)
        : WorkerEvent(kKind),
          subject(std::move(subject)),
          version(std::move(version)),
          image(std::move(image)) {}
    ConversationKey subject;
    std::string version;
    Bytes image;
};

struct WorkerEvent::AvatarMissing final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::AvatarMissing;
    AvatarMissing(ConversationKey subject, std::optional<std::string> text)
        : WorkerEvent(kKind), subject(std::move(subject)), text(std::move(text)) {}
    ConversationKey subject;
    std::optional<std::string> text;
};

struct WorkerEvent::GroupInviteSubmitted final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::GroupInviteSubmitted;
    GroupInviteSubmitted(ConversationKey group, bool approval)
        : WorkerEvent(kKind), group(std::move(group)), approval(std::move(approval)) {}
    ConversationKey group;
    bool approval;
};

struct WorkerEvent::GroupQrCodeLoaded final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::GroupQrCodeLoaded;
    GroupQrCodeLoaded(ConversationKey group, std::string qr_text, std::string expiry)
        : WorkerEvent(kKind),
          group(std::move(group)),
          qr_text(std::move(qr_text)),
          expiry(std::move(expiry)) {}
    ConversationKey group;
    std::string qr_text;
    std::string expiry;
};

struct WorkerEvent::GroupQrCodeFailed final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::GroupQrCodeFailed;
    GroupQrCodeFailed(ConversationKey group, std::string text)
        : WorkerEvent(kKind), group(std::move(group)), text(std::move(text)) {}
    ConversationKey group;
    std::string text;
};

struct WorkerEvent::GroupInviteAccepted final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::GroupInviteAccepted;
    GroupInviteAccepted(ConversationKey group, std::string invite_no)
        : WorkerEvent(kKind), group(std::move(group)), invite_no(std::move(invite_no)) {}
    ConversationKey group;
    std::string invite_no;
};

struct WorkerEvent::GroupInviteLoaded final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::GroupInviteLoaded;
    GroupInviteLoaded(ConversationKey group, std::string invite_no, GroupInviteDetails invite)
        : WorkerEvent(kKind),
          group(std::move(group)),
          invite_no(std::move(invite_no)),
          invite(std::move(invite)) {}
    ConversationKey group;
    std::string invite_no;
    GroupInviteDetails invite;
};

struct WorkerEvent::GroupInviteFailed final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::GroupInviteFailed;
    GroupInviteFailed(ConversationKey group, std::string invite_no, std::string text)
        : WorkerEvent(kKind),
          group(std::move(group)),
          invite_no(std::move(invite_no)),
          text(std::move(text)) {}
    ConversationKey group;
    std::string invite_no;
    std::string text;
};

struct WorkerEvent::GroupProfileLoaded final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::GroupProfileLoaded;
    GroupProfileLoaded(ConversationKey group, GroupSettings settings)
        : WorkerEvent(kKind), group(std::move(group)), settings(std::move(settings)) {}
    ConversationKey group;
    GroupSettings settings;
};

struct WorkerEvent::GroupProfileLoadFailed final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::GroupProfileLoadFailed;
    GroupProfileLoadFailed(ConversationKey group, std::string text)
        : WorkerEvent(kKind), group(std::move(group)), text(std::move(text)) {}
    ConversationKey group;
    std::string text;
};

struct WorkerEvent::GroupActionDone final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::GroupActionDone;
    GroupActionDone(ConversationKey group, GroupSettings settings)
        : WorkerEvent(kKind), group(std::move(group)), settings(std::move(settings)) {}
    ConversationKey group;
    GroupSettings settings;
};

struct WorkerEvent::GroupLeft final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::GroupLeft;
    GroupLeft(ConversationKey group, std::optional<std::string> cleanup_error, std::uint8_t action,
              std::uint8_t value)
        : WorkerEvent(kKind),
          group(std::move(group)),
          cleanup_error(std::move(cleanup_error)),
          action(std::move(action)),
          value(std::move(value)) {}
    ConversationKey group;
    std::optional<std::string> cleanup_error;
    std::uint8_t action;
    std::uint8_t value;
};

struct WorkerEvent::MediaReady final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::MediaReady;
    MediaReady(std::string key, Bytes bytes)
        : WorkerEvent(kKind), key(std::move(key)), bytes(std::move(bytes)) {}
    std::string key;
    Bytes bytes;
};

struct WorkerEvent::MediaFailed final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::MediaFailed;
    MediaFailed(std::string key, std::string text)
        : WorkerEvent(kKind), key(std::move(key)), text(std::move(text)) {}
    std::string key;
    std::string text;
};

struct WorkerEvent::VoiceReady final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::VoiceReady;
    VoiceReady(std::shared_ptr<const std::string> key, expected<Bytes, std::string> clip)
        : WorkerEvent(kKind), key(std::move(key)), clip(std::move(clip)) {}
    std::shared_ptr<const std::string> key;
    expected<Bytes, std::string> clip;
};

struct WorkerEvent::MediaCacheCleared final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::MediaCacheCleared;
    explicit MediaCacheCleared(std::optional<std::string> failure)
        : WorkerEvent(kKind), failure(std::move(failure)) {}
    std::optional<std::string> failure;
};

struct WorkerEvent::LoggedIn final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::LoggedIn;
    LoggedIn(std::string user_id, std::string display_name)
        : WorkerEvent(kKind), user_id(std::move(user_id)), display_name(std::move(display_name)) {}
    std::string user_id;
    std::string display_name;
};

struct WorkerEvent::DirectoryLoaded final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::DirectoryLoaded;
    explicit DirectoryLoaded(std::vector<DirectoryEntry> entries)
        : WorkerEvent(kKind), entries(std::move(entries)) {}
    std::vector<DirectoryEntry> entries;
};

struct WorkerEvent::PresenceLoaded final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::PresenceLoaded;
    explicit PresenceLoaded(std::unordered_map<std::string, ContactPresence> presence)
        : WorkerEvent(kKind), presence(std::move(presence)) {}
    std::unordered_map<std::string, ContactPresence> presence;
};

struct WorkerEvent::SavedGroupsLoaded final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::SavedGroupsLoaded;
    explicit SavedGroupsLoaded(std::vector<DirectoryEntry> groups)
        : WorkerEvent(kKind), groups(std::move(groups)) {}
    std::vector<DirectoryEntry> groups;
};

struct WorkerEvent::UserSearchResult final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::UserSearchResult;
    explicit UserSearchResult(std::optional<FriendCandidate> user)
        : WorkerEvent(kKind), user(std::move(user)) {}
    std::optional<FriendCandidate> user;
};

struct WorkerEvent::ContactCardLoaded final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::ContactCardLoaded;
    ContactCardLoaded(std::string user_id, expected<FriendCandidate, std::string> card)
        : WorkerEvent(kKind), user_id(std::move(user_id)), card(std::move(card)) {}
    std::string user_id;
    expected<FriendCandidate, std::string> card;
};

struct WorkerEvent::FriendRequestsLoaded final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::FriendRequestsLoaded;
    explicit FriendRequestsLoaded(std::vector<FriendRequest> requests)
        : WorkerEvent(kKind), requests(std::move(requests)) {}
    std::vector<FriendRequest> requests;
};

struct WorkerEvent::FriendRequestAnswered final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::FriendRequestAnswered;
    FriendRequestAnswered(std::string user_id, expected<std::int64_t, std::string> status)
        : WorkerEvent(kKind), user_id(std::move(user_id)), status(std::move(status)) {}
    std::string user_id;
    expected<std::int64_t, std::string> status;
};

struct WorkerEvent::FriendRequestReceived final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::FriendRequestReceived;
    FriendRequestReceived() : WorkerEvent(kKind) {}
};

struct WorkerEvent::DirectoryChanged final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::DirectoryChanged;
    DirectoryChanged() : WorkerEvent(kKind) {}
};

struct WorkerEvent::FriendRequestSent final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::FriendRequestSent;
    explicit FriendRequestSent(std::string user_id)
        : WorkerEvent(kKind), user_id(std::move(user_id)) {}
    std::string user_id;
};

struct WorkerEvent::FriendRequestFailed final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::FriendRequestFailed;
    FriendRequestFailed(std::string user_id, std::string text)
        : WorkerEvent(kKind), user_id(std::move(user_id)), text(std::move(text)) {}
    std::string user_id;
    std::string text;
};

struct WorkerEvent::FriendDeleted final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::FriendDeleted;
    explicit FriendDeleted(ConversationKey contact)
        : WorkerEvent(kKind), contact(std::move(contact)) {}
    ConversationKey contact;
};

struct WorkerEvent::BlacklistLoaded final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::BlacklistLoaded;
    explicit BlacklistLoaded(std::vector<DirectoryEntry> blocked)
        : WorkerEvent(kKind), blocked(std::move(blocked)) {}
    std::vector<DirectoryEntry> blocked;
};

struct WorkerEvent::FriendRemarkSaved final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::FriendRemarkSaved;
    explicit FriendRemarkSaved(DirectoryEntry entry)
        : WorkerEvent(kKind), entry(std::move(entry)) {}
    DirectoryEntry entry;
};

struct WorkerEvent::GroupMembersLoaded final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::GroupMembersLoaded;
    GroupMembersLoaded(ConversationKey group, std::vector<DirectoryEntry> members)
        : WorkerEvent(kKind), group(std::move(group)), members(std::move(members)) {}
    ConversationKey group;
    std::vector<DirectoryEntry> members;
};

struct WorkerEvent::GroupMembersLoadFailed final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::GroupMembersLoadFailed;
    GroupMembersLoadFailed(ConversationKey group, std::string text)
        : WorkerEvent(kKind), group(std::move(group)), text(std::move(text)) {}
    ConversationKey group;
    std::string text;
};

struct WorkerEvent::GroupMemberActionFailed final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::GroupMemberActionFailed;
    GroupMemberActionFailed(ConversationKey group, std::string text)
        : WorkerEvent(kKind), group(std::move(group)), text(std::move(text)) {}
    ConversationKey group;
    std::string text;
};

struct WorkerEvent::GroupMembersRefreshFailed final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::GroupMembersRefreshFailed;
    GroupMembersRefreshFailed(ConversationKey group, std::string text)
        : WorkerEvent(kKind), group(std::move(group)), text(std::move(text)) {}
    ConversationKey group;
    std::string text;
};

struct WorkerEvent::GroupCreated final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::GroupCreated;
    explicit GroupCreated(DirectoryEntry group) : WorkerEvent(kKind), group(std::move(group)) {}
    DirectoryEntry group;
};

struct WorkerEvent::GroupRenamed final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::GroupRenamed;
    GroupRenamed(ConversationKey group, std::string name)
        : WorkerEvent(kKind), group(std::move(group)), name(std::move(name)) {}
    ConversationKey group;
    std::string name;
};

struct WorkerEvent::GroupNoticeUpdated final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::GroupNoticeUpdated;
    GroupNoticeUpdated(expected<std::string, std::string> notice, ConversationKey group)
        : WorkerEvent(kKind), notice(std::move(notice)), group(std::move(group)) {}
    expected<std::string, std::string> notice;
    ConversationKey group;
};

struct WorkerEvent::GroupNameChanged final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::GroupNameChanged;
    explicit GroupNameChanged(ConversationKey group)
        : WorkerEvent(kKind), group(std::move(group)) {}
    ConversationKey group;
};

struct WorkerEvent::GroupProfileChanged final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::GroupProfileChanged;
    explicit GroupProfileChanged(ConversationKey group)
        : WorkerEvent(kKind), group(std::move(group)) {}
    ConversationKey group;
};

struct WorkerEvent::GroupMemberMuted final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::GroupMemberMuted;
    GroupMemberMuted(ConversationKey group, std::string member_uid, std::uint64_t mute_until)
        : WorkerEvent(kKind),
          group(std::move(group)),
          member_uid(std::move(member_uid)),
          mute_until(std::move(mute_until)) {}
    ConversationKey group;
    std::string member_uid;
    std::uint64_t mute_until;
};

struct WorkerEvent::SendRejected final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::SendRejected;
    SendRejected(ConversationKey conversation, std::uint8_t reason)
        : WorkerEvent(kKind), conversation(std::move(conversation)), reason(std::move(reason)) {}
    ConversationKey conversation;
    std::uint8_t reason;
};

struct WorkerEvent::GroupTitleLoaded final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::GroupTitleLoaded;
    GroupTitleLoaded(ConversationKey group, std::string name)
        : WorkerEvent(kKind), group(std::move(group)), name(std::move(name)) {}
    ConversationKey group;
    std::string name;
};

struct WorkerEvent::GroupMemberStateChanged final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::GroupMemberStateChanged;
    explicit GroupMemberStateChanged(ConversationKey group)
        : WorkerEvent(kKind), group(std::move(group)) {}
    ConversationKey group;
};

struct WorkerEvent::ConnectionState final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::ConnectionState;
    explicit ConnectionState(std::int32_t state) : WorkerEvent(kKind), state(std::move(state)) {}
    std::int32_t state;
};

struct WorkerEvent::ConversationListSnapshot final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::ConversationListSnapshot;
    explicit ConversationListSnapshot(std::vector<ConversationSummary> rows)
        : WorkerEvent(kKind), rows(std::move(rows)) {}
    std::vector<ConversationSummary> rows;
};

struct WorkerEvent::ReadCursors final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::ReadCursors;
    explicit ReadCursors(std::unordered_map<ConversationKey, std::uint64_t> read_to)
        : WorkerEvent(kKind), read_to(std::move(read_to)) {}
    std::unordered_map<ConversationKey, std::uint64_t> read_to;
};

struct WorkerEvent::MessageSearchResults final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::MessageSearchResults;
    MessageSearchResults(std::string keyword, std::vector<payload::MessageSearchHit> hits,
                         std::optional<ConversationKey> conversation, std::uint32_t page,
                         bool has_more)
        : WorkerEvent(kKind),
          keyword(std::move(keyword)),
          hits(std::move(hits)),
          conversation(std::move(conversation)),
          page(std::move(page)),
          has_more(std::move(has_more)) {}
    std::string keyword;
    std::vector<payload::MessageSearchHit> hits;
    std::optional<ConversationKey> conversation;
    std::uint32_t page;
    bool has_more;
};

struct WorkerEvent::LocalSearchResults final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::LocalSearchResults;
    LocalSearchResults(std::string keyword, std::vector<ChatMessage> hits,
                       std::optional<ConversationKey> conversation, std::uint32_t page,
                       bool has_more)
        : WorkerEvent(kKind),
          keyword(std::move(keyword)),
          hits(std::move(hits)),
          conversation(std::move(conversation)),
          page(std::move(page)),
          has_more(std::move(has_more)) {}
    std::string keyword;
    std::vector<ChatMessage> hits;
    std::optional<ConversationKey> conversation;
    std::uint32_t page;
    bool has_more;
};

struct WorkerEvent::MessageLocated final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::MessageLocated;
    MessageLocated(expected<std::vector<ChatMessage>, std::string> page,
                   ConversationKey conversation, std::uint64_t target_seq)
        : WorkerEvent(kKind),
          page(std::move(page)),
          conversation(std::move(conversation)),
          target_seq(std::move(target_seq)) {}
    expected<std::vector<ChatMessage>, std::string> page;
    ConversationKey conversation;
    std::uint64_t target_seq;
};

struct WorkerEvent::MessageLocatedLocally final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::MessageLocatedLocally;
    MessageLocatedLocally(expected<std::vector<ChatMessage>, std::string> page,
                          ConversationKey conversation, std::uint64_t target_seq)
        : WorkerEvent(kKind),
          page(std::move(page)),
          conversation(std::move(conversation)),
          target_seq(std::move(target_seq)) {}
    expected<std::vector<ChatMessage>, std::string> page;
    ConversationKey conversation;
    std::uint64_t target_seq;
};

struct WorkerEvent::PinnedMessagesLoaded final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::PinnedMessagesLoaded;
    PinnedMessagesLoaded(ConversationKey conversation,
                         std::vector<payload::PinnedMessageRef> pinned)
        : WorkerEvent(kKind), conversation(std::move(conversation)), pinned(std::move(pinned)) {}
    ConversationKey conversation;
    std::vector<payload::PinnedMessageRef> pinned;
};

struct WorkerEvent::PinnedMessagesSyncRequested final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::PinnedMessagesSyncRequested;
    explicit PinnedMessagesSyncRequested(ConversationKey conversation)
        : WorkerEvent(kKind), conversation(std::move(conversation)) {}
    ConversationKey conversation;
};

struct WorkerEvent::ReactionsSynced final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::ReactionsSynced;
    ReactionsSynced(ConversationKey conversation, std::vector<payload::MessageReaction> reactions,
                    std::uint64_t cursor)
        : WorkerEvent(kKind),
          conversation(std::move(conversation)),
          reactions(std::move(reactions)),
          cursor(std::move(cursor)) {}
    ConversationKey conversation;
    std::vector<payload::MessageReaction> reactions;
    std::uint64_t cursor;
};

struct WorkerEvent::ReactionsChanged final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::ReactionsChanged;
    ReactionsChanged(ConversationKey conversation, std::string message_id,
                     std::optional<std::string> failure)
        : WorkerEvent(kKind),
          conversation(std::move(conversation)),
          message_id(std::move(message_id)),
          failure(std::move(failure)) {}
    ConversationKey conversation;
    std::string message_id;
    std::optional<std::string> failure;
};

struct WorkerEvent::PageReactions final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::PageReactions;
    PageReactions(ConversationKey conversation, std::vector<payload::MessageReaction> reactions)
        : WorkerEvent(kKind),
          conversation(std::move(conversation)),
          reactions(std::move(reactions)) {}
    ConversationKey conversation;
    std::vector<payload::MessageReaction> reactions;
};

struct WorkerEvent::ReactionsSyncRequested final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::ReactionsSyncRequested;
    explicit ReactionsSyncRequested(ConversationKey conversation)
        : WorkerEvent(kKind), conversation(std::move(conversation)) {}
    ConversationKey conversation;
};

struct WorkerEvent::ConversationRefreshHint final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::ConversationRefreshHint;
    explicit ConversationRefreshHint(ConversationKey conversation)
        : WorkerEvent(kKind), conversation(std::move(conversation)) {}
    ConversationKey conversation;
};

struct WorkerEvent::HistoryStateChanged final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::HistoryStateChanged;
    explicit HistoryStateChanged(ConversationKey conversation)
        : WorkerEvent(kKind), conversation(std::move(conversation)) {}
    ConversationKey conversation;
};

struct WorkerEvent::MessageExtrasSynced final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::MessageExtrasSynced;
    MessageExtrasSynced(ConversationKey conversation, std::vector<MessageExtraChange> changes)
        : WorkerEvent(kKind), conversation(std::move(conversation)), changes(std::move(changes)) {}
    ConversationKey conversation;
    std::vector<MessageExtraChange> changes;
};

struct WorkerEvent::RemindersChanged final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::RemindersChanged;
    RemindersChanged() : WorkerEvent(kKind) {}
};

struct WorkerEvent::RemindersCompleted final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::RemindersCompleted;
    RemindersCompleted(std::vector<std::uint64_t> reminder_ids, std::optional<std::string> failure)
        : WorkerEvent(kKind), reminder_ids(std::move(reminder_ids)), failure(std::move(failure)) {}
    std::vector<std::uint64_t> reminder_ids;
    std::optional<std::string> failure;
};

struct WorkerEvent::RemindersLoaded final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::RemindersLoaded;
    explicit RemindersLoaded(std::vector<ServerReminder> reminders)
        : WorkerEvent(kKind), reminders(std::move(reminders)) {}
    std::vector<ServerReminder> reminders;
};

struct WorkerEvent::MessageUpdated final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::MessageUpdated;
    explicit MessageUpdated(ChatMessage message)
        : WorkerEvent(kKind), message(std::move(message)) {}
    ChatMessage message;
};

struct WorkerEvent::MessageEdited final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::MessageEdited;
    MessageEdited(ConversationKey conversation, std::string message_id, std::string text)
        : WorkerEvent(kKind),
          conversation(std::move(conversation)),
          message_id(std::move(message_id)),
          text(std::move(text)) {}
    ConversationKey conversation;
    std::string message_id;
    std::string text;
};

struct WorkerEvent::HistoryPageLoaded final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::HistoryPageLoaded;
    HistoryPageLoaded(std::optional<std::uint64_t> older_cursor, ConversationKey conversation,
                      std::vector<ChatMessage> messages)
        : WorkerEvent(kKind),
          older_cursor(std::move(older_cursor)),
          conversation(std::move(conversation)),
          messages(std::move(messages)) {}
    std::optional<std::uint64_t> older_cursor;
    ConversationKey conversation;
    std::vector<ChatMessage> messages;
};

struct WorkerEvent::HistoryPageReloaded final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::HistoryPageReloaded;
    HistoryPageReloaded(std::optional<std::uint64_t> older_cursor, ConversationKey conversation,
                        std::vector<ChatMessage> messages)
        : WorkerEvent(kKind),
          older_cursor(std::move(older_cursor)),
          conversation(std::move(conversation)),
          messages(std::move(messages)) {}
    std::optional<std::uint64_t> older_cursor;
    ConversationKey conversation;
    std::vector<ChatMessage> messages;
};

struct WorkerEvent::MessagesDeletedLocally final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::MessagesDeletedLocally;
    MessagesDeletedLocally(ConversationKey conversation, std::vector<std::string> message_ids)
        : WorkerEvent(kKind),
          conversation(std::move(conversation)),
          message_ids(std::move(message_ids)) {}
    ConversationKey conversation;
    std::vector<std::string> message_ids;
};

struct WorkerEvent::MessagesDeleted final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::MessagesDeleted;
    MessagesDeleted(ConversationKey conversation, std::vector<std::string> message_ids)
        : WorkerEvent(kKind),
          conversation(std::move(conversation)),
          message_ids(std::move(message_ids)) {}
    ConversationKey conversation;
    std::vector<std::string> message_ids;
};

struct WorkerEvent::HistoryCleared final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::HistoryCleared;
    HistoryCleared(ConversationKey conversation, std::uint64_t cleared_through)
        : WorkerEvent(kKind),
          conversation(std::move(conversation)),
          cleared_through(std::move(cleared_through)) {}
    ConversationKey conversation;
    std::uint64_t cleared_through;
};

struct WorkerEvent::HistoryClearsLoaded final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::HistoryClearsLoaded;
    explicit HistoryClearsLoaded(std::vector<HistoryClear> clears)
        : WorkerEvent(kKind), clears(std::move(clears)) {}
    std::vector<HistoryClear> clears;
};

struct WorkerEvent::OlderHistoryLoadedLocally final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::OlderHistoryLoadedLocally;
    OlderHistoryLoadedLocally(std::optional<std::uint64_t> older_cursor,
                              ConversationKey conversation, std::vector<ChatMessage> messages,
                              std::uint64_t before_seq)
        : WorkerEvent(kKind),
          older_cursor(std::move(older_cursor)),
          conversation(std::move(conversation)),
          messages(std::move(messages)),
          before_seq(std::move(before_seq)) {}
    std::optional<std::uint64_t> older_cursor;
    ConversationKey conversation;
    std::vector<ChatMessage> messages;
    std::uint64_t before_seq;
};

struct WorkerEvent::OlderHistoryLoaded final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::OlderHistoryLoaded;
    OlderHistoryLoaded(ConversationKey conversation, std::vector<ChatMessage> messages,
                       std::uint64_t before_seq)
        : WorkerEvent(kKind),
          conversation(std::move(conversation)),
          messages(std::move(messages)),
          before_seq(std::move(before_seq)) {}
    ConversationKey conversation;
    std::vector<ChatMessage> messages;
    std::uint64_t before_seq;
};

struct WorkerEvent::UnreadCleared final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::UnreadCleared;
    explicit UnreadCleared(ConversationKey conversation)
        : WorkerEvent(kKind), conversation(std::move(conversation)) {}
    ConversationKey conversation;
};

struct WorkerEvent::UnreadClearFailed final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::UnreadClearFailed;
    explicit UnreadClearFailed(ConversationKey conversation)
        : WorkerEvent(kKind), conversation(std::move(conversation)) {}
    ConversationKey conversation;
};

struct WorkerEvent::ReadCursorUpdated final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::ReadCursorUpdated;
    ReadCursorUpdated(ConversationKey conversation, std::uint64_t unread)
        : WorkerEvent(kKind), conversation(std::move(conversation)), unread(std::move(unread)) {}
    ConversationKey conversation;
    std::uint64_t unread;
};

struct WorkerEvent::UnreadSnapshotApplied final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::UnreadSnapshotApplied;
    UnreadSnapshotApplied(ConversationKey conversation, UnreadSnapshot snapshot)
        : WorkerEvent(kKind),
          conversation(std::move(conversation)),
          snapshot(std::move(snapshot)) {}
    ConversationKey conversation;
    UnreadSnapshot snapshot;
};

struct WorkerEvent::ReadCounts final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::ReadCounts;
    ReadCounts(ConversationKey conversation, std::vector<ReadCount> counts)
        : WorkerEvent(kKind), conversation(std::move(conversation)), counts(std::move(counts)) {}
    ConversationKey conversation;
    std::vector<ReadCount> counts;
};

struct WorkerEvent::ReadReceiptSetting final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::ReadReceiptSetting;
    ReadReceiptSetting(ConversationKey conversation, bool enabled)
        : WorkerEvent(kKind), conversation(std::move(conversation)), enabled(std::move(enabled)) {}
    ConversationKey conversation;
    bool enabled;
};

struct WorkerEvent::CachedHistoryLoaded final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::CachedHistoryLoaded;
    CachedHistoryLoaded(ConversationKey conversation, std::vector<ChatMessage> messages)
        : WorkerEvent(kKind),
          conversation(std::move(conversation)),
          messages(std::move(messages)) {}
    ConversationKey conversation;
    std::vector<ChatMessage> messages;
};

struct WorkerEvent::MessageReceived final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::MessageReceived;
    explicit MessageReceived(ChatMessage message)
        : WorkerEvent(kKind), message(std::move(message)) {}
    ChatMessage message;
};

struct WorkerEvent::PendingMessages final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::PendingMessages;
    explicit PendingMessages(PendingMessage pending)
        : WorkerEvent(kKind), pending(std::move(pending)) {}
    PendingMessage pending;
};

struct WorkerEvent::StreamMessage final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::StreamMessage;
    StreamMessage(ConversationKey conversation, std::string message_id)
        : WorkerEvent(kKind),
          conversation(std::move(conversation)),
          message_id(std::move(message_id)) {}
    ConversationKey conversation;
    std::string message_id;
};

struct WorkerEvent::StreamEnded final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::StreamEnded;
    StreamEnded(ConversationKey conversation, std::string message_id, std::uint64_t message_seq)
        : WorkerEvent(kKind),
          conversation(std::move(conversation)),
          message_id(std::move(message_id)),
          message_seq(std::move(message_seq)) {}
    ConversationKey conversation;
    std::string message_id;
    std::uint64_t message_seq;
};

struct WorkerEvent::PendingMessageConfirmed final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::PendingMessageConfirmed;
    explicit PendingMessageConfirmed(ChatMessage message)
        : WorkerEvent(kKind), message(std::move(message)) {}
    ChatMessage message;
};

struct WorkerEvent::MessageQueued final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::MessageQueued;
    explicit MessageQueued(ChatMessage message) : WorkerEvent(kKind), message(std::move(message)) {}
    ChatMessage message;
};

struct WorkerEvent::MessagesStored final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::MessagesStored;
    explicit MessagesStored(std::vector<ChatMessage> messages)
        : WorkerEvent(kKind), messages(std::move(messages)) {}
    std::vector<ChatMessage> messages;
};

struct WorkerEvent::MessageSent final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::MessageSent;
    MessageSent(std::uint64_t message_id, std::uint32_t outbox_id, std::uint32_t message_seq,
                bool accepted)
        : WorkerEvent(kKind),
          message_id(std::move(message_id)),
          outbox_id(std::move(outbox_id)),
          message_seq(std::move(message_seq)),
          accepted(std::move(accepted)) {}
    std::uint64_t message_id;
    std::uint32_t outbox_id;
    std::uint32_t message_seq;
    bool accepted;
};

struct WorkerEvent::SendAck final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::SendAck;
    SendAck(std::uint32_t client_seq, std::uint64_t message_id, std::uint32_t message_seq,
            std::uint8_t reason)
        : WorkerEvent(kKind),
          client_seq(std::move(client_seq)),
          message_id(std::move(message_id)),
          message_seq(std::move(message_seq)),
          reason(std::move(reason)) {}
    std::uint32_t client_seq;
    std::uint64_t message_id;
    std::uint32_t message_seq;
    std::uint8_t reason;
};

struct WorkerEvent::OutboxListChanged final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::OutboxListChanged;
    explicit OutboxListChanged(std::uint32_t outbox_id)
        : WorkerEvent(kKind), outbox_id(std::move(outbox_id)) {}
    std::uint32_t outbox_id;
};

struct WorkerEvent::OutboxMessageCancelled final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::OutboxMessageCancelled;
    OutboxMessageCancelled(ConversationKey conversation, std::uint32_t outbox_id)
        : WorkerEvent(kKind),
          conversation(std::move(conversation)),
          outbox_id(std::move(outbox_id)) {}
    ConversationKey conversation;
    std::uint32_t outbox_id;
};

struct WorkerEvent::OutboxRetrying final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::OutboxRetrying;
    OutboxRetrying(ConversationKey conversation, std::uint32_t outbox_id)
        : WorkerEvent(kKind),
          conversation(std::move(conversation)),
          outbox_id(std::move(outbox_id)) {}
    ConversationKey conversation;
    std::uint32_t outbox_id;
};

struct WorkerEvent::OutboxSendFailed final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::OutboxSendFailed;
    OutboxSendFailed(ConversationKey conversation, std::string text, std::uint32_t outbox_id)
        : WorkerEvent(kKind),
          conversation(std::move(conversation)),
          text(std::move(text)),
          outbox_id(std::move(outbox_id)) {}
    ConversationKey conversation;
    std::string text;
    std::uint32_t outbox_id;
};

struct WorkerEvent::DeliveryFlags final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::DeliveryFlags;
    explicit DeliveryFlags(std::uint32_t outbox_id)
        : WorkerEvent(kKind), outbox_id(std::move(outbox_id)) {}
    std::uint32_t outbox_id;
};

struct WorkerEvent::OlderHistoryLoadFailed final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::OlderHistoryLoadFailed;
    OlderHistoryLoadFailed(ConversationKey conversation, std::string text, std::uint64_t before_seq)
        : WorkerEvent(kKind),
          conversation(std::move(conversation)),
          text(std::move(text)),
          before_seq(std::move(before_seq)) {}
    ConversationKey conversation;
    std::string text;
    std::uint64_t before_seq;
};

struct WorkerEvent::OperationFailed final : WorkerEvent {
    static constexpr WorkerEventKind kKind = WorkerEventKind::OperationFailed;
    OperationFailed(std::string message, OperationScope scope)
        : WorkerEvent(kKind), message(std::move(message)), scope(std::move(scope)) {}
    std::string message;
    OperationScope scope;
};

// GoogleTest printers: "WorkerEvent::OperationFailed", never a field.
void PrintTo(const WorkerEvent& event, std::ostream* os);
#define MIRVOK_EVENT_PRINTER(number, name) \
    void PrintTo(const WorkerEvent::name& event, std::ostream* os);
MIRVOK_WORKER_EVENT_KINDS(MIRVOK_EVENT_PRINTER)
#undef MIRVOK_EVENT_PRINTER

}  // namespace mirvok::core

// fmt prints an event of any kind, and a kind, as "WorkerEvent::OperationFailed".
template <>
struct fmt::formatter<mirvok::core::WorkerEventKind> : fmt::formatter<fmt::string_view> {
    template <class Context>
    auto format(mirvok::core::WorkerEventKind kind, Context& ctx) const {
        return fmt::format_to(ctx.out(), "WorkerEvent::{}", mirvok::core::kind_name(kind));
    }
};

template <class T>
struct fmt::formatter<T, char, std::enable_if_t<std::is_base_of_v<mirvok::core::WorkerEvent, T>>>
    : fmt::formatter<mirvok::core::WorkerEventKind> {
    template <class Context>
    auto format(const T& event, Context& ctx) const {
        return fmt::formatter<mirvok::core::WorkerEventKind>::format(event.kind(), ctx);
    }
};
