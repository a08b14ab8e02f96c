/*
 * Keeps two per-account facts in the cache: whether a packet send is marked as open, and which
 * packets were claimed. The mark is simply the presence of a row, so setting inserts, clearing
 * deletes and asking tests for existence. Claims are only read here. Every statement is bound to
 * the cache's server and account, which keeps accounts sharing the database apart.
 */
#include "mirvok-core/cache/red_packet_marks.hpp"

#include "mirvok-core/cache/row_readers.hpp"
#include "mirvok-core/cache/statement.hpp"

namespace mirvok::core::cache {

namespace {

// `sql` must yield one row whatever the tables hold, as SELECT EXISTS does with 0 or 1; a query
// that can come back empty would turn "no" into a no-rows error.
expected<bool, Error> query_flag(CacheDb& cache, std::string_view sql,
                                 std::span<const Value> values) {
    auto statement = prepare_cached(cache.connection, sql);
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    return query_row(*statement, values, [](const Row& row) { return row.get<bool>(0); });
}

}  // namespace

// Tests and sets in a single statement, so of two callers racing for the mark only one gets true.
// The INSERT names no columns: the table must have exactly two, server first, and adding a third
// would make it fail.
expected<bool, Error> set_packet_issue_mark(CacheDb& cache) {
    auto statement =
        prepare_cached(cache.connection, "INSERT OR IGNORE INTO packet_issue_v1 VALUES (?1,?2)");
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    auto inserted = statement->execute({cache.server, cache.account});
    if (!inserted) {
        return unexpected(std::move(inserted.error()));
    }
    // One row written means this call set the mark; zero means the insert was ignored because the
    // row was there.
    return *inserted > 0;
}

// Succeeds whether or not a mark stood, so it can be repeated without harm.
expected<void, Error> clear_packet_issue_mark(CacheDb& cache) {
    auto statement = prepare_cached(cache.connection,
                                    "DELETE FROM packet_issue_v1 WHERE server=?1 AND account=?2");
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    if (auto deleted = statement->execute({cache.server, cache.account}); !deleted) {
        return unexpected(std::move(deleted.error()));
    }
    return {};
}

expected<bool, Error> has_packet_issue_mark(CacheDb& cache) {
    const Value values[] = {cache.server, cache.account};
    return query_flag(cache,
                      "SELECT EXISTS(SELECT 1 FROM packet_issue_v1 WHERE server=?1 AND account=?2)",
                      values);
}

expected<std::vector<std::string>, Error> list_claimed_red_packets(CacheDb& cache) {
    auto statement =
        prepare_cached(cache.connection,
                       "SELECT packet FROM claimed_red_packet_v1 WHERE server=?1 AND account=?2");
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    return sdk_migration::text_column(*statement, {cache.server, cache.account});
}

expected<bool, Error> is_red_packet_claimed(CacheDb& cache, std::string_view packet) {
    const Value values[] = {cache.server, cache.account, packet};
    return query_flag(cache,
                      "SELECT EXISTS(SELECT 1 FROM claimed_red_packet_v1 WHERE server=?1 AND "
                      "account=?2 AND packet=?3)",
                      values);
}

}  // namespace mirvok::core::cache
