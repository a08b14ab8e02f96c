// Per-item checks of the lists that some service and store calls take whole: message ids of read
// reports, the entries of a red-packet claim page, the texts of conversation rows handed to the
// store library. A list is refused as soon as one item is unusable: `check_each` runs a check
// over the items in order and stops at the first failure, whose text becomes the failure of the
// whole list; nothing converted so far is kept.
//
// The claim reader and the text conversion for the store library belong to the service client
// and the real-time link; they are passed in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "mirvok-core/payload/json_fields.hpp"
#include "mirvok/json_text.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core::payload {

inline constexpr std::string_view kInvalidMessageIdText = "消息 ID 无效";
inline constexpr std::string_view kClaimMismatchText = "红包领取记录与请求不匹配";
inline constexpr std::string_view kInvalidClaimText = "红包领取记录无效";

// The converted items in list order, or the failure of the first item that fails.
template <class Item, class Check>
auto check_each(const std::vector<Item>& items, Check&& check)
    -> expected<std::vector<typename std::invoke_result_t<Check&, const Item&>::value_type>,
                std::string> {
    std::vector<typename std::invoke_result_t<Check&, const Item&>::value_type> out;
    out.reserve(items.size());
    for (const Item& item : items) {
        auto converted = check(item);
        if (!converted) {
            return unexpected(std::move(converted).error());
        }
        out.push_back(std::move(*converted));
    }
    return out;
}

// An optional '+' and decimal digits, nothing around them, with a value from 1 to 2^63 - 1.
expected<std::int64_t, std::string> parse_message_id_item(std::string_view text);

// One entry of the claim page of `red_packet_id`: its "redEnvelope"."id", when a string, must
// be that id; then `read_claim(item)` (giving an optional claim record) must read it.
template <class ReadClaim>
auto check_red_envelope_claim_item(const JsonValue& item, std::string_view red_packet_id,
                                   ReadClaim&& read_claim)
    -> expected<typename std::invoke_result_t<ReadClaim&, const JsonValue&>::value_type,
                std::string> {
    const auto id =
        json_as_string(json_member_or_null(json_member_or_null(item, "redEnvelope"), "id"));
    if (id && *id != red_packet_id) {
        return unexpected(std::string(kClaimMismatchText));
    }
    auto claim = read_claim(item);
    if (!claim) {
        return unexpected(std::string(kInvalidClaimText));
    }
    return std::move(*claim);
}

template <class CText>
struct SnapshotItemTexts {
    CText channel_id;
    CText title;
    CText preview;
};

// The channel id, title and preview of a conversation row (`row.key.channel_id`, `row.title`,
// `row.preview`), converted in that order by `to_c_string` (giving the NUL-terminated text or
// its failure text); the first failure is the item's failure.
template <class Row, class ToCString>
auto snapshot_item_texts(const Row& row, ToCString&& to_c_string) -> expected<
    SnapshotItemTexts<typename std::invoke_result_t<ToCString&, std::string_view>::value_type>,
    std::string> {
    auto channel_id = to_c_string(std::string_view(row.key.channel_id));
    if (!channel_id) {
        return unexpected(std::string(channel_id.error()));
    }
    auto title = to_c_string(std::string_view(row.title));
    if (!title) {
        return unexpected(std::string(title.error()));
    }
    auto preview = to_c_string(std::string_view(row.preview));
    if (!preview) {
        return unexpected(std::string(preview.error()));
    }
    return SnapshotItemTexts<std::remove_cvref_t<decltype(*channel_id)>>{
        std::move(*channel_id), std::move(*title), std::move(*preview)};
}

}  // namespace mirvok::core::payload
