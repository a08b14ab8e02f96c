#include "store/conversation_snapshot.hpp"

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

#include "store/conversation_record.hpp"
#include "store/database.hpp"
#include "store/statement.hpp"
#include "store/transaction.hpp"

namespace qv::im::store {
namespace {

bool has_text(const char* text) {
    return text != nullptr && *text != '\0';
}

bool is_flag(std::uint8_t value) {
    return value <= 1;
}

bool valid_items(const tazu_snapshot_item* items, std::int32_t count,
                 const std::int64_t* timestamps) {
    std::set<std::pair<std::string_view, std::uint8_t>> keys;
    for (std::int32_t j = 0; j < count; ++j) {
        const tazu_snapshot_item& item = items[j];
        if (!has_text(item.channel_id) || item.channel_type == 0 || item.title == nullptr ||
            item.preview == nullptr || item.unread < 0 || !is_flag(item.pinned) ||
            !is_flag(item.muted) || (timestamps != nullptr && timestamps[j] < 0) ||
            !keys.emplace(item.channel_id, item.channel_type).second) {
            return false;
        }
    }
    return true;
}

bool write_items(Database& database, const tazu_snapshot_item* items, std::int32_t count,
                 const std::int64_t* timestamps) {
    if (!database.exec(R"sql(
UPDATE conversations SET
    unread = 0, snapshot_position = NULL, snapshot_title = NULL, snapshot_preview = NULL,
    snapshot_pinned = 0, snapshot_muted = 0, snapshot_timestamp = 0
 WHERE snapshot_position IS NOT NULL;)sql")) {
        return false;
    }
    // One statement, reset per item.
    auto statement = Statement::prepare(database, R"sql(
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
    if (!statement) {
        return false;
    }
    for (std::int32_t j = 0; j < count; ++j) {
        const tazu_snapshot_item& item = items[j];
        statement->reset();
        if (!statement->bind_text(1, item.channel_id) ||
            !statement->bind_int(2, item.channel_type) ||
            !statement->bind_int(3, clamp_unread(item.unread)) || !statement->bind_int(4, j) ||
            !statement->bind_text(5, item.title) || !statement->bind_text(6, item.preview) ||
            !statement->bind_int(7, item.pinned) || !statement->bind_int(8, item.muted) ||
            !statement->bind_int64(9, timestamps == nullptr ? 0 : timestamps[j]) ||
            !statement->run()) {
            return false;
        }
    }
    return true;
}

}  // namespace

tazu_err write_conversation_snapshot(Database& database, const tazu_snapshot_item* items,
                                     std::int32_t count, bool own_transaction,
                                     const std::int64_t* timestamps) {
    if (count < 0 || (count > 0 && items == nullptr) || !valid_items(items, count, timestamps)) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    if (!own_transaction) {
        return write_items(database, items, count, timestamps) ? TAZU_OK : TAZU_ERR_FAILED;
    }
    ImmediateTransaction transaction(database);
    if (!transaction.active() || !write_items(database, items, count, timestamps) ||
        !transaction.commit()) {
        return TAZU_ERR_FAILED;
    }
    return TAZU_OK;
}

bool raise_sync_versions(Database& database, const tazu_snapshot_item* items,
                         const std::int64_t* versions, std::int32_t count) {
    auto statement = Statement::prepare(database, R"sql(
UPDATE conversations SET sync_version = max(sync_version, ?3)
 WHERE channel_id = ?1 AND channel_type = ?2;)sql");
    if (!statement) {
        return false;
    }
    for (std::int32_t j = 0; j < count; ++j) {
        if (versions[j] <= 0) {
            continue;
        }
        statement->reset();
        if (!bind_channel(*statement, {items[j].channel_id, items[j].channel_type}) ||
            !statement->bind_int64(3, versions[j]) || !statement->run()) {
            return false;
        }
    }
    return true;
}

tazu_err update_snapshot_unread(Database& database, ChannelKey channel, std::int64_t unread) {
    if (unread == -1) {
        auto statement = Statement::prepare(database, R"sql(
UPDATE conversations SET
    unread = 0, snapshot_position = NULL, snapshot_title = NULL, snapshot_preview = NULL,
    snapshot_pinned = 0, snapshot_muted = 0
 WHERE channel_id = ?1 AND channel_type = ?2 AND snapshot_position IS NOT NULL;)sql");
        return statement && bind_channel(*statement, channel) && statement->run() ? TAZU_OK
                                                                                  : TAZU_ERR_FAILED;
    }
    auto statement = Statement::prepare(database, R"sql(
UPDATE conversations SET unread = ?3
 WHERE channel_id = ?1 AND channel_type = ?2 AND snapshot_position IS NOT NULL;)sql");
    if (!statement || !bind_channel(*statement, channel) ||
        !statement->bind_int(3, clamp_unread(unread)) || !statement->run()) {
        return TAZU_ERR_FAILED;
    }
    return sqlite3_changes(database.handle()) > 0 ? TAZU_OK : TAZU_ERR_NOT_FOUND;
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
    if (!statement->done()) {
        return std::nullopt;
    }
    return entries;
}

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
        cursor.sync_version = std::max(cursor.sync_version, statement->column_int64(2));
        const std::string id = statement->column_text(0);
        if (id.empty() || id.find_first_of(":|") != std::string::npos ||
            statement->column_is_null(3) || statement->column_int64(3) < 1) {
            continue;
        }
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
