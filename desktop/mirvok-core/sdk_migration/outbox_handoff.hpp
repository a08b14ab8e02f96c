// Moving an account's legacy outbox (`outbox_v1` of the cache) into its store, once.
//
// `hand_off_to_sdk` runs in two "BEGIN IMMEDIATE" transactions: the first records the start
// (`sdk_outbox_handoff.complete` 0) with a snapshot of the account's rows in
// `sdk_outbox_snapshot`, parking its queued rows at state 1 so that no sender of the old table
// takes them; the second imports the snapshot into the store and records completion. A failure
// between them leaves the snapshot, and the next call imports it again; the store takes each id
// only once, so a repeated import adds nothing. `outbox_v1` rows are never deleted.
#pragma once

#include <string>

#include "mirvok-core/cache/connection.hpp"
#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/sdk_store.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

// Whether the cache holds a table named `outbox_v1`.
expected<bool, std::string> outbox_table_exists(cache::Connection& db);

namespace sdk_migration {

// Reads the account's snapshot rows joined with `outbox_v1` and hands them to `import` in one
// call, also when there are none.
expected<void, std::string> read_outbox_snapshot(decltype(&::tazu_outbox_import) import,
                                                 tazu_store* store, cache::CacheDb& cache);

}  // namespace sdk_migration

namespace outbox {

// The account's open store, after the hand-over is recorded complete.
expected<SdkStore, std::string> hand_off_to_sdk(cache::CacheDb& cache);

}  // namespace outbox

}  // namespace mirvok::core
