#include "mirvok-core/sdk_migration/edited_messages.hpp"

#include <vector>

#include "mirvok-core/sdk_migration/push_messages.hpp"

namespace mirvok::core::sdk_migration {

expected<void, std::string> project_edited_messages(cache::CacheDb& cache,
                                                    const ConversationKey& conversation,
                                                    std::span<const MessageExtraChange> changes) {
    // The push reads each row afresh by conversation and id, which is all a change names.
    std::vector<ChatMessage> changed(changes.size());
    for (std::size_t i = 0; i < changes.size(); ++i) {
        changed[i].conversation = conversation;
        changed[i].id = changes[i].message_id;
    }
    return push_messages(cache, changed);
}

}  // namespace mirvok::core::sdk_migration
