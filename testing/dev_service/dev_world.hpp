// The development service's world: the demo accounts, their friendships, a one-to-one
// conversation and a group of three with some history, drafts and read positions, and optionally
// a load group of further accounts. It lives in a DevStore and lasts across starts: a fresh store
// is seeded once, a kept one is read back. Every member is guarded by one lock, so the REST
// threads and the real-time thread may call it at once; each change is written through before
// the call returns.
//
// Messages are kept per conversation in seq order (seq from 1, ids unique over the world); a
// person conversation is listed for each side under the other side's uid. Unread counts are per
// member: messages of others above the seq the member last cleared. Tokens and passwords are
// kept as SHA-256 digests only.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "testing/dev_service/dev_store.hpp"
#include "testing/fake_realtime_peer.hpp"

namespace mirvok::dev {

using Json = nlohmann::ordered_json;

// An account the world is seeded with, as the run command prints it.
// A contact's presence as the friend list reports it.
struct DevPresence {
    bool online = false;
    std::int64_t last_offline = 0;
};
// The presence of the directory world's accounts; none for the others.
std::optional<DevPresence> presence_of(const std::string& uid);

struct DemoAccount {
    const char* uid;
    const char* name;
    const char* username;
    const char* password;
    bool captcha;  // its sign-in must pass the slider
};
std::span<const DemoAccount> demo_accounts();

struct DevAccount {
    std::string uid;
    std::string name;
    std::string username;
    std::string password_sha256;
    bool captcha = false;
    int sex = -1;  // 0 or 1 once the account set it
};

// The device a session was signed in from, as the sign-in named it.
struct DevDevice {
    std::string id;
    std::string name;
    std::string model;
};

inline constexpr std::uint8_t kPersonChannel = 1;
inline constexpr std::uint8_t kGroupChannel = 2;

inline constexpr const char* kCurrencyId = "cny";
inline constexpr std::uint64_t kDemoBalance = 100000;  // ¥1000.00
// The world's currencies, each wallet starting at its demo balance (hundredths).
struct DevCurrency {
    const char* id;
    const char* symbol;
    const char* name;
    std::uint64_t demo_balance;
};
inline constexpr DevCurrency kDevCurrencies[] = {
    {kCurrencyId, "¥", "人民币", kDemoBalance},
    {"usd", "$", "美元", 20000},
};
inline constexpr const char* kDemoPaymentPassword = "123456";
// Where a seeded message keeps the packet id that only its lookup by itself names.
inline constexpr const char* kLatePacketIdKey = "late_red_packet_id";

inline constexpr int kMemberRole = 0;
inline constexpr int kOwnerRole = 1;
inline constexpr int kManagerRole = 2;

// One message as it goes out over the real-time link to `to_uid`, the conversation named as
// the receiver names it and the payload as the JSON text the sender sent.
struct Delivery {
    std::string to_uid;
    qv::testing::OutgoingMessage message;
};

struct Accepted {
    std::uint64_t message_id = 0;
    std::uint32_t message_seq = 0;
    std::vector<Delivery> deliveries;
};

// A bot's answer to a press of its callback button: the id the service gives the press, and the
// text it sends for it over the real-time link.
struct BotCallback {
    std::string callback_id;
    std::string text;
};

enum class PostError { NotMember, BadPayload };

// Why the world refused a request: the status and the text the service answers with.
struct Refusal {
    unsigned status = 400;
    std::string message;
};
using Change = std::expected<void, Refusal>;
template <class Value>
using Answer = std::expected<Value, Refusal>;

// Lower-case hexadecimal SHA-256 of the text; `bytes` random bytes in lower-case hexadecimal.
std::string sha256_hex(const std::string& text);
std::string random_hex(std::size_t bytes);

class DevWorld {
  public:
    // `load_accounts` further accounts "load01".. in the group "g-load", password "load-pass",
    // added when the store lacks them.
    DevWorld(DevStore store, std::size_t load_accounts = 0);

    // The account, or none.
    std::optional<DevAccount> account(const std::string& uid) const;
    // The account whose name and password these are, or none.
    std::optional<DevAccount> check_password(const std::string& username,
                                             const std::string& password) const;
    // The account whose uid or user name is `keyword`, or none.
    std::optional<DevAccount> search(const std::string& keyword) const;
    // Changes the account's name (when given) and sex (when given).
    void set_profile(const std::string& uid, const std::optional<std::string>& name,
                     std::optional<int> sex);

    // A new session token for the account on that device, kept until signed out or reset.
    std::string issue_token(const std::string& uid, const DevDevice& device);
    // The uid the token was given to.
    std::optional<std::string> uid_of(const std::string& token) const;
    // Ends the token's session.
    void revoke_token(const std::string& token);
    // The devices with sessions of `uid`, the latest sign-in first; and the end of every session
    // of one of them (false when it had none).
    Json devices(const std::string& uid) const;
    bool revoke_device(const std::string& uid, const std::string& device_id);

    // The reply to a conversation sync of `uid`, with up to `recent` last messages each.
    Json conversations(const std::string& uid, std::size_t recent) const;
    // Messages of the conversation `channel_id` as `uid` names it: from `start` up (pull_mode 1)
    // or from `start` down (pull_mode 0, `start` 0 meaning the newest), at most `limit`, in seq
    // order. Empty between friends who have not written yet; none when `uid` is not in it.
    std::optional<Json> history(const std::string& uid, const std::string& channel_id,
                                std::uint8_t channel_type, std::uint64_t start, std::size_t limit,
                                int pull_mode) const;
    // Clears the unread count of `uid` in that conversation; false when it is not a member.
    bool clear_unread(const std::string& uid, const std::string& channel_id,
                      std::uint8_t channel_type);
    // The uid's friends, and its groups, as peers.
    Json friends(const std::string& uid) const;
    Json groups(const std::string& uid) const;
    bool has_group(const std::string& group_no) const;
    // A group's profile as its member `uid` sees it; none when it is not a member.
    std::optional<Json> group(const std::string& uid, const std::string& group_no) const;
    // The group's members whose version (their place in the group, from 1) is above `version`,
    // at most `limit`; none when `uid` is not a member.
    std::optional<Json> group_members(const std::string& uid, const std::string& group_no,
                                      std::uint64_t version, std::size_t limit) const;

    // The draft and reading place of `uid` in a conversation it is in; false when it is not.
    bool save_extra(const std::string& uid, const std::string& channel_id,
                    std::uint8_t channel_type, const Json& body);
    // The extras of `uid` changed after `version`.
    Json extras(const std::string& uid, std::uint64_t version) const;

    // One member's own history: cleared through a sequence (kept the highest), or single
    // messages deleted for it alone; both are left out of its history and conversation sync.
    Change clear_history(const std::string& uid, const std::string& channel_id,
                         std::uint8_t channel_type, std::uint64_t seq);
    Change hide_messages(const std::string& uid, const std::string& channel_id,
                         std::uint8_t channel_type, const std::vector<std::uint64_t>& seqs);

    // One member's settings of a conversation it is in (the members "top", "mute" and "receipt"
    // of `body` it names, each 0 or 1), and its removal from the member's list until a newer
    // message; whether `uid` sends read receipts to `other`.
    Change set_conversation_setting(const std::string& uid, const std::string& channel_id,
                                    std::uint8_t channel_type, const Json& body);
    Change remove_conversation(const std::string& uid, const std::string& channel_id,
                               std::uint8_t channel_type);
    bool sends_receipts(const std::string& uid, const std::string& other) const;

    // Whether `uid` is in that conversation (friends count before their first words).
    bool in_conversation(const std::string& uid, const std::string& channel_id,
                         std::uint8_t channel_type) const;
    // The other members of a conversation `uid` is in; none when it is in none such.
    std::vector<std::string> others_in(const std::string& uid, const std::string& channel_id,
                                       std::uint8_t channel_type) const;
    // Recalls or edits (to `content`; text messages only) a message `uid` sent there, under a
    // new extra version; false when there is none such.
    bool revoke(const std::string& uid, const std::string& channel_id, std::uint8_t channel_type,
                std::uint64_t message_id);
    bool edit(const std::string& uid, const std::string& channel_id, std::uint8_t channel_type,
              std::uint64_t message_id, const Json& content);
    // Counts `uid` once among the readers of each message with one of these ids that another
    // member sent there, a change the members sync with the recalls and edits; other ids are
    // passed over. Refused when `uid` is not in the conversation.
    Change report_read(const std::string& uid, const std::string& channel_id,
                       std::uint8_t channel_type, const std::vector<std::uint64_t>& ids);
    // The recalls, edits and read counts of the conversation's messages after `version`, at
    // most `limit`, in version order; none when `uid` is not in it.
    Answer<Json> message_extras(const std::string& uid, const std::string& channel_id,
                                std::uint8_t channel_type, std::uint64_t version,
                                std::size_t limit) const;
    // The reminders of `uid` changed after `version` (a group message that mentions it, and its
    // completion), at most `limit`, in version order as reminder sync items; and the completion
    // of its reminders with these ids (others are passed over).
    Json reminders(const std::string& uid, std::uint64_t version, std::size_t limit) const;
    Change complete_reminders(const std::string& uid, const std::vector<std::uint64_t>& ids);
    // The version of the newest reminder change, the one a completion answers with.
    std::uint64_t reminders_version() const;
    // Text messages of the conversations of `uid` (or of the one named) that contain `keyword`,
    // newest first, as search hits.
    Json search_messages(const std::string& uid, const std::string& keyword,
                         const std::optional<std::pair<std::string, std::uint8_t>>& only) const;

    // Friend requests: an application to the account `to_uid` with its verification code, the
    // applications others sent to `uid` (the applicant as `to_uid`), and their answers by the
    // acceptance token or by the applicant; the friendship ended on both sides; the remark `uid`
    // gives a friend; the personal blacklist, whose members cannot write to `uid`.
    Change apply_friend(const std::string& uid, const std::string& to_uid,
                        const std::string& vercode, const std::string& remark);
    Json friend_requests(const std::string& uid) const;
    Change accept_friend(const std::string& uid, const std::string& token);
    Change refuse_friend(const std::string& uid, const std::string& from_uid);
    Change delete_friend_request(const std::string& uid, const std::string& from_uid);
    Change unfriend(const std::string& uid, const std::string& other);
    Change set_remark(const std::string& uid, const std::string& other, const std::string& remark);
    Change set_blacklisted(const std::string& uid, const std::string& other, bool add);
    Json blacklist(const std::string& uid) const;

    // Groups: made by `uid` as owner with the members named; their name and notice, the member's
    // saved flag and the owner's or managers' switches (approval of invitations, everybody
    // muted); leaving and disbanding; members added and removed, managers appointed and revoked,
    // the ownership handed over; the group's blacklist and one member's mute (key 0 lifts it,
    // 1 to 6 a minute to a month); invitations waiting for a manager's approval, confirmed by
    // the auth code of the approval address; the group's join address.
    Answer<Json> create_group(const std::string& uid, const std::string& name,
                              const std::vector<std::string>& members);
    Change update_group(const std::string& uid, const std::string& group_no,
                        const std::optional<std::string>& name,
                        const std::optional<std::string>& notice);
    Change group_setting(const std::string& uid, const std::string& group_no, const Json& body);
    Change mute_group(const std::string& uid, const std::string& group_no, bool on);
    Change leave_group(const std::string& uid, const std::string& group_no);
    Change disband_group(const std::string& uid, const std::string& group_no);
    Change change_members(const std::string& uid, const std::string& group_no,
                          const std::vector<std::string>& members, bool remove);
    Change change_managers(const std::string& uid, const std::string& group_no,
                           const std::vector<std::string>& members, bool appoint);
    Change transfer_group(const std::string& uid, const std::string& group_no,
                          const std::string& to_uid);
    Change change_group_blacklist(const std::string& uid, const std::string& group_no,
                                  const std::vector<std::string>& members, bool add);
    Answer<Json> group_blacklist(const std::string& uid, const std::string& group_no) const;
    Change mute_member(const std::string& uid, const std::string& group_no,
                       const std::string& member, std::uint64_t key);
    // An invitation of the users not in the group yet, kept under a new number and announced
    // in the group by the inviter's type-1009 notice carrying that number (dev_world_invites.cpp).
    struct InviteNotice {
        std::string invite_no;
        std::vector<Delivery> deliveries;
    };
    Answer<InviteNotice> invite_members(const std::string& uid, const std::string& group_no,
                                        const std::vector<std::string>& members,
                                        const std::string& remark);
    Answer<Json> invitation(const std::string& uid, const std::string& invite_no) const;
    Answer<std::string> invite_auth_code(const std::string& uid, const std::string& group_no,
                                         const std::string& invite_no) const;
    Change confirm_invite(const std::string& uid, const std::string& auth_code);
    // The numbers of the group's invitations waiting for approval, as its managers are told them.
    std::vector<std::string> waiting_invites(const std::string& group_no) const;

    // Pins and reactions of a conversation `uid` is in: pinning toggles the message's pin,
    // reacting toggles the member's emoji on it; their syncs list the pins with their messages
    // and the reactions changed after `after`, at most `limit`, in version order.
    Change toggle_pin(const std::string& uid, const std::string& channel_id,
                      std::uint8_t channel_type, std::uint64_t message_id);
    Answer<Json> pins(const std::string& uid, const std::string& channel_id,
                      std::uint8_t channel_type) const;
    Change toggle_reaction(const std::string& uid, const std::string& channel_id,
                           std::uint8_t channel_type, std::uint64_t message_id,
                           const std::string& emoji);
    Answer<Json> reactions(const std::string& uid, const std::string& channel_id,
                           std::uint8_t channel_type, std::uint64_t after, std::size_t limit) const;

    // Payments in the world's currencies (hundredths): each account's wallet of each (its demo
    // balance until it first pays or receives), red packets sent from one with the payment
    // password kDemoPaymentPassword to a friend (one share) or a group the sender is in, their
    // details and claims as the sender and the receivers see them, and a claim of one share
    // (equal shares, or random ones for a random packet; once per account).
    struct RedPacketSend {
        std::string currency = kCurrencyId;
        std::uint8_t target_type = kPersonChannel;
        std::string target_id;
        bool random = false;
        std::uint64_t total = 0;  // hundredths
        std::uint64_t count = 0;
        std::string description;
        std::string password;
    };
    // Every currency, and `uid`'s wallet of each, in the order of kDevCurrencies.
    static Json currencies();
    Json wallets(const std::string& uid) const;
    Answer<Json> send_red_packet(const std::string& uid, const RedPacketSend& send);
    Answer<Json> red_packet(const std::string& uid, const std::string& id) const;
    Answer<Json> red_packet_claims(const std::string& uid, const std::string& id,
                                   std::uint64_t skip, std::size_t limit) const;
    Answer<Json> claim_red_packet(const std::string& uid, const std::string& id);

    // Files by their path in the service's file area ("file/preview/...", "avatar/..."): kept
    // (replacing one of the same path), and read back with their content type.
    struct File {
        std::string content_type;
        std::string bytes;
    };
    void keep_file(const std::string& path, const File& file);
    std::optional<File> file(const std::string& path) const;

    // A message `from_uid` sent; a repeated client_msg_no in the same conversation is accepted
    // once and answered with the first copy's id and seq, without deliveries.
    std::variant<Accepted, PostError> post(const std::string& from_uid,
                                           const std::string& channel_id, std::uint8_t channel_type,
                                           const std::string& client_msg_no,
                                           const std::string& payload_json);

    // A page of the paged bot table in that message of a conversation `uid` is in: the header
    // row repeated when the table has one, then up to 50 data rows; refused for a message
    // without a paged table and for a page past its end.
    Answer<Json> bot_table_page(const std::string& uid, const std::string& channel_id,
                                std::uint8_t channel_type, std::uint64_t message_id,
                                std::uint64_t page) const;
    // A press of a callback button of that message: the callback's id (26 characters) and the
    // bot's answer to it; refused for a message without that callback button.
    Answer<BotCallback> bot_callback(const std::string& uid, const std::string& channel_id,
                                     std::uint8_t channel_type, std::uint64_t message_id,
                                     const std::string& button_id) const;

  private:
    struct Message {
        std::uint32_t seq = 0;
        std::uint64_t id = 0;
        std::string client_msg_no;
        std::string from_uid;
        std::uint32_t timestamp = 0;
        Json payload;
        bool revoked = false;
        Json edit;                        // null while never edited
        std::set<std::string> readers;    // the members who reported it read
        std::uint64_t extra_version = 0;  // of its last recall, edit or read, 0 while unchanged
    };
    struct Conversation {
        std::uint8_t type = kPersonChannel;
        std::string group_no;  // groups only
        std::string name;      // groups only
        std::vector<std::string> members;
        std::map<std::string, int> roles;
        std::vector<Message> messages;
        // (sender, client_msg_no) to the place of the first message sent so: a repeated send is
        // found without a walk through every message, which made a long run's sends quadratic.
        std::map<std::pair<std::string, std::string>, std::size_t> first_sent;
        std::map<std::string, std::uint32_t> read_to;
        // Groups only: the owner's and managers' switches, 2 once disbanded, and each member's
        // flags (a member who left keeps them with `left`).
        std::string notice;
        bool forbidden = false;
        bool invite = false;
        int status = 1;
        struct Flags {
            bool unsaved = false;
            bool blacklisted = false;
            std::uint64_t muted_until = 0;  // seconds since the epoch
            bool left = false;
        };
        std::map<std::string, Flags> flags;
        struct Pin {
            std::uint32_t seq = 0;
            std::uint64_t version = 0;
            bool deleted = false;
        };
        std::vector<Pin> pins;
        struct Reaction {
            std::uint32_t seq = 0;  // of the message
            std::string uid;
            std::string emoji;
            std::uint64_t version = 0;
            bool deleted = false;
        };
        std::vector<Reaction> reactions;
    };
    struct RedPacket {
        std::string currency = kCurrencyId;
        std::string sender;
        std::uint8_t target_type = kPersonChannel;
        std::string target_id;
        bool random = false;
        std::uint64_t total = 0;
        std::uint64_t count = 0;
        std::string description;
        std::int64_t created = 0;
        // Seconds since the epoch (0: a day after its sending), written without a zone (read as
        // UTC) when `expiry_naive`.
        std::int64_t expires = 0;
        bool expiry_naive = false;
        std::int64_t expiry() const { return expires != 0 ? expires : created + 24 * 60 * 60; }
        struct Claim {
            std::string uid;
            std::uint64_t amount = 0;
            std::int64_t created = 0;
        };
        std::vector<Claim> claims;
    };
    struct FriendRequest {
        std::string to_uid;
        std::string from_uid;
        std::string remark;
        std::string token;
        int status = 0;  // 1 accepted, 2 refused
    };
    struct Invite {
        std::string key;
        std::string inviter;
        std::string remark;
        std::vector<std::string> uids;
        int status = 0;  // 1 approved
        std::string auth_code;
    };
    struct Extra {
        std::string draft;
        std::uint64_t browse_to = 0;
        std::uint64_t keep_message_seq = 0;
        std::int64_t keep_offset_y = 0;
        std::uint64_t version = 0;
    };

    void seed();
    // The table bot and its chat with 孙悦: a table of 8 rows with a header, one of 30 rows and
    // a paged one of 121 rows (1 header) showing 6 (dev_world_bots.cpp).
    void seed_bot_tables();
    // 周航's contacts: a dozen friends (two online, two offline at different times, the rest
    // without presence, one with a remark), a saved group, requests pending, added, refused and
    // without a token, a blocked user and a stranger to find (dev_world_directory.cpp).
    void seed_directory();
    // Cards in 周航's chats: a stranger's from 安然, a friend's among 读书会's several senders
    // (dev_world_cards.cpp).
    void seed_cards();
    // 周末小队's bot, muted and blacklisted members; 安静小组 under a whole-group mute with 林晓 a
    // plain member; 七十人群 of seventy (dev_world_group_seed.cpp).
    void seed_groups();
    // 徒步俱乐部: 赵磊 its owner, 林晓 an admin, 王芳 a member; invitations need approval, and one
    // of 王芳's, of 陈默, waits in the group's only message (dev_world_invites.cpp).
    void seed_invites();
    // The invitation and its notice, the world's lock held.
    InviteNotice record_invite(const std::string& key, Conversation& group, const std::string& uid,
                               std::vector<std::string> invited, const std::string& remark,
                               std::uint32_t timestamp);
    // The message as it goes out to every member but its sender.
    static std::vector<Delivery> deliveries_of(const Conversation& conversation,
                                               const std::string& channel_id,
                                               const Message& message, const std::string& payload);
    // Red packets already in the history (dev_world_payments.cpp): what `seed_red_packet` keeps
    // with its claims, and the message payload that carries it.
    struct SeededPacket {
        std::string id;
        std::string sender;
        std::uint8_t target_type = kGroupChannel;
        std::string target_id;
        std::uint64_t total = 0;  // hundredths, in equal shares
        std::uint64_t count = 0;
        std::string description;
        std::int64_t created = 0;
        std::int64_t expires = 0;
        bool expiry_naive = false;
        std::vector<std::string> claimers;
        // A message that names its packet only when it is looked up by itself.
        bool id_late = false;
    };
    Json seed_red_packet(const SeededPacket& seeded);
    void load_social();
    void load_payments();
    void load_reminders();
    // A reminder for each member the group message mentions (all of them for everybody), but
    // its sender.
    void remind_mentioned(const std::string& key, const Conversation& group,
                          const Message& message);
    void load_clears();
    // The sequence `uid` cleared the conversation `key` through (0: never), and whether it left
    // the message out of its own history.
    std::uint32_t cleared_through(const std::string& uid, const std::string& key) const;
    bool hidden_from(const std::string& uid, const std::string& key, std::uint32_t seq) const;
    std::uint64_t balance(const std::string& uid, const std::string& currency) const;
    void set_balance(const std::string& uid, const std::string& currency, std::uint64_t balance);
    // The packet `uid` may see (its sender, its one receiver, or a member of its group).
    Answer<const RedPacket*> visible_packet(const std::string& uid, const std::string& id) const;
    Json packet_json(const std::string& id, const RedPacket& packet) const;
    void save_group(const std::string& key, const Conversation& group);
    void save_flags(const std::string& key, const std::string& uid,
                    const Conversation::Flags& flags);
    void save_invite(const std::string& invite_no, const Invite& invite);
    void add_member(const std::string& key, Conversation& group, const std::string& uid);
    void remove_member(const std::string& key, Conversation& group, const std::string& uid);
    void set_role(const std::string& key, Conversation& group, const std::string& uid, int role);
    // The group `uid` is in, with its key; or the refusal (no such group, not a member, or a
    // role below `least`: kManagerRole asks for the owner or a manager, kOwnerRole the owner).
    Answer<std::pair<std::string, Conversation*>> member_group(const std::string& uid,
                                                               const std::string& group_no,
                                                               int least = kMemberRole);
    // The conversation `uid` reads by that name: none yet between friends who have not
    // written, else the refusal when `uid` is not in it.
    Answer<const Conversation*> readable(const std::string& uid, const std::string& channel_id,
                                         std::uint8_t channel_type) const;
    // The message with that id in a conversation `uid` is in, with the conversation's key.
    Answer<std::pair<std::string, const Message*>> message_of(const std::string& uid,
                                                              const std::string& channel_id,
                                                              std::uint8_t channel_type,
                                                              std::uint64_t message_id) const;
    std::string name_of(const std::string& uid) const;
    bool blocked(const std::string& by, const std::string& uid) const;
    // Whether the member may write in the group: not disbanded, not on its blacklist, not muted,
    // and when everybody is muted, the owner or a manager.
    static bool may_write(const Conversation& group, const std::string& uid);
    void add_load_group(std::size_t load_accounts);
    void load();
    void add_account(const DemoAccount& account);
    void befriend(const std::string& a, const std::string& b);
    Conversation& add_conversation(const std::string& key, std::uint8_t type, std::string group_no,
                                   std::string name,
                                   const std::vector<std::pair<std::string, int>>& members);
    // Adds the message at the end of the conversation's list and to its index of sends.
    static void keep_message(Conversation& conversation, Message message);
    Message& append(const std::string& key, Conversation& conversation, const std::string& from,
                    Json payload, std::uint32_t timestamp, const std::string& client_msg_no,
                    bool revoked = false);
    void set_read(const std::string& key, Conversation& conversation, const std::string& uid,
                  std::uint32_t seq);
    bool are_friends(const std::string& a, const std::string& b) const;
    // The key of the conversation `uid` names so; empty for an unknown kind.
    static std::string key_of(const std::string& uid, const std::string& channel_id,
                              std::uint8_t channel_type);
    // The conversation's id as its member `uid` names it: the group, or the other person.
    static std::string channel_of(const std::string& uid, const Conversation& conversation);
    // The conversation `uid` names so, when it is a member.
    const Conversation* find(const std::string& uid, const std::string& channel_id,
                             std::uint8_t channel_type) const;
    Json record(const Message& message) const;
    Json element(const std::string& uid, const std::string& channel_id,
                 const Conversation& conversation, std::size_t recent) const;

    mutable std::mutex mutex_;
    mutable DevStore store_;  // reads prepare and step statements too
    std::vector<DevAccount> accounts_;
    std::map<std::string, std::vector<std::string>> friends_;
    struct Session {
        std::string uid;
        DevDevice device;
        std::int64_t signed_in = 0;  // seconds since the epoch
    };
    // The message `uid` sent with that id in that conversation, with the conversation's key.
    Message* own_message(const std::string& uid, const std::string& channel_id,
                         std::uint8_t channel_type, std::uint64_t message_id, std::string& key);
    std::map<std::string, Session> tokens_;              // by the token's digest
    std::map<std::string, Conversation> conversations_;  // by "p:<uid>|<uid>" or "g:<group_no>"
    // By uid and the conversation as that uid names it.
    std::map<std::tuple<std::string, std::string, std::uint8_t>, Extra> extras_;
    std::vector<FriendRequest> friend_requests_;
    std::map<std::pair<std::string, std::string>, std::string> remarks_;  // by uid and friend
    std::map<std::string, std::vector<std::string>> blacklist_;
    std::map<std::string, Invite> invites_;                                  // by invitation number
    std::map<std::pair<std::string, std::string>, std::uint64_t> balances_;  // by uid, currency
    std::map<std::pair<std::string, std::string>, std::uint32_t> clears_;    // by uid and key
    struct OwnSetting {
        bool top = false;
        bool mute = false;
        bool receipt = false;
        std::uint32_t removed_through = 0;  // the last seq when the member removed it
    };
    std::map<std::pair<std::string, std::string>, OwnSetting> settings_;  // by uid and key
    OwnSetting setting(const std::string& uid, const std::string& key) const;
    void save_setting(const std::string& uid, const std::string& key, const OwnSetting& setting);
    std::set<std::tuple<std::string, std::string, std::uint32_t>> hidden_;  // uid, key, seq
    std::map<std::string, RedPacket> red_packets_;                          // by id
    struct Reminder {
        std::uint64_t id = 0;
        std::string uid;  // whom it reminds
        std::string key;  // of the group
        std::uint32_t seq = 0;
        std::string publisher;
        std::string text;
        std::uint64_t version = 0;
        bool done = false;
        int type = 1;  // 1: a mention; any other a plain reminder of the message
    };
    std::vector<Reminder> reminders_;  // in id order
    // A plain reminder of the message for `uid`, set by `publisher`.
    void remind_of(const std::string& uid, const std::string& key, const Message& message,
                   const std::string& publisher, const std::string& text);
    std::uint64_t reminders_version_ = 0;
    void save_reminder(const Reminder& reminder);
    std::uint64_t next_id_ = 100001;
    std::uint64_t marks_version_ = 0;
    std::uint64_t message_extras_version_ = 0;  // of recalls, edits and reads, over the world
    // A recall or an edit of the message: its next extra version, kept.
    void changed(const std::string& key,
                 Message& message);  // of pins and reactions, over the world
    std::uint64_t extras_version_ = 0;
};

}  // namespace mirvok::dev
