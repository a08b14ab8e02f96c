/*
 * Reads the cached conversation list and applies an incoming message to it. Loading first tries an
 * unsorted query and orders the rows in memory; if a row does not read or two positions are equal,
 * it discards that result and runs the sorted query, whose answer is final. Both paths decode rows
 * through read_conversation_summary. The two writers take values from the message's row in
 * message_v1 instead of from the ChatMessage, so the message must be stored before they are
 * called, and they work on the caller's connection.
 */
#include "mirvok-core/cache/conversation_rows.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "mirvok-core/cache/protected_column.hpp"
#include "mirvok-core/cache/statement.hpp"

namespace mirvok::core::cache {

namespace {

// Shared by both list queries so that they select the same rows. The disbanded test applies to
// kind 2 alone: a row of another kind with the same channel stays listed.
constexpr std::string_view kListedConversations =
    " FROM conversation_v1 AS c WHERE c.server=?1 AND c.account=?2 AND (c.kind<>2 OR NOT EXISTS"
    " (SELECT 1 FROM disbanded_group_v1 AS g WHERE g.server=c.server AND g.account=c.account"
    " AND g.channel=c.channel))";
const std::string kLoadConversations = "SELECT " + std::string(kConversationColumns) +
                                       std::string(kListedConversations) + " ORDER BY c.position";
// The same rows in the table's order, each with its position after the list's columns: SQLite
// then copies no row into a sorter.
const std::string kLoadConversationsUnsorted = "SELECT " + std::string(kConversationColumns) +
                                               ",c.position" + std::string(kListedConversations);
// The summary's columns take indexes 0 to 7, so the appended position is at 8. This number must
// change whenever kConversationColumns gains or loses a column.
constexpr int kPositionColumn = 8;

// Yields one row holding 1 or 0. An absent conversation of kind 2 whose channel is in
// disbanded_group_v1 gives 1 AND NOT 1, thus 0, so a late message does not bring the group back.
constexpr std::string_view kCanCreate =
    "SELECT NOT EXISTS(SELECT 1 FROM conversation_v1 WHERE server=?1 AND account=?2 AND"
    " channel=?3 AND kind=?4) AND NOT (?4=2 AND EXISTS(SELECT 1 FROM disbanded_group_v1 WHERE"
    " server=?1 AND account=?2 AND channel=?3))";

// Inserts nothing, without an error, when message ?5 is not stored. The message counts as unread
// unless the snapshot covers it: with last_seq 10 and read_to 7, seq 9 gives 0 and seq 11 gives 1.
// The new row goes to the top, one below the smallest position: -3 leads to -4, and an empty list
// starts at 0. The body is copied as stored and later read as protected text, so both columns must
// hold the same form.
constexpr std::string_view kCreateFromMessage =
    "INSERT INTO conversation_v1 (server,account,channel,kind,title,preview,unread,position,"
    "preview_message_id,last_activity_at)"
    " SELECT ?1,?2,?3,?4,?6,m.body,"
    " CASE WHEN EXISTS(SELECT 1 FROM unread_snapshot_v1 AS s WHERE s.server=?1 AND s.account=?2"
    " AND s.channel=?3 AND s.kind=?4 AND MAX(s.last_seq,s.read_to)>=m.seq) THEN 0 ELSE 1 END,"
    " COALESCE((SELECT MIN(position) FROM conversation_v1 WHERE server=?1 AND account=?2)-1, 0),"
    " m.id, m.sent_at"
    " FROM message_v1 AS m WHERE m.server=?1 AND m.account=?2 AND m.channel=?3 AND m.kind=?4"
    " AND m.id=?5";

// Guards against messages arriving late or twice. The incoming one must have a positive seq,
// differ from the current preview, not be older by time, and have a higher seq than the preview's
// message if that is still stored. At equal times a preview with seq 12 stays for seq 11 and moves
// for seq 13. A missing time does not block the move, and the old activity time is then kept. IS
// NOT also lets a row with a null preview id through, which <> would not.
constexpr std::string_view kMovePreview =
    "UPDATE conversation_v1 AS c SET preview=incoming.body, preview_message_id=incoming.id,"
    " last_activity_at=COALESCE(incoming.sent_at, c.last_activity_at)"
    " FROM message_v1 AS incoming"
    " WHERE c.server=?1 AND c.account=?2 AND c.channel=?3 AND c.kind=?4"
    " AND incoming.server=c.server AND incoming.account=c.account"
    " AND incoming.channel=c.channel AND incoming.kind=c.kind AND incoming.id=?5"
    " AND incoming.seq>0 AND c.preview_message_id IS NOT incoming.id"
    " AND (incoming.sent_at IS NULL OR c.last_activity_at IS NULL"
    " OR incoming.sent_at>=c.last_activity_at)"
    " AND NOT EXISTS (SELECT 1 FROM message_v1 AS previous WHERE previous.server=c.server"
    " AND previous.account=c.account AND previous.channel=c.channel AND previous.kind=c.kind"
    " AND previous.id=c.preview_message_id AND previous.seq>=incoming.seq)";

}  // namespace

// The indexes are places in kConversationColumns, so the two must change together. Reading stops
// at the first failure, with the later fields left as they were.
expected<void, Error> read_conversation_summary(const Row& row, ConversationSummary& summary) {
    // The columns in this order, so that a row failing in several reports the same one.
    if (auto read = row.read(7, summary.last_activity_at); !read) {
        return read;
    }
    if (auto read = row.read(0, summary.key.channel_id); !read) {
        return read;
    }
    if (auto read = row.read(1, summary.key.kind); !read) {
        return read;
    }
    auto title = column_protected_text(row, 2);
    if (!title) {
        return unexpected(std::move(title.error()));
    }
    summary.title = std::move(*title);
    auto preview = column_protected_text(row, 3);
    if (!preview) {
        return unexpected(std::move(preview.error()));
    }
    summary.preview = std::move(*preview);
    std::int64_t unread = 0;
    if (auto read = row.read(4, unread); !read) {
        return read;
    }
    // A negative count becomes 0; a plain cast would turn -1 into the largest 64-bit number.
    summary.unread = unread > 0 ? static_cast<std::uint64_t>(unread) : 0;
    if (auto read = row.read(5, summary.pinned); !read) {
        return read;
    }
    return row.read(6, summary.muted);
}

namespace {

// The cached statement of `sql`, bound to the cache's server and account.
expected<Statement, Error> account_statement(CacheDb& cache, std::string_view sql) {
    auto statement = prepare_cached(cache.connection, sql);
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    if (auto bound = statement->bind({cache.server, cache.account}); !bound) {
        return unexpected(std::move(bound.error()));
    }
    return statement;
}

// The rows sorted here by position when every row reads and no two share a position: the order
// the sorted query gives, the only one it can give. Nothing otherwise, so that the sorted query
// answers with SQLite's order of equal positions and the failure of the first row in its order;
// a failed step is the load's failure either way. Rows already in position order, as the list's
// writes leave them, are the list as they are.
expected<std::optional<std::vector<ConversationSummary>>, Error> unsorted_conversations(
    CacheDb& cache) {
    auto statement = account_statement(cache, kLoadConversationsUnsorted);
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    std::vector<ConversationSummary> rows;
    std::vector<std::int64_t> positions;
    bool ascending = true;
    while (true) {
        auto stepped = statement->step();
        if (!stepped) {
            return unexpected(std::move(stepped.error()));
        }
        if (!*stepped) {
            break;
        }
        const Row row = statement->row();
        std::int64_t position = 0;
        // The summary is built in place, so a failed read leaves a half-filled last element. That
        // is harmless because the whole vector is dropped here.
        if (!row.read(kPositionColumn, position) ||
            !read_conversation_summary(row, rows.emplace_back())) {
            // Ends the half-run read before the sorted query starts.
            statement->reset();
            return std::optional<std::vector<ConversationSummary>>();
        }
        // The comparison is strict, so equal positions also clear the flag and reach the duplicate
        // check below: 1, 2, 2 ends there with nothing.
        ascending = ascending && (positions.empty() || positions.back() < position);
        positions.push_back(position);
    }
    if (ascending) {
        // An account without rows leaves the flag true and returns an empty list, which differs
        // from an empty optional and so causes no second query.
        return std::optional<std::vector<ConversationSummary>>(std::move(rows));
    }
    std::vector<std::pair<std::int64_t, std::size_t>> order;  // (position, index in rows)
    order.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        order.emplace_back(positions[i], i);
    }
    // Sorts small pairs instead of whole summaries. Positions 3, 1, 2 become (1,1), (2,2), (3,0),
    // and the list then takes rows 1, 2 and 0.
    std::ranges::sort(order);
    if (std::ranges::adjacent_find(order, {}, &std::pair<std::int64_t, std::size_t>::first) !=
        order.end()) {
        return std::optional<std::vector<ConversationSummary>>();
    }
    std::vector<ConversationSummary> list;
    list.reserve(rows.size());
    for (const auto& [position, index] : order) {
        list.push_back(std::move(rows[index]));
    }
    return std::optional<std::vector<ConversationSummary>>(std::move(list));
}

}  // namespace

expected<std::vector<ConversationSummary>, Error> load_conversations(CacheDb& cache) {
    // Cached, both: the store's list push reads the whole list after every received message.
    auto unsorted = unsorted_conversations(cache);
    if (!unsorted) {
        return unexpected(std::move(unsorted.error()));
    }
    // The outer value says the query ran, the inner one whether its result may be used.
    if (*unsorted) {
        return std::move(**unsorted);
    }
    auto statement = account_statement(cache, kLoadConversations);
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    std::vector<ConversationSummary> list;
    while (true) {
        auto stepped = statement->step();
        if (!stepped) {
            return unexpected(std::move(stepped.error()));
        }
        if (!*stepped) {
            return list;
        }
        // Here an unreadable row fails the whole load, and no partial list is returned.
        if (auto read = read_conversation_summary(statement->row(), list.emplace_back()); !read) {
            return unexpected(std::move(read.error()));
        }
    }
}

expected<void, Error> create_conversation_from_message(Connection& db, const CacheDb& cache,
                                                       const ChatMessage& message) {
    const ConversationKey& key = message.conversation;
    auto check = prepare_cached(db, kCanCreate);
    if (!check) {
        return unexpected(std::move(check.error()));
    }
    auto missing = query_row(*check, {cache.server, cache.account, key.channel_id, key.kind},
                             [](const Row& row) { return row.get<bool>(0); });
    if (!missing) {
        return unexpected(std::move(missing.error()));
    }
    // Success also covers the case where nothing is to be created, so callers cannot tell it from
    // an insert. Returning here also spares existing conversations the protecting of a title.
    if (!*missing) {
        return {};
    }
    // The channel id serves as the title of a row created this way, protected because titles are
    // read back as protected text.
    auto title = protect_text(key.channel_id);
    if (!title) {
        return unexpected(std::move(title.error()));
    }
    auto insert = prepare_cached(db, kCreateFromMessage);
    if (!insert) {
        return unexpected(std::move(insert.error()));
    }
    auto inserted = insert->execute(
        {cache.server, cache.account, key.channel_id, key.kind, message.id, *title});
    if (!inserted) {
        return unexpected(std::move(inserted.error()));
    }
    return {};
}

expected<void, Error> move_preview_to_message(Connection& db, const CacheDb& cache,
                                              const ChatMessage& message) {
    // Cached: it runs once for every incoming message.
    auto statement = prepare_cached(db, kMovePreview);
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    auto moved = statement->execute({cache.server, cache.account, message.conversation.channel_id,
                                     message.conversation.kind, message.id});
    // Changing no row is not a failure: a message that loses to the current preview, or whose
    // conversation has no row, leaves the list as it was.
    if (!moved) {
        return unexpected(std::move(moved.error()));
    }
    return {};
}

}  // namespace mirvok::core::cache
