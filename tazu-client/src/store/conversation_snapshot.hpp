// The conversation snapshot: the service's conversation list in the snapshot columns of
// `conversations`, its sync versions and the projected cursor.
//
// - `write_conversation_snapshot` checks every item first (1), then takes every listed
//   conversation out of the snapshot (unread 0) and lists the given items at positions 0..n-1
//   with their unread counts; listed rows keep their last message, marks and sync version, new
//   ones start with an empty summary. An entry already listed with the same values is not
//   written again, so the cost follows the entries that changed. It writes under a savepoint,
//   inside the caller's transaction when there is one, and leaves nothing when a write fails.
// - Sync versions only grow; values of 0 or less are none.
// - The cursor names, in byte order of id and then type, each snapshot conversation that holds
//   messages as "id:type:highest_seq", joined by '|'; ids with ':' or '|' stay out of the text
//   but their sync version still counts towards the highest.
// Reads collect every row before returning; nothing on failure.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/channel_key.hpp"
#include "store/result.hpp"

namespace qv::im::store {

class Database;

// One item of the service's list as written: a channel, an unread count of 0 or more, pinned and
// muted 0 or 1, a time of 0 or more, and a sync version (0 or less: none).
struct SnapshotItem {
    ChannelKey channel;
    std::string_view title;
    std::string_view preview;
    std::int64_t unread = 0;
    std::uint8_t pinned = 0;
    std::uint8_t muted = 0;
    std::int64_t timestamp = 0;
    std::int64_t sync_version = 0;
};

struct SnapshotEntry {
    std::string channel_id;
    std::uint8_t channel_type = 1;
    std::string title;
    std::string preview;
    std::int64_t unread = 0;
    bool pinned = false;
    bool muted = false;
    std::int64_t timestamp = 0;
};

struct ProjectedCursor {
    std::int64_t sync_version = 0;
    std::string text;
};

// invalid_argument for a bad item or a channel listed twice, nothing written.
Result<> write_conversation_snapshot(Database& database, std::span<const SnapshotItem> items);
// Raises each item's conversation's sync version to the item's where that is above 0.
bool raise_sync_versions(Database& database, std::span<const SnapshotItem> items);
// unread >= 0 sets a snapshot entry's count (not_found when the conversation is not listed); -1
// takes it out of the snapshot.
Result<> update_snapshot_unread(Database& database, ChannelKey channel, std::int64_t unread);

std::optional<std::vector<SnapshotEntry>> read_snapshot(const Database& database);
std::optional<ProjectedCursor> projected_cursor(const Database& database);

}  // namespace qv::im::store
