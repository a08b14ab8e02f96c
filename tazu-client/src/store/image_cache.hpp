// The original-image cache (tables `original_images` and `original_image_access`): downloaded
// bytes under a 64-character lowercase hexadecimal key, sealed like content in a protected store.
// The insert trigger `original_images_limit` gives each new entry the next access order and, in
// the same statement, keeps only the newest run of entries whose stored bytes add up to at most
// 64 MiB, cut to 8 entries; reading an entry makes it the newest. Puts bind the caller's bytes
// and gets hand out SQLite's bytes, both without a copy of their own.
//
// Failures are not_found (get: no such entry) or failed (nothing changed). Arguments arrive
// checked with `valid_key` and `valid_size`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "store/result.hpp"

namespace qv::im::store {

class Database;

namespace image_cache {

inline constexpr std::size_t kMaxImageBytes = 26214400;  // 25 MiB, before sealing

bool valid_key(std::string_view key);
bool valid_size(std::size_t size);

Result<> put(Database& database, std::string_view key, std::span<const std::uint8_t> data);
// Calls `deliver` once with the opened bytes while the read is still open, then makes the entry
// the newest (a failure of that step is not reported).
Result<> get(Database& database, std::string_view key,
             const std::function<void(std::span<const std::uint8_t>)>& deliver);
// The entry with the key, or every entry when there is none.
Result<> remove(Database& database, std::optional<std::string_view> key);

}  // namespace image_cache
}  // namespace qv::im::store
