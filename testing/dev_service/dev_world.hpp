// The development service's world in memory: the demo accounts, their friendship, a one-to-one
// conversation and a group of three with some history, and optionally a load group of further
// accounts. Every member is guarded by one lock, so the REST threads and the real-time thread
// may call it at once.
//
// Messages are kept per conversation in seq order (seq from 1, ids unique over the world); a
// person conversation is listed for each side under the other side's uid. Unread counts are per
// member: messages of others above the seq the member last cleared.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "testing/fake_realtime_peer.hpp"

namespace mirvok::dev {

using Json = nlohmann::ordered_json;

struct DevAccount {
    std::string uid;
    std::string name;
    std::string username;
    std::string password;
};

inline constexpr std::uint8_t kPersonChannel = 1;
inline constexpr std::uint8_t kGroupChannel = 2;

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

class DevWorld {
  public:
    // `load_accounts` further accounts "load01".. in the group "g-load", password "load-pass".
    explicit DevWorld(std::size_t load_accounts = 0);

    const std::vector<DevAccount>& accounts() const { return accounts_; }
    const DevAccount* account(const std::string& uid) const;

    // A new session token for the account, or none when the name or password is wrong.
    std::optional<std::pair<DevAccount, std::string>> sign_in(const std::string& username,
                                                              const std::string& password);
    // The uid the token was given to.
    std::optional<std::string> uid_of(const std::string& token) const;

    // The reply to a conversation sync of `uid`, with up to `recent` last messages each.
    Json conversations(const std::string& uid, std::size_t recent) const;
    // Messages of the conversation `channel_id` as `uid` names it: from `start` up (pull_mode 1)
    // or from `start` down (pull_mode 0, `start` 0 meaning the newest), at most `limit`, in seq
    // order. None when `uid` is not in it.
    std::optional<Json> history(const std::string& uid, const std::string& channel_id,
                                std::uint8_t channel_type, std::uint64_t start, std::size_t limit,
                                int pull_mode) const;
    // Clears the unread count of `uid` in that conversation; false when it is not a member.
    bool clear_unread(const std::string& uid, const std::string& channel_id,
                      std::uint8_t channel_type);
    // Users the uid knows (friends and fellow group members), and its groups, as peers.
    Json friends(const std::string& uid) const;
    Json groups(const std::string& uid) const;
    // A group's profile as its member `uid` sees it; none when it is not a member.
    std::optional<Json> group(const std::string& uid, const std::string& group_no) const;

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
    };
    struct Conversation {
        std::uint8_t type = kPersonChannel;
        std::string group_no;  // groups only
        std::string name;      // groups only
        std::vector<std::string> members;
        std::vector<Message> messages;
        std::map<std::string, std::uint32_t> read_to;
    };

    void add_account(DevAccount account);
    Conversation& add_group(std::string group_no, std::string name,
                            std::vector<std::string> members);
    Conversation& person(const std::string& a, const std::string& b);
    Message& append(Conversation& conversation, const std::string& from, Json payload,
                    std::uint32_t timestamp);
    // The conversation `uid` names so, when it is a member.
    Conversation* find(const std::string& uid, const std::string& channel_id,
                       std::uint8_t channel_type);
    const Conversation* find(const std::string& uid, const std::string& channel_id,
                             std::uint8_t channel_type) const;
    Json record(const Message& message) const;
    Json element(const std::string& uid, const std::string& channel_id,
                 const Conversation& conversation, std::size_t recent) const;

    mutable std::mutex mutex_;
    std::vector<DevAccount> accounts_;  // fixed after construction
    std::map<std::string, std::string> tokens_;
    std::map<std::string, Conversation> conversations_;  // by "p:<uid>|<uid>" or "g:<group_no>"
    std::uint64_t next_id_ = 100001;
};

}  // namespace mirvok::dev
