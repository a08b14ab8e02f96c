#include "mirvok-core/directory/directory.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "mirvok-core/http/sign_in.hpp"
#include "mirvok-core/payload/json_fields.hpp"
#include "mirvok-core/response_readers.hpp"

namespace mirvok::core {
namespace {

using payload::json_as_u64;
using payload::json_member_or_null;
using payload::json_string_field;

bool member_is_integer(const JsonValue& record, std::string_view key, std::uint64_t value) {
    const JsonValue& m = json_member_or_null(record, key);
    return m.is_number_integer() && json_as_u64(m) == value;
}

}  // namespace

std::optional<DirectoryEntry> read_directory_entry(const JsonValue& record,
                                                   std::string_view id_member, std::uint8_t kind) {
    std::string id = json_string_field(record, id_member);
    if (id.empty() || record_marked_deleted(record)) {
        return std::nullopt;
    }
    std::string name = json_string_field(record, "name");
    std::string remark = json_string_field(record, "remark");
    DirectoryEntry entry;
    if (!remark.empty()) {
        entry.name = remark;
        if (kind == 1) {
            entry.remark = std::move(remark);
        }
    } else {
        entry.name = name.empty() ? id : std::move(name);
    }
    entry.key = ConversationKey{std::move(id), kind};
    const JsonValue& mute = json_member_or_null(record, "forbidden_expir_time");
    entry.mute_until = mute.is_number_integer() ? json_as_u64(mute).value_or(0) : 0;
    entry.suspended = member_is_integer(record, "status", 2);
    entry.is_robot = member_is_integer(record, "robot", 1);
    entry.role = member_is_integer(record, "role", 2)   ? kGroupRoleAdministrator
                 : member_is_integer(record, "role", 1) ? kGroupRoleOwner
                                                        : kGroupRoleMember;
    return entry;
}

void merge_directory_entries(MemberList& list, std::vector<DirectoryEntry> entries) {
    for (DirectoryEntry& entry : entries) {
        const auto [it, fresh] = list.index.try_emplace(entry.key.channel_id, list.entries.size());
        if (fresh) {
            list.entries.push_back(std::move(entry));
        } else {
            list.entries[it->second] = std::move(entry);
        }
    }
}

void apply_member_sync_page(MemberMap& members, std::span<const JsonValue> records) {
    for (const JsonValue& record : records) {
        if (record_marked_deleted(record)) {
            members.erase(json_string_field(record, "uid"));
            continue;
        }
        if (auto entry = read_directory_entry(record, "uid", 1)) {
            std::string uid = entry->key.channel_id;
            members.insert_or_assign(std::move(uid), std::move(*entry));
        }
    }
}

std::optional<FriendRequest> read_friend_request(const JsonValue& record) {
    FriendRequest request;
    request.to_uid = json_string_field(record, "to_uid");
    if (request.to_uid.empty()) {
        return std::nullopt;
    }
    request.to_name = json_string_field(record, "to_name");
    request.remark = json_string_field(record, "remark");
    request.token = json_string_field(record, "token");
    const JsonValue& status = json_member_or_null(record, "status");
    request.status = status.is_number_integer() ? json_as_u64(status).value_or(0) : 0;
    return request;
}

std::vector<std::string> read_invited_names(std::span<const JsonValue> items) {
    std::vector<std::string> names;
    names.reserve(items.size());
    for (const JsonValue& item : items) {
        std::string name = json_string_field(item, "name");
        names.push_back(name.empty() ? json_string_field(item, "uid") : std::move(name));
    }
    return names;
}

expected<JsonValue, std::string> sync_friends(ApiClient& client, const FriendSyncClock& now) {
    const auto start = now();
    std::uint64_t version = 0;
    std::vector<JsonValue> collected;
    for (;;) {
        if (now() - start >= kFriendSyncBudget) {
            return unexpected(std::string(kFriendSyncTimeoutText));
        }
        auto page =
            request_json_value(client,
                               "friend/sync?version=" + std::to_string(version) +
                                   "&api_version=1&limit=" + std::to_string(kFriendSyncPageSize),
                               std::nullopt, kDefaultRequestTimeoutMs);
        if (!page) {
            return unexpected(std::move(page.error()));
        }
        if (!page->is_array()) {
            return unexpected(std::string(kDirectoryFormatText));
        }
        const bool last = page->size() < kFriendSyncPageSize;
        if (!last) {
            const JsonValue& next = json_member_or_null(page->back(), "version");
            const auto next_version = next.is_number_integer() ? json_as_u64(next) : std::nullopt;
            if (!next_version || *next_version <= version) {
                return unexpected(std::string(kFriendCursorStuckText));
            }
            version = *next_version;
        }
        for (JsonValue& record : *page) {
            collected.push_back(std::move(record));
        }
        if (last) {
            break;
        }
    }
    // The newest record of each friend decides; a deleted one hides the older ones too.
    std::unordered_set<std::string> met;
    std::vector<bool> kept(collected.size(), false);
    for (std::size_t i = collected.size(); i-- > 0;) {
        std::string uid = json_string_field(collected[i], "uid");
        if (uid.empty() || !met.insert(std::move(uid)).second) {
            continue;
        }
        kept[i] = !record_marked_deleted(collected[i]);
    }
    JsonValue friends = JsonValue::array();
    for (std::size_t i = 0; i < collected.size(); ++i) {
        if (kept[i]) {
            friends.push_back(std::move(collected[i]));
        }
    }
    return friends;
}

}  // namespace mirvok::core
