// Readers of the JSON form of the message detail records, written once for both sources
// (`JsonTextSource`, `JsonValueSource`). Only message_detail_json.cpp instantiates them.
//
// Each reader follows the field table of its record (field order, which fields are required,
// which may be left off the end of the array form) and the texts that name it in errors; the
// reading rules themselves live in json_record_reader.hpp.
#pragma once

#include <array>
#include <cfloat>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "mirvok/json_record_reader.hpp"
#include "mirvok/json_source.hpp"
#include "mirvok/message_detail.hpp"
#include "mirvok/message_detail_names.hpp"

namespace mirvok::codec {

// Reads an anchor in either of two forms: the bare name, as in "center", or an object with the
// name as its one key and null as its value, as in {"center": null}. Both go through `pick`, so
// they accept the same names.
template <class S>
JsonResult<ImageCardAnchor> read_anchor(S& s) {
    const auto k = s.kind();
    if (!k) {
        return unexpected(k.error());
    }
    // Takes the source as a parameter so that an unknown name is reported through the source it
    // was read from: `s` for a bare name, the entry's own `v` for a key.
    const auto pick = [&](const auto& src, std::string_view name) -> JsonResult<ImageCardAnchor> {
        const auto i = name_index(kAnchorNames, name);
        if (!i) {
            return unexpected(unknown_variant(src, name, kAnchorNames));
        }
        // The index in the table is the enumerator's value: "center" is at index 2 and gives the
        // enumerator whose value is 2. The build check compares only the table's size with the
        // last enumerator, so a reordered enum needs the same reorder in `kAnchorNames`.
        return static_cast<ImageCardAnchor>(*i);
    };
    if (*k == JsonKind::String) {
        const auto name = s.string("string or map");
        if (!name) {
            return unexpected(name.error());
        }
        return pick(s, *name);
    }
    if (*k != JsonKind::Object) {
        // The two kinds of source word this failure differently: text says that a value was
        // expected, a value tree reports the wrong type.
        if constexpr (S::kText) {
            return failure<S, ImageCardAnchor>(s, "expected value");
        } else {
            return unexpected(s.invalid_type("string or map"));
        }
    }
    // Refuses a wrong number of keys at once if the source can give the size. If it gives none,
    // the tests of `anchor` during and after the walk catch a second key or an empty object.
    if (const auto size = s.object_size(); size && *size != 1) {
        return failure<S, ImageCardAnchor>(s, "invalid value: map, expected map with a single key");
    }
    std::optional<ImageCardAnchor> anchor;
    const auto r =
        s.object("string or map", [&](std::string_view key, auto& v) -> JsonResult<bool> {
            // Stands before the lookup of the key, so a second key fails even if it names a valid
            // anchor.
            if (anchor) {
                return unexpected(v.fail("expected value"));
            }
            const auto a = pick(v, key);
            if (!a) {
                return unexpected(a.error());
            }
            const auto is_null = v.take_null();
            if (!is_null) {
                return unexpected(is_null.error());
            }
            // The name is the whole content, so the entry's value has to be null: {"center": 1}
            // fails here although the key is good.
            if (!*is_null) {
                return unexpected(v.invalid_type("unit"));
            }
            anchor = *a;
            return true;
        });
    if (!r) {
        return unexpected(r.error());
    }
    // An object without keys never enters the callback, which leaves the anchor unset.
    if (!anchor) {
        return failure<S, ImageCardAnchor>(s, "expected value");
    }
    return *anchor;
}

template <class S>
JsonResult<ImageCardText> read_image_card_text(S& s);
template <class S>
JsonResult<MessageAttachment> read_attachment(S& s);
template <class S>
JsonResult<FriendCandidate> read_friend_candidate(S& s);

// A name's index is also its bit in the shape's mask, its place in the array form and the `i` of
// the switch below. A name put in the middle shifts all of these, and arrays stored earlier would
// then be read into the wrong fields.
inline constexpr std::string_view kImageCardTextFields[] = {
    "text", "x", "y", "anchor", "font_size", "font_color", "font_weight"};
// 0b1111 marks indices 0 to 3, `text` to `anchor`, as required. 4 is the fewest elements the array
// form may have, so ["hi", 1, 2, "center"] is enough and the three font fields may be left off.
inline constexpr RecordShape kImageCardTextShape{"struct ImageCardText",
                                                 "struct ImageCardText with 7 elements",
                                                 kImageCardTextFields, 0b1111, 4};

template <class S>
JsonResult<ImageCardText> read_image_card_text(S& s) {
    // `read_record` walks the record and calls back with a field's index and the source of its
    // value. The callback reads that one value and passes the result through `assign`, whose own
    // result tells `read_record` whether the field was read. The other record readers here follow
    // the same pattern.
    return read_record<ImageCardText>(
        s, kImageCardTextShape, [](auto& e, std::size_t i, ImageCardText& t) {
            switch (i) {
                case 0:
                    return assign(t.text, read_text(e));
                case 1:
                    return assign(t.x, read_f32(e));
                case 2:
                    return assign(t.y, read_f32(e));
                case 3:
                    return assign(t.anchor, read_anchor(e));
                case 4:
                    // The type argument and the text "u16" state the same width, so a change to
                    // one needs a change to the other.
                    return assign(t.font_size, read_optional(e, [](auto& x) {
                                      return read_unsigned<std::uint16_t>(x, "u16");
                                  }));
                case 5:
                    return assign(t.font_color, read_optional_text(e));
                // Stands for the last index, 6, and gives the callback a return on every path. A
                // name added to the field list without a case of its own would land here and be
                // read as a font weight.
                default:
                    return assign(t.font_weight, read_optional(e, [](auto& x) {
                                      return read_unsigned<std::uint16_t>(x, "u16");
                                  }));
            }
        });
}

inline constexpr std::string_view kBotImageCardFields[] = {"title", "label", "dimensions",
                                                           "thumbnail_path", "inline_preview"};
// The mask and the minimum differ: an object may leave out `thumbnail_path` and `inline_preview`,
// bits 3 and 4, but the array form has to hold all five places.
inline constexpr RecordShape kBotImageCardShape{
    "struct BotImageCard", "struct BotImageCard with 5 elements", kBotImageCardFields, 0b111, 5};

template <class S>
JsonResult<BotImageCard> read_bot_image_card(S& s) {
    return read_record<BotImageCard>(
        s, kBotImageCardShape, [](auto& e, std::size_t i, BotImageCard& c) {
            switch (i) {
                case 0:
                    // Title and label use the same reader, so a change to the shape of
                    // `ImageCardText` alters both fields of a card.
                    return assign(c.title, read_image_card_text(e));
                case 1:
                    return assign(c.label, read_image_card_text(e));
                case 2:
                    return assign(c.dimensions, read_dimensions(e));
                case 3:
                    return assign(c.thumbnail_path, read_optional_text(e));
                default:
                    return assign(c.inline_preview, read_optional_bytes(e));
            }
        });
}

inline constexpr std::string_view kBotButtonFields[] = {"id", "text", "open_user_id"};
// `id` and `text` are required and two elements are enough, so ["1", "OK"] is a whole button with
// no `open_user_id`.
inline constexpr RecordShape kBotButtonShape{"struct BotButton", "struct BotButton with 3 elements",
                                             kBotButtonFields, 0b11, 2};

// Message keyboards and separate keyboard documents both come here through `read_button_rows`, so
// a button has the same stored form in each.
template <class S>
JsonResult<BotButton> read_bot_button(S& s) {
    return read_record<BotButton>(s, kBotButtonShape, [](auto& e, std::size_t i, BotButton& b) {
        switch (i) {
            case 0:
                return assign(b.id, read_text(e));
            case 1:
                return assign(b.text, read_text(e));
            default:
                return assign(b.open_user_id, read_optional_text(e));
        }
    });
}

inline constexpr std::string_view kBotTableCellFields[] = {"text", "header"};
// The text alone makes a cell: both ["Total"] and {"text": "Total"} meet this shape without a
// `header`.
inline constexpr RecordShape kBotTableCellShape{
    "struct BotTableCell", "struct BotTableCell with 2 elements", kBotTableCellFields, 0b1, 1};

template <class S>
JsonResult<BotTableCell> read_bot_table_cell(S& s) {
    return read_record<BotTableCell>(
        s, kBotTableCellShape, [](auto& e, std::size_t i, BotTableCell& c) {
            // Only the chosen branch is evaluated, so one call takes one value from `e`. Reading
            // both first would take a value that belongs to another field.
            return i == 0 ? assign(c.text, read_text(e)) : assign(c.header, read_flag(e));
        });
}

inline constexpr std::string_view kAttachmentFields[] = {
    "kind", "path", "name", "thumbnail_path", "inline_jpeg", "video_dimensions"};
// Two fields are required by name, but the array form needs three places: [1, "a.jpg"] is one
// short, while [1, "a.jpg", null] is long enough. The optional `name` therefore has to be filled
// in an array and may be absent from an object.
inline constexpr RecordShape kAttachmentShape{"struct MessageAttachment",
                                              "struct MessageAttachment with 6 elements",
                                              kAttachmentFields, 0b11, 3};

// Shared by reply quotes and forwarded items, so a field made required here becomes required in
// the stored form of both.
template <class S>
JsonResult<MessageAttachment> read_attachment(S& s) {
    return read_record<MessageAttachment>(
        s, kAttachmentShape, [](auto& e, std::size_t i, MessageAttachment& a) {
            switch (i) {
                case 0:
                    // Kept as a plain number. No list of known kinds is consulted here, so code
                    // that uses the record has to expect values it does not know.
                    return assign(a.kind, read_unsigned<std::uint16_t>(e, "u16"));
                case 1:
                    return assign(a.path, read_text(e));
                case 2:
                    return assign(a.name, read_optional_text(e));
                case 3:
                    return assign(a.thumbnail_path, read_optional_text(e));
                case 4:
                    return assign(a.inline_jpeg, read_optional_bytes(e));
                default:
                    // Goes through `read_optional` because an attachment may have no video,
                    // whereas the dimensions of an image card and of a video preview are required.
                    return assign(a.video_dimensions,
                                  read_optional(e, [](auto& x) { return read_dimensions(x); }));
            }
        });
}

inline constexpr std::string_view kFriendCandidateFields[] = {"uid", "name", "verification"};
// All three fields are required in both forms. The `ContactCard` variant has the same field names
// but a shape of its own, so each can be named correctly in errors and a change here does not
// reach the other.
inline constexpr RecordShape kFriendCandidateShape{"struct FriendCandidate",
                                                   "struct FriendCandidate with 3 elements",
                                                   kFriendCandidateFields, 0b111, 3};

template <class S>
JsonResult<FriendCandidate> read_friend_candidate(S& s) {
    return read_record<FriendCandidate>(s, kFriendCandidateShape,
                                        [](auto& e, std::size_t i, FriendCandidate& f) {
                                            switch (i) {
                                                case 0:
                                                    return assign(f.uid, read_text(e));
                                                case 1:
                                                    return assign(f.name, read_text(e));
                                                default:
                                                    return assign(f.verification, read_text(e));
                                            }
                                        });
}

inline constexpr std::string_view kReplyQuoteFields[] = {"message_id", "message_seq", "from_uid",
                                                         "from_name",  "text",        "attachment"};
// 0b11111 covers indices 0 to 4 and the minimum of 5 matches it, so `attachment` alone may be
// missing, in either form.
inline constexpr RecordShape kReplyQuoteShape{
    "struct ReplyQuote", "struct ReplyQuote with 6 elements", kReplyQuoteFields, 0b11111, 5};

// Serves three variants, `BotReply`, `Reply` and `Mentions`, so a stricter shape here also makes
// stored records of all three harder to read.
template <class S>
JsonResult<ReplyQuote> read_reply_quote(S& s) {
    return read_record<ReplyQuote>(s, kReplyQuoteShape, [](auto& e, std::size_t i, ReplyQuote& q) {
        switch (i) {
            case 0:
                return assign(q.message_id, read_text(e));
            case 1:
                return assign(q.message_seq, read_unsigned<std::uint64_t>(e, "u64"));
            case 2:
                return assign(q.from_uid, read_text(e));
            case 3:
                return assign(q.from_name, read_text(e));
            case 4:
                return assign(q.text, read_text(e));
            default:
                return assign(q.attachment,
                              read_optional(e, [](auto& x) { return read_attachment(x); }));
        }
    });
}

inline constexpr std::string_view kForwardItemFields[] = {"sender", "timestamp", "text",
                                                          "attachment", "contact"};
// `attachment` and `contact` may be left off, but an array can only be cut from its end: an item
// with a contact and no attachment still has to fill index 3 before the contact at index 4.
inline constexpr RecordShape kForwardItemShape{
    "struct ForwardItem", "struct ForwardItem with 5 elements", kForwardItemFields, 0b111, 3};

template <class S>
JsonResult<ForwardItem> read_forward_item(S& s) {
    return read_record<ForwardItem>(
        s, kForwardItemShape, [](auto& e, std::size_t i, ForwardItem& f) {
            switch (i) {
                case 0:
                    return assign(f.sender, read_text(e));
                case 1:
                    return assign(f.timestamp, read_i64(e));
                case 2:
                    return assign(f.text, read_text(e));
                case 3:
                    return assign(f.attachment,
                                  read_optional(e, [](auto& x) { return read_attachment(x); }));
                default:
                    return assign(f.contact, read_optional(e, [](auto& x) {
                                      return read_friend_candidate(x);
                                  }));
            }
        });
}

// The outer callback reads a row and the inner one a button. The rows are returned as a plain
// list; `read_keyboard` trims and wraps it, while the variants with a keyboard take it as it
// comes.
template <class S>
JsonResult<ButtonRows> read_button_rows(S& s) {
    return read_list(
        s, [](auto& row) { return read_list(row, [](auto& b) { return read_bot_button(b); }); });
}

// Each row is read by itself and no widths are compared here, so the rows of one table may differ
// in length.
template <class S>
JsonResult<TableRows> read_table_rows(S& s) {
    return read_list(s, [](auto& row) {
        return read_list(row, [](auto& c) { return read_bot_table_cell(c); });
    });
}

// Both the full table and the preview of a paged one are built here, so the two are trimmed and
// wrapped alike.
template <class S>
JsonResult<BotTableRows> read_shared_table_rows(S& s) {
    auto rows = read_table_rows(s);
    if (!rows) {
        return unexpected(rows.error());
    }
    // Must come before the move on the next line, after which `rows` no longer holds the table. It
    // trims the outer list, not the cells' own rows.
    rows->shrink_to_fit();
    return BotTableRows(std::move(*rows));
}

// ---- variant bodies ----

#define MIRVOK_VARIANT_SHAPE(Name, Count, Required, Min, ...)                           \
    inline constexpr std::string_view k##Name##Fields[] = {__VA_ARGS__};                \
    inline constexpr RecordShape k##Name##Shape{"struct variant MessageDetail::" #Name, \
                                                "struct variant MessageDetail::" #Name  \
                                                " with " #Count " elements",            \
                                                k##Name##Fields,                        \
                                                Required,                               \
                                                Min,                                    \
                                                true};

// After the name come the count spelt in the error text, the required mask, the array form's
// minimum and the field names in index order. Bit 0 is the first name: `ImagePreview` has 0b10, so
// `path` may be missing and `jpeg` may not. The minimum is independent of the mask: `Mentions`
// requires two fields by name but three array elements. No check compares the count with the
// names, so change them together.
MIRVOK_VARIANT_SHAPE(PagedBotTable, 3, 0b111, 3, "preview", "total_rows", "header_rows")
MIRVOK_VARIANT_SHAPE(BotReply, 2, 0b11, 2, "quote", "keyboard")
MIRVOK_VARIANT_SHAPE(BotPhoto, 4, 0b11, 2, "caption", "keyboard", "thumbnail_path", "inline_jpeg")
MIRVOK_VARIANT_SHAPE(Mentions, 3, 0b11, 3, "uids", "names", "reply")
MIRVOK_VARIANT_SHAPE(ImagePreview, 2, 0b10, 2, "path", "jpeg")
MIRVOK_VARIANT_SHAPE(VideoPreview, 2, 0b10, 2, "cover", "dimensions")
MIRVOK_VARIANT_SHAPE(ContactCard, 3, 0b111, 3, "uid", "name", "verification")
MIRVOK_VARIANT_SHAPE(RedPacket, 5, 0b111, 3, "id", "remark", "currency", "status", "expires_at_ms")
MIRVOK_VARIANT_SHAPE(Screenshot, 2, 0b11, 2, "actor_uid", "actor_name")
MIRVOK_VARIANT_SHAPE(Location, 4, 0b1111, 4, "lat", "lng", "title", "address")
MIRVOK_VARIANT_SHAPE(Forward, 2, 0b11, 2, "total", "messages")

#undef MIRVOK_VARIANT_SHAPE

// How each variant's content is read, chosen by the variant's type. `kNewtype` says whether the
// content is one value rather than named fields (the error for a bare variant name names it);
// `read` reads the content. A newtype variant gives its one value through `content`; a struct
// variant reads field `i` through `field`, by its shape.
template <class V>
struct VariantBody;

// Base of the variants that hold one value. It finds `content` by naming `VariantBody<V>`, with no
// virtual call; that lookup waits until `read` is instantiated, when the specialization deriving
// from this base is complete.
template <class V>
struct NewtypeBody {
    static constexpr bool kNewtype = true;
    template <class S>
    static JsonResult<V> read(S& s) {
        auto content = VariantBody<V>::content(s);
        if (!content) {
            return unexpected(content.error());
        }
        // `V` has to be constructible in braces from what its `content` gives; a change of the
        // held type shows up as a build error here.
        return V{std::move(*content)};
    }
};

// `Shape` is a reference, so it must name an object with static storage, as the shapes at
// namespace level are. A shape paired with the wrong variant can still compile, because fields are
// reached by index alone.
template <class V, const RecordShape& Shape>
struct StructBody {
    static constexpr bool kNewtype = false;
    template <class S>
    static JsonResult<V> read(S& s) {
        // The lambda is needed because `field` is itself a template and cannot be passed as a
        // value until its source type is known.
        return read_record<V>(
            s, Shape, [](auto& e, std::size_t i, V& v) { return VariantBody<V>::field(e, i, v); });
    }
};

template <>
struct VariantBody<MessageDetail::BotImageCard> : NewtypeBody<MessageDetail::BotImageCard> {
    template <class S>
    static JsonResult<std::shared_ptr<const BotImageCard>> content(S& s) {
        // The card is read in full before the shared block is made, so a failed read allocates
        // none. The pointer is to const, so holders of the detail can share one card without
        // changing it.
        auto card = read_bot_image_card(s);
        if (!card) {
            return unexpected(card.error());
        }
        return std::make_shared<const BotImageCard>(std::move(*card));
    }
};

template <>
struct VariantBody<MessageDetail::BotTable> : NewtypeBody<MessageDetail::BotTable> {
    template <class S>
    static auto content(S& s) {
        return read_shared_table_rows(s);
    }
};

template <>
struct VariantBody<MessageDetail::PagedBotTable>
    : StructBody<MessageDetail::PagedBotTable, kPagedBotTableShape> {
    template <class S>
    static JsonResult<void> field(S& e, std::size_t i, MessageDetail::PagedBotTable& v) {
        switch (i) {
            case 0:
                return assign(v.preview, read_shared_table_rows(e));
            case 1:
                // Read as 64 bits whatever the width of the platform's `size_t`; "usize" is only
                // the type's name in the texts. Neither count is compared with the rows in
                // `preview`.
                return assign(v.total_rows, read_unsigned<std::uint64_t>(e, "usize"));
            default:
                return assign(v.header_rows, read_unsigned<std::uint64_t>(e, "usize"));
        }
    }
};

template <>
struct VariantBody<MessageDetail::BotKeyboard> : NewtypeBody<MessageDetail::BotKeyboard> {
    template <class S>
    static auto content(S& s) {
        return read_button_rows(s);
    }
};

template <>
struct VariantBody<MessageDetail::BotReply> : StructBody<MessageDetail::BotReply, kBotReplyShape> {
    template <class S>
    static JsonResult<void> field(S& e, std::size_t i, MessageDetail::BotReply& v) {
        // Both fields are required, so a reply without buttons still carries its `keyboard`, as an
        // empty list.
        return i == 0 ? assign(v.quote, read_reply_quote(e))
                      : assign(v.keyboard, read_button_rows(e));
    }
};

template <>
struct VariantBody<MessageDetail::BotPhoto> : StructBody<MessageDetail::BotPhoto, kBotPhotoShape> {
    template <class S>
    static JsonResult<void> field(S& e, std::size_t i, MessageDetail::BotPhoto& v) {
        switch (i) {
            case 0:
                return assign(v.caption, read_text(e));
            case 1:
                return assign(v.keyboard, read_button_rows(e));
            // Indices 2 and 3 may be left off the array form, but a photo with only `inline_jpeg`
            // still has to fill index 2 to reach it.
            case 2:
                return assign(v.thumbnail_path, read_optional_text(e));
            default:
                return assign(v.inline_jpeg, read_optional_bytes(e));
        }
    }
};

// The quote is the whole content here, directly under the variant's name, whereas `BotReply` keeps
// its quote under a key beside the keyboard.
template <>
struct VariantBody<MessageDetail::Reply> : NewtypeBody<MessageDetail::Reply> {
    template <class S>
    static auto content(S& s) {
        return read_reply_quote(s);
    }
};

template <>
struct VariantBody<MessageDetail::Mentions> : StructBody<MessageDetail::Mentions, kMentionsShape> {
    template <class S>
    static JsonResult<void> field(S& e, std::size_t i, MessageDetail::Mentions& v) {
        switch (i) {
            case 0:
                // The two lists are read independently and their lengths are not compared, so code
                // that pairs an id with a name by index cannot count on a partner for each.
                return assign(v.uids, read_texts(e));
            case 1:
                return assign(v.names, read_texts(e));
            default:
                return assign(v.reply,
                              read_optional(e, [](auto& x) { return read_reply_quote(x); }));
        }
    }
};

// The content is the bare text, as in {"ImageThumbnail": "a.jpg"}; an object with a named field
// inside does not fit this variant.
template <>
struct VariantBody<MessageDetail::ImageThumbnail> : NewtypeBody<MessageDetail::ImageThumbnail> {
    template <class S>
    static auto content(S& s) {
        return read_text(s);
    }
};

template <>
struct VariantBody<MessageDetail::ImagePreview>
    : StructBody<MessageDetail::ImagePreview, kImagePreviewShape> {
    template <class S>
    static JsonResult<void> field(S& e, std::size_t i, MessageDetail::ImagePreview& v) {
        return i == 0 ? assign(v.path, read_optional_text(e)) : assign(v.jpeg, read_bytes(e));
    }
};

template <>
struct VariantBody<MessageDetail::VideoPreview>
    : StructBody<MessageDetail::VideoPreview, kVideoPreviewShape> {
    template <class S>
    static JsonResult<void> field(S& e, std::size_t i, MessageDetail::VideoPreview& v) {
        // `cover` may be absent from an object, but the array form needs both places, since
        // `dimensions` is found at index 1.
        return i == 0 ? assign(v.cover, read_optional_text(e))
                      : assign(v.dimensions, read_dimensions(e));
    }
};

template <>
struct VariantBody<MessageDetail::VoiceWaveform> : NewtypeBody<MessageDetail::VoiceWaveform> {
    template <class S>
    static auto content(S& s) {
        // Uses the same reader as the `jpeg` of an image preview, so a change to the stored form
        // of bytes reaches both.
        return read_bytes(s);
    }
};

template <>
struct VariantBody<MessageDetail::ContactCard>
    : StructBody<MessageDetail::ContactCard, kContactCardShape> {
    template <class S>
    static JsonResult<void> field(S& e, std::size_t i, MessageDetail::ContactCard& v) {
        switch (i) {
            case 0:
                return assign(v.uid, read_text(e));
            case 1:
                return assign(v.name, read_text(e));
            default:
                return assign(v.verification, read_text(e));
        }
    }
};

template <>
struct VariantBody<MessageDetail::RedPacket>
    : StructBody<MessageDetail::RedPacket, kRedPacketShape> {
    template <class S>
    static JsonResult<void> field(S& e, std::size_t i, MessageDetail::RedPacket& v) {
        switch (i) {
            case 0:
                return assign(v.id, read_text(e));
            case 1:
                return assign(v.remark, read_text(e));
            case 2:
                return assign(v.currency, read_text(e));
            case 3:
                // Kept optional with no fallback to 0, so a packet without a status can be told
                // from one whose status is 0.
                return assign(v.status, read_optional(e, [](auto& x) {
                                  return read_unsigned<std::uint8_t>(x, "u8");
                              }));
            default:
                return assign(v.expires_at_ms,
                              read_optional(e, [](auto& x) { return read_i64(x); }));
        }
    }
};

template <>
struct VariantBody<MessageDetail::Screenshot>
    : StructBody<MessageDetail::Screenshot, kScreenshotShape> {
    template <class S>
    static JsonResult<void> field(S& e, std::size_t i, MessageDetail::Screenshot& v) {
        return i == 0 ? assign(v.actor_uid, read_text(e)) : assign(v.actor_name, read_text(e));
    }
};

template <>
struct VariantBody<MessageDetail::Location> : StructBody<MessageDetail::Location, kLocationShape> {
    template <class S>
    static JsonResult<void> field(S& e, std::size_t i, MessageDetail::Location& v) {
        switch (i) {
            case 0:
                // Latitude comes first in the array form. No range is checked here, so exchanging
                // these two cases would go unnoticed by the reader.
                return assign(v.lat, read_f64(e));
            case 1:
                return assign(v.lng, read_f64(e));
            case 2:
                return assign(v.title, read_text(e));
            default:
                return assign(v.address, read_text(e));
        }
    }
};

template <>
struct VariantBody<MessageDetail::Forward> : StructBody<MessageDetail::Forward, kForwardShape> {
    template <class S>
    static JsonResult<void> field(S& e, std::size_t i, MessageDetail::Forward& v) {
        // `total` is stored on its own and is not compared with the length of `messages`, so do
        // not use it as a bound when indexing the list.
        return i == 0
                   ? assign(v.total, read_unsigned<std::uint64_t>(e, "usize"))
                   : assign(v.messages, read_list(e, [](auto& x) { return read_forward_item(x); }));
    }
};

// The content of variant `V`, as a detail.
template <class V, class S>
JsonResult<MessageDetail> read_body_as_detail(S& s) {
    // The bodies have different result types. Wrapping each one as a `MessageDetail` gives all
    // these functions one signature, which lets them stand in one array of function pointers.
    auto body = VariantBody<V>::read(s);
    if (!body) {
        return unexpected(body.error());
    }
    return MessageDetail{std::move(*body)};
}

// One entry for each alternative of the variant, in its order, so a variant's index (from its
// name) finds the reader of its type.
template <class S>
struct VariantReaders {
    using Read = JsonResult<MessageDetail> (*)(S&);
    static constexpr std::size_t kCount = std::variant_size_v<MessageDetail::Variant>;

    // The pack expands in index order, so entry `I` reads alternative `I`. The names are checked
    // at build time to have the same order: "BotTable" is at index 1, and entry 1 reads a
    // `BotTable`.
    template <std::size_t... I>
    static constexpr std::array<Read, kCount> readers(std::index_sequence<I...>) {
        return {&read_body_as_detail<std::variant_alternative_t<I, MessageDetail::Variant>, S>...};
    }
    // Expanded over the same indices as `readers`, so one index found from a name serves both
    // tables.
    template <std::size_t... I>
    static constexpr std::array<bool, kCount> newtypes(std::index_sequence<I...>) {
        return {VariantBody<std::variant_alternative_t<I, MessageDetail::Variant>>::kNewtype...};
    }

    // Filled at compile time. An alternative without its own `VariantBody` stops the build here,
    // because the primary template is declared but has no definition.
    static constexpr std::array<Read, kCount> kRead = readers(std::make_index_sequence<kCount>{});
    static constexpr std::array<bool, kCount> kNewtype =
        newtypes(std::make_index_sequence<kCount>{});
};

// Reads an object whose single key is the variant's name and whose value is the content. The name
// gives an index, the index picks a reader from `VariantReaders`, and that reader's result becomes
// the detail. A bare string is also looked at, but only to give a more exact error.
template <class S>
JsonResult<MessageDetail> read_message_detail(S& s) {
    const auto k = s.kind();
    if (!k) {
        return unexpected(k.error());
    }
    if (*k == JsonKind::String) {
        const auto name = s.string("string or map");
        if (!name) {
            return unexpected(name.error());
        }
        const auto i = name_index(kVariantNames, *name);
        if (!i) {
            return unexpected(unknown_variant(s, *name, kVariantNames));
        }
        // A known name alone is still an error, since each variant needs content. "BotTable" gets
        // the newtype wording and "Location" the struct wording, by the flag at the name's index.
        return failure<S, MessageDetail>(
            s, VariantReaders<S>::kNewtype[*i]
                   ? "invalid type: unit variant, expected newtype variant"
                   : "invalid type: unit variant, expected struct variant");
    }
    if (*k != JsonKind::Object) {
        return unexpected(s.invalid_type("string or map"));
    }
    // Catches {} and objects with two or more keys before any content is read, if the size is
    // known. Otherwise the tests of `out` below do that work during and after the walk.
    if (const auto size = s.object_size(); size && *size != 1) {
        return failure<S, MessageDetail>(s, "invalid value: map, expected map with a single key");
    }
    std::optional<MessageDetail> out;
    const auto r =
        s.object("string or map", [&](std::string_view key, auto& v) -> JsonResult<bool> {
            // Tested before the name is looked up, so a second key gives this error whether or not
            // it names a variant.
            if (out) {
                return unexpected(v.fail("expected `}`"));
            }
            const auto i = name_index(kVariantNames, key);
            if (!i) {
                return unexpected(unknown_variant(v, key, kVariantNames));
            }
            using Source = std::remove_reference_t<decltype(v)>;
            // The table is the one for the type of `v`, which need not be the `S` of this
            // function; an entry made for another source type could not take `v`.
            auto d = VariantReaders<Source>::kRead[*i](v);
            if (!d) {
                return unexpected(d.error());
            }
            // Set only once the content has been read in full. It also records that a key was
            // seen, which the test at the top of the callback depends on.
            out = std::move(*d);
            return true;
        });
    if (!r) {
        return unexpected(r.error());
    }
    // Reached without a detail if the object had no keys and its size was not given beforehand.
    if (!out) {
        return failure<S, MessageDetail>(s, "expected value");
    }
    return std::move(*out);
}

}  // namespace mirvok::codec
