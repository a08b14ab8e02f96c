/*
 * Turns JSON records into presence entries, login devices, a sort order and total counts, and
 * adapts an error text and a cursor row. Most numeric members pass through one integer reader that
 * yields nullopt for other types, so a mistyped member fails a comparison, takes a default or
 * drops the record.
 */
#include "mirvok-core/response_readers.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "mirvok-core/payload/json_fields.hpp"
#include "mirvok-core/text_boundary.hpp"

namespace mirvok::core {
namespace {

using payload::json_as_u64;
using payload::json_member_or_null;
using payload::json_string_field;

// The JSON type must be integer: 1.0, "1" and true all give nullopt, so a test such as `== 1` is
// false for them.
std::optional<std::uint64_t> integer_member(const JsonValue& record, std::string_view key) {
    const JsonValue& m = json_member_or_null(record, key);
    return m.is_number_integer() ? json_as_u64(m) : std::nullopt;
}

}  // namespace

bool record_marked_deleted(const JsonValue& record) {
    return integer_member(record, "is_deleted") == 1;
}

void parse_contact_presence(PresenceMap& presence, const JsonValue& record) {
    std::string uid = json_string_field(record, "uid");
    // A deleted record is skipped rather than applied as a removal: an entry already in the map
    // stays.
    if (uid.empty() || record_marked_deleted(record)) {
        return;
    }
    ContactPresence contact;
    contact.uid = uid;
    if (integer_member(record, "online") == 1) {
        contact.online = true;
    } else {
        const auto since = integer_member(record, "last_offline");
        // An offline contact without a time from 1 to the limit returns before the insert, leaving
        // any earlier entry for this uid untouched.
        if (!since || *since < 1 || *since > kLastOfflineLimit) {
            return;
        }
        contact.last_offline = static_cast<std::int64_t>(*since);
    }
    presence.insert_or_assign(std::move(uid), std::move(contact));
}

std::optional<LoginDevice> parse_login_device(std::string_view own_device_id,
                                              const JsonValue& record) {
    LoginDevice device;
    device.device_id = json_string_field(record, "device_id");
    if (device.device_id.empty()) {
        return std::nullopt;
    }
    device.device_name = json_string_field(record, "device_name");
    if (device.device_name.ends_with(kThisDeviceSuffix)) {
        device.device_name.resize(device.device_name.size() - kThisDeviceSuffix.size());
    }
    device.device_model = json_string_field(record, "device_model");
    device.last_login = json_string_field(record, "last_login");
    device.is_current = device.device_id == own_device_id;
    const JsonValue& revoke = json_member_or_null(record, "can_revoke_session");
    // Only a JSON true grants this; 1 or "true" leaves it false.
    device.can_revoke = revoke.is_boolean() && revoke.get<bool>();
    return device;
}

void sort_by_timestamp_desc(std::vector<const JsonValue*>& records) {
    const auto timestamp = [](const JsonValue* record) {
        return integer_member(*record, "timestamp").value_or(0);
    };
    // Records without a usable timestamp count as 0 and sink to the end; the stable sort keeps the
    // incoming order among equals.
    std::ranges::stable_sort(records, [&](const JsonValue* a, const JsonValue* b) {
        return timestamp(a) > timestamp(b);
    });
}

std::optional<std::uint64_t> read_total_count(std::optional<std::uint64_t> earlier,
                                              const JsonValue& record) {
    // A count already known wins, even 0, and the record is not read.
    if (earlier) {
        return earlier;
    }
    constexpr std::uint64_t kLimit = 4'294'967'295;
    const JsonValue& total = json_member_or_null(record, "totalCount");
    if (total.is_number_unsigned()) {
        const auto value = total.get<std::uint64_t>();
        return value <= kLimit ? std::optional(value) : std::nullopt;
    }
    if (total.is_number_float()) {
        const double value = total.get<double>();
        // 12.0 gives 12, while 12.5 and NaN give nullopt. The range is checked before the cast,
        // which is undefined for values that do not fit.
        if (value >= 0 && value <= static_cast<double>(kLimit) && std::trunc(value) == value) {
            return static_cast<std::uint64_t>(value);
        }
    }
    return std::nullopt;
}

std::string network_error_text(std::string text) {
    if (text.starts_with(kNetworkRequestFailedPrefix)) {
        return std::string(kServerUnreachableText);
    }
    return text;
}

// `slot` must point to a live ProjectedCursor, as the cast is unchecked; each call overwrites it,
// so the last row remains.
void projected_cursor_row(std::int64_t sync_version, const char* cursor, void* slot) {
    auto& projected = *static_cast<ProjectedCursor*>(slot);
    projected.sync_version = sync_version;
    projected.cursor = string_from_c_string(cursor);
}

}  // namespace mirvok::core
