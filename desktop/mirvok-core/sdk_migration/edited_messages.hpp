// Mirroring the messages an edit or recall just changed into the account's store, which it opens
// for the call: the rows are read afresh and their `sdk_history_dirty` entries go in the
// transaction in which the store accepted them. Without a cache file or a store file nothing is
// done and the entries wait.
#pragma once

#include <span>
#include <string>

#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/records/messages.hpp"
#include "mirvok/chat_message.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core::sdk_migration {

expected<void, std::string> project_edited_messages(cache::CacheDb& cache,
                                                    const ConversationKey& conversation,
                                                    std::span<const MessageExtraChange> changes);

}  // namespace mirvok::core::sdk_migration
