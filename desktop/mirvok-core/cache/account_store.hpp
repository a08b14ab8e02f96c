// Where an account's store file lies and how a worker thread opens it.
//
// The file is "sdk-history-" + the lowercase hex SHA-256 of the compact JSON text
// ["<server>","<account>"] + ".sqlite3", beside the cache database. Before the outbox was handed
// over to the store, `open_account_sdk_store` creates a missing file; after it, a missing file
// is an error ("已交接的 SDK 待发库缺失"), never silently replaced by an empty store.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/sdk_store.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

// The hashed text: a JSON array of two strings with only the escapes that must be there.
std::string store_key_json(std::string_view server, std::string_view account);

expected<std::string, std::string> sdk_store_path(const cache::CacheDb& cache,
                                                  std::string_view db_path);

// The store file of the cache's account; none for a cache without a file (in memory).
expected<std::optional<std::string>, std::string> account_store_file(const cache::CacheDb& cache);

// Whether the store file is there; a failed look-up gives its text.
expected<bool, std::string> store_file_exists(const std::string& store_path);

// The file of a store that the outbox was handed over to: its absence is an error.
expected<void, std::string> require_handed_off_store_file(const std::string& store_path);

// Whether the hand-over of this account's outbox to the store is complete.
expected<bool, std::string> outbox_handoff_complete(cache::CacheDb& cache);

// No store while the outbox was not handed over.
expected<std::optional<SdkStore>, std::string> open_handed_off_sdk_store(cache::CacheDb& cache);

expected<SdkStore, std::string> open_account_sdk_store(cache::CacheDb& cache);

}  // namespace mirvok::core
