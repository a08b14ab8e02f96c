// The conversation snapshot: the service's conversation list in the snapshot columns of
// `conversations`, its sync versions and the projected cursor.
//
// - `write_conversation_snapshot` checks every item first (1), then takes every listed
//   conversation out of the snapshot (unread 0) and lists the given items at positions 0..n-1
//   with their unread counts; listed rows keep their last message, marks and sync version, new
//   ones start with an empty summary. With `own_transaction` it commits or rolls back itself;
//   otherwise its caller does.
// - Sync versions only grow; values of 0 or less are none.
// - The cursor names, in byte order of id and then type, each snapshot conversation that holds
//   messages as "id:type:highest_seq", joined by '|'; ids with ':' or '|' stay out of the text
//   but their sync version still counts towards the highest.
// Reads collect every row before returning; nothing on failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/channel_key.hpp"
#include "tazu_client.h"

namespace qv::im::store {

class Database;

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

tazu_err write_conversation_snapshot(Database& database, const tazu_snapshot_item* items,
                                     std::int32_t count, bool own_transaction,
                                     const std::int64_t* timestamps);
// Raises the sync version of item j's conversation to versions[j] where that is above 0.
bool raise_sync_versions(Database& database, const tazu_snapshot_item* items,
                         const std::int64_t* versions, std::int32_t count);
// unread >= 0 sets a snapshot entry's count (6 when the conversation is not listed); -1 takes it
// out of the snapshot.
tazu_err update_snapshot_unread(Database& database, ChannelKey channel, std::int64_t unread);

std::optional<std::vector<SnapshotEntry>> read_snapshot(const Database& database);
std::optional<ProjectedCursor> projected_cursor(const Database& database);

}  // namespace qv::im::store
