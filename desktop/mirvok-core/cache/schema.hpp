// The cache file's schema and the column migrations of files of earlier versions.
//
// `create_schema` switches the file to write-ahead logging (trying again within `wait` while
// another connection holds the new file) and, in one "BEGIN IMMEDIATE" transaction, creates what
// is missing of the tables, the index and the triggers, in a fixed order; the five
// `sdk_history_*` triggers are dropped and created anew every time, so that an older definition
// is replaced. `conversation_v1` is declared without `preview_message_id` and `last_activity_at`:
// the migrations add them. `migrate_columns` adds, in one "BEGIN IMMEDIATE" transaction and in a
// fixed order, every column that an older file lacks. Readers name their columns, since migrated
// files order them differently.
#pragma once

#include <chrono>

#include "mirvok-core/cache/connection.hpp"
#include "mirvok-core/cache/error.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core::cache {

expected<void, Error> create_schema(Connection& db, std::chrono::milliseconds wait);
expected<void, Error> migrate_columns(Connection& db);

}  // namespace mirvok::core::cache
