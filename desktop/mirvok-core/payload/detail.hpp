// Message details and bot keyboards read from payloads.
//
// Tolerant throughout: a payload that breaks a rule yields no detail (or no keyboard, no card
// text, no contact), nothing is reported and nothing fails. The shared parts built here (a bot
// image card, bot keyboard rows, table rows) are immutable once built.
#pragma once

#include <optional>
#include <string_view>

#include "mirvok/json_text.hpp"
#include "mirvok/message_detail.hpp"

namespace mirvok::core::payload {

std::optional<MessageDetail> parse_message_detail(const JsonValue& payload);
std::optional<BotKeyboardRows> parse_inline_keyboard(const JsonValue& payload);

// The overlay at `key` ("title" or "label") of the payload's "image_card": not empty, at most
// `max_chars` characters, on one line, positioned inside the card.
std::optional<ImageCardText> image_card_text_from_payload(const JsonValue& payload,
                                                          std::string_view key,
                                                          std::size_t max_chars);

std::optional<FriendCandidate> contact_card_from_payload(const JsonValue& payload);

}  // namespace mirvok::core::payload
