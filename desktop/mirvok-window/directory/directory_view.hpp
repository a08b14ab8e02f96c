// What the contacts pane lists and in which order, without widgets: the query, the matching
// entries with their sort keys, the counted sections and the presence and state texts.
//
// `match_directory` walks the stored directory once: it lower-cases each considered name once
// (full Unicode case mapping), keeps persons only off page 0, keeps a name that holds the query
// (bytes of UTF-8), and builds the entry's key (kind, presence, lower-cased name, position);
// presence counts only on page 0 with the last-online order on, for a person the map knows. The
// stable sort puts persons before groups, then entries with presence before those without,
// online before offline, the later last-offline time first, then the names byte by byte (a prefix
// first), then the stored position. `directory_items` turns the sorted matches into the list's
// items: a header before the first person and before the first group, unless compact.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mirvok-core/records/directory.hpp"

namespace mirvok::window {

namespace directory_pages {
inline constexpr std::uint8_t kContacts = 0;
inline constexpr std::uint8_t kAddFriend = 1;
inline constexpr std::uint8_t kCreateGroup = 2;
inline constexpr std::uint8_t kFriendRequests = 3;
inline constexpr std::uint8_t kBlacklist = 4;
}  // namespace directory_pages

inline constexpr std::string_view kPersonsHeader = "联系人";
inline constexpr std::string_view kGroupsHeader = "群聊";
inline constexpr std::string_view kOnlineText = "在线";
inline constexpr std::string_view kLastOnlinePrefix = "最近上线于 ";
inline constexpr std::string_view kNoPresenceText = "暂无上线记录";
inline constexpr std::string_view kNoEntriesText = "暂无联系人或群聊";
inline constexpr std::string_view kNoMatchingEntriesText = "没有匹配的联系人或群聊";
inline constexpr std::string_view kDirectoryLoadingText = "正在加载通讯录…";
inline constexpr std::string_view kDirectoryFailedText = "通讯录刷新失败";
inline constexpr std::string_view kRetryText = "重试";

// The filter input's text trimmed of Unicode white space and lower-cased, in UTF-8.
std::string directory_query(const QString& input);

struct PresenceKey {
    bool online = false;
    std::int64_t last_offline = 0;
    bool operator==(const PresenceKey&) const = default;
};

struct DirectorySortKey {
    std::uint8_t kind = 0;
    std::optional<PresenceKey> presence;
    std::string name;  // lower-cased
    std::uint32_t position = 0;
};

// Whether `a` goes before `b`.
bool directory_key_before(const DirectorySortKey& a, const DirectorySortKey& b);

struct DirectoryMatches {
    // Positions in the stored directory, in display order.
    std::vector<std::uint32_t> positions;
    std::size_t person_count = 0;
    std::size_t group_count = 0;
    bool empty() const { return positions.empty(); }
};

struct MatchRules {
    std::uint8_t page = directory_pages::kContacts;
    std::string_view query;  // as `directory_query` gives it
    bool last_online_sort = false;
};

DirectoryMatches match_directory(
    std::span<const core::DirectoryEntry> entries,
    const std::unordered_map<std::string, core::ContactPresence>& presence,
    const MatchRules& rules);

// One item of the list: a section header (the kind it heads and the count) or an entry.
struct DirectoryItem {
    bool header = false;
    std::uint8_t kind = 0;       // header: 1 persons, 2 groups
    std::size_t count = 0;       // header
    std::uint32_t position = 0;  // entry: its stored position
    bool operator==(const DirectoryItem&) const = default;
};

std::vector<DirectoryItem> directory_items(std::span<const core::DirectoryEntry> entries,
                                           const DirectoryMatches& matches, bool compact);

// The row's second line on page 0: "在线", "最近上线于 " and the local "%Y/%m/%d %H:%M", or
// "暂无上线记录" for a person without a record while the last-online order is on; none otherwise
// and for a time outside the calendar.
std::optional<std::string> presence_text(const core::ContactPresence* presence,
                                         bool last_online_sort);

// What page 0 shows above its rows.
enum class DirectoryStateLine : std::uint8_t { None, NoEntries, NoMatch, Loading, Failed };
DirectoryStateLine directory_state_line(std::uint8_t load_state, bool any_match, bool query_empty,
                                        bool compact);

// The entry key text of element ids: the kind in decimal, a colon, the id ("1:u7").
QString directory_key_text(const ConversationKey& key);

}  // namespace mirvok::window
