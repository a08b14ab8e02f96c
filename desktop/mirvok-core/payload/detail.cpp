#include "mirvok-core/payload/detail.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "mirvok-core/payload/json_fields.hpp"
#include "mirvok-core/payload/list_items.hpp"
#include "mirvok-core/payload/media.hpp"
#include "mirvok-core/payload/preview.hpp"
#include "mirvok/base64.hpp"
#include "mirvok/message_detail_json.hpp"
#include "mirvok/utf8.hpp"

// Payload type numbers come from the service and form an open set: the switches over them here
// name the kinds they treat and leave every other number to their default.
#pragma GCC diagnostic ignored "-Wswitch-enum"

namespace mirvok::core::payload {

namespace {

using D = MessageDetail;

std::optional<std::uint32_t> u32_in(const JsonValue& payload, std::string_view key,
                                    std::uint64_t max) {
    const auto v = json_as_u64(json_member_or_null(payload, key));
    if (!v || *v < 1 || *v > max) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*v);
}

bool has_line_break(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto c = utf8::decode(text, pos);
        if (!c) {
            ++pos;
            continue;
        }
        if (*c == '\n' || *c == '\r' || *c == 0x2028 || *c == 0x2029) {
            return true;
        }
    }
    return false;
}

std::optional<MessageDetail> bot_image_card(const JsonValue& payload) {
    if (!json_member(payload, "image_card")) {
        return std::nullopt;
    }
    const auto width = u32_in(payload, "width", 4096);
    const auto height = u32_in(payload, "height", 4096);
    auto title = image_card_text_from_payload(payload, "title", 80);
    auto label = image_card_text_from_payload(payload, "label", 40);
    if (!width || !height || !title || !label) {
        return std::nullopt;
    }
    auto card = std::make_shared<const BotImageCard>(BotImageCard{
        std::move(*title), std::move(*label), Dimensions{*width, *height},
        member_media_key(payload, "thumb_url"), member_inline_image(payload, "thumbnail")});
    return D{D::BotImageCard{std::move(card)}};
}

std::optional<MessageDetail> bot_photo(const JsonValue& payload) {
    const auto caption = json_as_string(json_member_or_null(payload, "caption"));
    if (!caption || !member_media_key(payload, "url")) {
        return std::nullopt;
    }
    return D{D::BotPhoto{std::string(utf8::cut(*caption, 1024)),
                         {},
                         member_media_key(payload, "thumb_url"),
                         member_inline_image(payload, "thumbnail")}};
}

std::optional<ReplyQuote> reply_quote(const JsonValue& payload) {
    const JsonValue& r = json_member_or_null(payload, "reply");
    ReplyQuote quote;
    quote.message_id = json_string_truncated(r, "message_id", 64);
    quote.message_seq = json_u64_field(r, "message_seq");
    if (quote.message_id.empty() || quote.message_seq == 0) {
        return std::nullopt;
    }
    quote.from_uid = json_string_truncated(r, "from_uid", 128);
    quote.from_name = json_string_truncated(r, "from_name", 120);
    const JsonValue& quoted = json_member_or_null(r, "payload");
    quote.text = std::string(utf8::cut(payload_preview_text(quoted), 400));
    if (auto key = payload_media_key(quoted)) {
        MessageAttachment a;
        a.kind = type_number(payload_type(quoted));
        a.path = std::move(*key);
        if (const auto name = json_as_string(json_member_or_null(quoted, "name"))) {
            a.name = std::string(utf8::cut(*name, 255));
        }
        quote.attachment = std::move(a);
    }
    return quote;
}

// Each item a string of 1 to `max_bytes` bytes.
std::optional<std::vector<std::string>> string_list(const JsonValue& list, std::size_t max_items,
                                                    std::size_t max_bytes) {
    if (!list.is_array() || list.empty() || list.size() > max_items) {
        return std::nullopt;
    }
    std::vector<std::string> out;
    out.reserve(list.size());
    for (const auto& item : list) {
        const auto s = json_as_string(item);
        if (!s || s->empty() || s->size() > max_bytes) {
            return std::nullopt;
        }
        out.emplace_back(*s);
    }
    return out;
}

std::optional<MessageDetail> text_detail(const JsonValue& payload) {
    auto quote = reply_quote(payload);
    const JsonValue& m = json_member_or_null(payload, "mention");
    const bool everyone = json_as_u64(json_member_or_null(m, "all")) == 1u;
    if (!everyone) {
        if (auto uids = string_list(json_member_or_null(m, "uids"), 100, 128)) {
            const JsonValue& names_value = json_member_or_null(m, "names");
            auto names = names_value.size() == uids->size()
                             ? string_list(names_value, uids->size(), 512)
                             : std::nullopt;
            return D{D::Mentions{std::move(*uids),
                                 names ? std::move(*names) : std::vector<std::string>{},
                                 std::move(quote)}};
        }
    }
    if (quote) {
        return D{D::Reply{std::move(*quote)}};
    }
    return std::nullopt;
}

std::optional<MessageDetail> image_detail(const JsonValue& payload) {
    if (auto jpeg = member_inline_image(payload, "thumbnail")) {
        return D{D::ImagePreview{member_media_key(payload, "thumb_url"), std::move(*jpeg)}};
    }
    if (auto key = member_media_key(payload, "thumb_url")) {
        return D{D::ImageThumbnail{std::move(*key)}};
    }
    return std::nullopt;
}

std::optional<MessageDetail> voice_detail(const JsonValue& payload) {
    const auto text = json_as_string(json_member_or_null(payload, "waveform"));
    if (!text || text->size() > 4096) {
        return std::nullopt;
    }
    auto samples = base64_decode(*text);
    if (!samples || samples->empty()) {
        return std::nullopt;
    }
    return D{D::VoiceWaveform{std::move(*samples)}};
}

std::optional<MessageDetail> video_detail(const JsonValue& payload) {
    auto cover = member_media_key(payload, "cover");
    const auto width = u32_in(payload, "width", 16384);
    const auto height = u32_in(payload, "height", 16384);
    if (width && height) {
        return D{D::VideoPreview{std::move(cover), Dimensions{*width, *height}}};
    }
    if (cover) {
        return D{D::ImageThumbnail{std::move(*cover)}};
    }
    return std::nullopt;
}

// A JSON number, or a text that reads whole as a decimal floating-point number.
std::optional<double> coordinate(const JsonValue& value) {
    if (value.is_number()) {
        return value.get<double>();
    }
    const auto s = json_as_string(value);
    if (!s) {
        return std::nullopt;
    }
    std::string_view text = *s;
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-') || text.starts_with('+')) {
            return std::nullopt;
        }
    }
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || r.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    if (r.ec == std::errc::result_out_of_range) {
        // Too small a magnitude reads as zero; too large is infinite and lies outside anyway.
        const auto e = text.find_first_of("eE");
        if (e == std::string_view::npos || text.substr(e + 1, 1) != "-") {
            return std::nullopt;
        }
        return 0.0;
    }
    return r.ec == std::errc{} ? std::optional(v) : std::nullopt;
}

std::optional<MessageDetail> location_detail(const JsonValue& payload) {
    const auto lat = coordinate(json_member_or_null(payload, "lat"));
    const auto lng = coordinate(json_member_or_null(payload, "lng"));
    // Written so that a NaN fails both tests.
    if (!lat || !lng || !(std::fabs(*lat) <= 90) || !(std::fabs(*lng) <= 180)) {
        return std::nullopt;
    }
    return D{D::Location{*lat, *lng, json_string_truncated(payload, "title", 180),
                         json_string_truncated(payload, "address", 300)}};
}

std::string red_packet_id(const JsonValue& payload) {
    for (const std::string_view key : {"red_packet_id", "redpacket_no", "packetsid"}) {
        const JsonValue& v = json_member_or_null(payload, key);
        if (const auto s = json_as_string(v)) {
            const auto id = utf8::trim(*s);
            if (!id.empty() && id.size() <= 128) {
                return std::string(id);
            }
        } else if (const auto n = json_as_u64(v); n && *n > 0) {
            return std::to_string(*n);
        }
    }
    return {};
}

MessageDetail red_packet_detail(const JsonValue& payload) {
    D::RedPacket packet;
    packet.id = red_packet_id(payload);
    packet.remark = red_packet_remark(payload);
    packet.currency =
        std::string(utf8::trim(json_string_truncated(payload, "currency_symbol", 16)));
    if (const auto status = json_as_u64(json_member_or_null(payload, "status"));
        status && *status < 256) {
        packet.status = static_cast<std::uint8_t>(*status);
    }
    if (const auto expires = json_as_i64(json_member_or_null(payload, "expired_time"));
        expires && *expires > 0) {
        packet.expires_at_ms = *expires;
    }
    return D{std::move(packet)};
}

MessageDetail forward_detail(const JsonValue& payload) {
    ForwardSenderMap senders;
    const auto users = json_array_field(payload, "users");
    for (std::size_t i = 0; i < users.size() && i < 1000; ++i) {
        const auto uid = json_as_string(json_member_or_null(users[i], "uid"));
        const auto name = json_as_string(json_member_or_null(users[i], "name"));
        if (uid && name) {
            senders.insert_or_assign(std::string(*uid), std::string(*name));
        }
    }
    const auto msgs = json_array_field(payload, "msgs");
    D::Forward forward;
    forward.total = msgs.size();
    forward.messages.reserve(std::min<std::size_t>(msgs.size(), 500));
    for (std::size_t i = 0; i < msgs.size() && i < 500; ++i) {
        forward.messages.push_back(read_forward_item(msgs[i], senders));
    }
    return D{std::move(forward)};
}

std::optional<MessageDetail> table_detail(const JsonValue& payload) {
    auto rows = json_array_bounded(payload, "rows", 501);
    if (!rows) {
        return std::nullopt;
    }
    const std::uint64_t total = json_u64_field(payload, "total_rows");
    const std::uint64_t header = json_u64_field(payload, "header_rows");
    const std::uint64_t count = rows->size();
    const JsonValue& callback_paged = json_member_or_null(payload, "callback_paged");
    bool paged = false;
    if (callback_paged.is_boolean() && callback_paged.get<bool>()) {
        paged = header < total && total - header <= 10000 &&
                count == header + std::min<std::uint64_t>(5, total - header);
    } else {
        paged = total <= 501 && count < total;
    }
    const auto table_id = json_as_string(json_member_or_null(payload, "table_id"));
    if (paged && header < 2 && table_id && table_id->size() == 26) {
        return D{D::PagedBotTable{BotTableRows(std::move(*rows)), total, header}};
    }
    return D{D::BotTable{BotTableRows(std::move(*rows))}};
}

}  // namespace

std::optional<ImageCardText> image_card_text_from_payload(const JsonValue& payload,
                                                          std::string_view key,
                                                          std::size_t max_chars) {
    const JsonValue* value = json_member(json_member_or_null(payload, "image_card"), key);
    if (!value) {
        return std::nullopt;
    }
    auto text = image_card_text_from_value(*value);
    if (!text || text->text.empty() || utf8::count(text->text) > max_chars ||
        has_line_break(text->text) || !(text->x >= 0 && text->x <= 1) ||
        !(text->y >= 0 && text->y <= 1)) {
        return std::nullopt;
    }
    return std::move(*text);
}

std::optional<FriendCandidate> contact_card_from_payload(const JsonValue& payload) {
    const auto uid = json_as_string(json_member_or_null(payload, "uid"));
    if (!uid || uid->empty() || uid->size() > 128) {
        return std::nullopt;
    }
    for (const char c : *uid) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) {
            return std::nullopt;
        }
    }
    std::string verification;
    if (const auto code = json_as_string(json_member_or_null(payload, "vercode"));
        code && code->size() <= 512) {
        bool clean = true;
        std::size_t pos = 0;
        while (clean && pos < code->size()) {
            const auto c = utf8::decode(*code, pos);
            clean = c && *c >= 32 && !(*c >= 127 && *c <= 159);
        }
        if (clean) {
            verification = std::string(*code);
        }
    }
    return FriendCandidate{std::string(*uid), json_string_truncated(payload, "name", 120),
                           std::move(verification)};
}

std::optional<MessageDetail> parse_message_detail(const JsonValue& payload) {
    using T = PayloadType;
    const PayloadType type = payload_type(payload);
    if (type == T::Image) {
        if (auto card = bot_image_card(payload)) {
            return card;
        }
        if (auto photo = bot_photo(payload)) {
            return photo;
        }
    }
    switch (type) {
        case T::Text:
            return text_detail(payload);
        case T::Image:
        case T::AnimatedImage:
            return image_detail(payload);
        case T::Voice:
            return voice_detail(payload);
        case T::Video:
            return video_detail(payload);
        case T::Location:
            return location_detail(payload);
        case T::ContactCard: {
            auto card = contact_card_from_payload(payload);
            if (!card) {
                return std::nullopt;
            }
            return D{D::ContactCard{std::move(card->uid), std::move(card->name),
                                    std::move(card->verification)}};
        }
        case T::RedPacket:
            return red_packet_detail(payload);
        case T::MergedForward:
            return forward_detail(payload);
        case T::Table:
            return table_detail(payload);
        case T::Screenshot:
            return D{D::Screenshot{json_string_truncated(payload, "from_uid", 128),
                                   json_string_truncated(payload, "from_name", 120)}};
        default:
            return std::nullopt;
    }
}

std::optional<BotKeyboardRows> parse_inline_keyboard(const JsonValue& payload) {
    const JsonValue& rows = json_member_or_null(payload, "inline_keyboard");
    if (!rows.is_array() || rows.empty() || rows.size() > 8) {
        return std::nullopt;
    }
    SeenButtonIds seen;
    ButtonRows kept;
    for (const auto& row : rows) {
        auto buttons = read_keyboard_row(row, seen);
        if (!buttons) {
            return std::nullopt;
        }
        if (!buttons->empty()) {
            kept.push_back(std::move(*buttons));
        }
    }
    if (kept.empty()) {
        return std::nullopt;
    }
    return BotKeyboardRows(std::move(kept));
}

}  // namespace mirvok::core::payload
