// The JSON form of the message detail records, written once for both forms: the writers take a
// `JsonTextSink` or a `JsonValueSink`, the readers a `JsonTextSource` or a `JsonValueSource`.
// Only message_detail_json.cpp instantiates them; other code uses message_detail_json.hpp.
//
// Writing: members in the records' field order; "written as null" fields always, "key left
// out" fields only when present. Reading: a record is an object (members in any order, unknown
// keys skipped, a field given twice fails, required fields checked in field order) or an array
// of its field values (only trailing defaulted fields may be left off). A variant body is read
// the same way, except that the value form takes only objects there.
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
#include <utility>
#include <vector>

#include "mirvok/json_sink.hpp"
#include "mirvok/json_source.hpp"
#include "mirvok/message_detail.hpp"

namespace mirvok::codec {

// Indexed by the position of an alternative in `MessageDetail::Variant`, so both lists must keep
// the same order: `write` looks the name up by `index()`, and the reader turns a found name back
// into the number that `read_variant_body` switches on. Index 3, for example, is "BotKeyboard"
// here, `BotKeyboard` in the variant and `case 3` there. A new variant has to be added in all
// three places.
inline constexpr std::array<std::string_view, 17> kVariantNames = {
    "BotImageCard", "BotTable",  "PagedBotTable",  "BotKeyboard",  "BotReply",     "BotPhoto",
    "Reply",        "Mentions",  "ImageThumbnail", "ImagePreview", "VideoPreview", "VoiceWaveform",
    "ContactCard",  "RedPacket", "Screenshot",     "Location",     "Forward"};

// Indexed by the numeric value of `ImageCardAnchor`: writing casts the anchor to an index and
// `read_anchor` casts the index back, so reordering only one of the two lists would change what
// stored cards mean. `Center` has the value 2 and is therefore "center".
inline constexpr std::array<std::string_view, 5> kAnchorNames = {"top_left", "top_right", "center",
                                                                 "bottom_left", "bottom_right"};

// ===================================================================================== writing

template <class W>
void write_bytes(W& w, const Bytes& bytes) {
    // Bytes become an array of numbers, not a string: the two bytes 255 and 0 are written as
    // [255,0]. An empty vector gives [], which `read_bytes` turns back into an empty vector.
    w.begin_array();
    for (const auto b : bytes) {
        w.u64(b);
    }
    w.end_array();
}

template <class W>
void write_dimensions(W& w, const Dimensions& d) {
    // The pair goes out by position without names, width first, so 640 by 480 is [640,480].
    // `read_dimensions` relies on this order and accepts nothing but two elements.
    w.begin_array();
    w.u64(d.width);
    w.u64(d.height);
    w.end_array();
}

// For the fields that are always written: the caller has already given the key, so exactly one
// value must follow, and an absent text becomes null. Fields whose key is left out are tested by
// the caller before the key instead.
template <class W>
void write_optional_text(W& w, const std::optional<std::string>& s) {
    if (s) {
        w.string(*s);
    } else {
        w.null();
    }
}

// Absent and empty stay distinct: no bytes give null, while present but empty bytes give [].
template <class W>
void write_optional_bytes(W& w, const std::optional<Bytes>& b) {
    if (b) {
        write_bytes(w, *b);
    } else {
        w.null();
    }
}

template <class W>
void write_texts(W& w, const std::vector<std::string>& texts) {
    w.begin_array();
    for (const auto& t : texts) {
        w.string(t);
    }
    w.end_array();
}

template <class W>
void write(W& w, const ImageCardText& t) {
    w.begin_object();
    // The comma here is the operator, which evaluates left to right, so the key reaches the sink
    // before its value. Function arguments would not give that guarantee.
    w.key("text"), w.string(t.text);
    w.key("x"), w.f32(t.x);
    w.key("y"), w.f32(t.y);
    // The anchor's value is used directly as the index, so it must be one of the five enumerators.
    w.key("anchor"), w.string(kAnchorNames[static_cast<std::size_t>(t.anchor)]);
    // The three font fields leave their key out when absent, never writing null. The reader treats
    // a missing key and null alike, so both come back as none.
    if (t.font_size) {
        w.key("font_size"), w.u64(*t.font_size);
    }
    if (t.font_color) {
        w.key("font_color"), w.string(*t.font_color);
    }
    if (t.font_weight) {
        w.key("font_weight"), w.u64(*t.font_weight);
    }
    w.end_object();
}

template <class W>
void write(W& w, const BotImageCard& c) {
    w.begin_object();
    w.key("title"), write(w, c.title);
    w.key("label"), write(w, c.label);
    w.key("dimensions"), write_dimensions(w, c.dimensions);
    // The key of this field and of the next is written even when there is no value. The array form
    // of this record needs all five positions, but the object form also reads without these two.
    w.key("thumbnail_path"), write_optional_text(w, c.thumbnail_path);
    w.key("inline_preview"), write_optional_bytes(w, c.inline_preview);
    w.end_object();
}

template <class W>
void write(W& w, const BotTableCell& c) {
    w.begin_object();
    w.key("text"), w.string(c.text);
    w.key("header"), w.boolean(c.header);
    w.end_object();
}

template <class W>
void write(W& w, const BotButton& b) {
    w.begin_object();
    w.key("id"), w.string(b.id);
    w.key("text"), w.string(b.text);
    // A button without a user to open has just two members. The test looks at presence, so an
    // empty id is still written.
    if (b.open_user_id) {
        w.key("open_user_id"), w.string(*b.open_user_id);
    }
    w.end_object();
}

template <class W>
void write(W& w, const MessageAttachment& a) {
    w.begin_object();
    w.key("kind"), w.u64(a.kind);
    w.key("path"), w.string(a.path);
    // An absent name is written as null, while the three fields after it leave their keys out.
    // That split is mirrored in the array form, which needs the name's position and may stop after
    // it.
    w.key("name"), write_optional_text(w, a.name);
    if (a.thumbnail_path) {
        w.key("thumbnail_path"), w.string(*a.thumbnail_path);
    }
    if (a.inline_jpeg) {
        w.key("inline_jpeg"), write_bytes(w, *a.inline_jpeg);
    }
    if (a.video_dimensions) {
        w.key("video_dimensions"), write_dimensions(w, *a.video_dimensions);
    }
    w.end_object();
}

template <class W>
void write(W& w, const FriendCandidate& f) {
    w.begin_object();
    w.key("uid"), w.string(f.uid);
    w.key("name"), w.string(f.name);
    w.key("verification"), w.string(f.verification);
    w.end_object();
}

template <class W>
void write(W& w, const ReplyQuote& q) {
    w.begin_object();
    w.key("message_id"), w.string(q.message_id);
    w.key("message_seq"), w.u64(q.message_seq);
    w.key("from_uid"), w.string(q.from_uid);
    w.key("from_name"), w.string(q.from_name);
    w.key("text"), w.string(q.text);
    // The key is written ahead of the test so that both branches only have to add its one value,
    // either the nested attachment or null.
    w.key("attachment");
    if (q.attachment) {
        write(w, *q.attachment);
    } else {
        w.null();
    }
    w.end_object();
}

template <class W>
void write(W& w, const ForwardItem& f) {
    w.begin_object();
    w.key("sender"), w.string(f.sender);
    w.key("timestamp"), w.i64(f.timestamp);
    w.key("text"), w.string(f.text);
    w.key("attachment");
    if (f.attachment) {
        write(w, *f.attachment);
    } else {
        w.null();
    }
    // Unlike the attachment just above, an absent contact leaves no trace in the output.
    if (f.contact) {
        w.key("contact"), write(w, *f.contact);
    }
    w.end_object();
}

// Takes any range of ranges: plain `ButtonRows` and the shared `BotTableRows` both go through
// here. Shared rows that were default-constructed hold no pointer but iterate as an empty list, so
// they come out as []. The overload of `write` is chosen by the element type, a cell or a button.
template <class W, class Rows>
void write_rows(W& w, const Rows& rows) {
    w.begin_array();
    for (const auto& row : rows) {
        w.begin_array();
        for (const auto& item : row) {
            write(w, item);
        }
        w.end_array();
    }
    w.end_array();
}

// Visitor for `std::visit`, called right after the variant's name has been written as a key, so
// each overload must write exactly one value. Variants with named fields write an object; those
// holding a single value write that value bare, with no wrapping object, and these are the ones
// listed in `is_newtype_variant`. An alternative without an overload stops the build, because
// `std::visit` must be able to call the visitor for every one.
template <class W>
struct DetailWriter {
    W& w;
    // Dereferences without a test and so depends on the rule that `card` is never null.
    // `read_variant_body` keeps it by always allocating the card; code that builds this variant by
    // hand must do the same.
    void operator()(const MessageDetail::BotImageCard& v) { write(w, *v.card); }
    void operator()(const MessageDetail::BotTable& v) { write_rows(w, v.rows); }
    void operator()(const MessageDetail::PagedBotTable& v) {
        w.begin_object();
        w.key("preview"), write_rows(w, v.preview);
        w.key("total_rows"), w.u64(v.total_rows);
        w.key("header_rows"), w.u64(v.header_rows);
        w.end_object();
    }
    void operator()(const MessageDetail::BotKeyboard& v) { write_rows(w, v.rows); }
    void operator()(const MessageDetail::BotReply& v) {
        w.begin_object();
        w.key("quote"), write(w, v.quote);
        w.key("keyboard"), write_rows(w, v.keyboard);
        w.end_object();
    }
    void operator()(const MessageDetail::BotPhoto& v) {
        w.begin_object();
        w.key("caption"), w.string(v.caption);
        w.key("keyboard"), write_rows(w, v.keyboard);
        if (v.thumbnail_path) {
            w.key("thumbnail_path"), w.string(*v.thumbnail_path);
        }
        if (v.inline_jpeg) {
            w.key("inline_jpeg"), write_bytes(w, *v.inline_jpeg);
        }
        w.end_object();
    }
    // The quote's own object is the body, so the result is {"Reply":{"message_id":...}} with no
    // "quote" member. `BotReply` above does nest it under that key, because it has a keyboard
    // beside it.
    void operator()(const MessageDetail::Reply& v) { write(w, v.quote); }
    void operator()(const MessageDetail::Mentions& v) {
        w.begin_object();
        w.key("uids"), write_texts(w, v.uids);
        w.key("names"), write_texts(w, v.names);
        w.key("reply");
        if (v.reply) {
            write(w, *v.reply);
        } else {
            w.null();
        }
        w.end_object();
    }
    void operator()(const MessageDetail::ImageThumbnail& v) { w.string(v.path); }
    void operator()(const MessageDetail::ImagePreview& v) {
        w.begin_object();
        w.key("path"), write_optional_text(w, v.path);
        w.key("jpeg"), write_bytes(w, v.jpeg);
        w.end_object();
    }
    void operator()(const MessageDetail::VideoPreview& v) {
        w.begin_object();
        w.key("cover"), write_optional_text(w, v.cover);
        w.key("dimensions"), write_dimensions(w, v.dimensions);
        w.end_object();
    }
    void operator()(const MessageDetail::VoiceWaveform& v) { write_bytes(w, v.samples); }
    void operator()(const MessageDetail::ContactCard& v) {
        w.begin_object();
        w.key("uid"), w.string(v.uid);
        w.key("name"), w.string(v.name);
        w.key("verification"), w.string(v.verification);
        w.end_object();
    }
    void operator()(const MessageDetail::RedPacket& v) {
        w.begin_object();
        w.key("id"), w.string(v.id);
        w.key("remark"), w.string(v.remark);
        w.key("currency"), w.string(v.currency);
        w.key("status");
        // Presence decides, not the value: a status of 0 is written as 0, and only a missing one
        // as null.
        v.status ? w.u64(*v.status) : w.null();
        w.key("expires_at_ms");
        // Signed, so a negative time survives the round trip through `read_i64`.
        v.expires_at_ms ? w.i64(*v.expires_at_ms) : w.null();
        w.end_object();
    }
    void operator()(const MessageDetail::Screenshot& v) {
        w.begin_object();
        w.key("actor_uid"), w.string(v.actor_uid);
        w.key("actor_name"), w.string(v.actor_name);
        w.end_object();
    }
    void operator()(const MessageDetail::Location& v) {
        w.begin_object();
        w.key("lat"), w.f64(v.lat);
        w.key("lng"), w.f64(v.lng);
        w.key("title"), w.string(v.title);
        w.key("address"), w.string(v.address);
        w.end_object();
    }
    void operator()(const MessageDetail::Forward& v) {
        w.begin_object();
        // The stored total is written as it stands and is not derived from the list, so it may
        // differ from the number of items that follow.
        w.key("total"), w.u64(v.total);
        w.key("messages");
        w.begin_array();
        for (const auto& item : v.messages) {
            write(w, item);
        }
        w.end_array();
        w.end_object();
    }
};

// Produces an object with a single member whose key names the variant, for instance
// {"Screenshot":{"actor_uid":"a","actor_name":"b"}}. `read_message_detail` depends on there being
// exactly one member. The variant must hold a value, since a valueless one has no index into the
// names.
template <class W>
void write(W& w, const MessageDetail& d) {
    w.begin_object();
    w.key(kVariantNames[d.value.index()]);
    // Visits the same alternative whose index gave the key, so the name and the body cannot
    // disagree as long as the name list follows the variant's order.
    std::visit(DetailWriter<W>{w}, d.value);
    w.end_object();
}

// ===================================================================================== reading

template <class S, class T>
JsonResult<T> failure(const S& s, std::string message) {
    // `T` occurs only in the return type and cannot be deduced, so callers spell out both
    // arguments, as in `failure<S, float>(s, ...)`. The source itself makes the error from the
    // message.
    return unexpected(s.fail(message));
}

template <class S>
JsonResult<std::string> read_text(S& s) {
    return s.string("a string");
}

template <class S>
JsonResult<bool> read_flag(S& s) {
    return s.boolean("a boolean");
}

// An integer field: no fraction or exponent, within [0, max].
template <class T, class S>
JsonResult<T> read_unsigned(S& s, std::string_view expected) {
    // `T` sets the accepted range and `expected` only the wording of errors, so the two must be
    // kept in step by the caller. "usize" is used with `std::uint64_t`, for example, where the
    // accepted range is the full 64 bits.
    const auto n = s.number(expected);
    if (!n) {
        return unexpected(n.error());
    }
    // Builds the message only when one of the checks below fails; a number that passes costs no
    // string.
    const auto say = [&](std::string_view what) {
        return std::string(what) + describe_json_number(*n) + ", expected " + std::string(expected);
    };
    // The kind decides, whatever the value: a number the source classes as a float is refused even
    // if it is whole, as a wrong type rather than a wrong value.
    if (n->kind == JsonNumber::Kind::Float) {
        return failure<S, T>(s, say("invalid type: "));
    }
    // Must come before the cast below. There -1 would turn into 18446744073709551615, which for a
    // 64-bit `T` would pass the range check as a valid number.
    if (n->kind == JsonNumber::Kind::Signed && n->i < 0) {
        return failure<S, T>(s, say("invalid value: "));
    }
    // Reads the member that belongs to the number's kind. A signed number is known to be zero or
    // more by now, so the cast keeps its value.
    const std::uint64_t v =
        n->kind == JsonNumber::Kind::Signed ? static_cast<std::uint64_t>(n->i) : n->u;
    // Compared in 64 bits before narrowing, so nothing wraps: for an 8-bit field 255 passes and
    // 256 fails instead of becoming 0. For a 64-bit field the test can never be true.
    if (v > std::numeric_limits<T>::max()) {
        return failure<S, T>(s, say("invalid value: "));
    }
    return static_cast<T>(v);
}

template <class S>
JsonResult<std::int64_t> read_i64(S& s) {
    const auto n = s.number("i64");
    if (!n) {
        return unexpected(n.error());
    }
    const auto say = [&](std::string_view what) {
        return std::string(what) + describe_json_number(*n) + ", expected i64";
    };
    // A signed number already fits and is returned from here, negative or not. Only the unsigned
    // kind goes on to the range check after the switch.
    switch (n->kind) {
        case JsonNumber::Kind::Float:
            return failure<S, std::int64_t>(s, say("invalid type: "));
        case JsonNumber::Kind::Signed:
            return n->i;
        case JsonNumber::Kind::Unsigned:
            break;
    }
    // The limit is cast to unsigned so that both sides have the same type. 9223372036854775807
    // still passes; one more is refused rather than turning negative in the cast.
    if (n->u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return failure<S, std::int64_t>(s, say("invalid value: "));
    }
    return static_cast<std::int64_t>(n->u);
}

template <class S>
JsonResult<double> read_f64(S& s) {
    const auto n = s.number("f64");
    if (!n) {
        return unexpected(n.error());
    }
    // The kind is not checked, so a whole number such as 52 is as good as 52.0 for a
    // floating-point field.
    return n->as_double();
}

// The nearest 32-bit float, infinite beyond its range (a plain cast would be undefined there).
inline float to_f32(double v) {
    // Both bounds are tested before the cast: 1e39 becomes infinity and -1e39 negative infinity. A
    // NaN fails both comparisons and goes through the cast, which keeps it a NaN.
    if (v > FLT_MAX) {
        return std::numeric_limits<float>::infinity();
    }
    if (v < -FLT_MAX) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(v);
}

template <class S>
JsonResult<float> read_f32(S& s) {
    const auto n = s.number("f32");
    if (!n) {
        return unexpected(n.error());
    }
    // A number too large for a float is therefore no error; it is stored as infinity.
    return to_f32(n->as_double());
}

// Null reads as none; anything else by `read`.
template <class S, class F>
auto read_optional(S& s, F&& read)
    -> JsonResult<std::optional<typename decltype(read(s))::value_type>> {
    using T = typename decltype(read(s))::value_type;
    // Null has to be tried first, because `read` would meet it as a value of the wrong kind. When
    // the answer is no, the value has not been read yet and is left for `read` below. The element
    // type follows from `read`: one returning `JsonResult<std::uint16_t>` makes this return an
    // optional 16-bit number.
    const auto is_null = s.take_null();
    if (!is_null) {
        return unexpected(is_null.error());
    }
    // Gives the same result as a key that is missing altogether, since the record's field starts
    // out as none.
    if (*is_null) {
        return std::optional<T>();
    }
    auto v = read(s);
    if (!v) {
        return unexpected(v.error());
    }
    return std::optional<T>(std::move(*v));
}

template <class S>
JsonResult<Bytes> read_bytes(S& s) {
    Bytes out;
    // The element source is taken as `auto&`, so the lambda does not depend on its being the same
    // type as `s`. The same pattern is used by all the readers of arrays and objects here.
    const auto n = s.array("a sequence", [&](std::size_t, auto& e) -> JsonResult<void> {
        // One element that is not a whole number from 0 to 255 fails the whole field; the bytes
        // collected so far are dropped with `out`.
        const auto b = read_unsigned<std::uint8_t>(e, "u8");
        if (!b) {
            return unexpected(b.error());
        }
        out.push_back(*b);
        return {};
    });
    if (!n) {
        return unexpected(n.error());
    }
    return out;
}

template <class S>
JsonResult<std::vector<std::string>> read_texts(S& s) {
    std::vector<std::string> out;
    const auto n = s.array("a sequence", [&](std::size_t, auto& e) -> JsonResult<void> {
        auto t = read_text(e);
        if (!t) {
            return unexpected(t.error());
        }
        out.push_back(std::move(*t));
        return {};
    });
    if (!n) {
        return unexpected(n.error());
    }
    return out;
}

template <class S>
JsonResult<Dimensions> read_dimensions(S& s) {
    Dimensions d;
    const auto n = s.array("a tuple of size 2", [&](std::size_t i, auto& e) -> JsonResult<void> {
        // Tested before the element is read, so a third element is reported as one too many
        // whatever it contains.
        if (i >= 2) {
            return unexpected(e.extra_element());
        }
        const auto v = read_unsigned<std::uint32_t>(e, "u32");
        if (!v) {
            return unexpected(v.error());
        }
        (i == 0 ? d.width : d.height) = *v;
        return {};
    });
    if (!n) {
        return unexpected(n.error());
    }
    // The callback has ruled out more than two, which leaves only too few: [640] fails with
    // "invalid length 1, expected a tuple of size 2". Without this check the height would silently
    // stay 0.
    if (*n < 2) {
        return failure<S, Dimensions>(
            s, "invalid length " + std::to_string(*n) + ", expected a tuple of size 2");
    }
    return d;
}

template <class S>
JsonError unknown_variant(const S& s, std::string_view name,
                          std::span<const std::string_view> names) {
    // Lists the allowed names in table order, so an anchor "middle" gives "unknown variant
    // `middle`, expected one of `top_left`, `top_right`, ..." and so on to the last. The caller
    // chooses the source that makes the error: the outer one for a name given as a string, the
    // member's for a name given as a key.
    std::string m = "unknown variant `";
    m += name;
    m += "`, expected one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            m += ", ";
        }
        m += '`';
        m += names[i];
        m += '`';
    }
    return s.fail(m);
}

template <std::size_t N>
std::optional<std::size_t> name_index(const std::array<std::string_view, N>& names,
                                      std::string_view name) {
    // Exact, case-sensitive comparison from the front. The returned position has a meaning beyond
    // the table: it is the enumerator's value for anchors and the variant's index for message
    // details.
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == name) {
            return i;
        }
    }
    return std::nullopt;
}

// Accepts two spellings of an anchor, "center" and {"center":null}, although `write` produces only
// the first. The kind is looked at before anything is read, to choose between them.
template <class S>
JsonResult<ImageCardAnchor> read_anchor(S& s) {
    const auto k = s.kind();
    if (!k) {
        return unexpected(k.error());
    }
    // Turns a name into an anchor for both spellings. The source is a parameter because the string
    // form reports errors through `s` and the object form through the member's own source.
    const auto pick = [&](const auto& src, std::string_view name) -> JsonResult<ImageCardAnchor> {
        const auto i = name_index(kAnchorNames, name);
        if (!i) {
            return unexpected(unknown_variant(src, name, kAnchorNames));
        }
        return static_cast<ImageCardAnchor>(*i);
    };
    if (*k == JsonKind::String) {
        const auto name = s.string("string or map");
        if (!name) {
            return unexpected(name.error());
        }
        return pick(s, *name);
    }
    // Anything but a string or an object ends here. The two kinds of source word this failure
    // differently, hence the choice at compile time.
    if (*k != JsonKind::Object) {
        if constexpr (S::kText) {
            return failure<S, ImageCardAnchor>(s, "expected value");
        } else {
            return unexpected(s.invalid_type("string or map"));
        }
    }
    // When the source can tell the number of members in advance, {} and objects with several
    // members are refused before any key is looked at. When it cannot, the checks inside and after
    // the callback enforce the same rule with other messages.
    if (const auto size = s.object_size(); size && *size != 1) {
        return failure<S, ImageCardAnchor>(s, "invalid value: map, expected map with a single key");
    }
    std::optional<ImageCardAnchor> anchor;
    const auto r =
        s.object("string or map", [&](std::string_view key, auto& v) -> JsonResult<bool> {
            // Reached with an anchor already set only on a second member. It is refused before its
            // key is examined, so even a repeat of the same name fails.
            if (anchor) {
                return unexpected(v.fail("expected `}`"));
            }
            const auto a = pick(v, key);
            if (!a) {
                return unexpected(a.error());
            }
            // The name was checked first, so a wrong name is reported ahead of a wrong value. With
            // a good name the value must be null: {"center":1} fails as not being a unit.
            const auto is_null = v.take_null();
            if (!is_null) {
                return unexpected(is_null.error());
            }
            if (!*is_null) {
                return unexpected(v.invalid_type("unit"));
            }
            anchor = *a;
            return true;
        });
    if (!r) {
        return unexpected(r.error());
    }
    // The callback never ran, which means an empty object from a source that gave no size.
    if (!anchor) {
        return failure<S, ImageCardAnchor>(s, "expected value");
    }
    return *anchor;
}

// How a record (or a variant body) looks in JSON.
struct RecordShape {
    std::string_view name_text;    // expectation of the wrong-kind error
    std::string_view length_text;  // expectation of the too-short error of the array form
    // The order of the names is the numbering used everywhere else: bit i of `required`, position
    // i of the array form and the index handed to `read_field`. Moving a name means changing the
    // mask and the switch with it. The 32-bit masks limit a record to 32 fields, and the span only
    // points at the names, which must outlive the shape.
    std::span<const std::string_view> fields;
    std::uint32_t required;     // bit i: field i must be given in the object form
    std::size_t min_elements;   // the array form may leave off only the fields after these
    bool variant_body = false;  // the value form takes only an object, named "struct variant"
};

// Reads a record by its shape; `read_field(source, index, record)` reads one field's value.
template <class R, class S, class F>
JsonResult<R> read_record(S& s, const RecordShape& shape, F&& read_field) {
    // The kind selects one of two paths, by position or by key, and both call `read_field` with
    // the same field numbers, so a record describes its fields just once.
    const auto k = s.kind();
    if (!k) {
        return unexpected(k.error());
    }
    // True only for a variant body read from the value form, which then refuses arrays and changes
    // the expectation named in errors. A nested record in the same value form still accepts both
    // shapes.
    const bool value_body = !S::kText && shape.variant_body;
    const std::string_view type_text = value_body ? "struct variant" : shape.name_text;
    // Value-initialised, so a field that is allowed to be missing keeps its default: none for an
    // optional, false for a table cell's `header`.
    R out{};
    if (*k == JsonKind::Array && !value_body) {
        const auto n = s.array(type_text, [&](std::size_t i, auto& e) -> JsonResult<void> {
            // Checked before `read_field`, whose switches send every number past their last case
            // to the final field and would overwrite it.
            if (i >= shape.fields.size()) {
                return unexpected(e.extra_element());
            }
            return read_field(e, i, out);
        });
        if (!n) {
            return unexpected(n.error());
        }
        // Only the count matters here; `required` is not consulted. An image card text needs 4
        // elements, so ["hi",0,0,"center"] is complete, while 3 elements fail with "invalid length
        // 3, expected struct ImageCardText with 7 elements".
        if (*n < shape.min_elements) {
            return failure<S, R>(s, "invalid length " + std::to_string(*n) + ", expected " +
                                        std::string(shape.length_text));
        }
        return out;
    }
    if (*k != JsonKind::Object) {
        return unexpected(s.invalid_type(type_text));
    }
    // One bit for each field met so far, used both to refuse duplicates and, after the object, to
    // find what is missing.
    std::uint32_t seen = 0;
    const auto r = s.object(type_text, [&](std::string_view key, auto& v) -> JsonResult<bool> {
        const auto i = [&]() -> std::optional<std::size_t> {
            for (std::size_t f = 0; f < shape.fields.size(); ++f) {
                if (shape.fields[f] == key) {
                    return f;
                }
            }
            return std::nullopt;
        }();
        // False tells the source that the key was not taken and its value is still unread. This is
        // how unknown members get skipped, so a record with newer fields can still be read.
        if (!i) {
            return false;
        }
        const std::uint32_t bit = 1u << *i;
        // Tested before the value is read, so the second occurrence fails even if its value is
        // null or equal to the first.
        if (seen & bit) {
            return unexpected(v.fail("duplicate field `" + std::string(key) + "`"));
        }
        seen |= bit;
        if (auto f = read_field(v, *i, out); !f) {
            return unexpected(f.error());
        }
        return true;
    });
    if (!r) {
        return unexpected(r.error());
    }
    // Can run only after the whole object, because members come in any order. The first gap in
    // field order is reported, whatever the order in the input: a button given as {"text":"x"} has
    // seen 0b10 against required 0b11, so bit 0 fails with "missing field `id`".
    for (std::size_t f = 0; f < shape.fields.size(); ++f) {
        const std::uint32_t bit = 1u << f;
        if ((shape.required & bit) && !(seen & bit)) {
            return failure<S, R>(s, "missing field `" + std::string(shape.fields[f]) + "`");
        }
    }
    return out;
}

// Stores a read value into a field, or passes the error on.
template <class T, class U>
JsonResult<void> assign(U& field, JsonResult<T>&& v) {
    // The value has been read by the time this runs, as it is the argument, and on an error the
    // field is left untouched. The `void` result gives every case of a `read_field` switch the
    // same return type, whatever the field's type.
    if (!v) {
        return unexpected(v.error());
    }
    field = std::move(*v);
    return {};
}

template <class S>
JsonResult<ImageCardText> read_image_card_text(S& s);
template <class S>
JsonResult<MessageAttachment> read_attachment(S& s);
template <class S>
JsonResult<FriendCandidate> read_friend_candidate(S& s);

// The order must match the case numbers in the reader below, and in the array form it is the order
// of the elements.
inline constexpr std::string_view kImageCardTextFields[] = {
    "text", "x", "y", "anchor", "font_size", "font_color", "font_weight"};
// The mask 0b1111 covers text, x, y and anchor. The array form needs the same four, so the three
// font fields may be missing in both forms.
inline constexpr RecordShape kImageCardTextShape{"struct ImageCardText",
                                                 "struct ImageCardText with 7 elements",
                                                 kImageCardTextFields, 0b1111, 4};

template <class S>
JsonResult<ImageCardText> read_image_card_text(S& s) {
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
                    return assign(t.font_size, read_optional(e, [](auto& x) {
                                      return read_unsigned<std::uint16_t>(x, "u16");
                                  }));
                case 5:
                    return assign(t.font_color,
                                  read_optional(e, [](auto& x) { return read_text(x); }));
                // Stands for field 6, the last one; `read_record` never passes a number beyond the
                // list of names. A field added at the end needs its own case, otherwise it would
                // be read into this one.
                default:
                    return assign(t.font_weight, read_optional(e, [](auto& x) {
                                      return read_unsigned<std::uint16_t>(x, "u16");
                                  }));
            }
        });
}

inline constexpr std::string_view kBotImageCardFields[] = {"title", "label", "dimensions",
                                                           "thumbnail_path", "inline_preview"};
// The mask and the minimum differ on purpose of form: an object may lack "thumbnail_path" and
// "inline_preview", but an array must have all 5 elements, with null standing for an absent one.
inline constexpr RecordShape kBotImageCardShape{
    "struct BotImageCard", "struct BotImageCard with 5 elements", kBotImageCardFields, 0b111, 5};

template <class S>
JsonResult<BotImageCard> read_bot_image_card(S& s) {
    return read_record<BotImageCard>(
        s, kBotImageCardShape, [](auto& e, std::size_t i, BotImageCard& c) {
            switch (i) {
                case 0:
                    return assign(c.title, read_image_card_text(e));
                case 1:
                    return assign(c.label, read_image_card_text(e));
                case 2:
                    return assign(c.dimensions, read_dimensions(e));
                case 3:
                    return assign(c.thumbnail_path,
                                  read_optional(e, [](auto& x) { return read_text(x); }));
                default:
                    return assign(c.inline_preview,
                                  read_optional(e, [](auto& x) { return read_bytes(x); }));
            }
        });
}

inline constexpr std::string_view kBotButtonFields[] = {"id", "text", "open_user_id"};
// "open_user_id" may be missing in both forms, so ["a","b"] is a whole button.
inline constexpr RecordShape kBotButtonShape{"struct BotButton", "struct BotButton with 3 elements",
                                             kBotButtonFields, 0b11, 2};

template <class S>
JsonResult<BotButton> read_bot_button(S& s) {
    return read_record<BotButton>(s, kBotButtonShape, [](auto& e, std::size_t i, BotButton& b) {
        switch (i) {
            case 0:
                return assign(b.id, read_text(e));
            case 1:
                return assign(b.text, read_text(e));
            default:
                return assign(b.open_user_id,
                              read_optional(e, [](auto& x) { return read_text(x); }));
        }
    });
}

inline constexpr std::string_view kBotTableCellFields[] = {"text", "header"};
// Only the text is needed: {"text":"x"} and ["x"] both read as a cell whose `header` is false.
inline constexpr RecordShape kBotTableCellShape{
    "struct BotTableCell", "struct BotTableCell with 2 elements", kBotTableCellFields, 0b1, 1};

template <class S>
JsonResult<BotTableCell> read_bot_table_cell(S& s) {
    return read_record<BotTableCell>(
        s, kBotTableCellShape, [](auto& e, std::size_t i, BotTableCell& c) {
            // Both arms are `JsonResult<void>`, and only the chosen one is evaluated, so exactly
            // one value is taken from the source.
            return i == 0 ? assign(c.text, read_text(e)) : assign(c.header, read_flag(e));
        });
}

inline constexpr std::string_view kAttachmentFields[] = {
    "kind", "path", "name", "thumbnail_path", "inline_jpeg", "video_dimensions"};
// An object needs just "kind" and "path". An array must reach the name, with null if there is
// none, and may stop there, which leaves off the last three fields.
inline constexpr RecordShape kAttachmentShape{"struct MessageAttachment",
                                              "struct MessageAttachment with 6 elements",
                                              kAttachmentFields, 0b11, 3};

template <class S>
JsonResult<MessageAttachment> read_attachment(S& s) {
    return read_record<MessageAttachment>(
        s, kAttachmentShape, [](auto& e, std::size_t i, MessageAttachment& a) {
            switch (i) {
                case 0:
                    return assign(a.kind, read_unsigned<std::uint16_t>(e, "u16"));
                case 1:
                    return assign(a.path, read_text(e));
                case 2:
                    return assign(a.name, read_optional(e, [](auto& x) { return read_text(x); }));
                case 3:
                    return assign(a.thumbnail_path,
                                  read_optional(e, [](auto& x) { return read_text(x); }));
                case 4:
                    return assign(a.inline_jpeg,
                                  read_optional(e, [](auto& x) { return read_bytes(x); }));
                default:
                    return assign(a.video_dimensions,
                                  read_optional(e, [](auto& x) { return read_dimensions(x); }));
            }
        });
}

inline constexpr std::string_view kFriendCandidateFields[] = {"uid", "name", "verification"};
// No field has a default, so all three are needed in either form.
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
// Everything but the attachment is required. `write` always gives the attachment, as null when
// there is none, yet both forms also read without it.
inline constexpr RecordShape kReplyQuoteShape{
    "struct ReplyQuote", "struct ReplyQuote with 6 elements", kReplyQuoteFields, 0b11111, 5};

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
// The attachment and the contact are optional in both forms. As positions cannot be skipped, an
// array that has a contact must give the attachment's place too, with null if it is absent.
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

// A list of elements read by `read_one`.
template <class S, class F>
auto read_list(S& s, F&& read_one)
    -> JsonResult<std::vector<typename decltype(read_one(s))::value_type>> {
    // The element type is taken from what `read_one` returns, which lets lists nest. An empty
    // array gives an empty list, and one bad element fails the whole list.
    std::vector<typename decltype(read_one(s))::value_type> out;
    const auto n = s.array("a sequence", [&](std::size_t, auto& e) -> JsonResult<void> {
        auto v = read_one(e);
        if (!v) {
            return unexpected(v.error());
        }
        out.push_back(std::move(*v));
        return {};
    });
    if (!n) {
        return unexpected(n.error());
    }
    return out;
}

template <class S>
JsonResult<ButtonRows> read_button_rows(S& s) {
    // The outer list hands each row's source to an inner `read_list`, so [[],[]] gives two empty
    // rows rather than none. Rows may differ in length.
    return read_list(
        s, [](auto& row) { return read_list(row, [](auto& b) { return read_bot_button(b); }); });
}

template <class S>
JsonResult<TableRows> read_table_rows(S& s) {
    return read_list(s, [](auto& row) {
        return read_list(row, [](auto& c) { return read_bot_table_cell(c); });
    });
}

template <class S>
JsonResult<BotTableRows> read_shared_table_rows(S& s) {
    auto rows = read_table_rows(s);
    if (!rows) {
        return unexpected(rows.error());
    }
    // Has to happen before the rows are shared, since they are constant from then on and spare
    // capacity would stay for as long as any copy lives. It concerns the outer list only, not the
    // cells within each row.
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

// The arguments after the name are the field count, the required mask, the fewest array elements
// and the field names. The count serves only the error text and must be kept equal to the number
// of names by hand. In `ImagePreview`, 0b10 lets the object form omit "path", but since that field
// comes first the array form still needs both elements. Variants holding a single value have no
// shape here; they use the reader of their content.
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

template <class T>
JsonResult<MessageDetail> as_detail(JsonResult<T>&& v) {
    // Wraps one alternative as a whole detail, so that each struct variant below can pass on its
    // `read_record` result, good or bad, in one expression.
    if (!v) {
        return unexpected(v.error());
    }
    return MessageDetail{std::move(*v)};
}

// Reads the value that follows the variant's key. The index must come from `name_index` on
// `kVariantNames`, and the case numbers follow that table. Variants with named fields go through
// `read_record`; the others call the reader of their single value, so the rule that the value form
// takes only objects does not apply to them.
template <class S>
JsonResult<MessageDetail> read_variant_body(S& s, std::size_t index) {
    using D = MessageDetail;
    const auto optional_text = [](auto& x) { return read_text(x); };
    switch (index) {
        case 0: {
            auto card = read_bot_image_card(s);
            if (!card) {
                return unexpected(card.error());
            }
            // The card is complete before it is moved into the shared constant object, because
            // nothing may change it afterwards. Allocating it here also guarantees the pointer
            // that `DetailWriter` dereferences.
            return D{D::BotImageCard{std::make_shared<const BotImageCard>(std::move(*card))}};
        }
        case 1: {
            auto rows = read_shared_table_rows(s);
            if (!rows) {
                return unexpected(rows.error());
            }
            return D{D::BotTable{std::move(*rows)}};
        }
        case 2:
            return as_detail<D::PagedBotTable>(read_record<D::PagedBotTable>(
                s, kPagedBotTableShape, [](auto& e, std::size_t i, D::PagedBotTable& v) {
                    switch (i) {
                        case 0:
                            // The same shared row reader as for `BotTable`, so a preview is also
                            // cheap to copy.
                            return assign(v.preview, read_shared_table_rows(e));
                        case 1:
                            return assign(v.total_rows, read_unsigned<std::uint64_t>(e, "usize"));
                        default:
                            return assign(v.header_rows, read_unsigned<std::uint64_t>(e, "usize"));
                    }
                }));
        // A keyboard variant holds plain rows by value, unlike the tables, so nothing is wrapped
        // or trimmed here.
        case 3: {
            auto rows = read_button_rows(s);
            if (!rows) {
                return unexpected(rows.error());
            }
            return D{D::BotKeyboard{std::move(*rows)}};
        }
        case 4:
            return as_detail<D::BotReply>(read_record<D::BotReply>(
                s, kBotReplyShape, [](auto& e, std::size_t i, D::BotReply& v) {
                    return i == 0 ? assign(v.quote, read_reply_quote(e))
                                  : assign(v.keyboard, read_button_rows(e));
                }));
        case 5:
            return as_detail<D::BotPhoto>(read_record<D::BotPhoto>(
                s, kBotPhotoShape, [&](auto& e, std::size_t i, D::BotPhoto& v) {
                    switch (i) {
                        case 0:
                            return assign(v.caption, read_text(e));
                        case 1:
                            return assign(v.keyboard, read_button_rows(e));
                        case 2:
                            // This field and the next may be missing, null or given; the first two
                            // both end as none.
                            return assign(v.thumbnail_path, read_optional(e, optional_text));
                        default:
                            return assign(v.inline_jpeg,
                                          read_optional(e, [](auto& x) { return read_bytes(x); }));
                    }
                }));
        // The body is the quote itself, matching the writer. It is read as an ordinary record, so
        // the value form accepts the array shape here too.
        case 6: {
            auto quote = read_reply_quote(s);
            if (!quote) {
                return unexpected(quote.error());
            }
            return D{D::Reply{std::move(*quote)}};
        }
        case 7:
            return as_detail<D::Mentions>(read_record<D::Mentions>(
                s, kMentionsShape, [](auto& e, std::size_t i, D::Mentions& v) {
                    switch (i) {
                        case 0:
                            return assign(v.uids, read_texts(e));
                        case 1:
                            return assign(v.names, read_texts(e));
                        default:
                            // The object form may omit the reply, while the array form needs three
                            // elements and marks its absence with null.
                            return assign(v.reply, read_optional(e, [](auto& x) {
                                              return read_reply_quote(x);
                                          }));
                    }
                }));
        // The body is just the path as a string, with no object around it.
        case 8: {
            auto path = read_text(s);
            if (!path) {
                return unexpected(path.error());
            }
            return D{D::ImageThumbnail{std::move(*path)}};
        }
        case 9:
            return as_detail<D::ImagePreview>(read_record<D::ImagePreview>(
                s, kImagePreviewShape, [&](auto& e, std::size_t i, D::ImagePreview& v) {
                    return i == 0 ? assign(v.path, read_optional(e, optional_text))
                                  : assign(v.jpeg, read_bytes(e));
                }));
        case 10:
            return as_detail<D::VideoPreview>(read_record<D::VideoPreview>(
                s, kVideoPreviewShape, [&](auto& e, std::size_t i, D::VideoPreview& v) {
                    return i == 0 ? assign(v.cover, read_optional(e, optional_text))
                                  : assign(v.dimensions, read_dimensions(e));
                }));
        case 11: {
            auto samples = read_bytes(s);
            if (!samples) {
                return unexpected(samples.error());
            }
            return D{D::VoiceWaveform{std::move(*samples)}};
        }
        case 12:
            return as_detail<D::ContactCard>(read_record<D::ContactCard>(
                s, kContactCardShape, [](auto& e, std::size_t i, D::ContactCard& v) {
                    switch (i) {
                        case 0:
                            return assign(v.uid, read_text(e));
                        case 1:
                            return assign(v.name, read_text(e));
                        default:
                            return assign(v.verification, read_text(e));
                    }
                }));
        case 13:
            return as_detail<D::RedPacket>(read_record<D::RedPacket>(
                s, kRedPacketShape, [](auto& e, std::size_t i, D::RedPacket& v) {
                    switch (i) {
                        case 0:
                            return assign(v.id, read_text(e));
                        case 1:
                            return assign(v.remark, read_text(e));
                        case 2:
                            return assign(v.currency, read_text(e));
                        case 3:
                            // Null or a missing key gives none, which is not the same as a status
                            // of 0. Numbers above 255 are refused.
                            return assign(v.status, read_optional(e, [](auto& x) {
                                              return read_unsigned<std::uint8_t>(x, "u8");
                                          }));
                        default:
                            // Read as signed, so times before zero are accepted.
                            return assign(v.expires_at_ms,
                                          read_optional(e, [](auto& x) { return read_i64(x); }));
                    }
                }));
        case 14:
            return as_detail<D::Screenshot>(read_record<D::Screenshot>(
                s, kScreenshotShape, [](auto& e, std::size_t i, D::Screenshot& v) {
                    return i == 0 ? assign(v.actor_uid, read_text(e))
                                  : assign(v.actor_name, read_text(e));
                }));
        case 15:
            return as_detail<D::Location>(read_record<D::Location>(
                s, kLocationShape, [](auto& e, std::size_t i, D::Location& v) {
                    switch (i) {
                        case 0:
                            return assign(v.lat, read_f64(e));
                        case 1:
                            return assign(v.lng, read_f64(e));
                        case 2:
                            return assign(v.title, read_text(e));
                        default:
                            return assign(v.address, read_text(e));
                    }
                }));
        // Index 16, `Forward`. A variant appended to the tables needs a case of its own above, or
        // its body would be read as a forward.
        default:
            return as_detail<D::Forward>(read_record<D::Forward>(
                s, kForwardShape, [](auto& e, std::size_t i, D::Forward& v) {
                    // The total is taken as given and not compared with the number of items in the
                    // list.
                    return i == 0
                               ? assign(v.total, read_unsigned<std::uint64_t>(e, "usize"))
                               : assign(v.messages,
                                        read_list(e, [](auto& x) { return read_forward_item(x); }));
                }));
    }
}

// Variants whose content is one value rather than named fields.
inline bool is_newtype_variant(std::size_t index) {
    // These are `BotImageCard`, `BotTable`, `BotKeyboard`, `Reply`, `ImageThumbnail` and
    // `VoiceWaveform`, by their position in `kVariantNames`. The answer only picks the wording of
    // an error, so a stale list would mislead the reader of the message without changing what is
    // accepted.
    return index == 0 || index == 1 || index == 3 || index == 6 || index == 8 || index == 11;
}

template <class S>
JsonResult<MessageDetail> read_message_detail(S& s) {
    const auto k = s.kind();
    if (!k) {
        return unexpected(k.error());
    }
    // A bare string can never be a detail, as every variant has content. It is still read so that
    // the error can say whether the name is unknown or known but lacking its body.
    if (*k == JsonKind::String) {
        const auto name = s.string("string or map");
        if (!name) {
            return unexpected(name.error());
        }
        const auto i = name_index(kVariantNames, *name);
        if (!i) {
            return unexpected(unknown_variant(s, *name, kVariantNames));
        }
        // The name "Reply" alone is reported as expecting a newtype variant, "Screenshot" alone as
        // expecting a struct variant.
        return failure<S, MessageDetail>(
            s, is_newtype_variant(*i) ? "invalid type: unit variant, expected newtype variant"
                                      : "invalid type: unit variant, expected struct variant");
    }
    if (*k != JsonKind::Object) {
        return unexpected(s.invalid_type("string or map"));
    }
    // Refuses {} and several members early if the source knows the count; otherwise the two tests
    // on `out` below do so.
    if (const auto size = s.object_size(); size && *size != 1) {
        return failure<S, MessageDetail>(s, "invalid value: map, expected map with a single key");
    }
    std::optional<MessageDetail> out;
    const auto r =
        s.object("string or map", [&](std::string_view key, auto& v) -> JsonResult<bool> {
            // A second member, refused whatever its key, before its body is read.
            if (out) {
                return unexpected(v.fail("expected `}`"));
            }
            // The key is checked before the body, because the index decides how the body has to be
            // read.
            const auto i = name_index(kVariantNames, key);
            if (!i) {
                return unexpected(unknown_variant(v, key, kVariantNames));
            }
            auto d = read_variant_body(v, *i);
            if (!d) {
                return unexpected(d.error());
            }
            out = std::move(*d);
            return true;
        });
    if (!r) {
        return unexpected(r.error());
    }
    // No member was seen at all, so there is no variant to return.
    if (!out) {
        return failure<S, MessageDetail>(s, "expected value");
    }
    // The move is needed: `*out` is an lvalue inside an optional, and returning it plainly would
    // copy the whole detail.
    return std::move(*out);
}

}  // namespace mirvok::codec
