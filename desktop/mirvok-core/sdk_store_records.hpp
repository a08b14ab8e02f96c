// Messages on their way into the store and back, and the store's content of an outbox entry.
//
// `SdkMessageRecord` owns the texts of one store message record and gives its `tazu_message`
// view, whose pointers stay valid while the record lives. Its content JSON keeps what only the
// desktop program knows (attachment key, invitation, detail, keyboard) under "desktop_cache",
// version 1. Reading a row back restores those fields unless the row is recalled or its
// "desktop_cache" is not of version 1 (the JSON integer 1 alone); a detail or keyboard there
// that cannot be read fails the row with its reader's text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mirvok-core/sdk_store.hpp"
#include "mirvok/chat_message.hpp"
#include "std_compat/expected.hpp"
#include "tazu_client.h"

namespace mirvok::core::sdk_migration {

struct SdkMessageRecord {
    std::string channel_id;
    std::string client_msg_no;
    std::string from_uid;
    std::string content_json;
    std::int64_t message_id = 0;
    std::int64_t timestamp = 0;
    std::uint32_t message_seq = 0;
    std::int32_t content_type = 0;
    std::uint8_t channel_type = 0;
    std::uint8_t edited = 0;
    std::uint8_t revoked = 0;

    tazu_message view() const;
};

// A signed 64-bit decimal: an optional sign and digits only. The failures carry the texts of
// the integer parser the stored data was written with.
expected<std::int64_t, std::string> parse_decimal_i64(std::string_view text);

expected<SdkMessageRecord, std::string> build_sdk_message_record(const ChatMessage& message);

// The row's texts are only borrowed for the call.
expected<ChatMessage, std::string> chat_message_from_sdk_record(const ConversationKey& conversation,
                                                                const tazu_message& row);

// What the visible-history row callback collects for one page.
struct VisibleHistoryState {
    ConversationKey conversation;
    std::optional<std::string_view> own_uid;
    VisibleHistoryPage page;
    std::optional<std::string> failure;
};

// The row callback of `tazu_store_visible_history`; `user_data` is a `VisibleHistoryState`.
// Deleted rows and rows without id or sequence are skipped; the first failing row is recorded
// and ends the collection.
void read_visible_history_row(const tazu_message* row, void* user_data) noexcept;

// The store's content of an outbox entry: compact {"text":…,"wire":…} in that order.
std::string outbox_content_json(std::string_view text, std::optional<std::string_view> wire);

}  // namespace mirvok::core::sdk_migration
