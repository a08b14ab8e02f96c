// Payload type numbers and the one-line preview text of every payload.
//
// A payload is a JSON object whose "type" holds its type number (`PayloadType`); a payload
// without a usable type counts as `PayloadType::None`, which no kind uses. Every function here is
// pure and never fails: unknown numbers preview as `kUnsupportedText`.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "mirvok/chat_message.hpp"
#include "mirvok/json_text.hpp"
#include "mirvok/payload_type.hpp"

namespace mirvok::core::payload {

inline constexpr std::string_view kUnsupportedText = "当前版本暂不支持此消息";
inline constexpr std::string_view kPreviewSeparator = " · ";
using mirvok::kRecalledText;

// Types whose payload carries its file in "url": images, animated images, voice clips, videos,
// files and stickers.
bool is_media_payload_type(PayloadType type);

PayloadType payload_type(const JsonValue& payload);
std::string payload_preview_text(const JsonValue& payload);

// The label, then the separator and "m:ss" when the payload gives a usable duration.
std::string media_duration_preview(std::string_view label, const JsonValue& payload);
// The remark of a red packet, trimmed and cut to 180 characters; possibly empty.
std::string red_packet_remark(const JsonValue& payload);
// The label, then each part (a payload key) that is not blank, trimmed and cut to 180
// characters, each behind the separator.
std::string join_preview_parts(std::string_view label, const JsonValue& payload,
                               std::initializer_list<std::string_view> keys);

// A text read back from the cache (`content_type` a `PayloadType` number), with the fixed texts of
// red packets and call notices put in place of the unsupported text.
// Taken by value, so that a text no fixed text replaces is handed back without a copy.
std::string cached_display_text(std::uint16_t content_type, std::string text);

// Whether a message of this content type and text is in its recalled form.
using mirvok::is_recalled;

// The invitation number of a group member invitation (`MemberInviteReview`) payload.
std::optional<std::string> group_invite_no(const JsonValue& payload);

}  // namespace mirvok::core::payload
