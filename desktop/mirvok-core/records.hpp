// The plain records that the service client answers and that worker requests, worker events and
// real-time commands carry: defined once here for the service client, the worker and the session
// state. Fields keep the order of the service's records.
//
// `ImEndpoint` holds a token and `RedPacketSendRequest` a payment password: their GoogleTest
// printers name the record and nothing else.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "mirvok/chat_message.hpp"
#include "mirvok/message_detail.hpp"

namespace mirvok::core {

// The slider captcha the service asks for before a password sign-in.
struct SliderCaptcha {
    std::string id;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t piece_width = 0;
    std::uint32_t piece_height = 0;
    std::uint32_t piece_y = 0;
    Bytes background;
    Bytes piece;
    bool operator==(const SliderCaptcha&) const = default;
};

// Where and as whom the real-time connection signs in. `tcp_port` is 0 exactly when `tcp_host`
// is empty, and there is a TCP line or at least one WebSocket address ("wss" before "ws").
struct ImEndpoint {
    std::string tcp_host;
    std::vector<std::string> ws_urls;
    std::string uid;
    std::string token;
    std::string device_id;
    std::uint16_t tcp_port = 0;
    bool operator==(const ImEndpoint&) const = default;
};
void PrintTo(const ImEndpoint& endpoint, std::ostream* os);

// One row of the conversation list.
struct ConversationSummary {
    std::optional<std::int64_t> last_activity_at;  // seconds
    ConversationKey key;
    std::string title;
    std::string preview;
    std::uint64_t unread = 0;
    bool pinned = false;
    bool muted = false;
    bool operator==(const ConversationSummary&) const = default;
};

// Drops every row whose conversation is in `keys`, keeping the others' order.
void remove_conversations_in_set(std::vector<ConversationSummary>& rows,
                                 const std::unordered_set<ConversationKey>& keys);

// How many others have read a message.
struct ReadCount {
    std::string message_id;
    std::uint64_t count = 0;
    bool operator==(const ReadCount&) const = default;
};

// An edit (with its new text) or a recall (without) of a delivered message.
struct MessageExtraChange {
    std::string message_id;
    std::optional<std::string> new_text;
    bool operator==(const MessageExtraChange&) const = default;
};

struct ServerReminder {
    ConversationKey conversation;
    std::string text;
    std::int64_t id = 0;
    std::uint64_t message_seq = 0;
    bool is_locate = false;
    bool type_one = false;
    bool operator==(const ServerReminder&) const = default;
};

inline constexpr std::uint8_t kGroupRoleMember = 0;
inline constexpr std::uint8_t kGroupRoleOwner = 1;
inline constexpr std::uint8_t kGroupRoleAdministrator = 2;
inline constexpr std::uint8_t kGroupRoleUnknown = 255;

// One friend, saved group, blocked user or group member.
struct DirectoryEntry {
    ConversationKey key;
    std::string name;  // the remark, else the name, else the id
    std::optional<std::string> remark;
    std::uint64_t mute_until = 0;
    bool suspended = false;
    bool is_robot = false;
    std::uint8_t role = kGroupRoleMember;
    bool operator==(const DirectoryEntry&) const = default;
};

struct FriendRequest {
    std::string to_uid;
    std::string to_name;
    std::string remark;
    std::string token;         // accepts the request
    std::uint64_t status = 0;  // 1 accepted, 2 refused
    bool operator==(const FriendRequest&) const = default;
};

// A contact's presence.
struct ContactPresence {
    std::string uid;
    bool online = false;
    std::int64_t last_offline = 0;  // seconds
    bool operator==(const ContactPresence&) const = default;
};

// A group's profile without its name; `role` is the signed-in user's.
struct GroupSettings {
    std::string notice;
    std::uint64_t mute_until = 0;
    bool members_may_pin = false;
    bool saved = false;
    bool all_muted = false;
    bool invite_needs_approval = false;
    bool self_blacklisted = false;
    std::uint8_t role = kGroupRoleUnknown;
    bool disbanded = false;
    bool quit = false;
    bool operator==(const GroupSettings&) const = default;
};

struct GroupInviteDetails {
    std::string inviter_name;
    std::string remark;
    std::vector<std::string> invitees;
    bool approved = false;
    bool operator==(const GroupInviteDetails&) const = default;
};

struct WalletBalance {
    std::string currency_id;
    std::string currency_label;
    std::string balance;  // decimal text
    bool operator==(const WalletBalance&) const = default;
};

// The wallets offered to the red-packet form, or none with the flag set while an earlier send
// still waits to be checked.
struct WalletList {
    std::vector<WalletBalance> wallets;
    bool check_pending = false;
    bool operator==(const WalletList&) const = default;
};

enum class RedPacketKind : std::uint8_t { Normal = 0, Random = 1 };

// A red packet to send, as the form fills it.
struct RedPacketSendRequest {
    ConversationKey target;
    WalletBalance currency;
    std::string description;
    std::string sender_name;
    std::string payment_password;
    std::uint64_t amount = 0;  // hundredths
    std::uint16_t count = 0;
    RedPacketKind kind = RedPacketKind::Normal;
    bool operator==(const RedPacketSendRequest&) const = default;
};
void PrintTo(const RedPacketSendRequest& request, std::ostream* os);

struct RedPacketClaim {
    std::string receiver_id;
    std::string amount;  // decimal text
    std::string creation_time;
    bool operator==(const RedPacketClaim&) const = default;
};

struct RedPacketInfo {
    bool claims_more = true;
    std::uint64_t claims_next_skip = 0;
    std::string description;
    std::string total_amount;
    std::string currency_symbol;
    std::string state;
    std::string expire_time;
    std::vector<RedPacketClaim> claims;
    std::uint64_t total_count = 0;
    std::uint64_t remaining_count = 0;
    bool operator==(const RedPacketInfo&) const = default;
};

struct RedPacketClaimPage {
    bool more = false;
    std::uint64_t next_skip = 0;
    std::vector<RedPacketClaim> claims;
    bool operator==(const RedPacketClaimPage&) const = default;
};

struct LoginDevice {
    std::string device_id;
    std::string device_name;
    std::string device_model;
    std::string last_login;
    bool is_current = false;
    bool can_revoke = false;
    bool operator==(const LoginDevice&) const = default;
};

struct UpdateInfo {
    std::string app_version;
    std::string os;
    std::string download_url;
    std::optional<std::string> sha512;  // lower case
    std::string update_desc;
    bool is_force = false;
    bool operator==(const UpdateInfo&) const = default;
};

// An optimistic local message awaiting the service; for an edit, `base_text` is the text it
// replaces.
struct PendingMessage {
    ChatMessage message;
    std::string base_text;
    bool operator==(const PendingMessage&) const = default;
};

// The SHA-256 of a chosen file's content, taken when the user chose it.
using ContentDigest = std::array<std::uint8_t, 32>;

// One change of the own profile: a display name or a sex value.
struct ProfileNameChange {
    std::string name;
    bool operator==(const ProfileNameChange&) const = default;
};
struct ProfileSexChange {
    std::uint8_t sex = 0;
    bool operator==(const ProfileSexChange&) const = default;
};
using ProfileChange = std::variant<ProfileNameChange, ProfileSexChange>;

// Whom a message mentions.
struct MentionAll {
    bool operator==(const MentionAll&) const = default;
};
struct MentionUsers {
    std::vector<std::string> uids;
    bool operator==(const MentionUsers&) const = default;
};
struct MentionNamedUsers {
    std::vector<std::string> uids;
    std::vector<std::string> names;
    bool operator==(const MentionNamedUsers&) const = default;
};
using MentionTarget = std::variant<MentionAll, MentionUsers, MentionNamedUsers>;

// A message chosen for a merged forward, with its sender's display name.
struct ForwardSelection {
    ChatMessage message;
    std::string sender_name;
    bool operator==(const ForwardSelection&) const = default;
};

// A conversation's composer draft.
struct ConversationDraft {
    ConversationKey conversation;
    std::string text;
    bool operator==(const ConversationDraft&) const = default;
};

// A conversation's history cleared through a sequence number.
struct HistoryClear {
    ConversationKey conversation;
    std::uint64_t cleared_through = 0;
    bool operator==(const HistoryClear&) const = default;
};

// An avatar version with its PNG image.
struct AvatarImage {
    std::string version;
    Bytes png;
    bool operator==(const AvatarImage&) const = default;
};

// The state of a QR sign-in.
namespace qr_login {
struct Issued {
    std::string qr_token;
    std::string qr_text;
    bool operator==(const Issued&) const = default;
};
struct Waiting {
    bool operator==(const Waiting&) const = default;
};
struct Scanned {
    bool operator==(const Scanned&) const = default;
};
struct NetworkError {
    bool operator==(const NetworkError&) const = default;
};
struct Confirmed {
    std::string auth_code;
    bool operator==(const Confirmed&) const = default;
};
struct Expired {
    bool operator==(const Expired&) const = default;
};
struct Failed {
    std::string message;
    bool operator==(const Failed&) const = default;
};
}  // namespace qr_login
using QrLoginStatus =
    std::variant<qr_login::Issued, qr_login::Waiting, qr_login::Scanned, qr_login::NetworkError,
                 qr_login::Confirmed, qr_login::Expired, qr_login::Failed>;

}  // namespace mirvok::core
