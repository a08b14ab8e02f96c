/*
 * Turns one element of a payload's list into a typed value: a forwarded message, a keyboard row,
 * or a table row built from its cells. Members are fetched with json_member_or_null and then a
 * typed reader, so a missing member and one of the wrong kind end in the same empty result and
 * need one test. Reading a keyboard row also changes the caller's set of ids, so the caller passes
 * the same set for all rows of one keyboard and a fresh one for the next.
 */
#include "mirvok-core/payload/list_items.hpp"

#include "mirvok-core/payload/detail.hpp"
#include "mirvok-core/payload/json_fields.hpp"
#include "mirvok-core/payload/media.hpp"
#include "mirvok-core/payload/preview.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::core::payload {

namespace {

// The ranges are spelled out, so the answer does not depend on the locale and bytes of non-ASCII
// characters fail. "ok_1" passes; "a b" does not.
bool is_button_id(std::string_view id) {
    if (id.empty() || id.size() > 32) {
        return false;
    }
    for (const char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// The user an "open_user" action names, when it is a usable user id.
std::optional<std::string> open_user_target(const JsonValue& action) {
    // A missing or non-string type gives an empty optional, which never equals the literal, so it
    // is refused here too.
    if (json_as_string(json_member_or_null(action, "type")) != "open_user") {
        return std::nullopt;
    }
    const auto user = json_as_string(json_member_or_null(action, "user_id"));
    // The 128 limit counts bytes, not characters. "." and ".." are refused only as whole ids;
    // "a..b" passes.
    if (!user || user->size() > 128 || utf8::is_blank(*user) || *user == "." || *user == "..") {
        return std::nullopt;
    }
    return std::string(*user);
}

// Gives both sides or nothing: a width of 640 with a height of 0 yields none. The range test comes
// before the casts, so neither value is cut when narrowed to 32 bits.
std::optional<Dimensions> video_dimensions(const JsonValue& payload) {
    const auto w = json_as_u64(json_member_or_null(payload, "width"));
    const auto h = json_as_u64(json_member_or_null(payload, "height"));
    const auto in_range = [](std::optional<std::uint64_t> v) {
        return v && *v >= 1 && *v <= 16384;
    };
    if (!in_range(w) || !in_range(h)) {
        return std::nullopt;
    }
    return Dimensions{static_cast<std::uint32_t>(*w), static_cast<std::uint32_t>(*h)};
}

}  // namespace

ForwardItem read_forward_item(const JsonValue& element, const ForwardSenderMap& senders) {
    ForwardItem item;
    const auto uid = json_as_string(json_member_or_null(element, "from_uid")).value_or("");
    const auto found = senders.find(std::string(uid));
    // Stays in use when the sender is not in the map or is there with an empty name. The view
    // points at this literal or into the map, so the name is copied into the item below.
    std::string_view sender = "转发成员";
    if (found != senders.end() && !found->second.empty()) {
        sender = found->second;
    }
    item.sender = std::string(utf8::cut(sender, 120));

    const JsonValue& payload = json_member_or_null(element, "payload");
    const PayloadType type = payload_type(payload);
    // A media payload whose "url" gives no key still yields an item with its text, only without an
    // attachment.
    if (auto key = payload_media_key(payload)) {
        MessageAttachment a;
        a.kind = type_number(type);
        a.path = std::move(*key);
        if (type == PayloadType::Image || type == PayloadType::AnimatedImage) {
            a.thumbnail_path = member_media_key(payload, "thumb_url");
        } else if (type == PayloadType::Video) {
            a.thumbnail_path = member_media_key(payload, "cover");
            a.video_dimensions = video_dimensions(payload);
        }
        a.inline_jpeg = member_inline_image(payload, "thumbnail");
        if (const auto name = json_as_string(json_member_or_null(payload, "name"))) {
            a.name = std::string(utf8::cut(*name, 180));
        }
        item.attachment = std::move(a);
    }
    item.text = std::string(utf8::cut(payload_preview_text(payload), 4000));
    if (type == PayloadType::ContactCard) {
        item.contact = contact_card_from_payload(payload);
    }
    // 0 stands for a timestamp that is missing or does not read as an integer.
    item.timestamp = json_as_i64(json_member_or_null(element, "timestamp")).value_or(0);
    return item;
}

std::optional<ButtonRow> read_keyboard_row(const JsonValue& row, SeenButtonIds& seen) {
    if (!row.is_array() || row.empty() || row.size() > 8) {
        return std::nullopt;
    }
    ButtonRow buttons;
    for (const auto& element : row) {
        const auto id = json_as_string(json_member_or_null(element, "id"));
        if (!id || !is_button_id(*id)) {
            return std::nullopt;
        }
        const auto text = json_as_string(json_member_or_null(element, "text"));
        if (!text || utf8::is_blank(*text) || utf8::count(*text) > 80) {
            return std::nullopt;
        }
        // The id is taken before the action is looked at, so a button left out below still uses up
        // its id: a later button with the same id rejects its row.
        if (!seen.emplace(*id).second) {
            return std::nullopt;
        }
        BotButton button{std::string(*id), std::string(*text), std::nullopt};
        const JsonValue& action = json_member_or_null(element, "action");
        // A button without an action, or with a null one, is kept with no user to open.
        if (!action.is_null()) {
            button.open_user_id = open_user_target(action);
            if (!button.open_user_id) {
                continue;  // an action this program cannot carry out: leave the button out
            }
        }
        buttons.push_back(std::move(button));
    }
    return buttons;
}

std::optional<TableRow> read_table_row(const JsonValue& row) {
    if (!row.is_array() || row.empty() || row.size() > 8) {
        return std::nullopt;
    }
    TableRow cells;
    cells.reserve(row.size());
    for (const auto& element : row) {
        auto cell = read_table_cell(element);
        if (!cell) {
            return std::nullopt;
        }
        cells.push_back(std::move(*cell));
    }
    return cells;
}

std::optional<BotTableCell> read_table_cell(const JsonValue& cell) {
    const auto text = json_as_string(json_member_or_null(cell, "text"));
    // An empty text is allowed in a cell, unlike the blank label of a button.
    if (!text || utf8::count(*text) > 256) {
        return std::nullopt;
    }
    const JsonValue& header = json_member_or_null(cell, "header");
    // Only a JSON true marks a header; 1 or "true" counts as false. The kind is tested first so
    // that get<bool> is asked of a boolean alone.
    return BotTableCell{std::string(*text), header.is_boolean() && header.get<bool>()};
}

}  // namespace mirvok::core::payload
