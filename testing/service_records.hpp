// Records as the REST service sends them, for tests that script its answers: a message of a
// history page or of a conversation's recents, a conversation of the list sync, the list sync's
// whole answer, and the empty answers to the rest of a signed-in program's requests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "mirvok/json_text.hpp"

namespace mirvok::testing {

// A text message; its id is 7000 + seq and its client number "c" + seq.
inline JsonValue server_text_message(std::uint64_t seq, std::string from, std::string text,
                                     std::int64_t at) {
    return JsonValue{{"message_seq", seq},
                     {"message_id", 7000 + seq},
                     {"message_idstr", std::to_string(7000 + seq)},
                     {"client_msg_no", "c" + std::to_string(seq)},
                     {"from_uid", std::move(from)},
                     {"timestamp", at},
                     {"payload", JsonValue{{"type", 1}, {"content", std::move(text)}}}};
}

struct ConversationRecord {
    std::string id;
    int kind = 1;
    std::int64_t at = 0;
    std::uint64_t unread = 0;
    bool pinned = false;
    bool muted = false;
    JsonValue recents = JsonValue::array();  // newest first
};

inline JsonValue conversation_element(const ConversationRecord& c) {
    return JsonValue{
        {"channel_id", c.id},
        {"channel_type", c.kind},
        {"version", c.at * 1000},
        {"last_msg_seq", c.recents.empty() ? JsonValue(0) : c.recents[0]["message_seq"]},
        {"timestamp", c.at},
        {"unread", c.unread},
        {"stick", c.pinned ? 1 : 0},
        {"mute", c.muted ? 1 : 0},
        {"recents", c.recents}};
}

// `users` holds {"uid", "name"} records, `groups` {"group_no", "name", "status"} ones.
inline JsonValue conversation_sync_reply(const JsonValue& conversations, JsonValue users,
                                         JsonValue groups) {
    JsonValue list = JsonValue::array();
    for (const JsonValue& c : conversations) {
        list.push_back(c);
    }
    return JsonValue{{"conversations", std::move(list)},
                     {"users", std::move(users)},
                     {"groups", std::move(groups)},
                     {"history_clear_boundaries", JsonValue::array()},
                     {"cmd_version", 1}};
}

// Scripts, through `answer(method, path, body)`, empty answers to what a signed-in program asks
// besides its list and history: extras, reminders, pins, reactions and friend requests.
inline void answer_empty_extras(
    const std::function<void(const std::string&, const std::string&, std::string)>& answer) {
    for (const char* path : {"reaction/sync", "message/extra/sync", "message/reminder/sync"}) {
        answer("POST", path, "[]");
    }
    answer("POST", "message/pinned/sync", R"({"pinned_messages":[]})");
    answer("GET", "friend/apply", "[]");
}

}  // namespace mirvok::testing
