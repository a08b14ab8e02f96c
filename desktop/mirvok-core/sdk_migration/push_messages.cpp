#include "mirvok-core/sdk_migration/push_messages.hpp"

#include "mirvok-core/cache/account_store.hpp"
#include "mirvok-core/sdk_migration/history_dirty.hpp"

namespace mirvok::core::sdk_migration {

expected<void, std::string> push_messages(cache::CacheDb& cache,
                                          std::span<const ChatMessage> messages) {
    const auto store_path = account_store_file(cache);
    if (!store_path) {
        return unexpected(store_path.error());
    }
    if (!*store_path) {
        return {};
    }
    const auto exists = store_file_exists(**store_path);
    if (!exists) {
        return unexpected(exists.error());
    }
    if (!*exists) {
        return {};
    }
    auto store = SdkStore::load(**store_path);
    if (!store) {
        return unexpected(std::move(store.error()));
    }
    return project_messages(*store, cache, messages);
}

}  // namespace mirvok::core::sdk_migration
