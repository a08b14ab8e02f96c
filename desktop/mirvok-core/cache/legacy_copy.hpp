// The copy of the old unprotected cache "chat.sqlite3" into the cache.
//
// The account's conversations and messages are read from the old file by column name (ASCII
// case ignored; absent optional columns take their defaults), protected and inserted into the
// cache unless already there; messages that a history clear of the cache covers or that are
// deleted locally are not copied. The rows are then erased from the old file with secure_delete
// on, and its log is checkpointed and truncated. The old file's write lock (BEGIN IMMEDIATE) is
// held from before the first read until its erase is committed, so two openings never copy the
// same rows; the cache side runs in one BEGIN DEFERRED transaction. On failure whatever is still
// open is rolled back: the cache keeps what it committed, the old file is unchanged. The old file
// is never deleted. The result is whether the final checkpoint stayed busy.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "mirvok-core/cache/connection.hpp"
#include "mirvok-core/cache/error.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core::cache {

expected<bool, Error> copy_legacy_cache(Connection& cache, const std::string& legacy_path,
                                        std::string_view server, std::string_view account,
                                        std::chrono::milliseconds busy_timeout);

}  // namespace mirvok::core::cache
