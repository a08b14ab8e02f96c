#include "mirvok-core/outbox/local_cache.hpp"

#include "mirvok-core/cache/account_store.hpp"
#include "mirvok-core/cache/statement.hpp"
#include "mirvok-core/cache/transaction.hpp"
#include "mirvok-core/sdk_migration/outbox_handoff.hpp"

namespace mirvok::core::outbox {

namespace {

std::string text_of(cache::Error error) {
    return cache::sqlite_error_text(std::move(error));
}

}  // namespace

expected<void, std::string> upgrade_legacy_outbox(cache::CacheDb& cache) {
    if (auto created = cache::execute_batch(
            cache.connection,
            "CREATE TABLE IF NOT EXISTS outbox_v1 (id INTEGER PRIMARY KEY AUTOINCREMENT, server "
            "TEXT NOT NULL, account TEXT NOT NULL, channel TEXT NOT NULL, kind INTEGER NOT NULL, "
            "body BLOB NOT NULL, state INTEGER NOT NULL, wire BLOB);"
            "CREATE INDEX IF NOT EXISTS outbox_v1_pending ON outbox_v1 (server, account, state, "
            "id);");
        !created) {
        return unexpected(text_of(std::move(created.error())));
    }
    auto transaction = cache::Transaction::begin(cache.connection);
    if (!transaction) {
        return unexpected(text_of(std::move(transaction.error())));
    }
    auto probe = cache::prepare(cache.connection,
                                "SELECT 1 FROM pragma_table_info('outbox_v1') WHERE name = 'wire'");
    if (!probe) {
        return unexpected(text_of(std::move(probe.error())));
    }
    if (auto bound = probe->bind({}); !bound) {
        return unexpected(text_of(std::move(bound.error())));
    }
    auto has_wire = probe->step();
    if (!has_wire) {
        return unexpected(text_of(std::move(has_wire.error())));
    }
    probe->reset();
    if (!*has_wire) {
        if (auto added =
                cache::execute(cache.connection, "ALTER TABLE outbox_v1 ADD COLUMN wire BLOB");
            !added) {
            return unexpected(text_of(std::move(added.error())));
        }
    }
    if (auto committed = transaction->commit(); !committed) {
        return unexpected(text_of(std::move(committed.error())));
    }
    return {};
}

expected<LocalCache, std::string> LocalCache::without_store(cache::CacheDb cache) {
    if (auto upgraded = upgrade_legacy_outbox(cache); !upgraded) {
        return unexpected(upgraded.error());
    }
    return LocalCache{.sdk_store = std::nullopt, .cache = std::move(cache)};
}

expected<LocalCache, std::string> open_local_cache(std::string server, std::string account) {
    auto cache = cache::open_database(std::move(server), std::move(account));
    if (!cache) {
        return unexpected(std::move(cache.error()));
    }
    auto handed_off = open_handed_off_sdk_store(*cache);
    if (!handed_off) {
        return unexpected(std::move(handed_off.error()));
    }
    if (*handed_off) {
        return LocalCache{.sdk_store = std::move(*handed_off), .cache = std::move(*cache)};
    }
    const auto legacy = outbox_table_exists(cache->connection);
    if (!legacy) {
        return unexpected(legacy.error());
    }
    if (*legacy) {
        if (auto upgraded = upgrade_legacy_outbox(*cache); !upgraded) {
            return unexpected(upgraded.error());
        }
    }
    auto store = hand_off_to_sdk(*cache);
    if (!store) {
        return unexpected(std::move(store.error()));
    }
    return LocalCache{.sdk_store = std::move(*store), .cache = std::move(*cache)};
}

}  // namespace mirvok::core::outbox
