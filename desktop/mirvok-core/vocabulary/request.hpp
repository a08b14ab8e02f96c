// `WorkerRequest`: what the window asks of the worker, and what worker threads ask of each other.
//
// One owned value of 112 kinds, numbered as the request list says (0 to 111). Each kind is a
// `final` struct nested in the base, `WorkerRequest::LoadWallets` and so on, with its fields in
// the list's order; the base carries the kind. A request travels as `std::unique_ptr` of the
// base and is taken apart with `as<T>` or `take_as<T>` (kind_cast.hpp) after a `switch` on
// `kind()`, which the build checks for missing kinds.
//
// Dropping a request releases everything it owns: texts, lists, a reply slot (whose waiter then
// reads no answer) and a key reference. Requests 1, 30 and 32 carry passwords: the printers name
// the kind and never a field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/core.h>

#include "mirvok-core/channel.hpp"
#include "mirvok-core/records/account.hpp"
#include "mirvok-core/records/directory.hpp"
#include "mirvok-core/records/messages.hpp"
#include "mirvok-core/records/wallet.hpp"
#include "mirvok-core/vocabulary/kind_cast.hpp"
#include "mirvok-core/vocabulary/request_kinds.hpp"
#include "mirvok/chat_message.hpp"
#include "mirvok/message_detail.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

enum class WorkerRequestKind : std::uint8_t {
#define MIRVOK_REQUEST_ENUMERATOR(number, name) name = number,
    MIRVOK_WORKER_REQUEST_KINDS(MIRVOK_REQUEST_ENUMERATOR)
#undef MIRVOK_REQUEST_ENUMERATOR
};

inline constexpr std::size_t kWorkerRequestKindCount = 0
#define MIRVOK_REQUEST_COUNT(number, name) +1
    MIRVOK_WORKER_REQUEST_KINDS(MIRVOK_REQUEST_COUNT)
#undef MIRVOK_REQUEST_COUNT
    ;

// "LoadWallets" and so on.
std::string_view kind_name(WorkerRequestKind kind);

// The answer of request 89: the page's rows, or the failure text.
using BotTablePage = std::vector<TableRow>;
using BotTablePageReply = Sender<expected<BotTablePage, std::string>>;
// The answer of request 106: the file's bytes, or the failure text.
using DownloadReply = Sender<expected<Bytes, std::string>>;

class WorkerRequest {
  public:
    WorkerRequest(const WorkerRequest&) = delete;
    WorkerRequest& operator=(const WorkerRequest&) = delete;
    virtual ~WorkerRequest() = default;

    WorkerRequestKind kind() const { return kind_; }

#define MIRVOK_REQUEST_DECLARATION(number, name) struct name;
    MIRVOK_WORKER_REQUEST_KINDS(MIRVOK_REQUEST_DECLARATION)
#undef MIRVOK_REQUEST_DECLARATION

  protected:
    explicit WorkerRequest(WorkerRequestKind kind) : kind_(kind) {}

  private:
    WorkerRequestKind kind_;
};

struct WorkerRequest::LoadWallets final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::LoadWallets;
    explicit LoadWallets(std::uint64_t generation)
        : WorkerRequest(kKind), generation(std::move(generation)) {}
    std::uint64_t generation;
};

struct WorkerRequest::SendRedPacket final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::SendRedPacket;
    explicit SendRedPacket(RedPacketSendRequest form)
        : WorkerRequest(kKind), form(std::move(form)) {}
    RedPacketSendRequest form;
};

struct WorkerRequest::LoadWalletsForSend final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::LoadWalletsForSend;
    explicit LoadWalletsForSend(std::uint64_t generation)
        : WorkerRequest(kKind), generation(std::move(generation)) {}
    std::uint64_t generation;
};

struct WorkerRequest::RestoreSession final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::RestoreSession;
    RestoreSession() : WorkerRequest(kKind) {}
};

struct WorkerRequest::Logout final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::Logout;
    Logout() : WorkerRequest(kKind) {}
};

struct WorkerRequest::LoadOwnProfile final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::LoadOwnProfile;
    LoadOwnProfile() : WorkerRequest(kKind) {}
};

struct WorkerRequest::SaveProfileName final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::SaveProfileName;
    explicit SaveProfileName(ProfileChange change)
        : WorkerRequest(kKind), change(std::move(change)) {}
    ProfileChange change;
};

struct WorkerRequest::LoadOwnQrCode final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::LoadOwnQrCode;
    LoadOwnQrCode() : WorkerRequest(kKind) {}
};

struct WorkerRequest::CheckForUpdate final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::CheckForUpdate;
    CheckForUpdate() : WorkerRequest(kKind) {}
};

struct WorkerRequest::LoadRedPacket final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::LoadRedPacket;
    explicit LoadRedPacket(std::string packet_id)
        : WorkerRequest(kKind), packet_id(std::move(packet_id)) {}
    std::string packet_id;
};

struct WorkerRequest::QueryRedPacketStatus final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::QueryRedPacketStatus;
    explicit QueryRedPacketStatus(ChatMessage message)
        : WorkerRequest(kKind), message(std::move(message)) {}
    ChatMessage message;
};

struct WorkerRequest::LoadRedPacketClaims final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::LoadRedPacketClaims;
    LoadRedPacketClaims(std::uint64_t offset, std::string packet_id)
        : WorkerRequest(kKind), offset(std::move(offset)), packet_id(std::move(packet_id)) {}
    std::uint64_t offset;
    std::string packet_id;
};

struct WorkerRequest::ClaimRedPacket final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::ClaimRedPacket;
    explicit ClaimRedPacket(std::string packet_id)
        : WorkerRequest(kKind), packet_id(std::move(packet_id)) {}
    std::string packet_id;
};

struct WorkerRequest::LoadLoginDevices final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::LoadLoginDevices;
    LoadLoginDevices() : WorkerRequest(kKind) {}
};

struct WorkerRequest::RevokeLoginDevice final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::RevokeLoginDevice;
    explicit RevokeLoginDevice(std::string device_id)
        : WorkerRequest(kKind), device_id(std::move(device_id)) {}
    std::string device_id;
};

struct WorkerRequest::RequestLoginQrCode final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::RequestLoginQrCode;
    RequestLoginQrCode(std::uint64_t generation, std::string line_url)
        : WorkerRequest(kKind), generation(std::move(generation)), line_url(std::move(line_url)) {}
    std::uint64_t generation;
    std::string line_url;
};

struct WorkerRequest::ProbeLines final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::ProbeLines;
    explicit ProbeLines(std::vector<std::string> base_urls)
        : WorkerRequest(kKind), base_urls(std::move(base_urls)) {}
    std::vector<std::string> base_urls;
};

struct WorkerRequest::DownloadLineCatalog final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::DownloadLineCatalog;
    explicit DownloadLineCatalog(std::string catalog_url)
        : WorkerRequest(kKind), catalog_url(std::move(catalog_url)) {}
    std::string catalog_url;
};

struct WorkerRequest::CheckConnectivity final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::CheckConnectivity;
    CheckConnectivity() : WorkerRequest(kKind) {}
};

struct WorkerRequest::SwitchLine final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::SwitchLine;
    explicit SwitchLine(std::string line_url)
        : WorkerRequest(kKind), line_url(std::move(line_url)) {}
    std::string line_url;
};

struct WorkerRequest::PollQrLogin final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::PollQrLogin;
    PollQrLogin(bool known_scanned, std::uint64_t generation, std::string qr_token,
                std::string line_url)
        : WorkerRequest(kKind),
          known_scanned(std::move(known_scanned)),
          generation(std::move(generation)),
          qr_token(std::move(qr_token)),
          line_url(std::move(line_url)) {}
    bool known_scanned;
    std::uint64_t generation;
    std::string qr_token;
    std::string line_url;
};

struct WorkerRequest::LoginWithQrCode final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::LoginWithQrCode;
    LoginWithQrCode(std::string line_url, std::string auth_code)
        : WorkerRequest(kKind), line_url(std::move(line_url)), auth_code(std::move(auth_code)) {}
    std::string line_url;
    std::string auth_code;
};

struct WorkerRequest::SetConversationPinned final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::SetConversationPinned;
    SetConversationPinned(ConversationKey conversation, bool value)
        : WorkerRequest(kKind), conversation(std::move(conversation)), value(std::move(value)) {}
    ConversationKey conversation;
    bool value;
};

struct WorkerRequest::SetConversationMuted final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::SetConversationMuted;
    SetConversationMuted(ConversationKey conversation, bool value)
        : WorkerRequest(kKind), conversation(std::move(conversation)), value(std::move(value)) {}
    ConversationKey conversation;
    bool value;
};

struct WorkerRequest::SendReply final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::SendReply;
    SendReply(ConversationKey conversation, std::string text, ReplyQuote quote)
        : WorkerRequest(kKind),
          conversation(std::move(conversation)),
          text(std::move(text)),
          quote(std::move(quote)) {}
    ConversationKey conversation;
    std::string text;
    ReplyQuote quote;
};

struct WorkerRequest::SendMention final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::SendMention;
    SendMention(std::optional<ReplyQuote> quote, ConversationKey conversation, std::string text,
                MentionTarget target)
        : WorkerRequest(kKind),
          quote(std::move(quote)),
          conversation(std::move(conversation)),
          text(std::move(text)),
          target(std::move(target)) {}
    std::optional<ReplyQuote> quote;
    ConversationKey conversation;
    std::string text;
    MentionTarget target;
};

struct WorkerRequest::ForwardMessage final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::ForwardMessage;
    ForwardMessage(ConversationKey target, ChatMessage source)
        : WorkerRequest(kKind), target(std::move(target)), source(std::move(source)) {}
    ConversationKey target;
    ChatMessage source;
};

struct WorkerRequest::ShareContactCard final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::ShareContactCard;
    ShareContactCard(ConversationKey contact, ConversationKey target)
        : WorkerRequest(kKind), contact(std::move(contact)), target(std::move(target)) {}
    ConversationKey contact;
    ConversationKey target;
};

struct WorkerRequest::ForwardMerged final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::ForwardMerged;
    ForwardMerged(std::vector<ForwardSelection> messages, ConversationKey target)
        : WorkerRequest(kKind), messages(std::move(messages)), target(std::move(target)) {}
    std::vector<ForwardSelection> messages;
    ConversationKey target;
};

struct WorkerRequest::DeleteConversation final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::DeleteConversation;
    explicit DeleteConversation(ConversationKey conversation)
        : WorkerRequest(kKind), conversation(std::move(conversation)) {}
    ConversationKey conversation;
};

struct WorkerRequest::LoginWithPassword final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::LoginWithPassword;
    LoginWithPassword(std::string line_url, std::string account, std::string password)
        : WorkerRequest(kKind),
          line_url(std::move(line_url)),
          account(std::move(account)),
          password(std::move(password)) {}
    std::string line_url;
    std::string account;
    std::string password;
};

struct WorkerRequest::RequestLoginCaptcha final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::RequestLoginCaptcha;
    explicit RequestLoginCaptcha(std::string line_url)
        : WorkerRequest(kKind), line_url(std::move(line_url)) {}
    std::string line_url;
};

struct WorkerRequest::LoginWithPasswordAndCaptcha final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::LoginWithPasswordAndCaptcha;
    LoginWithPasswordAndCaptcha(std::string line_url, std::string account, std::string password,
                                std::string captcha_id, std::uint16_t slider_offset)
        : WorkerRequest(kKind),
          line_url(std::move(line_url)),
          account(std::move(account)),
          password(std::move(password)),
          captcha_id(std::move(captcha_id)),
          slider_offset(std::move(slider_offset)) {}
    std::string line_url;
    std::string account;
    std::string password;
    std::string captcha_id;
    std::uint16_t slider_offset;
};

struct WorkerRequest::SyncConversationsFull final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::SyncConversationsFull;
    SyncConversationsFull() : WorkerRequest(kKind) {}
};

struct WorkerRequest::SyncConversations final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::SyncConversations;
    SyncConversations() : WorkerRequest(kKind) {}
};

struct WorkerRequest::AcknowledgeConversationSync final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::AcknowledgeConversationSync;
    AcknowledgeConversationSync() : WorkerRequest(kKind) {}
};

struct WorkerRequest::Connect final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::Connect;
    Connect() : WorkerRequest(kKind) {}
};

struct WorkerRequest::CheckGroupStatus final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::CheckGroupStatus;
    explicit CheckGroupStatus(std::uint64_t connection)
        : WorkerRequest(kKind), connection(std::move(connection)) {}
    std::uint64_t connection;
};

struct WorkerRequest::RefreshDirectory final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::RefreshDirectory;
    RefreshDirectory() : WorkerRequest(kKind) {}
};

struct WorkerRequest::SearchUser final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::SearchUser;
    explicit SearchUser(std::string keyword) : WorkerRequest(kKind), keyword(std::move(keyword)) {}
    std::string keyword;
};

struct WorkerRequest::LoadContactCard final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::LoadContactCard;
    explicit LoadContactCard(std::string user_id)
        : WorkerRequest(kKind), user_id(std::move(user_id)) {}
    std::string user_id;
};

struct WorkerRequest::ApplyFriend final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::ApplyFriend;
    ApplyFriend(FriendCandidate candidate, std::string remark)
        : WorkerRequest(kKind), candidate(std::move(candidate)), remark(std::move(remark)) {}
    FriendCandidate candidate;
    std::string remark;
};

struct WorkerRequest::DeleteFriend final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::DeleteFriend;
    explicit DeleteFriend(ConversationKey contact)
        : WorkerRequest(kKind), contact(std::move(contact)) {}
    ConversationKey contact;
};

struct WorkerRequest::LoadBlacklist final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::LoadBlacklist;
    LoadBlacklist() : WorkerRequest(kKind) {}
};

struct WorkerRequest::SetUserBlacklisted final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::SetUserBlacklisted;
    SetUserBlacklisted(bool add, ConversationKey person)
        : WorkerRequest(kKind), add(std::move(add)), person(std::move(person)) {}
    bool add;
    ConversationKey person;
};

struct WorkerRequest::SetFriendRemark final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::SetFriendRemark;
    SetFriendRemark(ConversationKey person, std::string remark)
        : WorkerRequest(kKind), person(std::move(person)), remark(std::move(remark)) {}
    ConversationKey person;
    std::string remark;
};

struct WorkerRequest::LoadFriendRequests final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::LoadFriendRequests;
    LoadFriendRequests() : WorkerRequest(kKind) {}
};

struct WorkerRequest::AnswerFriendRequest final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::AnswerFriendRequest;
    AnswerFriendRequest(bool accept, FriendRequest request)
        : WorkerRequest(kKind), accept(std::move(accept)), request(std::move(request)) {}
    bool accept;
    FriendRequest request;
};

struct WorkerRequest::DeleteFriendRequest final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::DeleteFriendRequest;
    explicit DeleteFriendRequest(std::string request_id)
        : WorkerRequest(kKind), request_id(std::move(request_id)) {}
    std::string request_id;
};

struct WorkerRequest::LoadGroupMembers final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::LoadGroupMembers;
    explicit LoadGroupMembers(ConversationKey group)
        : WorkerRequest(kKind), group(std::move(group)) {}
    ConversationKey group;
};

struct WorkerRequest::LoadGroupName final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::LoadGroupName;
    explicit LoadGroupName(ConversationKey group) : WorkerRequest(kKind), group(std::move(group)) {}
    ConversationKey group;
};

struct WorkerRequest::LoadGroupProfile final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::LoadGroupProfile;
    explicit LoadGroupProfile(ConversationKey group)
        : WorkerRequest(kKind), group(std::move(group)) {}
    ConversationKey group;
};

struct WorkerRequest::GroupAction final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::GroupAction;
    GroupAction(std::uint8_t action, std::uint8_t value, ConversationKey group)
        : WorkerRequest(kKind),
          action(std::move(action)),
          value(std::move(value)),
          group(std::move(group)) {}
    std::uint8_t action;
    std::uint8_t value;
    ConversationKey group;
};

struct WorkerRequest::ManageGroupMember final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::ManageGroupMember;
    ManageGroupMember(std::uint8_t action, std::uint8_t value, ConversationKey group,
                      std::string member_uid)
        : WorkerRequest(kKind),
          action(std::move(action)),
          value(std::move(value)),
          group(std::move(group)),
          member_uid(std::move(member_uid)) {}
    std::uint8_t action;
    std::uint8_t value;
    ConversationKey group;
    std::string member_uid;
};

struct WorkerRequest::LoadGroupQrCode final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::LoadGroupQrCode;
    explicit LoadGroupQrCode(ConversationKey group)
        : WorkerRequest(kKind), group(std::move(group)) {}
    ConversationKey group;
};

struct WorkerRequest::AcceptGroupInvite final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::AcceptGroupInvite;
    AcceptGroupInvite(ConversationKey group, std::string invite_no)
        : WorkerRequest(kKind), group(std::move(group)), invite_no(std::move(invite_no)) {}
    ConversationKey group;
    std::string invite_no;
};

struct WorkerRequest::LoadGroupInvite final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::LoadGroupInvite;
    LoadGroupInvite(ConversationKey group, std::string invite_no)
        : WorkerRequest(kKind), group(std::move(group)), invite_no(std::move(invite_no)) {}
    ConversationKey group;
    std::string invite_no;
};

struct WorkerRequest::LoadAvatar final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::LoadAvatar;
    LoadAvatar(ConversationKey subject, std::optional<std::string> known_version)
        : WorkerRequest(kKind),
          subject(std::move(subject)),
          known_version(std::move(known_version)) {}
    ConversationKey subject;
    std::optional<std::string> known_version;
};

struct WorkerRequest::LoadAvatars final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::LoadAvatars;
    explicit LoadAvatars(std::vector<ConversationKey> subjects)
        : WorkerRequest(kKind), subjects(std::move(subjects)) {}
    std::vector<ConversationKey> subjects;
};

struct WorkerRequest::RefreshAvatar final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::RefreshAvatar;
    explicit RefreshAvatar(ConversationKey subject)
        : WorkerRequest(kKind), subject(std::move(subject)) {}
    ConversationKey subject;
};

struct WorkerRequest::RefreshAvatarNamed final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::RefreshAvatarNamed;
    RefreshAvatarNamed(ConversationKey subject, std::uint64_t version)
        : WorkerRequest(kKind), subject(std::move(subject)), version(std::move(version)) {}
    ConversationKey subject;
    std::uint64_t version;
};

struct WorkerRequest::SetGroupAvatar final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::SetGroupAvatar;
    SetGroupAvatar(ConversationKey group, std::string path)
        : WorkerRequest(kKind), group(std::move(group)), path(std::move(path)) {}
    ConversationKey group;
    std::string path;
};

struct WorkerRequest::SetOwnAvatar final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::SetOwnAvatar;
    explicit SetOwnAvatar(std::string path) : WorkerRequest(kKind), path(std::move(path)) {}
    std::string path;
};

struct WorkerRequest::UploadCroppedAvatar final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::UploadCroppedAvatar;
    UploadCroppedAvatar(ConversationKey target, Bytes png)
        : WorkerRequest(kKind), target(std::move(target)), png(std::move(png)) {}
    ConversationKey target;
    Bytes png;
};

struct WorkerRequest::CreateGroup final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::CreateGroup;
    CreateGroup(std::string name, std::vector<std::string> member_uids)
        : WorkerRequest(kKind), name(std::move(name)), member_uids(std::move(member_uids)) {}
    std::string name;
    std::vector<std::string> member_uids;
};

struct WorkerRequest::RenameGroup final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::RenameGroup;
    RenameGroup(ConversationKey group, std::string name)
        : WorkerRequest(kKind), group(std::move(group)), name(std::move(name)) {}
    ConversationKey group;
    std::string name;
};

struct WorkerRequest::UpdateGroupNotice final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::UpdateGroupNotice;
    UpdateGroupNotice(ConversationKey group, std::string notice)
        : WorkerRequest(kKind), group(std::move(group)), notice(std::move(notice)) {}
    ConversationKey group;
    std::string notice;
};

struct WorkerRequest::ChangeGroupManager final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::ChangeGroupManager;
    ChangeGroupManager(std::uint8_t action, ConversationKey group, std::string member_uid)
        : WorkerRequest(kKind),
          action(std::move(action)),
          group(std::move(group)),
          member_uid(std::move(member_uid)) {}
    std::uint8_t action;
    ConversationKey group;
    std::string member_uid;
};

struct WorkerRequest::MarkConversationRead final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::MarkConversationRead;
    MarkConversationRead(ConversationKey conversation, std::vector<std::string> message_ids,
                         std::uint32_t read_seq)
        : WorkerRequest(kKind),
          conversation(std::move(conversation)),
          message_ids(std::move(message_ids)),
          read_seq(std::move(read_seq)) {}
    ConversationKey conversation;
    std::vector<std::string> message_ids;
    std::uint32_t read_seq;
};

struct WorkerRequest::FlushReadReports final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::FlushReadReports;
    FlushReadReports() : WorkerRequest(kKind) {}
};

struct WorkerRequest::SyncConversationDrafts final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::SyncConversationDrafts;
    SyncConversationDrafts() : WorkerRequest(kKind) {}
};

struct WorkerRequest::SaveConversationDraft final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::SaveConversationDraft;
    SaveConversationDraft(ConversationKey conversation, std::string text)
        : WorkerRequest(kKind), conversation(std::move(conversation)), text(std::move(text)) {}
    ConversationKey conversation;
    std::string text;
};

struct WorkerRequest::SyncMessageExtras final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::SyncMessageExtras;
    explicit SyncMessageExtras(ConversationKey conversation)
        : WorkerRequest(kKind), conversation(std::move(conversation)) {}
    ConversationKey conversation;
};

struct WorkerRequest::LoadReadReceiptSetting final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::LoadReadReceiptSetting;
    explicit LoadReadReceiptSetting(ConversationKey conversation)
        : WorkerRequest(kKind), conversation(std::move(conversation)) {}
    ConversationKey conversation;
};

struct WorkerRequest::SetReadReceiptSetting final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::SetReadReceiptSetting;
    SetReadReceiptSetting(bool enabled, ConversationKey conversation)
        : WorkerRequest(kKind),
          enabled(std::move(enabled)),
          conversation(std::move(conversation)) {}
    bool enabled;
    ConversationKey conversation;
};

struct WorkerRequest::ChangeGroupMembers final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::ChangeGroupMembers;
    ChangeGroupMembers(bool remove, ConversationKey group, std::vector<std::string> member_uids)
        : WorkerRequest(kKind),
          remove(std::move(remove)),
          group(std::move(group)),
          member_uids(std::move(member_uids)) {}
    bool remove;
    ConversationKey group;
    std::vector<std::string> member_uids;
};

struct WorkerRequest::SearchMessages final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::SearchMessages;
    SearchMessages(std::string keyword, std::uint32_t page,
                   std::optional<ConversationKey> conversation)
        : WorkerRequest(kKind),
          keyword(std::move(keyword)),
          page(std::move(page)),
          conversation(std::move(conversation)) {}
    std::string keyword;
    std::uint32_t page;
    std::optional<ConversationKey> conversation;
};

struct WorkerRequest::SearchLocalMessages final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::SearchLocalMessages;
    SearchLocalMessages(std::string keyword, std::optional<ConversationKey> conversation,
                        std::uint32_t page)
        : WorkerRequest(kKind),
          keyword(std::move(keyword)),
          conversation(std::move(conversation)),
          page(std::move(page)) {}
    std::string keyword;
    std::optional<ConversationKey> conversation;
    std::uint32_t page;
};

struct WorkerRequest::LocateMessage final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::LocateMessage;
    LocateMessage(ConversationKey conversation, std::uint64_t target_seq)
        : WorkerRequest(kKind),
          conversation(std::move(conversation)),
          target_seq(std::move(target_seq)) {}
    ConversationKey conversation;
    std::uint64_t target_seq;
};

struct WorkerRequest::LocateMessageLocally final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::LocateMessageLocally;
    LocateMessageLocally(ConversationKey conversation, std::uint64_t target_seq)
        : WorkerRequest(kKind),
          conversation(std::move(conversation)),
          target_seq(std::move(target_seq)) {}
    ConversationKey conversation;
    std::uint64_t target_seq;
};

struct WorkerRequest::SyncPinnedMessages final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::SyncPinnedMessages;
    explicit SyncPinnedMessages(ConversationKey conversation)
        : WorkerRequest(kKind), conversation(std::move(conversation)) {}
    ConversationKey conversation;
};

struct WorkerRequest::PinMessage final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::PinMessage;
    PinMessage(bool pin, ChatMessage message)
        : WorkerRequest(kKind), pin(std::move(pin)), message(std::move(message)) {}
    bool pin;
    ChatMessage message;
};

struct WorkerRequest::SyncReactions final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::SyncReactions;
    SyncReactions(std::uint64_t cursor, ConversationKey conversation)
        : WorkerRequest(kKind), cursor(std::move(cursor)), conversation(std::move(conversation)) {}
    std::uint64_t cursor;
    ConversationKey conversation;
};

struct WorkerRequest::SyncReminders final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::SyncReminders;
    explicit SyncReminders(std::vector<std::string> channel_ids)
        : WorkerRequest(kKind), channel_ids(std::move(channel_ids)) {}
    std::vector<std::string> channel_ids;
};

struct WorkerRequest::CompleteReminder final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::CompleteReminder;
    explicit CompleteReminder(std::uint64_t reminder_id)
        : WorkerRequest(kKind), reminder_id(std::move(reminder_id)) {}
    std::uint64_t reminder_id;
};

struct WorkerRequest::CompleteReminders final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::CompleteReminders;
    explicit CompleteReminders(std::vector<std::uint64_t> reminder_ids)
        : WorkerRequest(kKind), reminder_ids(std::move(reminder_ids)) {}
    std::vector<std::uint64_t> reminder_ids;
};

struct WorkerRequest::ToggleReaction final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::ToggleReaction;
    ToggleReaction(std::uint64_t cursor, std::string emoji, ChatMessage message)
        : WorkerRequest(kKind),
          cursor(std::move(cursor)),
          emoji(std::move(emoji)),
          message(std::move(message)) {}
    std::uint64_t cursor;
    std::string emoji;
    ChatMessage message;
};

struct WorkerRequest::EditMessage final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::EditMessage;
    EditMessage(ChatMessage message, std::string new_text)
        : WorkerRequest(kKind), message(std::move(message)), new_text(std::move(new_text)) {}
    ChatMessage message;
    std::string new_text;
};

struct WorkerRequest::PressBotButton final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::PressBotButton;
    PressBotButton(std::uint64_t message_seq, ConversationKey conversation, std::string message_id,
                   std::string button_id)
        : WorkerRequest(kKind),
          message_seq(std::move(message_seq)),
          conversation(std::move(conversation)),
          message_id(std::move(message_id)),
          button_id(std::move(button_id)) {}
    std::uint64_t message_seq;
    ConversationKey conversation;
    std::string message_id;
    std::string button_id;
};

struct WorkerRequest::LoadBotTablePage final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::LoadBotTablePage;
    LoadBotTablePage(std::uint64_t message_seq, std::uint64_t page, BotTablePageReply reply,
                     ConversationKey conversation, std::string message_id)
        : WorkerRequest(kKind),
          message_seq(std::move(message_seq)),
          page(std::move(page)),
          reply(std::move(reply)),
          conversation(std::move(conversation)),
          message_id(std::move(message_id)) {}
    std::uint64_t message_seq;
    std::uint64_t page;
    BotTablePageReply reply;
    ConversationKey conversation;
    std::string message_id;
};

struct WorkerRequest::RevokeMessage final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::RevokeMessage;
    explicit RevokeMessage(ChatMessage message)
        : WorkerRequest(kKind), message(std::move(message)) {}
    ChatMessage message;
};

struct WorkerRequest::DeleteMessages final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::DeleteMessages;
    explicit DeleteMessages(std::vector<ChatMessage> messages)
        : WorkerRequest(kKind), messages(std::move(messages)) {}
    std::vector<ChatMessage> messages;
};

struct WorkerRequest::DeleteMessagesLocally final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::DeleteMessagesLocally;
    DeleteMessagesLocally(ConversationKey conversation, std::vector<std::string> message_ids)
        : WorkerRequest(kKind),
          conversation(std::move(conversation)),
          message_ids(std::move(message_ids)) {}
    ConversationKey conversation;
    std::vector<std::string> message_ids;
};

struct WorkerRequest::ClearHistory final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::ClearHistory;
    explicit ClearHistory(ConversationKey conversation)
        : WorkerRequest(kKind), conversation(std::move(conversation)) {}
    ConversationKey conversation;
};

struct WorkerRequest::LoadHistory final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::LoadHistory;
    explicit LoadHistory(ConversationKey conversation)
        : WorkerRequest(kKind), conversation(std::move(conversation)) {}
    ConversationKey conversation;
};

struct WorkerRequest::LoadHistoryFromServer final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::LoadHistoryFromServer;
    explicit LoadHistoryFromServer(ConversationKey conversation)
        : WorkerRequest(kKind), conversation(std::move(conversation)) {}
    ConversationKey conversation;
};

struct WorkerRequest::LoadStreamMessage final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::LoadStreamMessage;
    LoadStreamMessage(ConversationKey conversation, std::string message_id,
                      std::uint64_t message_seq, std::uint64_t attempt)
        : WorkerRequest(kKind),
          conversation(std::move(conversation)),
          message_id(std::move(message_id)),
          message_seq(std::move(message_seq)),
          attempt(std::move(attempt)) {}
    ConversationKey conversation;
    std::string message_id;
    std::uint64_t message_seq;
    std::uint64_t attempt;
};

struct WorkerRequest::LoadOlderHistory final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::LoadOlderHistory;
    LoadOlderHistory(ConversationKey conversation, std::uint64_t before_seq,
                     std::optional<std::uint64_t> local_bound)
        : WorkerRequest(kKind),
          conversation(std::move(conversation)),
          before_seq(std::move(before_seq)),
          local_bound(std::move(local_bound)) {}
    ConversationKey conversation;
    std::uint64_t before_seq;
    std::optional<std::uint64_t> local_bound;
};

struct WorkerRequest::SendText final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::SendText;
    SendText(ConversationKey conversation, std::string text)
        : WorkerRequest(kKind), conversation(std::move(conversation)), text(std::move(text)) {}
    ConversationKey conversation;
    std::string text;
};

struct WorkerRequest::CancelOutboxMessage final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::CancelOutboxMessage;
    CancelOutboxMessage(std::uint32_t outbox_id, ConversationKey conversation)
        : WorkerRequest(kKind),
          outbox_id(std::move(outbox_id)),
          conversation(std::move(conversation)) {}
    std::uint32_t outbox_id;
    ConversationKey conversation;
};

struct WorkerRequest::RetryOutboxMessage final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::RetryOutboxMessage;
    RetryOutboxMessage(std::uint32_t outbox_id, ConversationKey conversation)
        : WorkerRequest(kKind),
          outbox_id(std::move(outbox_id)),
          conversation(std::move(conversation)) {}
    std::uint32_t outbox_id;
    ConversationKey conversation;
};

struct WorkerRequest::SendFile final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::SendFile;
    SendFile(ConversationKey conversation, std::string path)
        : WorkerRequest(kKind), conversation(std::move(conversation)), path(std::move(path)) {}
    ConversationKey conversation;
    std::string path;
};

struct WorkerRequest::SendTrackedFile final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::SendTrackedFile;
    SendTrackedFile(std::uint64_t attachment_id, ContentDigest file_facts,
                    ConversationKey conversation, std::string path)
        : WorkerRequest(kKind),
          attachment_id(std::move(attachment_id)),
          file_facts(std::move(file_facts)),
          conversation(std::move(conversation)),
          path(std::move(path)) {}
    std::uint64_t attachment_id;
    ContentDigest file_facts;
    ConversationKey conversation;
    std::string path;
};

struct WorkerRequest::SendImage final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::SendImage;
    SendImage(std::string_view format_extension, ConversationKey conversation, Bytes image)
        : WorkerRequest(kKind),
          format_extension(std::move(format_extension)),
          conversation(std::move(conversation)),
          image(std::move(image)) {}
    std::string_view format_extension;
    ConversationKey conversation;
    Bytes image;
};

struct WorkerRequest::SendTrackedImage final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::SendTrackedImage;
    SendTrackedImage(std::uint64_t attachment_id, std::string_view format_extension,
                     ConversationKey conversation, Bytes image)
        : WorkerRequest(kKind),
          attachment_id(std::move(attachment_id)),
          format_extension(std::move(format_extension)),
          conversation(std::move(conversation)),
          image(std::move(image)) {}
    std::uint64_t attachment_id;
    std::string_view format_extension;
    ConversationKey conversation;
    Bytes image;
};

struct WorkerRequest::FetchMedia final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::FetchMedia;
    explicit FetchMedia(std::string key) : WorkerRequest(kKind), key(std::move(key)) {}
    std::string key;
};

struct WorkerRequest::DownloadFileTo final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::DownloadFileTo;
    DownloadFileTo(DownloadReply reply, std::string file_key)
        : WorkerRequest(kKind), reply(std::move(reply)), file_key(std::move(file_key)) {}
    DownloadReply reply;
    std::string file_key;
};

struct WorkerRequest::LoadVoice final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::LoadVoice;
    explicit LoadVoice(std::weak_ptr<const std::string> key)
        : WorkerRequest(kKind), key(std::move(key)) {}
    std::weak_ptr<const std::string> key;
};

struct WorkerRequest::SaveMediaTo final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::SaveMediaTo;
    SaveMediaTo(std::string key, std::string original_key)
        : WorkerRequest(kKind), key(std::move(key)), original_key(std::move(original_key)) {}
    std::string key;           // the preview key, downloaded when the cache has nothing
    std::string original_key;  // the attachment's own key, looked up in the image cache only
};

struct WorkerRequest::FetchFile final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::FetchFile;
    explicit FetchFile(std::string file_key)
        : WorkerRequest(kKind), file_key(std::move(file_key)) {}
    std::string file_key;
};

struct WorkerRequest::ClearMediaCache final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::ClearMediaCache;
    ClearMediaCache() : WorkerRequest(kKind) {}
};

struct WorkerRequest::DiscardMedia final : WorkerRequest {
    static constexpr WorkerRequestKind kKind = WorkerRequestKind::DiscardMedia;
    explicit DiscardMedia(std::string key) : WorkerRequest(kKind), key(std::move(key)) {}
    std::string key;
};

// GoogleTest printers: "WorkerRequest::LoginWithPassword", never a field.
void PrintTo(const WorkerRequest& request, std::ostream* os);
#define MIRVOK_REQUEST_PRINTER(number, name) \
    void PrintTo(const WorkerRequest::name& request, std::ostream* os);
MIRVOK_WORKER_REQUEST_KINDS(MIRVOK_REQUEST_PRINTER)
#undef MIRVOK_REQUEST_PRINTER

}  // namespace mirvok::core

// fmt prints a request of any kind, and a kind, as "WorkerRequest::LoginWithPassword".
template <>
struct fmt::formatter<mirvok::core::WorkerRequestKind> : fmt::formatter<fmt::string_view> {
    template <class Context>
    auto format(mirvok::core::WorkerRequestKind kind, Context& ctx) const {
        return fmt::format_to(ctx.out(), "WorkerRequest::{}", mirvok::core::kind_name(kind));
    }
};

template <class T>
struct fmt::formatter<T, char, std::enable_if_t<std::is_base_of_v<mirvok::core::WorkerRequest, T>>>
    : fmt::formatter<mirvok::core::WorkerRequestKind> {
    template <class Context>
    auto format(const T& request, Context& ctx) const {
        return fmt::formatter<mirvok::core::WorkerRequestKind>::format(request.kind(), ctx);
    }
};
