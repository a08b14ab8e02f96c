// A cached message as a store message record. Messages the store must not hold give no record:
// an id that is not a decimal number above 0, a message missing from the cache, a sequence of 0
// or beyond 32 bits, and hidden messages. Cache failures and failed builds are failures.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/sdk_store_records.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

expected<std::optional<sdk_migration::SdkMessageRecord>, std::string> cache_message_to_sdk_record(
    cache::CacheDb& cache, const ConversationKey& conversation, std::string_view id);

}  // namespace mirvok::core
