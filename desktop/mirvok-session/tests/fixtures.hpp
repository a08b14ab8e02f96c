// Small builders of messages, rows and events for the session tests.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "mirvok-core/vocabulary/event.hpp"
#include "mirvok-session/session_model.hpp"

namespace mirvok::session::test {

// A conversation is named by the pair of channel id and type, so person("g") and group("g") would
// be two different keys.
inline ConversationKey person(std::string id) {
    return {std::move(id), kPersonConversation};
}
inline ConversationKey group(std::string id) {
    return {std::move(id), kGroupConversation};
}

// The two one-to-one conversations most tests act in.
inline const ConversationKey kA = person("a");
inline const ConversationKey kB = person("b");

// A sequence of 0 stands for a message that has no number yet; the lists keep such messages after
// the numbered ones.
inline ChatMessage message(const ConversationKey& conversation, std::string id, std::uint64_t seq,
                           std::string sender = "peer", std::optional<std::int64_t> sent_at = {}) {
    ChatMessage m;
    m.conversation = conversation;
    m.id = std::move(id);
    m.seq = seq;
    m.sender = std::move(sender);
    // Reads m.id because the parameter was moved from above. The preview checks depend on this
    // text: message(kA, "5", 5) gives "text of 5".
    m.text = "text of " + m.id;
    m.content_type = 1;
    m.sent_at = sent_at;
    return m;
}

// The copy has an empty id and sequence 0, so the outbox id is what tells it from another copy
// until the send is confirmed.
inline ChatMessage outbox_copy(const ConversationKey& conversation, std::uint32_t outbox_id) {
    ChatMessage m = message(conversation, "", 0, "me");
    m.outbox_id = outbox_id;
    m.text = "sending";
    return m;
}

inline ConversationSummary row(const ConversationKey& key, std::string title = {},
                               std::optional<std::int64_t> last_activity = {}) {
    ConversationSummary r;
    r.key = key;
    // An empty title falls back to the channel id, so row(kB) is titled "b".
    r.title = title.empty() ? key.channel_id : std::move(title);
    r.last_activity_at = last_activity;
    return r;
}

inline DirectoryEntry entry(const ConversationKey& key, std::string name = {},
                            std::uint8_t role = 0) {
    DirectoryEntry e;
    e.key = key;
    e.name = std::move(name);
    e.role = role;
    return e;
}

// An event of kind T from its fields.
template <class T, class... Args>
std::unique_ptr<core::WorkerEvent> ev(Args&&... args) {
    return std::make_unique<T>(std::forward<Args>(args)...);
}

inline std::unique_ptr<core::WorkerEvent> received(ChatMessage m) {
    return std::make_unique<core::WorkerEvent::MessageReceived>(std::move(m));
}

// Keeps the list's order, so comparing the result checks the sorting as well as the content.
inline std::vector<std::uint64_t> seqs(const std::vector<ChatMessage>& list) {
    std::vector<std::uint64_t> out;
    for (const ChatMessage& m : list) {
        out.push_back(m.seq);
    }
    return out;
}

// Keeps the list's order too; an outbox copy shows up as an empty string.
inline std::vector<std::string> ids(const std::vector<ChatMessage>& list) {
    std::vector<std::string> out;
    for (const ChatMessage& m : list) {
        out.push_back(m.id);
    }
    return out;
}

}  // namespace mirvok::session::test
