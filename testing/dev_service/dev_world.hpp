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
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "testing/dev_service/dev_store.hpp"
#include "testing/fake_realtime_peer.hpp"

namespace mirvok::dev {

using Json = nlohmann::ordered_json;

// An account the world is seeded with, as the run command prints it.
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

enum class PostError { NotMember, BadPayload };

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

    // Whether `uid` is in that conversation (friends count before their first words).
    bool in_conversation(const std::string& uid, const std::string& channel_id,
                         std::uint8_t channel_type) const;
    // Recalls or edits (to `content`) a message `uid` sent there; false when there is none.
    bool revoke(const std::string& uid, const std::string& channel_id, std::uint8_t channel_type,
                std::uint64_t message_id);
    bool edit(const std::string& uid, const std::string& channel_id, std::uint8_t channel_type,
              std::uint64_t message_id, const Json& content);
    // Text messages of the conversations of `uid` (or of the one named) that contain `keyword`,
    // newest first, as search hits.
    Json search_messages(const std::string& uid, const std::string& keyword,
                         const std::optional<std::pair<std::string, std::uint8_t>>& only) const;

    // A message `from_uid` sent; a repeated client_msg_no in the same conversation is accepted
    // once and answered with the first copy's id and seq, without deliveries.
    std::variant<Accepted, PostError> post(const std::string& from_uid,
                                           const std::string& channel_id, std::uint8_t channel_type,
                                           const std::string& client_msg_no,
                                           const std::string& payload_json);

  private:
    struct Message {
        std::uint32_t seq = 0;
        std::uint64_t id = 0;
        std::string client_msg_no;
        std::string from_uid;
        std::uint32_t timestamp = 0;
        Json payload;
        bool revoked = false;
        Json edit;  // null while never edited
    };
    struct Conversation {
        std::uint8_t type = kPersonChannel;
        std::string group_no;  // groups only
        std::string name;      // groups only
        std::vector<std::string> members;
        std::map<std::string, int> roles;
        std::vector<Message> messages;
        std::map<std::string, std::uint32_t> read_to;
    };
    struct Extra {
        std::string draft;
        std::uint64_t browse_to = 0;
        std::uint64_t keep_message_seq = 0;
        std::int64_t keep_offset_y = 0;
        std::uint64_t version = 0;
    };

    void seed();
    void add_load_group(std::size_t load_accounts);
    void load();
    void add_account(const DemoAccount& account);
    void befriend(const std::string& a, const std::string& b);
    Conversation& add_conversation(const std::string& key, std::uint8_t type, std::string group_no,
                                   std::string name,
                                   const std::vector<std::pair<std::string, int>>& members);
    Message& append(const std::string& key, Conversation& conversation, const std::string& from,
                    Json payload, std::uint32_t timestamp, const std::string& client_msg_no,
                    bool revoked = false);
    void set_read(const std::string& key, Conversation& conversation, const std::string& uid,
                  std::uint32_t seq);
    bool are_friends(const std::string& a, const std::string& b) const;
    // The key of the conversation `uid` names so; empty for an unknown kind.
    static std::string key_of(const std::string& uid, const std::string& channel_id,
                              std::uint8_t channel_type);
    // The conversation `uid` names so, when it is a member.
    const Conversation* find(const std::string& uid, const std::string& channel_id,
                             std::uint8_t channel_type) const;
    Json record(const Message& message) const;
    Json element(const std::string& uid, const std::string& channel_id,
                 const Conversation& conversation, std::size_t recent) const;

    mutable std::mutex mutex_;
    DevStore store_;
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
    std::uint64_t next_id_ = 100001;
    std::uint64_t extras_version_ = 0;
};

}  // namespace mirvok::dev
