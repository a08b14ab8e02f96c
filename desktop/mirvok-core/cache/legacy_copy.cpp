/*
 * Moves one account's rows from an old plain-text database into the cache and then wipes them from
 * the old file. Rows stream one at a time from a select on the old connection, through sealing of
 * their text, into an insert on the cache connection. The order is what protects the data: lock
 * the old file, commit the cache, erase and commit the old file, then checkpoint its log.
 */
#include "mirvok-core/cache/legacy_copy.hpp"

#include <optional>
#include <vector>

#include "mirvok-core/cache/protected_column.hpp"
#include "mirvok-core/cache/transaction.hpp"

namespace mirvok::core::cache {
namespace {

// OR IGNORE lets the cache's own row win, and makes a second run harmless when an earlier one
// committed the cache but failed to erase the old rows.
constexpr std::string_view kInsertConversation =
    "INSERT OR IGNORE INTO conversation_v1 (server,account,channel,kind,title,preview,unread,"
    "position,pinned,muted,preview_message_id,last_activity_at) "
    "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12)";

// Written as a SELECT without a table so that WHERE can refuse the row: with a clear through seq
// 40, a message at 40 is dropped and one at 41 is inserted.
constexpr std::string_view kInsertMessage =
    "INSERT OR IGNORE INTO message_v1 (server,account,channel,kind,id,seq,sender,body,attachment,"
    "group_invite,content_type,detail,sent_at,edited) "
    "SELECT ?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14 "
    "WHERE NOT EXISTS (SELECT 1 FROM history_clear_v1 WHERE server=?1 AND account=?2 "
    "AND channel=?3 AND kind=?4 AND through_seq>=?6) "
    "AND NOT EXISTS (SELECT 1 FROM message_delete_v1 WHERE server=?1 AND account=?2 "
    "AND channel=?3 AND kind=?4 AND id=?5)";

// A column that may be missing from an old file: its value when present, else `fallback`.
template <class T>
expected<std::optional<T>, Error> optional_column(const Row& row, std::string_view name) {
    // An absent column is no error: it gives an empty value, and callers that need a number add
    // value_or(0).
    auto index = row.column_index(name);
    if (!index) {
        return std::optional<T>();
    }
    return row.get<std::optional<T>>(*index);
}

// A protected copy of an optional text column.
expected<std::optional<std::vector<std::uint8_t>>, Error> optional_protected(
    const Row& row, std::string_view name) {
    auto text = optional_column<std::string>(row, name);
    if (!text) {
        return unexpected(std::move(text.error()));
    }
    // Absent text stays absent instead of being sealed as empty text, so the cache stores NULL for
    // it.
    if (!*text) {
        return std::optional<std::vector<std::uint8_t>>();
    }
    auto sealed = protect_text(**text);
    if (!sealed) {
        return unexpected(std::move(sealed.error()));
    }
    return std::optional(std::move(*sealed));
}

// Runs `each(row)` for every row the statement yields for (server, account).
template <class Each>
expected<void, Error> for_each_row(Statement& select, std::string_view server,
                                   std::string_view account, Each&& each) {
    if (auto bound = select.bind({server, account}); !bound) {
        return bound;
    }
    // step yields true for a row and false at the end, so an account without rows succeeds without
    // calling each. The first failure, from step or from each, ends the loop.
    while (true) {
        auto stepped = select.step();
        if (!stepped) {
            return unexpected(std::move(stepped.error()));
        }
        if (!*stepped) {
            return {};
        }
        if (auto done = each(select.row()); !done) {
            return done;
        }
    }
}

// The variable holds the whole expected, not its value, which is why the code below writes *name,
// and name->value_or(0) for a column that may be absent. It expands to two statements, so it
// cannot be the sole body of an unbraced if.
#define TRY_ASSIGN(name, expr)                      \
    auto name = (expr);                             \
    if (!name) {                                    \
        return unexpected(std::move(name.error())); \
    }

expected<void, Error> copy_conversations(Connection& old, Connection& cache,
                                         std::string_view server, std::string_view account) {
    // SELECT * is needed because naming a column that an old file lacks would make the prepare
    // fail; the columns are looked up by name for each row instead.
    TRY_ASSIGN(select, prepare_cached(old,
                                      "SELECT * FROM conversation_v1 WHERE server=?1 AND "
                                      "account=?2"));
    TRY_ASSIGN(insert, prepare_cached(cache, kInsertConversation));
    return for_each_row(*select, server, account, [&](const Row& row) -> expected<void, Error> {
        TRY_ASSIGN(channel, row.get<std::string>("channel"));
        TRY_ASSIGN(kind, row.get<std::int64_t>("kind"));
        TRY_ASSIGN(title, row.get<std::string>("title"));
        TRY_ASSIGN(preview, row.get<std::string>("preview"));
        TRY_ASSIGN(unread, row.get<std::int64_t>("unread"));
        TRY_ASSIGN(position, row.get<std::int64_t>("position"));
        TRY_ASSIGN(pinned, optional_column<std::int64_t>(row, "pinned"));
        TRY_ASSIGN(muted, optional_column<std::int64_t>(row, "muted"));
        TRY_ASSIGN(preview_id, optional_column<std::string>(row, "preview_message_id"));
        TRY_ASSIGN(last_activity, optional_column<std::int64_t>(row, "last_activity_at"));
        // Title and preview are plain text in the old file and must be sealed before they reach
        // the insert below.
        TRY_ASSIGN(sealed_title, protect_text(*title));
        TRY_ASSIGN(sealed_preview, protect_text(*preview));
        // The values follow ?1 to ?12 in order. Missing pinned and muted become 0, while a missing
        // preview id or activity time is passed on as an empty value.
        TRY_ASSIGN(inserted,
                   insert->execute({server, account, *channel, *kind, *sealed_title,
                                    *sealed_preview, *unread, *position, pinned->value_or(0),
                                    muted->value_or(0), *preview_id, *last_activity}));
        return {};
    });
}

expected<void, Error> copy_messages(Connection& old, Connection& cache, std::string_view server,
                                    std::string_view account) {
    TRY_ASSIGN(select,
               prepare_cached(old, "SELECT * FROM message_v1 WHERE server=?1 AND account=?2"));
    TRY_ASSIGN(insert, prepare_cached(cache, kInsertMessage));
    return for_each_row(*select, server, account, [&](const Row& row) -> expected<void, Error> {
        TRY_ASSIGN(channel, row.get<std::string>("channel"));
        TRY_ASSIGN(kind, row.get<std::int64_t>("kind"));
        TRY_ASSIGN(id, row.get<std::string>("id"));
        TRY_ASSIGN(seq, row.get<std::int64_t>("seq"));
        TRY_ASSIGN(sender, row.get<std::string>("sender"));
        TRY_ASSIGN(body, row.get<std::string>("body"));
        // These three may be absent from the row as well as from the table; body, in contrast, is
        // required, and a failed read of it ends the copy.
        TRY_ASSIGN(attachment, optional_protected(row, "attachment"));
        TRY_ASSIGN(group_invite, optional_protected(row, "group_invite"));
        TRY_ASSIGN(detail, optional_protected(row, "detail"));
        TRY_ASSIGN(content_type, optional_column<std::int64_t>(row, "content_type"));
        TRY_ASSIGN(sent_at, optional_column<std::int64_t>(row, "sent_at"));
        TRY_ASSIGN(edited, optional_column<std::int64_t>(row, "edited"));
        TRY_ASSIGN(sealed_body, protect_text(*body));
        // A message refused by the clear or delete tests is not an error: the insert changes no
        // row and the loop goes on. Its old row is still erased later with the rest.
        TRY_ASSIGN(inserted, insert->execute({server, account, *channel, *kind, *id, *seq, *sender,
                                              *sealed_body, *attachment, *group_invite,
                                              content_type->value_or(0), *detail, *sent_at,
                                              edited->value_or(0)}));
        return {};
    });
}

// Steps 2 to 7 on an open old connection; the guards roll back whatever is still open.
expected<void, Error> copy_and_erase(Connection& old, Connection& cache, std::string_view server,
                                     std::string_view account) {
    // Taken before the first read, so that no other connection can add rows between the copy and
    // the erase, which would delete them uncopied.
    TRY_ASSIGN(old_transaction, Transaction::begin(old, Begin::immediate));
    {
        // The inner block ends the cache transaction before anything is erased. A failure after
        // this commit leaves the rows in both files, and a later run ignores the duplicates; the
        // reverse order could leave them in neither.
        TRY_ASSIGN(cache_transaction, Transaction::begin(cache, Begin::deferred));
        if (auto copied = copy_conversations(old, cache, server, account); !copied) {
            return copied;
        }
        if (auto copied = copy_messages(old, cache, server, account); !copied) {
            return copied;
        }
        if (auto committed = cache_transaction->commit(); !committed) {
            return committed;
        }
    }
    // Deletes by server and account alone, the same condition as the two selects, so other
    // accounts in the old file keep their rows.
    TRY_ASSIGN(erased_conversations,
               execute(old, "DELETE FROM conversation_v1 WHERE server=?1 AND account=?2",
                       {server, account}));
    TRY_ASSIGN(
        erased_messages,
        execute(old, "DELETE FROM message_v1 WHERE server=?1 AND account=?2", {server, account}));
    return old_transaction->commit();
}

#undef TRY_ASSIGN

}  // namespace

expected<bool, Error> copy_legacy_cache(Connection& cache, const std::string& legacy_path,
                                        std::string_view server, std::string_view account,
                                        std::chrono::milliseconds busy_timeout) {
    auto old = Connection::open(legacy_path, OpenMode::existing_only);
    if (!old) {
        return unexpected(std::move(old.error()));
    }
    // Set before the first statement that may have to wait for a lock, since BEGIN IMMEDIATE would
    // otherwise fail at once while another connection is writing.
    if (auto step = old->set_busy_timeout(busy_timeout); !step) {
        return unexpected(std::move(step.error()));
    }
    // Makes SQLite overwrite deleted content with zeros. It is a setting of this connection, so it
    // has to be on before the deletes run.
    if (auto step = execute_batch(*old, "PRAGMA secure_delete=1"); !step) {
        return unexpected(std::move(step.error()));
    }
    if (auto copied = copy_and_erase(*old, cache, server, account); !copied) {
        return unexpected(std::move(copied.error()));
    }
    // Must follow the commit, as SQLite cannot checkpoint inside a write transaction. Until the
    // log is moved into the file and truncated, it may still hold pages with the old plain text.
    auto checkpoint = prepare(*old, "PRAGMA wal_checkpoint(TRUNCATE)");
    if (!checkpoint) {
        return unexpected(std::move(checkpoint.error()));
    }
    auto busy = query_row(*checkpoint, {}, [](const Row& row) { return row.get<std::int64_t>(0); });
    if (!busy) {
        return unexpected(std::move(busy.error()));
    }
    return *busy != 0;
}

}  // namespace mirvok::core::cache
