// The JSON form of `MessageDetail` and of bot keyboard rows, as text (the cache columns) and as
// value trees (inside larger documents handed to the store).
//
// Writing never fails. Reading gives the record or a `JsonError`, never a partial record. Text
// is read whole in one pass (white space around the value only, 127 levels of nesting at most;
// errors end with " at line L column C"); values are read with the same nesting limit and their
// errors carry no position. Read back, a written record equals the original as long as its floats
// are finite (a non-finite float is written as null and does not read back).
#pragma once

#include <string>
#include <string_view>
#include "std_compat/expected.hpp"

#include "mirvok/json_text.hpp"
#include "mirvok/message_detail.hpp"

namespace mirvok {

std::string serialize_message_detail_json(const MessageDetail& detail);
JsonValue serialize_message_detail_value(const MessageDetail& detail);
expected<MessageDetail, JsonError> decode_message_detail(std::string_view text);
expected<MessageDetail, JsonError> message_detail_from_value(const JsonValue& value);

// Bot keyboard rows: an array of rows, each an array of `BotButton`. An empty array reads as no
// rows. What is read is moved into one shared, immutable block.
std::string serialize_bot_keyboard_json(const BotKeyboardRows& rows);
JsonValue serialize_bot_keyboard_value(const BotKeyboardRows& rows);
expected<BotKeyboardRows, JsonError> decode_bot_keyboard(std::string_view text);
expected<BotKeyboardRows, JsonError> bot_keyboard_from_value(const JsonValue& value);

// One text overlay of a bot image card, read from its JSON value.
expected<ImageCardText, JsonError> image_card_text_from_value(const JsonValue& value);

}  // namespace mirvok
