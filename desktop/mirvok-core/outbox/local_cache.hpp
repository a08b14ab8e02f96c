// An account's cache connection together with its open store: the handle through which the
// threads that send and receive messages reach the account's local state.
//
// `open_local_cache` is how callers obtain one, and it always holds the store: it opens the
// cache, then either the store of an account already handed over, or brings a legacy `outbox_v1`
// to its current form and hands it over (sdk_migration/outbox_handoff.hpp). A `LocalCache`
// without a store, working on the cache's own `outbox_v1`, comes only from `without_store`,
// which tests of that older table use. Dropping one closes the cache connection first, then the
// store. It belongs to the thread that opened it.
#pragma once

#include <optional>
#include <string>

#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/sdk_store.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core::outbox {

struct LocalCache {
    // Declared before `cache`, so that it is released after the connection.
    std::optional<SdkStore> sdk_store;
    cache::CacheDb cache;

    // Creates `outbox_v1` on the connection when missing.
    static expected<LocalCache, std::string> without_store(cache::CacheDb cache);
};

expected<LocalCache, std::string> open_local_cache(std::string server, std::string account);

// Creates `outbox_v1` and its index when missing and adds the later `wire` column to an old
// table.
expected<void, std::string> upgrade_legacy_outbox(cache::CacheDb& cache);

}  // namespace mirvok::core::outbox
