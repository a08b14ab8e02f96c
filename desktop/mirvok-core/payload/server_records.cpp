/*
 * Turns JSON records from the service into plain structs, refusing records that break a rule. The
 * helpers at the top settle what counts as a number, a set flag or a usable string; the readers
 * combine them, testing conditions first and building the result last. Strings are read as views
 * into the JSON value and copied into the result, so a result can outlive its record.
 */
#include "mirvok-core/payload/server_records.hpp"

#include <limits>

#include "mirvok-core/payload/json_fields.hpp"
#include "mirvok-core/payload/message_id.hpp"
#include "mirvok-core/payload/message_origins.hpp"
#include "mirvok-core/payload/preview.hpp"

namespace mirvok::core::payload {
namespace {

// Exclusive bound: 4294967295 is the largest message sequence that passes.
constexpr std::uint64_t kSeqLimit = std::uint64_t{1} << 32;

std::optional<std::uint64_t> unsigned_member(const JsonValue& object, std::string_view key) {
    return json_as_u64(json_member_or_null(object, key));
}

std::optional<std::uint64_t> positive_member(const JsonValue& object, std::string_view key) {
    const auto v = unsigned_member(object, key);
    return v && *v > 0 ? v : std::nullopt;
}

// Any positive integer sets a flag, so 2 counts like 1. Zero, a missing member and a value that is
// not an unsigned integer all read as not set.
bool flag_set(const JsonValue& object, std::string_view key) {
    return positive_member(object, key).has_value();
}

bool has_nul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

std::optional<std::string_view> non_empty_string(const JsonValue& object, std::string_view key) {
    const auto s = json_as_string(json_member_or_null(object, key));
    return s && !s->empty() ? s : std::nullopt;
}

bool is_deleted_or_recalled(const JsonValue& record) {
    return flag_set(record, "is_deleted") || flag_set(record, "revoke") ||
           flag_set(json_member_or_null(record, "message_extra"), "revoke");
}

// `what` must not be empty, since an empty match would be found again forever. The search resumes
// at the cut because the text behind it has moved there: removing "ab" from "ababc" finds both
// copies at 0 and leaves "c".
void erase_all(std::string& text, std::string_view what) {
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at)) {
        text.erase(at, what.size());
    }
}

}  // namespace

std::optional<MessageReaction> parse_reaction_record(const JsonValue& record,
                                                     std::string_view message_id) {
    const auto seq = positive_member(record, "seq");
    if (!seq) {
        return std::nullopt;
    }
    const auto uid = non_empty_string(record, "uid");
    if (!uid || has_nul(*uid)) {
        return std::nullopt;
    }
    const bool is_deleted = flag_set(record, "is_deleted");
    // A missing or non-string emoji reads as empty, which the next test lets through only for a
    // removal. The limit counts bytes, not characters: 64 bytes pass, 65 do not.
    const std::string_view emoji =
        json_as_string(json_member_or_null(record, "emoji")).value_or("");
    if (emoji.size() > kMaxEmojiBytes || has_nul(emoji) || (emoji.empty() && !is_deleted)) {
        return std::nullopt;
    }
    if (message_id.empty()) {
        return std::nullopt;
    }
    return MessageReaction{std::string(message_id), std::string(*uid), std::string(emoji), *seq,
                           is_deleted};
}

std::optional<MessageReaction> parse_channel_reaction(std::uint64_t cursor,
                                                      const ConversationKey& conversation,
                                                      const JsonValue& item) {
    // The cursor itself is excluded: with cursor 10, an item of sequence 10 is skipped and 11 is
    // kept.
    const auto seq = unsigned_member(item, "seq");
    if (!seq || *seq <= cursor) {
        return std::nullopt;
    }
    const auto channel = json_as_string(json_member_or_null(item, "channel_id"));
    if (!channel || *channel != conversation.channel_id) {
        return std::nullopt;
    }
    if (unsigned_member(item, "channel_type").value_or(0) != conversation.kind) {
        return std::nullopt;
    }
    const auto message_id = json_as_string(json_member_or_null(item, "message_id"));
    if (!message_id) {
        return std::nullopt;
    }
    // Sync items must meet two rules beyond those of parse_reaction_record: the id passes
    // positive_message_id, and the sequence fits a signed 64-bit integer, so 9223372036854775807
    // is the largest accepted.
    auto reaction = parse_reaction_record(item, *message_id);
    if (!reaction || !positive_message_id(reaction->message_id) ||
        reaction->seq > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::nullopt;
    }
    return reaction;
}

std::optional<UnreadSnapshot> unread_snapshot_from_json(const JsonValue& object) {
    const auto unread = unsigned_member(object, "unread");
    const auto last = unsigned_member(object, "last_message_seq");
    const auto read_to = unsigned_member(object, "read_to_message_seq");
    if (!unread || !last || !read_to || *last >= kSeqLimit || *read_to >= kSeqLimit) {
        return std::nullopt;
    }
    // Last 120 and read_to 100 require an unread count of 20. With read_to ahead, as in 100 and
    // 120, the unsigned subtraction would wrap to a huge number, so 0 is expected. A contradictory
    // snapshot is refused, not corrected.
    const std::uint64_t expected_unread = *last > *read_to ? *last - *read_to : 0;
    if (*unread != expected_unread) {
        return std::nullopt;
    }
    return UnreadSnapshot{*unread, *last, *read_to};
}

std::optional<std::uint64_t> json_cleared_through_seq(const JsonValue& object) {
    const auto seq = positive_member(object, "cleared_through_message_seq");
    return seq && *seq < kSeqLimit ? seq : std::nullopt;
}

std::optional<PinnedMessage> pinned_message_from_json(std::span<const JsonValue> messages,
                                                      const JsonValue& entry) {
    const auto message_id = non_empty_string(entry, "message_id");
    const auto seq = positive_member(entry, "message_seq");
    if (!message_id || !seq || flag_set(entry, "is_deleted") || messages.empty()) {
        return std::nullopt;
    }
    for (const JsonValue& record : messages) {
        // `seq` holds a value here, so a record without a sequence never matches. The first match
        // decides: if it is deleted or recalled the search ends with nothing, even when a later
        // record has the same sequence.
        if (unsigned_member(record, "message_seq") != seq) {
            continue;
        }
        if (is_deleted_or_recalled(record)) {
            return std::nullopt;
        }
        // Id and version come from the pin entry, the text from the matched record.
        return PinnedMessage{unsigned_member(entry, "version").value_or(0),
                             std::string(*message_id), apply_message_extra(record), *seq};
    }
    return std::nullopt;
}

std::string search_hit_preview(const JsonValue& hit) {
    const JsonValue& payload = json_member_or_null(hit, "payload");
    if (payload.is_object()) {
        return payload_preview_text(payload);
    }
    return std::string(json_as_string(json_member_or_null(hit, "payload_json")).value_or(""));
}

std::optional<MessageSearchHit> search_hit_from_json(const std::optional<ConversationKey>& filter,
                                                     const JsonValue& hit) {
    const auto seq = positive_member(hit, "message_seq");
    if (!seq || flag_set(hit, "is_deleted")) {
        return std::nullopt;
    }
    const JsonValue& channel = json_member_or_null(hit, "channel");
    const auto channel_id = non_empty_string(channel, "channel_id");
    const auto kind = unsigned_member(channel, "channel_type");
    // Tested on the full 64-bit value, before the narrowing cast below, which would turn 257 into
    // 1.
    if (!channel_id || !kind || (*kind != kPersonConversation && *kind != kGroupConversation)) {
        return std::nullopt;
    }
    ConversationKey conversation{std::string(*channel_id), static_cast<std::uint8_t>(*kind)};
    if (filter && *filter != conversation) {
        return std::nullopt;
    }
    // Empty names count as missing. The channel id closes the chain and was checked above, so the
    // title is never empty.
    std::string title(non_empty_string(channel, "channel_remark")
                          .or_else([&] { return non_empty_string(channel, "channel_name"); })
                          .value_or(*channel_id));
    // Three sources are tried in order: "payload_json" if it parses, the "payload" object, then
    // the raw "payload_json" text. search_hit_preview alone would put "payload" first.
    std::optional<JsonValue> parsed;
    if (const auto json = json_as_string(json_member_or_null(hit, "payload_json"))) {
        if (auto v = parse_json_str(*json)) {
            parsed = std::move(*v);
        }
    }
    std::string text = parsed ? payload_preview_text(*parsed) : search_hit_preview(hit);
    erase_all(text, "<mark>");
    erase_all(text, "</mark>");
    return MessageSearchHit{
        std::move(conversation),
        read_message_id(hit),
        std::move(title),
        std::string(json_as_string(json_member_or_null(hit, "from_uid")).value_or("")),
        std::move(text),
        *seq};
}

// A missing member, a value of another type and an empty string all give the same error text.
expected<std::string, std::string> credential_string_field(const JsonValue& record,
                                                           std::string_view key) {
    const auto text = non_empty_string(record, key);
    if (!text) {
        return unexpected(std::string(kInvalidCredentialText));
    }
    return std::string(*text);
}

}  // namespace mirvok::core::payload
