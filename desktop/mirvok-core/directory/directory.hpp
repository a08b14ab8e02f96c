// Readers of the service's directory records (friends, groups, group members, blacklist, friend
// requests, invitations) and the paged friend synchronisation.
//
// One bad record never fails a list: a record without its id, or whose "is_deleted" is the JSON
// integer 1 (not "1", not true, not 1.5), is left out; a text member that is not a JSON string
// reads as the empty text.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mirvok-core/http/api_client.hpp"
#include "mirvok-core/records/directory.hpp"
#include "mirvok/json_text.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

inline constexpr std::string_view kFriendSyncTimeoutText = "好友列表同步超时，请重试";
inline constexpr std::string_view kDirectoryFormatText = "通讯录响应格式错误";
inline constexpr std::string_view kFriendCursorStuckText = "好友列表分页游标没有前进";

inline constexpr std::size_t kFriendSyncPageSize = 1000;
inline constexpr std::chrono::seconds kFriendSyncBudget{60};

// The entry of `record` whose id is the non-empty string at `id_member`, of `kind` (1 person,
// 2 group); none for a record without id or marked deleted.
std::optional<DirectoryEntry> read_directory_entry(const JsonValue& record,
                                                   std::string_view id_member, std::uint8_t kind);

// Members of full pages in the order their ids first arrived, each with its newest data.
struct MemberList {
    std::vector<DirectoryEntry> entries;
    std::unordered_map<std::string, std::size_t> index;  // id to position in `entries`
};
void merge_directory_entries(MemberList& list, std::vector<DirectoryEntry> entries);

// Members of the incremental synchronisation by user id.
using MemberMap = std::unordered_map<std::string, DirectoryEntry>;
// A deleted record removes the member under its "uid" (the empty id when it has none); any
// other readable record replaces the member.
void apply_member_sync_page(MemberMap& members, std::span<const JsonValue> records);

std::optional<FriendRequest> read_friend_request(const JsonValue& record);

// One text per element: its non-empty "name", else its string "uid", else "".
std::vector<std::string> read_invited_names(std::span<const JsonValue> items);

using FriendSyncClock = std::function<std::chrono::steady_clock::time_point()>;

// The whole friend list, fetched in pages of 1000 from version 0, as one array of the newest
// record per friend in arrival order (a friend whose newest record is deleted is absent). The
// 60-second budget is checked before each request on `now`.
expected<JsonValue, std::string> sync_friends(
    ApiClient& client, const FriendSyncClock& now = &std::chrono::steady_clock::now);

}  // namespace mirvok::core
