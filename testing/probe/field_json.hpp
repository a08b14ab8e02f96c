// The probe's JSON form of every value a request or event field holds, one rule per type:
// texts as strings, numbers as numbers, booleans, a conversation as {"id", "kind"}, an absent
// optional as null, bytes as Base64, lists as arrays, maps as arrays of [key, value], a result
// as {"ok": value} or {"error": text}, a record as an object of its fields by name (`RecordFields`
// below), a one-of record as {"Alternative": {fields}}, a message detail and bot keyboard rows
// as the cache columns hold them. A secret field is written as "<secret>".
//
// Reading is the mirror for the types requests carry; a record's missing member reads as null.
// A reply slot reads only from null (its answer goes nowhere); a text that a request keeps as a
// view, or as a weak reference, is kept alive in the `ReadArena` for as long as the probe runs.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "mirvok-core/vocabulary/kind_fields.hpp"
#include "mirvok/base64.hpp"
#include "mirvok/json_sink.hpp"
#include "mirvok/json_text.hpp"
#include "mirvok/message_detail_json.hpp"
#include "testing/catalog_signer.hpp"
#include "testing/probe/read_arena.hpp"

namespace mirvok::probe {

using core::KindField;
using core::kind_fields_detail::listed;
using core::kind_fields_detail::Start;

// Stands in for the value of a field marked secret when a record is written. Reading does not look
// at the mark: a secret field takes its real value from the JSON like its neighbours.
inline constexpr std::string_view kSecretText = "<secret>";

// The number of members of an aggregate: the most initialisers its braces take.
struct AnyValue {
    // Declared without a body, since it is used in checks that are compiled but not run.
    // Converting to whatever type is asked for lets one value stand for a member of any kind.
    template <class U>
    operator U() const;
};
template <class T, class... Values>
constexpr std::size_t member_count(Values... values) {
    if constexpr (requires { T{values..., AnyValue{}}; }) {
        return member_count<T>(values..., AnyValue{});
    } else {
        return sizeof...(Values);
    }
}

// A record's fields in declaration order and its name (for one-of records); the build checks
// that every member is listed.
template <class Record>
struct RecordFields;

// One entry of a record's list: the pointer to the member, its name as text and the secret mark.
// It relies on `R`, which the record macro defines, and begins with a comma so that it can follow
// `Start {}` or another entry.
#define MIRVOK_PROBE_FIELD(field)                             \
    , KindField<R, std::remove_cvref_t<decltype(R::field)>> { \
        &R::field, #field, false                              \
    }
// The same entry with the mark set, so that writing puts the fixed text in place of the value.
#define MIRVOK_PROBE_SECRET(field)                            \
    , KindField<R, std::remove_cvref_t<decltype(R::field)>> { \
        &R::field, #field, true                               \
    }
// Lists a record's fields for both directions. `Dimensions` with width and height becomes
// `listed(Start {}, width entry, height entry)`; a record without fields leaves `listed(Start
// {})`, which is why the list opens with `Start`. The name keeps its namespaces as typed here. The
// assertion compares counts, so a member added to the type but not here stops the build.
#define MIRVOK_PROBE_RECORD(Type, fields)                                         \
    template <>                                                                   \
    struct RecordFields<Type> {                                                   \
        using R = Type;                                                           \
        static constexpr std::string_view name = #Type;                           \
        static constexpr auto list = listed(Start {} fields);                     \
        static_assert(member_count<Type>() == std::tuple_size_v<decltype(list)>); \
    };
// Short names for the table below, undefined after it so that they do not reach the files that
// include this one.
#define F MIRVOK_PROBE_FIELD
#define S MIRVOK_PROBE_SECRET
// The order of the fields is the order in the written JSON, and the names are the JSON's own:
// renaming a member renames it in the probe's lines and in the requests it reads. A field whose
// text must not appear in the output takes `S` instead of `F`.
MIRVOK_PROBE_RECORD(core::SliderCaptcha, F(id) F(width) F(height) F(piece_width) F(piece_height)
                                             F(piece_y) F(background) F(piece))
MIRVOK_PROBE_RECORD(core::ConversationSummary,
                    F(last_activity_at) F(key) F(title) F(preview) F(unread) F(pinned) F(muted))
MIRVOK_PROBE_RECORD(core::ReadCount, F(message_id) F(count))
MIRVOK_PROBE_RECORD(core::MessageExtraChange, F(message_id) F(new_text))
MIRVOK_PROBE_RECORD(core::ServerReminder,
                    F(conversation) F(text) F(id) F(message_seq) F(is_locate) F(type_one))
MIRVOK_PROBE_RECORD(core::DirectoryEntry,
                    F(key) F(name) F(remark) F(mute_until) F(suspended) F(is_robot) F(role))
MIRVOK_PROBE_RECORD(core::FriendRequest, F(to_uid) F(to_name) F(remark) S(token) F(status))
MIRVOK_PROBE_RECORD(core::ContactPresence, F(uid) F(online) F(last_offline))
MIRVOK_PROBE_RECORD(core::GroupSettings,
                    F(notice) F(mute_until) F(members_may_pin) F(saved) F(all_muted)
                        F(invite_needs_approval) F(self_blacklisted) F(role) F(disbanded) F(quit))
MIRVOK_PROBE_RECORD(core::GroupInviteDetails, F(inviter_name) F(remark) F(invitees) F(approved))
MIRVOK_PROBE_RECORD(core::WalletBalance, F(currency_id) F(currency_label) F(balance))
MIRVOK_PROBE_RECORD(core::WalletList, F(wallets) F(check_pending))
MIRVOK_PROBE_RECORD(core::RedPacketSendRequest, F(target) F(currency) F(description) F(sender_name)
                                                    S(payment_password) F(amount) F(count) F(kind))
MIRVOK_PROBE_RECORD(core::RedPacketClaim, F(receiver_id) F(amount) F(creation_time))
MIRVOK_PROBE_RECORD(core::RedPacketInfo,
                    F(claims_more) F(claims_next_skip) F(description) F(total_amount)
                        F(currency_symbol) F(state) F(expire_time) F(claims) F(total_count)
                            F(remaining_count))
MIRVOK_PROBE_RECORD(core::RedPacketClaimPage, F(more) F(next_skip) F(claims))
MIRVOK_PROBE_RECORD(core::LoginDevice, F(device_id) F(device_name) F(device_model) F(last_login)
                                           F(is_current) F(can_revoke))
MIRVOK_PROBE_RECORD(core::UpdateInfo,
                    F(app_version) F(os) F(download_url) F(sha512) F(update_desc) F(is_force))
MIRVOK_PROBE_RECORD(core::PendingMessage, F(message) F(base_text))
MIRVOK_PROBE_RECORD(core::ProfileNameChange, F(name))
MIRVOK_PROBE_RECORD(core::ProfileSexChange, F(sex))
MIRVOK_PROBE_RECORD(core::MentionAll, )
MIRVOK_PROBE_RECORD(core::MentionUsers, F(uids))
MIRVOK_PROBE_RECORD(core::MentionNamedUsers, F(uids) F(names))
MIRVOK_PROBE_RECORD(core::ForwardSelection, F(message) F(sender_name))
MIRVOK_PROBE_RECORD(core::ConversationDraft, F(conversation) F(text))
MIRVOK_PROBE_RECORD(core::HistoryClear, F(conversation) F(cleared_through))
MIRVOK_PROBE_RECORD(core::AvatarImage, F(version) F(png))
MIRVOK_PROBE_RECORD(core::qr_login::Issued, S(qr_token) F(qr_text))
MIRVOK_PROBE_RECORD(core::qr_login::Waiting, )
MIRVOK_PROBE_RECORD(core::qr_login::Scanned, )
MIRVOK_PROBE_RECORD(core::qr_login::NetworkError, )
MIRVOK_PROBE_RECORD(core::qr_login::Confirmed, S(auth_code))
MIRVOK_PROBE_RECORD(core::qr_login::Expired, )
MIRVOK_PROBE_RECORD(core::qr_login::Failed, F(message))
MIRVOK_PROBE_RECORD(core::payload::MessageReaction,
                    F(message_id) F(uid) F(emoji) F(seq) F(is_deleted))
MIRVOK_PROBE_RECORD(core::payload::PinnedMessageRef, F(message_id) F(text) F(message_seq))
MIRVOK_PROBE_RECORD(core::payload::MessageSearchHit,
                    F(conversation) F(message_id) F(title) F(sender) F(text) F(message_seq))
MIRVOK_PROBE_RECORD(Dimensions, F(width) F(height))
MIRVOK_PROBE_RECORD(MessageAttachment,
                    F(kind) F(path) F(name) F(thumbnail_path) F(inline_jpeg) F(video_dimensions))
MIRVOK_PROBE_RECORD(FriendCandidate, F(uid) F(name) F(verification))
MIRVOK_PROBE_RECORD(ReplyQuote,
                    F(message_id) F(message_seq) F(from_uid) F(from_name) F(text) F(attachment))
MIRVOK_PROBE_RECORD(UnreadSnapshot, F(unread) F(last_seq) F(read_to))
MIRVOK_PROBE_RECORD(CatalogLine, F(label) F(url) F(pin_backup_key))
MIRVOK_PROBE_RECORD(CatalogDownload, F(production) F(test))
MIRVOK_PROBE_RECORD(ChatMessage, F(sent_at) F(conversation) F(id) F(sender) F(text) F(attachment)
                                     F(group_invite) F(detail) F(outbox_id) F(seq) F(bot_keyboard)
                                         F(content_type) F(send_failed) F(send_uncertain) F(edited))
#undef S
#undef F
#undef MIRVOK_PROBE_RECORD
#undef MIRVOK_PROBE_SECRET
#undef MIRVOK_PROBE_FIELD

template <class T>
concept Record = requires {
    RecordFields<T>::list;
};

// These flags pick the rule for a type in the two long chains below. They match the bare type,
// without const or reference, which is how the chains deduce it.
template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;
template <class T>
inline constexpr bool kIsVector = false;
template <class T>
inline constexpr bool kIsVector<std::vector<T>> = true;
template <class T>
inline constexpr bool kIsVariant = false;
template <class... T>
inline constexpr bool kIsVariant<std::variant<T...>> = true;
template <class T>
inline constexpr bool kIsExpected = false;
template <class T, class E>
inline constexpr bool kIsExpected<expected<T, E>> = true;
// Matches maps with the default hash and equality; one with its own hash would need a
// specialisation of its own.
template <class T>
inline constexpr bool kIsMap = false;
template <class K, class V>
inline constexpr bool kIsMap<std::unordered_map<K, V>> = true;
// Recognises a sender and keeps the type of its answer, which reading needs to make a fresh one.
template <class T>
struct ReplySlot : std::false_type {};
template <class T>
struct ReplySlot<core::Sender<T>> : std::true_type {
    using Answer = T;
};

// Depends on the type, so the assertion that uses it fails when a chain is instantiated for a type
// without a rule, and not for the template as such.
template <class T>
inline constexpr bool kAlwaysFalse = false;

// ---- writing ----

// Each value is written as text straight onto `out`, as the dump of its JSON tree reads
// (compact, members in their list's order, invalid UTF-8 replaced), without building the tree:
// the probe writes a line for every event, thousands a run.
template <class T>
void write_value(std::string& out, const T& value);

// The text of one value on its own: a vector of the integers 1 and 2 gives `[1,2]`.
template <class T>
std::string written(const T& value) {
    std::string out;
    write_value(out, value);
    return out;
}

inline void write_json(std::string& out, const JsonValue& value) {
    out += compact_json_text(value);
}

// Goes through a JSON value so that quotes, backslashes and control characters are escaped by the
// same writer as everything else.
inline void write_text(std::string& out, std::string_view text) {
    write_json(out, JsonValue(text));
}

// Whether no two fields of a list share a name, for the build to check.
template <class Tuple>
constexpr bool distinct_names(const Tuple& fields) {
    return std::apply(
        [](const auto&... field) {
            // A record without fields gives an empty array, for which both loops are skipped and
            // the answer is true.
            const std::array<std::string_view, sizeof...(field)> names{field.name...};
            for (std::size_t i = 0; i < names.size(); ++i) {
                // Starts behind `i`, so each pair is compared once.
                for (std::size_t j = i + 1; j < names.size(); ++j) {
                    if (names[i] == names[j]) {
                        return false;
                    }
                }
            }
            return true;
        },
        fields);
}

// {"name": value, ...} in the list's order, without looking for a name written before: the build
// checks the lists written this way to hold distinct names.
template <class Owner, class Tuple>
void write_fields_object(std::string& out, const Owner& owner, const Tuple& fields) {
    out += '{';
    // Shared by the calls of the fold below, which run from left to right; that keeps the members
    // in order and puts a comma before each but the first.
    bool first = true;
    std::apply(
        [&](const auto&... field) {
            (
                [&] {
                    out += first ? "" : ",";
                    first = false;
                    write_text(out, field.name);
                    out += ':';
                    // The mark is tested at run time, so the type of a secret field needs a
                    // writing rule as well, although its value is not touched: the token of a
                    // `FriendRequest` comes out as `"token":"<secret>"`.
                    if (field.secret) {
                        write_text(out, kSecretText);
                    } else {
                        write_value(out, owner.*(field.member));
                    }
                }(),
                ...);
        },
        fields);
    out += '}';
}

// {"name": value}
template <class T>
void write_single_member(std::string& out, std::string_view name, const T& value) {
    out += '{';
    write_text(out, name);
    out += ':';
    write_value(out, value);
    out += '}';
}

// The first matching case is taken at compile time, so the order counts. A bool is also an
// integral type and would come out as 1 or 0 if it were not caught first, and a type with a form
// of its own has to stand before the general case that would also accept it.
template <class T>
void write_value(std::string& out, const T& value) {
    if constexpr (std::same_as<T, bool>) {
        out += value ? "true" : "false";
    } else if constexpr (std::same_as<T, std::string> || std::same_as<T, std::string_view>) {
        write_text(out, value);
    } else if constexpr (std::is_integral_v<T>) {
        // As the tree holds it: a number, characters and bytes included.
        if constexpr (std::is_signed_v<T>) {
            // Widened first, so that a character type gives its number: the character A in ASCII
            // is written as 65.
            out += std::to_string(static_cast<long long>(value));
        } else {
            out += std::to_string(static_cast<unsigned long long>(value));
        }
    } else if constexpr (std::same_as<T, core::OperationScope>) {
        // The one enumeration written by its label; it must come before the general case below,
        // which would give its number.
        write_text(out, core::label(value));
    } else if constexpr (std::is_enum_v<T>) {
        // Goes round once more with the underlying integer, so the sign and width follow the
        // enumeration's own type.
        write_value(out, static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (std::same_as<T, Bytes> || std::same_as<T, core::ContentDigest>) {
        write_text(out, testing::base64(std::string_view(
                            reinterpret_cast<const char*>(value.data()), value.size())));
    } else if constexpr (std::same_as<T, ConversationKey>) {
        // Written by hand with these two members, which are exactly the ones the reader accepts,
        // as in `{"id":"u1","kind":1}`.
        out += R"({"id":)";
        write_text(out, value.channel_id);
        out += R"(,"kind":)";
        write_value(out, value.kind);
        out += '}';
    } else if constexpr (std::same_as<T, MessageDetail>) {
        write_json(out, serialize_message_detail_value(value));
    } else if constexpr (std::same_as<T, BotKeyboardRows>) {
        write_json(out, serialize_bot_keyboard_value(value));
    } else if constexpr (std::same_as<T, std::shared_ptr<const std::string>>) {
        // An empty pointer is an absent text and not an empty one, so the two stay apart in the
        // output.
        if (value) {
            write_text(out, *value);
        } else {
            out += "null";
        }
    } else if constexpr (kIsOptional<T>) {
        if (value) {
            write_value(out, *value);
        } else {
            out += "null";
        }
    } else if constexpr (kIsVector<T>) {
        out += '[';
        for (std::size_t i = 0; i < value.size(); ++i) {
            // The separator goes before the item, so an empty list comes out as `[]`.
            out += i == 0 ? "" : ",";
            write_value(out, value[i]);
        }
        out += ']';
    } else if constexpr (kIsMap<T>) {
        // Pairs instead of an object, because a key need not be a text: a map from 7 to true gives
        // `[[7,true]]`. The pairs come in the map's own iteration order, which is unspecified, so
        // two equal maps may be written differently.
        out += '[';
        bool first = true;
        for (const auto& [key, item] : value) {
            out += first ? "[" : ",[";
            first = false;
            write_value(out, key);
            out += ',';
            write_value(out, item);
            out += ']';
        }
        out += ']';
    } else if constexpr (kIsExpected<T>) {
        // The error is looked at first, as the value may be read only when there is one.
        if (!value) {
            write_single_member(out, "error", value.error());
        } else if constexpr (std::is_void_v<typename T::value_type>) {
            // A void result has no value to write, but still needs to differ from an error.
            out += R"({"ok":null})";
        } else {
            write_single_member(out, "ok", *value);
        }
    } else if constexpr (kIsVariant<T>) {
        std::visit(
            [&](const auto& alternative) {
                using A = std::remove_cvref_t<decltype(alternative)>;
                // The name is cut after its last colon: `core::qr_login::Issued` becomes `Issued`.
                // A name without a colon stays whole, since the position for not found plus one
                // wraps round to 0. Each alternative must therefore have an entry in the table
                // above.
                write_single_member(
                    out, RecordFields<A>::name.substr(RecordFields<A>::name.rfind(':') + 1),
                    alternative);
            },
            value);
    } else if constexpr (Record<T>) {
        static_assert(distinct_names(RecordFields<T>::list));
        write_fields_object(out, value, RecordFields<T>::list);
    } else {
        static_assert(kAlwaysFalse<T>, "no JSON form for this field type");
    }
}

// ---- reading ----

// What requests keep only by view or weak reference, owned by the probe for its whole run.
using ReadResult = expected<void, std::string>;

// Success is an empty result; a failure says what was expected at that place. The callers put the
// way there in front: in a field `uids` holding a list of texts, a third item that is a number
// gives `uids: item 2: a text`.
template <class T>
ReadResult read_value(const JsonValue& json, T& out, ReadArena& arena);

// Fills the record in place, so after a failure the fields before the bad one already hold their
// new values. Members of the JSON that the record does not list are passed over without an error.
template <class Owner, class Tuple>
ReadResult read_fields_object(const JsonValue& json, Owner& owner, const Tuple& fields,
                              ReadArena& arena) {
    if (!json.is_object()) {
        return unexpected(std::string("an object"));
    }
    ReadResult result;
    // The fold joins the fields with `&&`: the first failure leaves its text in `result` and the
    // fields after it are not read. A record without fields succeeds at once.
    std::apply(
        [&](const auto&... field) {
            (void)((
                       result = [&]() -> ReadResult {
                           const auto found = json.find(std::string(field.name));
                           // A missing member is handed on as null. An optional becomes empty and
                           // a reply slot is filled, while a plain text or number refuses it,
                           // which makes such fields required.
                           auto read = read_value(found == json.end() ? JsonValue() : *found,
                                                  owner.*(field.member), arena);
                           if (!read) {
                               return unexpected(std::string(field.name) + ": " + read.error());
                           }
                           return {};
                       }(),
                       result.has_value()) &&
                   ...);
        },
        fields);
    return result;
}

// A default-constructed value to read into: every field type a request carries has one.
template <std::default_initializable T>
T blank_value() {
    return T{};
}

// Finds the alternative whose short name is the object's single key. The index sequence exists to
// turn the variant's positions into types, one call of `try_one` for each.
template <class Variant, std::size_t... I>
ReadResult read_alternative(const JsonValue& json, Variant& out, ReadArena& arena,
                            std::index_sequence<I...>) {
    if (!json.is_object() || json.size() != 1) {
        return unexpected(std::string("an object with one alternative"));
    }
    const std::string& wanted = json.begin().key();
    // The answer if no name matches; a match replaces it with that alternative's own result.
    ReadResult result = unexpected("no alternative named " + wanted);
    const auto try_one = [&]<std::size_t Index>(std::integral_constant<std::size_t, Index>) {
        using A = std::variant_alternative_t<Index, Variant>;
        // Shortened in the same way as in writing, so what was written can be named again here.
        const auto name = RecordFields<A>::name.substr(RecordFields<A>::name.rfind(':') + 1);
        if (name != wanted) {
            return false;
        }
        // Read into a value apart, so a failure leaves the variant as it was.
        A alternative{};
        result = read_value(json.begin().value(), alternative, arena);
        if (result) {
            out = std::move(alternative);
        }
        // True means that the name matched, even if the reading failed: it stops the search and
        // keeps the alternative's own error as the answer.
        return true;
    };
    (void)(try_one(std::integral_constant<std::size_t, I>{}) || ...);
    return result;
}

// A value that the cache columns' own reader gave.
template <class T>
ReadResult read_with(expected<T, JsonError> read, T& out, std::string_view what) {
    // The reader's message is prefixed with what was being read, in the same form as a field's
    // name is.
    if (!read) {
        return unexpected(std::string(what) + ": " + read.error().message);
    }
    out = std::move(*read);
    return {};
}

// Mirrors the order of the writing chain, with fewer types: maps, results, shared texts and
// enumerations other than `RedPacketKind` have no case here, and a request field of such a type
// stops the build.
template <class T>
ReadResult read_value(const JsonValue& json, T& out, ReadArena& arena) {
    if constexpr (std::same_as<T, bool>) {
        if (!json.is_boolean()) {
            return unexpected(std::string("true or false"));
        }
        out = json.get<bool>();
        return {};
    } else if constexpr (std::is_integral_v<T>) {
        // Checked in the number's own stored form, before the cast could wrap it. For an 8-bit
        // unsigned field 255 passes, 256 is above the maximum and -1 is refused because the type
        // has no sign; for a signed one -128 to 127 pass. A number with a fraction part, even 1.0,
        // is not stored as an integer and is refused.
        const bool fits =
            (json.is_number_unsigned() &&
             json.get<std::uint64_t>() <=
                 static_cast<std::uint64_t>(std::numeric_limits<T>::max())) ||
            (std::is_signed_v<T> && json.is_number_integer() && !json.is_number_unsigned() &&
             json.get<std::int64_t>() >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
             json.get<std::int64_t>() <= static_cast<std::int64_t>(std::numeric_limits<T>::max()));
        if (!fits) {
            return unexpected(std::string("a whole number in range"));
        }
        out = json.is_number_unsigned() ? static_cast<T>(json.get<std::uint64_t>())
                                        : static_cast<T>(json.get<std::int64_t>());
        return {};
    } else if constexpr (std::same_as<T, std::string>) {
        if (!json.is_string()) {
            return unexpected(std::string("a text"));
        }
        out = json.get<std::string>();
        return {};
    } else if constexpr (std::same_as<T, std::string_view>) {
        std::string text;
        if (auto read = read_value(json, text, arena); !read) {
            return read;
        }
        // The view must point at the arena's string, because the local one ends with this block.
        // It stays valid as long as that string is neither moved nor destroyed, so the arena's
        // container must not relocate its texts as it grows.
        out = arena.views.emplace_back(std::move(text));
        return {};
    } else if constexpr (std::same_as<T, std::weak_ptr<const std::string>>) {
        std::string text;
        if (auto read = read_value(json, text, arena); !read) {
            return read;
        }
        auto held = std::make_shared<const std::string>(std::move(text));
        out = held;
        // The arena takes the owning pointer; without it the weak one would have expired on
        // return.
        arena.weakly_held.push_back(std::move(held));
        return {};
    } else if constexpr (std::same_as<T, core::RedPacketKind>) {
        std::uint8_t number = 0;
        // Checked before the cast, which would accept other numbers as well. A wrong type and a
        // wrong number get the same answer.
        if (auto read = read_value(json, number, arena); !read || number > 1) {
            return unexpected(std::string("0 or 1"));
        }
        out = static_cast<core::RedPacketKind>(number);
        return {};
    } else if constexpr (std::same_as<T, Bytes> || std::same_as<T, core::ContentDigest>) {
        if (!json.is_string()) {
            return unexpected(std::string("Base64 bytes"));
        }
        auto bytes = base64_decode(json.get<std::string>());
        if (!bytes) {
            return unexpected(std::string("Base64 bytes"));
        }
        if constexpr (std::same_as<T, Bytes>) {
            out = std::move(*bytes);
        } else {
            // The digest has a fixed size: a longer input would be copied past its end, and a
            // shorter one would leave old bytes in the rest.
            if (bytes->size() != out.size()) {
                return unexpected(std::string("Base64 of 32 bytes"));
            }
            std::copy(bytes->begin(), bytes->end(), out.begin());
        }
        return {};
    } else if constexpr (std::same_as<T, ConversationKey>) {
        // Stricter than a record: with exactly two members and both names present, an extra member
        // is refused and not passed over.
        if (!json.is_object() || json.size() != 2 || !json.contains("id") ||
            !json.contains("kind")) {
            return unexpected(std::string(R"({"id": TEXT, "kind": 1|2})"));
        }
        std::string id;
        std::uint8_t kind = 0;
        // The kind is compared after both reads have succeeded, and the key is assigned after
        // that, so a bad object leaves `out` untouched.
        if (!read_value(json["id"], id, arena) || !read_value(json["kind"], kind, arena) ||
            (kind != kPersonConversation && kind != kGroupConversation)) {
            return unexpected(std::string(R"({"id": TEXT, "kind": 1|2})"));
        }
        out = ConversationKey{std::move(id), kind};
        return {};
    } else if constexpr (std::same_as<T, MessageDetail>) {
        return read_with(message_detail_from_value(json), out, "a message detail");
    } else if constexpr (std::same_as<T, BotKeyboardRows>) {
        return read_with(bot_keyboard_from_value(json), out, "bot keyboard rows");
    } else if constexpr (ReplySlot<T>::value) {
        // Since a missing member reads as null, a request can leave its reply slot out altogether.
        if (!json.is_null()) {
            return unexpected(std::string("null (a reply slot)"));
        }
        // Keeps the first half of a fresh pair; the other half is destroyed at the end of this
        // statement, so nobody waits for the answer.
        out = std::move(core::bounded<typename ReplySlot<T>::Answer>(1).first);
        return {};
    } else if constexpr (kIsOptional<T>) {
        if (json.is_null()) {
            out.reset();
            return {};
        }
        // Read apart from `out`, so a bad value leaves the optional as it was.
        auto value = blank_value<typename T::value_type>();
        if (auto read = read_value(json, value, arena); !read) {
            return read;
        }
        out = std::move(value);
        return {};
    } else if constexpr (kIsVector<T>) {
        if (!json.is_array()) {
            return unexpected(std::string("an array"));
        }
        // The old items go first, so a failure leaves the items read before the bad one and not
        // the former list.
        out.clear();
        for (std::size_t i = 0; i < json.size(); ++i) {
            auto item = blank_value<typename T::value_type>();
            if (auto read = read_value(json[i], item, arena); !read) {
                return unexpected("item " + std::to_string(i) + ": " + read.error());
            }
            out.push_back(std::move(item));
        }
        return {};
    } else if constexpr (kIsVariant<T>) {
        // The sequence runs from 0 to one less than the number of alternatives, so each of them
        // can be tried.
        return read_alternative(json, out, arena,
                                std::make_index_sequence<std::variant_size_v<T>>{});
    } else if constexpr (Record<T>) {
        return read_fields_object(json, out, RecordFields<T>::list, arena);
    } else {
        static_assert(kAlwaysFalse<T>, "no JSON reading for this field type");
    }
}

}  // namespace mirvok::probe
