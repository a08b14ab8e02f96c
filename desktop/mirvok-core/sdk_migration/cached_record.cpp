/*
 * Filters one cached message step by step and builds its store record, keeping "not for the store"
 * (an empty success) apart from a failure.
 */
#include "mirvok-core/sdk_migration/cached_record.hpp"

#include <limits>

#include "mirvok-core/cache/messages.hpp"

namespace mirvok::core {

expected<std::optional<sdk_migration::SdkMessageRecord>, std::string> cache_message_to_sdk_record(
    cache::CacheDb& cache, const ConversationKey& conversation, std::string_view id) {
    using Result = std::optional<sdk_migration::SdkMessageRecord>;
    const auto number = sdk_migration::parse_decimal_i64(id);
    if (!number || *number <= 0) {
        return Result();
    }
    auto message = cache::load_message(cache, conversation, id);
    if (!message) {
        return unexpected(std::move(message.error()).take_text());
    }
    // The largest sequence that passes is 4,294,967,295; 4,294,967,296 gives no record instead of
    // being cut to 0.
    if (!*message || (*message)->seq == 0 ||
        (*message)->seq > std::numeric_limits<std::uint32_t>::max()) {
        return Result();
    }
    // A failed lookup must not pass for "not hidden", or a hidden message could reach the store.
    const auto hidden = cache::is_message_hidden(cache, **message);
    if (!hidden) {
        return unexpected(hidden.error().text());
    }
    if (*hidden) {
        return Result();
    }
    auto record = sdk_migration::build_sdk_message_record(**message);
    if (!record) {
        return unexpected(std::move(record.error()));
    }
    return Result(std::move(*record));
}

}  // namespace mirvok::core
