// Original media by media key: the account store's image cache, and the cache's older table
// `original_image_v1`, which is only read and emptied.
//
// One media key has two keys: the raw SHA-256 digest of its bytes in the older table, the
// digest's lowercase hex in the store (the store wrappers make that one). A load that finds the
// key only in the older table moves the entry into the store inside a "BEGIN IMMEDIATE"
// transaction, looking in the store again first, since another thread may have moved it
// meanwhile; entries that are not images (voice clips) and images too large for the store are
// returned and left where they are. Every store handle opened here is closed on every path.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mirvok-core/cache/database.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core::cache {

expected<std::optional<std::vector<std::uint8_t>>, std::string> load_original_image(
    CacheDb& cache, std::string_view media_key);
// Into the store only; empty or oversized media are skipped by the store and still succeed.
expected<void, std::string> store_original_image(CacheDb& cache, std::string_view media_key,
                                                 std::span<const std::uint8_t> media);
// Without a key, every entry of the account in both places.
expected<void, std::string> remove_original_images(CacheDb& cache,
                                                   std::optional<std::string_view> media_key);

// The older table's unprotected bytes; a row that does not unprotect reads as absent.
expected<std::optional<std::vector<std::uint8_t>>, Error> load_legacy_original_image(
    CacheDb& cache, std::string_view media_key);
expected<void, Error> delete_legacy_original_image(CacheDb& cache, std::string_view media_key);

}  // namespace mirvok::core::cache
