#include "mirvok-core/cache/conversation_rows.hpp"

#include <string>

#include "mirvok-core/cache/protected_column.hpp"
#include "mirvok-core/cache/statement.hpp"

namespace mirvok::core::cache {

namespace {

const std::string kLoadConversations =
    "SELECT " + std::string(kConversationColumns) +
    " FROM conversation_v1 AS c WHERE c.server=?1 AND c.account=?2 AND (c.kind<>2 OR NOT EXISTS"
    " (SELECT 1 FROM disbanded_group_v1 AS g WHERE g.server=c.server AND g.account=c.account"
    " AND g.channel=c.channel)) ORDER BY c.position";

constexpr std::string_view kCanCreate =
    "SELECT NOT EXISTS(SELECT 1 FROM conversation_v1 WHERE server=?1 AND account=?2 AND"
    " channel=?3 AND kind=?4) AND NOT (?4=2 AND EXISTS(SELECT 1 FROM disbanded_group_v1 WHERE"
    " server=?1 AND account=?2 AND channel=?3))";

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

expected<ConversationSummary, Error> conversation_summary_from_row(const Row& row) {
    ConversationSummary summary;
    auto last_activity = row.get<std::optional<std::int64_t>>(7);
    if (!last_activity) {
        return unexpected(std::move(last_activity.error()));
    }
    summary.last_activity_at = *last_activity;
    auto channel = row.get<std::string>(0);
    if (!channel) {
        return unexpected(std::move(channel.error()));
    }
    auto kind = row.get<std::uint8_t>(1);
    if (!kind) {
        return unexpected(std::move(kind.error()));
    }
    summary.key = {std::move(*channel), *kind};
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
    auto unread = row.get<std::int64_t>(4);
    if (!unread) {
        return unexpected(std::move(unread.error()));
    }
    summary.unread = *unread > 0 ? static_cast<std::uint64_t>(*unread) : 0;
    auto pinned = row.get<bool>(5);
    if (!pinned) {
        return unexpected(std::move(pinned.error()));
    }
    auto muted = row.get<bool>(6);
    if (!muted) {
        return unexpected(std::move(muted.error()));
    }
    summary.pinned = *pinned;
    summary.muted = *muted;
    return summary;
}

expected<std::vector<ConversationSummary>, Error> load_conversations(CacheDb& cache) {
    // Cached: the store's list push reads the whole list after every received message.
    auto statement = prepare_cached(cache.connection, kLoadConversations);
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    if (auto bound = statement->bind({cache.server, cache.account}); !bound) {
        return unexpected(std::move(bound.error()));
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
        auto summary = conversation_summary_from_row(statement->row());
        if (!summary) {
            return unexpected(std::move(summary.error()));
        }
        list.push_back(std::move(*summary));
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
    if (!*missing) {
        return {};
    }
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
    if (!moved) {
        return unexpected(std::move(moved.error()));
    }
    return {};
}

}  // namespace mirvok::core::cache
