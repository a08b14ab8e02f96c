#include "mirvok-core/payload/preview.hpp"

#include <charconv>
#include <cmath>
#include <vector>

#include "mirvok-core/payload/json_fields.hpp"
#include "mirvok/utf8.hpp"

// Payload type numbers come from the service and form an open set: the switches over them here
// name the kinds they treat and leave every other number to their default.
#pragma GCC diagnostic ignored "-Wswitch-enum"

namespace mirvok::core::payload {

namespace {

constexpr std::size_t kPartChars = 180;

// A notice's text grows by the names put in for its placeholders; beyond this many bytes no
// further name is put in, so a crafted notice cannot grow without bound.
constexpr std::size_t kNoticeTextLimit = 64 * 1024;

std::string m_ss(std::uint64_t seconds) {
    const std::uint64_t s = seconds % 60;
    return std::to_string(seconds / 60) + ":" + (s < 10 ? "0" : "") + std::to_string(s);
}

std::string with_part(std::string_view label, std::string_view part) {
    std::string out(label);
    out += kPreviewSeparator;
    out += part;
    return out;
}

// The text up to the first line feed, without a carriage return just before it.
std::string_view first_line(std::string_view text) {
    const auto lf = text.find('\n');
    if (lf == std::string_view::npos) {
        return text;
    }
    std::string_view line = text.substr(0, lf);
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    return line;
}

std::string merged_forward_preview(const JsonValue& payload) {
    const auto msgs = json_array_field(payload, "msgs");
    std::string out = "合并转发 · " + std::to_string(msgs.size()) + " 条消息";
    for (std::size_t i = 0; i < msgs.size() && i < 3; ++i) {
        const JsonValue& inner = json_member_or_null(msgs[i], "payload");
        if (payload_type(inner) != PayloadType::Text) {
            continue;
        }
        out += '\n';
        const auto content = json_as_string(json_member_or_null(inner, "content")).value_or("");
        out += utf8::cut(first_line(content), 100);
    }
    return out;
}

// Puts the name of "extra" item i in place of each "{i}" of the content, in one pass over the
// content, so names are never searched for placeholders themselves.
std::string notice_preview(const JsonValue& payload, std::string_view fallback) {
    const auto content = json_as_string(json_member_or_null(payload, "content")).value_or("");
    const auto extra = json_array_field(payload, "extra");
    std::string text;
    std::size_t pos = 0;
    while (pos < content.size()) {
        const auto open = content.find('{', pos);
        if (open == std::string_view::npos) {
            break;
        }
        const auto close = content.find('}', open + 1);
        if (close == std::string_view::npos) {
            break;
        }
        std::size_t index = 0;
        const auto digits = content.substr(open + 1, close - open - 1);
        const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), index);
        const bool placeholder = !digits.empty() && r.ec == std::errc{} &&
                                 r.ptr == digits.data() + digits.size() &&
                                 (digits.size() == 1 || digits[0] != '0');
        std::optional<std::string_view> name;
        if (placeholder && index < extra.size()) {
            name = json_as_string(json_member_or_null(extra[index], "name"));
        }
        if (!name || name->empty() || text.size() + name->size() > kNoticeTextLimit) {
            // Not replaced: keep the text up to and including this brace, go on after it.
            text.append(content.substr(pos, open + 1 - pos));
            pos = open + 1;
            continue;
        }
        text.append(content.substr(pos, open - pos));
        text.append(*name);
        pos = close + 1;
    }
    text.append(content.substr(std::min(pos, content.size())));
    if (utf8::is_blank(text) || text == "{0}") {
        return std::string(fallback);
    }
    return text;
}

std::string call_record_preview(const JsonValue& payload) {
    const auto call_type = json_as_u64(json_member_or_null(payload, "call_type"));
    const std::string_view kind = call_type == 0u   ? "语音通话"
                                  : call_type == 1u ? "视频通话"
                                                    : "通话记录";
    const auto result = json_as_u64(json_member_or_null(payload, "result_type"));
    if (result == 0u) {
        return with_part(kind, "已取消");
    }
    if (result == 2u) {
        return with_part(kind, "未接听");
    }
    if (result == 3u) {
        return with_part(kind, "已拒绝");
    }
    if (result == 1u) {
        const auto second = json_as_u64(json_member_or_null(payload, "second"));
        if (second && *second > 0) {
            return with_part(kind, m_ss(*second));
        }
        return with_part(kind, "已结束");
    }
    return join_preview_parts(kind, payload, {"content"});
}

std::string screenshot_preview(const JsonValue& payload) {
    const auto name = json_as_string(json_member_or_null(payload, "from_name")).value_or("");
    const auto actor = utf8::cut(utf8::trim(name), 120);
    return std::string(actor.empty() ? "对方" : actor) + "在聊天中截屏了";
}

// The fixed text of a notice type; empty for the other types.
std::string_view notice_fallback(PayloadType type) {
    using T = PayloadType;
    switch (type) {
        case T::FriendRequest:
            return "收到好友申请";
        case T::GroupCreated:
            return "群聊已创建";
        case T::MemberJoined:
        case T::MemberJoinedAlternate:
            return "新成员加入了群聊";
        case T::MemberRemoved:
        case T::MemberRemovedAlternate:
            return "群成员已被移除";
        case T::FriendAccepted:
            return "好友申请已通过";
        case T::GroupProfileUpdated:
            return "群资料已更新";
        case T::Recalled:
            return "消息已撤回";
        case T::GroupOwnerChanged:
            return "群主已变更";
        case T::MemberInviteReview:
            return "群成员邀请待审核";
        case T::MemberLeft:
            return "有成员退出群聊";
        case T::GroupUpgraded:
            return "群聊已升级";
        case T::ServiceAssigned:
            return "已分配客服";
        case T::ServiceResolved:
            return "客服会话已解决";
        case T::ServiceReopened:
            return "客服会话已重新打开";
        case T::SystemNotice:
            return "系统通知";
        default:
            return {};
    }
}

}  // namespace

bool is_media_payload_type(PayloadType type) {
    using T = PayloadType;
    switch (type) {
        case T::Image:
        case T::AnimatedImage:
        case T::Voice:
        case T::Video:
        case T::File:
        case T::Sticker:
        case T::StickerAlternate:
            return true;
        default:
            return false;
    }
}

PayloadType payload_type(const JsonValue& payload) {
    const JsonValue& type = json_member_or_null(payload, "type");
    if (const auto n = json_as_u64(type)) {
        return *n < 65536 ? PayloadType{static_cast<std::uint16_t>(*n)} : PayloadType::None;
    }
    if (const auto s = json_as_string(type)) {
        std::string_view digits = *s;
        if (digits.starts_with('+')) {
            digits.remove_prefix(1);
        }
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
            return PayloadType::None;
        }
        std::uint16_t value = 0;
        const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        return r.ec == std::errc{} ? PayloadType{value} : PayloadType::None;
    }
    return PayloadType::None;
}

std::string payload_preview_text(const JsonValue& payload) {
    using T = PayloadType;
    const PayloadType type = payload_type(payload);
    switch (type) {
        case T::Text:
            return json_string_field(payload, "content");
        case T::Image:
            return "图片";
        case T::AnimatedImage:
            return "动图";
        case T::Voice:
            return media_duration_preview("语音", payload);
        case T::Video:
            return media_duration_preview("视频", payload);
        case T::Location:
            return join_preview_parts("位置", payload, {"title", "address"});
        case T::ContactCard:
            return join_preview_parts("联系人名片", payload, {"name"});
        case T::File:
            return "[文件] " + json_string_field(payload, "name");
        case T::RedPacket: {
            const std::string remark = red_packet_remark(payload);
            return remark.empty() ? "[红包]" : "[红包] " + remark;
        }
        case T::MergedForward:
            return merged_forward_preview(payload);
        case T::Sticker:
        case T::StickerAlternate:
            return join_preview_parts("贴图", payload, {"placeholder"});
        case T::RichText:
            return join_preview_parts("富文本", payload, {"text"});
        case T::Table:
            return "表格";
        case T::OrganisationInvite:
            return join_preview_parts("组织邀请", payload, {"inviter_name", "org_name"});
        case T::Screenshot:
            return screenshot_preview(payload);
        case T::Malformed:
            return "消息格式错误";
        case T::Undecryptable:
            return "消息解密失败";
        case T::Game:
            return "游戏消息";
        case T::CallRecord:
            return call_record_preview(payload);
        case T::CallVideoRequested:
            return "请求切换到视频通话";
        case T::CallVideoAnswered:
            return "已回应视频切换请求";
        case T::CallCancelled:
            return "已取消通话";
        case T::CallSwitchedToVoice:
            return "已切换到语音通话";
        case T::CallMissed:
            return "未接来电";
        case T::CallReceived:
            return "收到通话";
        case T::CallRejected:
            return "已拒绝通话";
        case T::CallAnswered:
            return "已接听";
        case T::CallEnded:
            return "通话已结束";
        default:
            break;
    }
    if (const auto fallback = notice_fallback(type); !fallback.empty()) {
        return notice_preview(payload, fallback);
    }
    return std::string(kUnsupportedText);
}

std::string media_duration_preview(std::string_view label, const JsonValue& payload) {
    for (const std::string_view key : {"timeTrad", "second", "duration"}) {
        const JsonValue& v = json_member_or_null(payload, key);
        if (!v.is_number()) {
            continue;
        }
        const double seconds = v.get<double>();
        if (std::isfinite(seconds) && seconds > 0 && seconds < 86400) {
            return with_part(label, m_ss(static_cast<std::uint64_t>(std::ceil(seconds))));
        }
    }
    return std::string(label);
}

std::string red_packet_remark(const JsonValue& payload) {
    for (const std::string_view key : {"remark", "blessing", "description", "content"}) {
        const auto s = json_as_string(json_member_or_null(payload, key));
        if (!s) {
            continue;
        }
        const auto trimmed = utf8::trim(*s);
        if (!trimmed.empty()) {
            return std::string(utf8::cut(trimmed, kPartChars));
        }
    }
    return {};
}

std::string join_preview_parts(std::string_view label, const JsonValue& payload,
                               std::initializer_list<std::string_view> keys) {
    std::string out(label);
    for (const auto key : keys) {
        const auto part =
            utf8::trim(json_as_string(json_member_or_null(payload, key)).value_or(""));
        if (part.empty()) {
            continue;
        }
        out += kPreviewSeparator;
        out += utf8::cut(part, kPartChars);
    }
    return out;
}

std::string cached_display_text(std::uint16_t content_type, std::string text) {
    const PayloadType type{content_type};
    if (type == PayloadType::RedPacket) {
        if (text.empty() || text == kUnsupportedText) {
            return "[红包]";
        }
        return text;
    }
    if (text == kUnsupportedText) {
        switch (type) {
            case PayloadType::CallVideoRequested:
                return "请求切换到视频通话";
            case PayloadType::CallSwitchedToVoice:
                return "已切换到语音通话";
            case PayloadType::CallVideoAnswered:
                return "已回应视频切换请求";
            default:
                break;
        }
    }
    return text;
}

std::optional<std::string> group_invite_no(const JsonValue& payload) {
    const JsonValue& type = json_member_or_null(payload, "type");
    // Unlike `payload_type`, only a JSON integer counts here, never a text.
    if (!type.is_number_integer() ||
        json_as_u64(type) != type_number(PayloadType::MemberInviteReview)) {
        return std::nullopt;
    }
    const auto no = json_as_string(json_member_or_null(payload, "invite_no"));
    if (!no || no->empty() || no->size() > 128) {
        return std::nullopt;
    }
    for (const char c : *no) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok) {
            return std::nullopt;
        }
    }
    return std::string(*no);
}

}  // namespace mirvok::core::payload
