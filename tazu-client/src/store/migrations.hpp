// The store's schema and its upgrade.
// `migrate` brings a database to `kSchemaVersion` inside one immediate transaction: it re-reads
// the version under the write lock (another handle may have upgraded meanwhile), runs every step
// above that version in order and writes the version once at the end. A database at the current
// version or above (written by a later release) is left untouched. On any failure everything is
// rolled back and the file keeps its old schema and version.
#pragma once

#include <span>

namespace qv::im::store {

class Database;

inline constexpr int kSchemaVersion = 27;

// Step n (1-based) is element n-1; each is one SQL text run as a whole.
std::span<const char* const> migration_steps();

bool migrate(Database& database);

}  // namespace qv::im::store
