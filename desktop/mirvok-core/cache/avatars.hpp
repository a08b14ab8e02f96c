// The last downloaded avatar of each person and group, with the version the service gave it.
// Images are stored protected; one that no longer unprotects reads as absent and stays until it
// is replaced or deleted.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/records/account.hpp"
#include "mirvok/chat_message.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core::cache {

expected<std::optional<AvatarImage>, Error> load_avatar(CacheDb& cache,
                                                        const ConversationKey& conversation);
// Replaces version and image together; nothing is written when the image cannot be protected.
expected<void, Error> store_avatar(CacheDb& cache, const ConversationKey& conversation,
                                   std::string_view version, std::span<const std::uint8_t> image);
expected<void, Error> delete_avatar(CacheDb& cache, const ConversationKey& conversation);

}  // namespace mirvok::core::cache
