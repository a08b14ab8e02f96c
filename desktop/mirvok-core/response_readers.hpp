// Small readers that turn service records into program values: whether a record is marked
// deleted, contact presence, signed-in devices, the order of synchronised conversations, a red
// packet's total count and the text of a failed device request; and the row callback through
// which the store hands over its projected conversation cursor. None of them fails: an unreadable
// record gives nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mirvok-core/records/directory.hpp"
#include "mirvok-core/records/sign_in.hpp"
#include "mirvok/json_text.hpp"

namespace mirvok::core {

inline constexpr std::string_view kNetworkRequestFailedPrefix = "网络请求失败：";
inline constexpr std::string_view kServerUnreachableText = "暂时无法连接服务器，请检查网络后重试";
inline constexpr std::string_view kThisDeviceSuffix = "（本机）";
// The last second of the year 9999.
inline constexpr std::uint64_t kLastOfflineLimit = 253'402'300'799;

// "is_deleted" is exactly the JSON integer 1.
bool record_marked_deleted(const JsonValue& record);

using PresenceMap = std::unordered_map<std::string, ContactPresence>;

// Puts the presence of a record with a non-empty "uid", not marked deleted, into `presence`:
// online when "online" is the integer 1, else offline since "last_offline" when that is an
// integer from 1 to the limit; any other record puts nothing. A later record replaces.
void parse_contact_presence(PresenceMap& presence, const JsonValue& record);

// A device with a non-empty "device_id"; one trailing "（本机）" is cut from its name.
std::optional<LoginDevice> parse_login_device(std::string_view own_device_id,
                                              const JsonValue& record);

// Stable, largest "timestamp" first; one that is no unsigned integer counts as 0.
void sort_by_timestamp_desc(std::vector<const JsonValue*>& records);

// `earlier` when given, else "totalCount" when it is a whole number from 0 to 2^32 - 1 (2.0
// counts; 2.5 and -1 do not).
std::optional<std::uint64_t> read_total_count(std::optional<std::uint64_t> earlier,
                                              const JsonValue& record);

// A failure on the way to the service reads as "暂时无法连接服务器，请检查网络后重试".
std::string network_error_text(std::string text);

// The store's projected conversation cursor: the last row it delivered.
struct ProjectedCursor {
    std::int64_t sync_version = 0;
    std::string cursor;
};
// The store's row callback; `slot` is a `ProjectedCursor*`, `cursor` may be null.
void projected_cursor_row(std::int64_t sync_version, const char* cursor, void* slot);

}  // namespace mirvok::core
