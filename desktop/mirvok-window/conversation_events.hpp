// The window's part of the conversation-list, read-cursor and draft events: the
// composer drafts, the reset of a removed open conversation and the follow-up requests (the
// history feature keeps the history bookkeeping). Its handlers (`ConversationEventStep`,
// frame_steps.hpp) run before the reducer. The message lookups below are shared with the
// conversations feature.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "mirvok-session/session_model.hpp"
#include "mirvok/chat_message.hpp"

namespace mirvok::window {

// The conversation's stored messages; an empty list when it has none.
const std::vector<ChatMessage>& stored_messages(const session::SessionModel& session,
                                                const ConversationKey& conversation);

// A confirmed message's sequence: its id a positive signed 64-bit decimal number (one optional
// sign) and its sequence 1 to 4,294,967,295; none for an unsent copy or anything else.
std::optional<std::uint32_t> message_confirmed_seq(const ChatMessage& message);

// True when `page` holds a confirmed message above the highest confirmed sequence of `loaded`.
bool has_newer_confirmed_message(std::span<const ChatMessage> loaded,
                                 std::span<const ChatMessage> page);

}  // namespace mirvok::window
