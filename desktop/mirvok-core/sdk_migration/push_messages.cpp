#include "mirvok-core/sdk_migration/push_messages.hpp"

#include <filesystem>
#include <system_error>

#include "mirvok-core/account_store.hpp"
#include "mirvok-core/cache/file_name.hpp"
#include "mirvok-core/sdk_migration/history_dirty.hpp"

namespace mirvok::core::sdk_migration {

expected<void, std::string> push_messages(cache::CacheDb& cache,
                                          std::span<const ChatMessage> messages) {
    const auto db_path = cache::database_file_name(cache.connection);
    if (!db_path) {
        return {};
    }
    const auto store_path = sdk_store_path(cache, *db_path);
    if (!store_path) {
        return unexpected(store_path.error());
    }
    std::error_code error;
    const bool exists = std::filesystem::exists(*store_path, error);
    if (error) {
        return unexpected(error.message());
    }
    if (!exists) {
        return {};
    }
    auto store = SdkStore::load(*store_path);
    if (!store) {
        return unexpected(std::move(store.error()));
    }
    return project_messages(*store, cache, messages);
}

}  // namespace mirvok::core::sdk_migration
