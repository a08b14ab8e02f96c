#include "store/read_report_queue.hpp"

#include "store/database.hpp"
#include "store/statement.hpp"
#include "store/transaction.hpp"

namespace qv::im::store::read_reports {
namespace {

// The conversation served after `turn`: the first key above it, else the first key of all.
// Nothing inside when the queue is empty; nothing at all when a query failed.
std::optional<std::optional<ReadReportTurn>> following_conversation(Database& database,
                                                                    const ReadReportTurn& turn) {
    auto statement = Statement::prepare(database, R"sql(
SELECT channel_id, channel_type FROM (
    SELECT channel_id, channel_type, 0 AS lap FROM outgoing_read_reports
     WHERE (channel_id, channel_type) > (?1, ?2)
    UNION ALL
    SELECT channel_id, channel_type, 1 AS lap FROM outgoing_read_reports)
 ORDER BY lap, channel_id, channel_type LIMIT 1;)sql");
    if (!statement || !bind_channel(*statement, {turn.channel_id, turn.channel_type})) {
        return std::nullopt;
    }
    if (statement->step() != SQLITE_ROW) {
        if (!statement->done()) {
            return std::nullopt;
        }
        return std::optional<ReadReportTurn>{};
    }
    return std::optional<ReadReportTurn>{ReadReportTurn{
        statement->column_text(0), static_cast<std::uint8_t>(statement->column_int(1))}};
}

struct Report {
    std::int64_t message_id = 0;
    bool obsolete = false;
};

std::optional<std::vector<Report>> first_reports(Database& database, ChannelKey channel) {
    auto statement = Statement::prepare(database, R"sql(
SELECT r.message_id,
       EXISTS (SELECT 1 FROM hidden_messages h
                WHERE h.channel_id = ?1 AND h.channel_type = ?2 AND h.message_id = r.message_id)
    OR EXISTS (SELECT 1 FROM messages m
                WHERE m.channel_id = ?1 AND m.channel_type = ?2 AND m.message_id = r.message_id
                  AND m.deleted = 1)
    OR EXISTS (SELECT 1 FROM history_boundaries b
                WHERE b.channel_id = ?1 AND b.channel_type = ?2
                  AND r.message_seq BETWEEN 1 AND b.through_seq)
  FROM outgoing_read_reports r
 WHERE r.channel_id = ?1 AND r.channel_type = ?2
 ORDER BY r.message_id LIMIT ?3;)sql");
    if (!statement || !bind_channel(*statement, channel) ||
        !statement->bind_int64(3, static_cast<std::int64_t>(kBatchLimit))) {
        return std::nullopt;
    }
    std::vector<Report> reports;
    while (statement->step() == SQLITE_ROW) {
        reports.push_back({statement->column_int64(0), statement->column_int64(1) != 0});
    }
    if (!statement->done()) {
        return std::nullopt;
    }
    return reports;
}

}  // namespace

Result<std::int32_t> enqueue(Database& database, ChannelKey channel,
                             std::span<const std::int64_t> ids, std::uint32_t fallback_seq) {
    ImmediateTransaction transaction(database);
    if (!transaction.active()) {
        return failure(Failure::failed);
    }
    // A returned row tells that the report was new.
    auto insert = Statement::prepare(database, R"sql(
INSERT INTO outgoing_read_reports (channel_id, channel_type, message_id, message_seq)
VALUES (?1, ?2, ?3,
        coalesce((SELECT max(message_seq) FROM messages
                   WHERE channel_id = ?1 AND channel_type = ?2 AND message_id = ?3
                     AND message_seq > 0), ?4))
ON CONFLICT (channel_id, channel_type, message_id) DO NOTHING
RETURNING 1;)sql");
    if (!insert) {
        return failure(Failure::failed);
    }
    std::int32_t total = 0;
    for (const std::int64_t id : ids) {
        insert->reset();
        if (!bind_channel(*insert, channel) || !insert->bind_int64(3, id) ||
            !insert->bind_int64(4, fallback_seq)) {
            return failure(Failure::failed);
        }
        if (insert->step() == SQLITE_ROW) {
            if (!insert->run()) {
                return failure(Failure::failed);
            }
            ++total;
        } else if (!insert->done()) {
            return failure(Failure::failed);
        }
    }
    insert.reset();
    if (!transaction.commit()) {
        return failure(Failure::failed);
    }
    return total;
}

Result<> cancel(Database& database, ChannelKey channel,
                std::optional<std::span<const std::int64_t>> ids) {
    ImmediateTransaction transaction(database);
    if (!transaction.active()) {
        return failure(Failure::failed);
    }
    {
        auto remove = Statement::prepare(
            database, ids ? "DELETE FROM outgoing_read_reports "
                            "WHERE channel_id = ?1 AND channel_type = ?2 AND message_id = ?3;"
                          : "DELETE FROM outgoing_read_reports "
                            "WHERE channel_id = ?1 AND channel_type = ?2;");
        if (!remove) {
            return failure(Failure::failed);
        }
        if (!ids) {
            if (!bind_channel(*remove, channel) || !remove->run()) {
                return failure(Failure::failed);
            }
        }
        for (const std::int64_t id : ids.value_or(std::span<const std::int64_t>{})) {
            remove->reset();
            if (!bind_channel(*remove, channel) || !remove->bind_int64(3, id) || !remove->run()) {
                return failure(Failure::failed);
            }
        }
    }
    if (!transaction.commit()) {
        return failure(Failure::failed);
    }
    return {};
}

Result<std::optional<Batch>> next_batch(Database& database, ReadReportTurn& turn) {
    // Every pass that finds only obsolete reports removes them, so the queue shrinks each time
    // round and the loop ends.
    for (;;) {
        const auto next = following_conversation(database, turn);
        if (!next) {
            return failure(Failure::failed);
        }
        if (!*next) {
            return std::optional<Batch>{};
        }
        const ReadReportTurn& conversation = **next;
        const ChannelKey channel{conversation.channel_id, conversation.channel_type};
        const auto reports = first_reports(database, channel);
        if (!reports) {
            return failure(Failure::failed);
        }
        Batch batch{conversation.channel_id, conversation.channel_type, {}};
        std::vector<std::int64_t> obsolete;
        for (const Report& report : *reports) {
            (report.obsolete ? obsolete : batch.message_ids).push_back(report.message_id);
        }
        if (!obsolete.empty()) {
            if (auto removed = cancel(database, channel, std::span(obsolete)); !removed) {
                return failure(removed.error());
            }
        }
        turn = conversation;
        if (!batch.message_ids.empty()) {
            return std::optional<Batch>{std::move(batch)};
        }
    }
}

}  // namespace qv::im::store::read_reports
