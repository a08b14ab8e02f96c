// The account's red-packet send mark (a send started whose outcome is not settled) and the red
// packets it claimed (written by the claim job).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mirvok-core/cache/database.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core::cache {

// True when this call set the mark, false when it stood already.
expected<bool, Error> set_packet_issue_mark(CacheDb& cache);
expected<void, Error> clear_packet_issue_mark(CacheDb& cache);
expected<bool, Error> has_packet_issue_mark(CacheDb& cache);

// In no particular order.
expected<std::vector<std::string>, Error> list_claimed_red_packets(CacheDb& cache);
expected<bool, Error> is_red_packet_claimed(CacheDb& cache, std::string_view packet);

}  // namespace mirvok::core::cache
