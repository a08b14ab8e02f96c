// Writing confirmed cached messages into the account's store history.
//
// `push_messages` reads each message's cached row afresh (cached_record.hpp) and projects the
// records into the store in one call, inside a cache transaction that then drops their entries
// from `sdk_history_dirty`: an entry goes only once the store has accepted it. A cache without a
// file, or an account without a store file yet, is left alone: the entries wait for a later push.
#pragma once

#include <span>
#include <string>

#include "mirvok-core/cache/database.hpp"
#include "mirvok/chat_message.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core::sdk_migration {

expected<void, std::string> push_messages(cache::CacheDb& cache,
                                          std::span<const ChatMessage> messages);

}  // namespace mirvok::core::sdk_migration
