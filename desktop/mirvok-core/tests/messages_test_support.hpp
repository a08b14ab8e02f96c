// The group conversation the message request tests act in, a message of it, and a repeated text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "mirvok/chat_message.hpp"

namespace mirvok::core::rest_test {

inline const ConversationKey kGroup{"g1", kGroupConversation};

// Message `id` at `seq` of the conversation "g1" of type `kind`.
inline ChatMessage message_at(std::string id, std::uint64_t seq,
                              std::uint8_t kind = kGroupConversation) {
    ChatMessage m;
    m.conversation = {"g1", kind};
    m.id = std::move(id);
    m.seq = seq;
    return m;
}

inline std::string repeat(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

}  // namespace mirvok::core::rest_test
