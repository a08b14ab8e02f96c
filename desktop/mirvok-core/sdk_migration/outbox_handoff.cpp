#include "mirvok-core/sdk_migration/outbox_handoff.hpp"

#include <limits>
#include <vector>

#include "mirvok-core/cache/account_store.hpp"
#include "mirvok-core/cache/protected_column.hpp"
#include "mirvok-core/cache/statement.hpp"
#include "mirvok-core/cache/transaction.hpp"
#include "mirvok-core/sdk_store_records.hpp"
#include "mirvok-core/text_boundary.hpp"

namespace mirvok::core {

namespace {

constexpr std::string_view kCreateBookkeeping =
    "CREATE TABLE IF NOT EXISTS sdk_outbox_handoff (server TEXT NOT NULL, account TEXT NOT NULL, "
    "complete INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (server, account));"
    "CREATE TABLE IF NOT EXISTS sdk_outbox_snapshot (id INTEGER PRIMARY KEY, original_state "
    "INTEGER NOT NULL);";

// The account's `complete` value; -1 when the account has no row.
expected<std::int32_t, std::string> read_complete(cache::CacheDb& cache) {
    auto statement = cache::prepare(
        cache.connection,
        "SELECT complete FROM sdk_outbox_handoff WHERE server = ?1 AND account = ?2");
    if (!statement) {
        return unexpected(cache::sqlite_error_text(std::move(statement.error())));
    }
    auto value = cache::query_row(*statement, {cache.server, cache.account},
                                  [](const cache::Row& row) { return row.get<std::int32_t>(0); });
    if (!value) {
        if (value.error().kind() == cache::ErrorKind::no_rows) {
            return -1;
        }
        return unexpected(cache::sqlite_error_text(std::move(value.error())));
    }
    return *value;
}

expected<void, std::string> run(cache::CacheDb& cache, std::string_view sql) {
    if (auto done = cache::execute(cache.connection, sql, {cache.server, cache.account}); !done) {
        return unexpected(cache::sqlite_error_text(std::move(done.error())));
    }
    return {};
}

struct SnapshotRow {
    std::uint32_t id = 0;
    std::string channel;
    std::uint8_t kind = 0;
    std::string content;
    std::uint8_t state = 0;
};

expected<SnapshotRow, cache::Error> read_snapshot_row(const cache::Row& row) {
    SnapshotRow out;
    auto id = row.get<std::uint32_t>(0);
    if (!id) {
        return unexpected(std::move(id.error()));
    }
    auto channel = row.get<std::string>(1);
    if (!channel) {
        return unexpected(std::move(channel.error()));
    }
    auto kind = row.get<std::uint8_t>(2);
    if (!kind) {
        return unexpected(std::move(kind.error()));
    }
    auto body = cache::column_protected_text(row, 3);
    if (!body) {
        return unexpected(std::move(body.error()));
    }
    std::optional<std::string> wire;
    auto wire_class = row.storage_class(4);
    if (!wire_class) {
        return unexpected(std::move(wire_class.error()));
    }
    if (*wire_class != cache::StorageClass::null) {
        auto text = cache::column_protected_text(row, 4);
        if (!text) {
            return unexpected(std::move(text.error()));
        }
        wire = std::move(*text);
    }
    auto state = row.get<std::uint8_t>(5);
    if (!state) {
        return unexpected(std::move(state.error()));
    }
    out.id = *id;
    out.channel = std::move(*channel);
    out.kind = *kind;
    out.content = sdk_migration::outbox_content_json(*body, wire);
    out.state = *state;
    return out;
}

}  // namespace

expected<bool, std::string> outbox_table_exists(cache::Connection& db) {
    auto statement =
        cache::prepare(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    if (!statement) {
        return unexpected(cache::sqlite_error_text(std::move(statement.error())));
    }
    if (auto bound = statement->bind({"outbox_v1"}); !bound) {
        return unexpected(cache::sqlite_error_text(std::move(bound.error())));
    }
    auto found = statement->step();
    if (!found) {
        return unexpected(cache::sqlite_error_text(std::move(found.error())));
    }
    return *found;
}

namespace sdk_migration {

expected<void, std::string> read_outbox_snapshot(decltype(&::tazu_outbox_import) import,
                                                 tazu_store* store, cache::CacheDb& cache) {
    auto statement = cache::prepare(
        cache.connection,
        "SELECT o.id, o.channel, o.kind, o.body, o.wire, s.original_state FROM outbox_v1 o "
        "JOIN sdk_outbox_snapshot s ON s.id = o.id WHERE o.server = ?1 AND o.account = ?2 "
        "ORDER BY o.id ASC");
    if (!statement) {
        return unexpected(cache::sqlite_error_text(std::move(statement.error())));
    }
    if (auto bound = statement->bind({cache.server, cache.account}); !bound) {
        return unexpected(cache::sqlite_error_text(std::move(bound.error())));
    }
    std::vector<SnapshotRow> rows;
    while (true) {
        auto more = statement->step();
        if (!more) {
            return unexpected(cache::sqlite_error_text(std::move(more.error())));
        }
        if (!*more) {
            break;
        }
        auto row = read_snapshot_row(statement->row());
        if (!row) {
            return unexpected(cache::sqlite_error_text(std::move(row.error())));
        }
        // The store reads them as C strings: an embedded NUL would cut them short.
        if (!to_c_string(row->channel) || !to_c_string(row->content)) {
            return unexpected(std::string("输入包含无效字符"));
        }
        rows.push_back(std::move(*row));
    }
    statement->reset();
    if (rows.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return unexpected(std::string(kOutOfRangeText));
    }
    std::vector<tazu_outbox_item> items;
    items.reserve(rows.size());
    for (const SnapshotRow& row : rows) {
        items.push_back({row.id, row.channel.c_str(), row.kind, row.content.c_str(), row.state});
    }
    const tazu_err result = import(store, items.data(), static_cast<std::int32_t>(items.size()));
    if (result != TAZU_OK) {
        return unexpected("SDK 待发迁移失败 (" + std::to_string(static_cast<int>(result)) + ")");
    }
    return {};
}

}  // namespace sdk_migration

namespace outbox {

expected<SdkStore, std::string> hand_off_to_sdk(cache::CacheDb& cache) {
    const auto file = account_store_file(cache);
    if (!file) {
        return unexpected(file.error());
    }
    if (!*file) {
        return unexpected(std::string("无法定位待发缓存目录"));
    }
    const std::string& store_path = **file;
    if (auto created = cache::execute_batch(cache.connection, kCreateBookkeeping); !created) {
        return unexpected(cache::sqlite_error_text(std::move(created.error())));
    }
    // Both transactions roll back when left without their commit.
    auto first = cache::Transaction::begin(cache.connection);
    if (!first) {
        return unexpected(cache::sqlite_error_text(std::move(first.error())));
    }
    const auto complete = read_complete(cache);
    if (!complete) {
        return unexpected(complete.error());
    }
    if (*complete == 1) {
        if (auto present = require_handed_off_store_file(store_path); !present) {
            return unexpected(std::move(present.error()));
        }
    }
    // Dropped on every failure below, which closes the store and unloads the library.
    auto store = SdkStore::load(store_path);
    if (!store) {
        return unexpected(std::move(store.error()));
    }
    bool finished = *complete == 1;
    if (*complete == -1) {
        const auto legacy = outbox_table_exists(cache.connection);
        if (!legacy) {
            return unexpected(legacy.error());
        }
        if (*legacy) {
            for (const std::string_view sql : {
                     "INSERT INTO sdk_outbox_snapshot (id, original_state) SELECT id, state "
                     "FROM outbox_v1 WHERE server = ?1 AND account = ?2",
                     "UPDATE outbox_v1 SET state = 1 WHERE server = ?1 AND account = ?2 AND "
                     "state = 0",
                     "INSERT INTO sdk_outbox_handoff (server, account) VALUES (?1, ?2)",
                 }) {
                if (auto done = run(cache, sql); !done) {
                    return unexpected(done.error());
                }
            }
        } else {
            finished = true;
            if (auto done = run(cache,
                                "INSERT INTO sdk_outbox_handoff (server, account, complete) "
                                "VALUES (?1, ?2, 1)");
                !done) {
                return unexpected(done.error());
            }
        }
    }
    if (auto committed = first->commit(); !committed) {
        return unexpected(cache::sqlite_error_text(std::move(committed.error())));
    }
    if (finished) {
        return std::move(*store);
    }
    auto second = cache::Transaction::begin(cache.connection);
    if (!second) {
        return unexpected(cache::sqlite_error_text(std::move(second.error())));
    }
    if (auto imported = sdk_migration::read_outbox_snapshot(store->api().tazu_outbox_import,
                                                            store->handle(), cache);
        !imported) {
        return unexpected(imported.error());
    }
    if (auto done = run(cache,
                        "UPDATE sdk_outbox_handoff SET complete = 1 WHERE server = ?1 AND "
                        "account = ?2");
        !done) {
        return unexpected(done.error());
    }
    if (auto committed = second->commit(); !committed) {
        return unexpected(cache::sqlite_error_text(std::move(committed.error())));
    }
    return std::move(*store);
}

}  // namespace outbox

}  // namespace mirvok::core
