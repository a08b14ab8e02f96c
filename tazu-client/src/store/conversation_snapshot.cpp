/*
 * Mirrors the service's conversation list into the snapshot columns and reads it back as entries
 * or as a cursor. A non-NULL `snapshot_position` is what makes a conversation listed: writing sets
 * it to the item's index, taking out sets it to NULL, and each read filters on it. The full write
 * compares the stored list with the new one first, then touches only the rows that differ, under
 * one savepoint. Sync versions are raised separately and need the conversation rows to exist
 * already.
 */
#include "store/conversation_snapshot.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/content_protection.hpp"
#include "store/conversation_record.hpp"
#include "store/database.hpp"
#include "store/savepoint.hpp"
#include "store/statement.hpp"

namespace qv::im::store {
namespace {

bool is_flag(std::uint8_t value) {
    return value <= 1;
}

// The set holds views into the caller's items, which outlive the call. Id and type together form
// the key, so ("a", 1) and ("a", 2) may both be listed while a second ("a", 1) fails the whole
// list. Uniqueness matters later: `write_items` maps each key to one index.
bool valid_items(std::span<const SnapshotItem> items) {
    std::set<std::pair<std::string_view, std::uint8_t>> keys;
    for (const SnapshotItem& item : items) {
        if (item.channel.id.empty() || item.channel.type == 0 || item.unread < 0 ||
            !is_flag(item.pinned) || !is_flag(item.muted) || item.timestamp < 0 ||
            !keys.emplace(item.channel.id, item.channel.type).second) {
            return false;
        }
    }
    return true;
}

using ListedKey = std::pair<std::string, std::uint8_t>;

// Every listed conversation with what its entry holds, in one read.
constexpr std::string_view kListed = R"sql(
SELECT channel_id, channel_type, snapshot_position, unread, snapshot_pinned, snapshot_muted,
       snapshot_timestamp, snapshot_title, snapshot_preview
  FROM conversations WHERE snapshot_position IS NOT NULL;)sql";

// Whether the row's stored text reads as `text`; its type is read before its bytes, whose
// reading may convert it.
bool column_text_is(const Statement& row, int column, SealedTexts* texts, std::string_view text) {
    const int type = row.column_type(column);
    return sealed_text_is(texts, type, row.column_blob_in_place(column), text);
}

// Whether the listed row is at `position` with exactly the item's values; a stored text that
// does not open counts as different, so that the write replaces it.
bool listed_as(const Statement& row, const SnapshotItem& item, std::int32_t position,
               SealedTexts* texts) {
    // SQLite reads a NULL integer column as 0, which would pass for a real 0 in the comparison
    // below, so a NULL counts as different and the row is rewritten.
    for (int column = 2; column <= 6; ++column) {
        if (row.column_is_null(column)) {
            return false;
        }
    }
    // The count is compared after clamping because that is the form stored: an item with
    // 3000000000 sits in the row as 2147483647, and comparing the raw value would rewrite it on
    // every call. The numbers come first so that sealed texts are looked at only when everything
    // else matches.
    return row.column_int64(2) == position && row.column_int64(3) == clamp_unread(item.unread) &&
           row.column_int64(4) == item.pinned && row.column_int64(5) == item.muted &&
           row.column_int64(6) == item.timestamp && column_text_is(row, 7, texts, item.title) &&
           column_text_is(row, 8, texts, item.preview);
}

// Rows already listed with an item's values are left as they are, so a list that changed in one
// entry seals and writes that entry alone; the rows end as a rewrite of every entry leaves them.
// The listed rows are read once and compared with the items in memory.
bool write_items(Database& database, std::span<const SnapshotItem> items) {
    // Keys are views into `items`, and each value is the item's index, which is also its position
    // in the snapshot.
    std::map<std::pair<std::string_view, std::uint8_t>, std::size_t> item_at;
    for (std::size_t i = 0; i < items.size(); ++i) {
        item_at.emplace(std::pair(items[i].channel.id, items[i].channel.type), i);
    }
    // Channels that are not listed yet never get their flag set, so they stay false and are
    // written below.
    std::vector<bool> unchanged(items.size(), false);
    std::vector<ListedKey> unlisted;
    {
        // The inner scope ends this read before the writes to the same table start; rows changed
        // under an open SELECT may or may not show up in it.
        auto listed = Statement::prepare(database, kListed);
        if (!listed) {
            return false;
        }
        while (listed->step() == SQLITE_ROW) {
            ListedKey key(listed->column_text(0), static_cast<std::uint8_t>(listed->column_int(1)));
            const auto found = item_at.find(std::pair(std::string_view(key.first), key.second));
            if (found == item_at.end()) {
                unlisted.push_back(std::move(key));
            } else {
                // Position is part of the comparison. If only B's title changes in A, B, C, one
                // row is written; if a new entry goes in front, all three move by one and are
                // written again.
                unchanged[found->second] =
                    listed_as(*listed, items[found->second],
                              static_cast<std::int32_t>(found->second), database.sealed_texts());
            }
        }
        // The loop also ends on an error. Going on with a partial read would leave conversations
        // listed that should have been taken out.
        if (!listed->done()) {
            return false;
        }
    }
    // One statement, reset per item.
    auto upsert = Statement::prepare(database, R"sql(
INSERT INTO conversations (channel_id, channel_type, unread, last_client_msg_no, last_message_seq,
                           last_timestamp, last_content_json, snapshot_position, snapshot_title,
                           snapshot_preview, snapshot_pinned, snapshot_muted, snapshot_timestamp)
VALUES (?1, ?2, ?3, '', 0, 0, qv_encode_content(''), ?4, qv_encode_content(?5),
        qv_encode_content(?6), ?7, ?8, ?9)
ON CONFLICT (channel_id, channel_type) DO UPDATE SET
    unread = excluded.unread, snapshot_position = excluded.snapshot_position,
    snapshot_title = excluded.snapshot_title, snapshot_preview = excluded.snapshot_preview,
    snapshot_pinned = excluded.snapshot_pinned, snapshot_muted = excluded.snapshot_muted,
    snapshot_timestamp = excluded.snapshot_timestamp;)sql");
    if (!upsert) {
        return false;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (unchanged[i]) {
            continue;
        }
        const SnapshotItem& item = items[i];
        // SQLite rejects new bindings on a statement that has run and was not reset.
        upsert->reset();
        if (!bind_channel(*upsert, item.channel) ||
            !upsert->bind_int(3, clamp_unread(item.unread)) ||
            !upsert->bind_int(4, static_cast<std::int32_t>(i)) ||
            !upsert->bind_text(5, item.title) || !upsert->bind_text(6, item.preview) ||
            !upsert->bind_int(7, item.pinned) || !upsert->bind_int(8, item.muted) ||
            !upsert->bind_int64(9, item.timestamp) || !upsert->run()) {
            return false;
        }
    }
    auto take_out = Statement::prepare(database, R"sql(
UPDATE conversations SET
    unread = 0, snapshot_position = NULL, snapshot_title = NULL, snapshot_preview = NULL,
    snapshot_pinned = 0, snapshot_muted = 0, snapshot_timestamp = 0
 WHERE channel_id = ?1 AND channel_type = ?2;)sql");
    if (!take_out) {
        return false;
    }
    // These keys matched no item, so this pass and the one above never touch the same row.
    for (const auto& [id, type] : unlisted) {
        take_out->reset();
        if (!bind_channel(*take_out, ChannelKey{id, type}) || !take_out->run()) {
            return false;
        }
    }
    return true;
}

}  // namespace

// An empty list is valid and takes every conversation out. The savepoint is released only after
// all writes succeeded; any failure returns with it unreleased.
Result<> write_conversation_snapshot(Database& database, std::span<const SnapshotItem> items) {
    if (!valid_items(items)) {
        return failure(Failure::invalid_argument);
    }
    Savepoint snapshot(database, "conversation_snapshot");
    if (!snapshot.active() || !write_items(database, items) || !snapshot.release()) {
        return failure(Failure::failed);
    }
    return {};
}

// With 40 stored, an item of 35 leaves 40 and one of 50 raises it. Items without a conversation
// row match nothing and still count as success. No savepoint is opened here, so versions raised
// before a failure stay unless the caller's transaction undoes them.
bool raise_sync_versions(Database& database, std::span<const SnapshotItem> items) {
    auto statement = Statement::prepare(database, R"sql(
UPDATE conversations SET sync_version = max(sync_version, ?3)
 WHERE channel_id = ?1 AND channel_type = ?2;)sql");
    if (!statement) {
        return false;
    }
    for (const SnapshotItem& item : items) {
        if (item.sync_version <= 0) {
            continue;
        }
        statement->reset();
        if (!bind_channel(*statement, item.channel) ||
            !statement->bind_int64(3, item.sync_version) || !statement->run()) {
            return false;
        }
    }
    return true;
}

// Taking out with -1 succeeds even when the conversation is not listed, so it can be repeated;
// setting a count reports not_found in that case.
Result<> update_snapshot_unread(Database& database, ChannelKey channel, std::int64_t unread) {
    if (unread == -1) {
        auto statement = Statement::prepare(database, R"sql(
UPDATE conversations SET
    unread = 0, snapshot_position = NULL, snapshot_title = NULL, snapshot_preview = NULL,
    snapshot_pinned = 0, snapshot_muted = 0
 WHERE channel_id = ?1 AND channel_type = ?2 AND snapshot_position IS NOT NULL;)sql");
        if (!statement || !bind_channel(*statement, channel) || !statement->run()) {
            return failure(Failure::failed);
        }
        return {};
    }
    auto statement = Statement::prepare(database, R"sql(
UPDATE conversations SET unread = ?3
 WHERE channel_id = ?1 AND channel_type = ?2 AND snapshot_position IS NOT NULL;)sql");
    if (!statement || !bind_channel(*statement, channel) ||
        !statement->bind_int(3, clamp_unread(unread)) || !statement->run()) {
        return failure(Failure::failed);
    }
    // The change count belongs to the connection's latest write, so it is read before anything
    // else runs. A row set to the count it already had is still counted as changed.
    if (sqlite3_changes(database.handle()) == 0) {
        return failure(Failure::not_found);
    }
    return {};
}

std::optional<std::vector<SnapshotEntry>> read_snapshot(const Database& database) {
    auto statement = Statement::prepare(database, R"sql(
SELECT channel_id, channel_type, qv_decode_content(snapshot_title),
       qv_decode_content(snapshot_preview), unread, snapshot_pinned, snapshot_muted,
       snapshot_timestamp
  FROM conversations WHERE snapshot_position IS NOT NULL ORDER BY snapshot_position;)sql");
    if (!statement) {
        return std::nullopt;
    }
    std::vector<SnapshotEntry> entries;
    while (statement->step() == SQLITE_ROW) {
        entries.push_back(SnapshotEntry{
            .channel_id = statement->column_text(0),
            .channel_type = static_cast<std::uint8_t>(statement->column_int(1)),
            .title = statement->column_text(2),
            .preview = statement->column_text(3),
            .unread = statement->column_int64(4),
            .pinned = statement->column_int64(5) != 0,
            .muted = statement->column_int64(6) != 0,
            .timestamp = statement->column_int64(7),
        });
    }
    // A read that broke off is dropped whole, so a shortened list is never taken for the real one.
    if (!statement->done()) {
        return std::nullopt;
    }
    return entries;
}

// Rows ("a", type 1, version 5, highest 12), ("b:c", 1, 9, 4) and ("d", 2, 3, no messages) give
// version 9 and the text "a:1:12".
std::optional<ProjectedCursor> projected_cursor(const Database& database) {
    // SQLite 3.40 has no ordered aggregate, so the text is joined here from an ordered query.
    auto statement = Statement::prepare(database, R"sql(
SELECT c.channel_id, c.channel_type, c.sync_version,
       (SELECT max(m.message_seq) FROM messages m
         WHERE m.channel_id = c.channel_id AND m.channel_type = c.channel_type)
  FROM conversations c
 WHERE c.snapshot_position IS NOT NULL
 ORDER BY c.channel_id, c.channel_type;)sql");
    if (!statement) {
        return std::nullopt;
    }
    ProjectedCursor cursor;
    while (statement->step() == SQLITE_ROW) {
        // Taken before the filter below, so conversations left out of the text still count. The
        // start value of 0 keeps negative versions out.
        cursor.sync_version = std::max(cursor.sync_version, statement->column_int64(2));
        const std::string id = statement->column_text(0);
        if (id.empty() || id.find_first_of(":|") != std::string::npos ||
            statement->column_is_null(3) || statement->column_int64(3) < 1) {
            continue;
        }
        // The separator depends on the text so far, not on the row number, so skipped rows leave
        // no stray '|'.
        if (!cursor.text.empty()) {
            cursor.text += '|';
        }
        cursor.text += id;
        cursor.text += ':';
        cursor.text += std::to_string(statement->column_int64(1));
        cursor.text += ':';
        cursor.text += std::to_string(statement->column_int64(3));
    }
    if (!statement->done()) {
        return std::nullopt;
    }
    return cursor;
}

}  // namespace qv::im::store
