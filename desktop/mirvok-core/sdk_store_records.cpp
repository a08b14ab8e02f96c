/*
 * Converts chat messages into owned records for the store and turns store rows back into chat
 * messages. On the way in, a message is checked and copied into a record, whose view lends
 * pointers to the C interface for a call. On the way back, the history callback filters rows,
 * converts them one by one and collects them in the caller's state until the first failure. The
 * outbox JSON written here is the content that the outbox listing parses again.
 */
#include "mirvok-core/sdk_store_records.hpp"

#include <limits>

#include "mirvok-core/payload/message_origins.hpp"
#include "mirvok-core/text_boundary.hpp"

namespace mirvok::core::sdk_migration {

// The view holds plain pointers into this record's strings. Moving, changing or destroying the
// record can leave them dangling, so a view is made right before the call and its record is kept
// until after it.
tazu_message SdkMessageRecord::view() const {
    tazu_message m{};
    m.channel_id = channel_id.c_str();
    m.channel_type = channel_type;
    m.client_msg_no = client_msg_no.c_str();
    m.message_id = message_id;
    m.message_seq = message_seq;
    m.from_uid = from_uid.c_str();
    m.content_type = content_type;
    m.content_json = content_json.c_str();
    m.timestamp = timestamp;
    m.status = 0;
    m.revoked = revoked;
    m.revoker = nullptr;
    m.edited = edited;
    // An edited record offers the same JSON in both content fields, because the way back reads
    // `content_edited` as soon as `edited` is set.
    m.content_edited = edited != 0 ? content_json.c_str() : nullptr;
    m.deleted = 0;
    m.readed = 0;
    m.readed_count = 0;
    return m;
}

expected<std::int64_t, std::string> parse_decimal_i64(std::string_view text) {
    if (text.empty()) {
        return unexpected(std::string("cannot parse integer from empty string"));
    }
    bool negative = false;
    // A sign with nothing after it is an invalid digit, not an empty string, so "-" and "" fail
    // with different texts.
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        text.remove_prefix(1);
        if (text.empty()) {
            return unexpected(std::string("invalid digit found in string"));
        }
    }
    // Accumulate towards the sign so that the minimum itself is reachable.
    std::int64_t value = 0;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    for (char c : text) {
        if (c < '0' || c > '9') {
            return unexpected(std::string("invalid digit found in string"));
        }
        const int digit = c - '0';
        if (negative) {
            // Tests whether value * 10 - digit would pass the minimum, without computing it.
            // Division rounds towards zero: at value -922337203685477580 a digit 8 gives that same
            // bound and reaches the minimum exactly, while a digit 9 gives a bound ending in 579
            // and is refused.
            if (value < (kMin + digit) / 10) {
                return unexpected(std::string("number too small to fit in target type"));
            }
            value = value * 10 - digit;
        } else {
            // The mirror image for positive numbers. At value 922337203685477580 a digit 7 is
            // accepted and yields the maximum, while an 8 lowers the bound to one ending in 579
            // and fails.
            if (value > (kMax - digit) / 10) {
                return unexpected(std::string("number too large to fit in target type"));
            }
            value = value * 10 + digit;
        }
    }
    return value;
}

// Fails on the first field the store's format cannot hold, in the order id, channel, sequence,
// sender. Only then is the content JSON built, so a returned record is always complete.
expected<SdkMessageRecord, std::string> build_sdk_message_record(const ChatMessage& message) {
    const auto id = parse_decimal_i64(message.id);
    if (!id) {
        return unexpected(id.error());
    }
    auto channel_id = to_c_string(message.conversation.channel_id);
    if (!channel_id) {
        return unexpected(channel_id.error());
    }
    // The record's sequence has 32 bits. A larger one is refused, since the cast below would cut
    // it down to some other message's number.
    if (message.seq > std::numeric_limits<std::uint32_t>::max()) {
        return unexpected(std::string(kOutOfRangeText));
    }
    auto sender = to_c_string(message.sender);
    if (!sender) {
        return unexpected(sender.error());
    }
    // JSON escaping leaves no NUL in the text.
    std::string content = payload::desktop_cache_content_text(message);
    // The client number is made from the parsed id, not from its text, so "7", "+7" and "007" all
    // give "desktop-cache:7". A missing send time is stored as 0.
    return SdkMessageRecord{
        .channel_id = std::move(*channel_id),
        .client_msg_no = "desktop-cache:" + std::to_string(*id),
        .from_uid = std::move(*sender),
        .content_json = std::move(content),
        .message_id = *id,
        .timestamp = message.sent_at.value_or(0),
        .message_seq = static_cast<std::uint32_t>(message.seq),
        .content_type = message.content_type,
        .channel_type = message.conversation.kind,
        .edited = static_cast<std::uint8_t>(message.edited ? 1 : 0),
        .revoked = static_cast<std::uint8_t>(message.is_recalled() ? 1 : 0),
    };
}

expected<ChatMessage, std::string> chat_message_from_sdk_record(const ConversationKey& conversation,
                                                                const tazu_message& row) {
    // All texts are copied out of the row here, so the resulting message does not depend on the
    // store's buffers.
    const payload::StoredMessage stored{
        .message_id = row.message_id,
        .seq = row.message_seq,
        .sender = string_from_c_string(row.from_uid),
        .timestamp = row.timestamp,
        .revoked = row.revoked != 0,
        .content = string_from_c_string(row.edited != 0 ? row.content_edited : row.content_json),
    };
    // A cached detail or keyboard that cannot be read fails the row with the reader's text.
    auto message = payload::chat_message_from_stored(conversation, stored,
                                                     payload::UnreadableCachedField::Fail);
    if (!message) {
        return unexpected(std::move(message.error().message));
    }
    // A recalled row does not count as edited, even if the store still has both flags set.
    message->edited = row.edited != 0 && row.revoked == 0;
    return std::move(*message);
}

void read_visible_history_row(const tazu_message* row, void* user_data) noexcept {
    auto& state = *static_cast<VisibleHistoryState*>(user_data);
    // The null test has to come first, as the others read the row. Skipped rows are no failure and
    // leave the state unchanged.
    if (row == nullptr || row->deleted != 0 || row->message_id <= 0 || row->message_seq == 0 ||
        state.failure) {
        return;
    }
    try {
        auto message = chat_message_from_sdk_record(state.conversation, *row);
        if (!message) {
            state.failure = std::move(message.error());
            return;
        }
        // Read counts are kept only for the reader's own messages, and for none if the caller gave
        // no uid. This has to happen before the message is moved into the page, because it still
        // uses the sender and id.
        if (row->readed == 1 && row->readed_count > 0 && state.own_uid &&
            message->sender == *state.own_uid) {
            state.page.read_counts.emplace_back(message->id, row->readed_count);
        }
        state.page.messages.push_back(std::move(*message));
    } catch (const std::exception& error) {
        // Out of memory must not unwind through the library.
        state.failure = error.what();
    }
}

// Invalid UTF-8 is replaced during the dump, where the default handling would throw. An absent
// wire is written as an explicit null, for example {"text":"hi","wire":null}.
std::string outbox_content_json(std::string_view text, std::optional<std::string_view> wire) {
    nlohmann::ordered_json content;
    content["text"] = std::string(text);
    content["wire"] = wire ? nlohmann::ordered_json(std::string(*wire)) : nullptr;
    return content.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace mirvok::core::sdk_migration
