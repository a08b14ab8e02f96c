// Payloads the program writes itself: the payload of a text reply, which embeds a copy of the
// quoted message's payload, and a received message prepared for forwarding, with the text it is
// sent as. The refusals of forwarding are the system's own texts, returned unchanged.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "mirvok/json_text.hpp"
#include "mirvok/message_detail.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core::payload {

inline constexpr std::size_t kForwardTextLimit = 65536;  // bytes of compact JSON text

inline constexpr std::string_view kForwardRecalledText = "已撤回的消息无法转发";
inline constexpr std::string_view kForwardUnsupportedText = "当前版本不支持转发此类型";
inline constexpr std::string_view kForwardNoAttachmentText = "消息缺少支持的附件路径";
inline constexpr std::string_view kForwardInvalidCardText = "个人名片信息无效";
inline constexpr std::string_view kForwardTooLongText = "转发内容超过长度限制";

// {"type":1,"content":text,"reply":{"message_id","message_seq","from_uid","from_name",
// "payload"}}; the quoted payload is the quote's text, or its attachment's kind, path and name.
JsonValue build_outgoing_payload(std::string_view text, const ReplyQuote& quote);

// The payload of a server message record to forward: its edited content when it has one, else
// its payload, rebased onto `api_base_url` when given; refused when the record is recalled, its
// type cannot be forwarded, a media payload has no media key or a contact card is invalid.
expected<JsonValue, std::string> build_forward_payload(
    const JsonValue& record, std::optional<std::string_view> api_base_url);

// The preview text and the compact JSON text of a payload to forward, at most 65536 bytes.
expected<std::pair<std::string, std::string>, std::string> forward_payload_text(
    const JsonValue& payload);

}  // namespace mirvok::core::payload
