#include "mirvok-core/sdk_migration/push_messages.hpp"

#include <filesystem>
#include <system_error>
#include <vector>

#include "mirvok-core/account_store.hpp"
#include "mirvok-core/cache/file_name.hpp"
#include "mirvok-core/cache/transaction.hpp"
#include "mirvok-core/sdk_migration/cached_record.hpp"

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
    auto transaction = cache::Transaction::begin(cache.connection);
    if (!transaction) {
        return unexpected(cache::sqlite_error_text(std::move(transaction.error())));
    }
    std::vector<SdkMessageRecord> records;
    std::vector<const ChatMessage*> pushed;
    for (const ChatMessage& message : messages) {
        auto record = cache_message_to_sdk_record(cache, message.conversation, message.id);
        if (!record) {
            return unexpected(std::move(record.error()));
        }
        if (*record) {
            records.push_back(std::move(**record));
            pushed.push_back(&message);
        }
    }
    if (auto projected =
            store->project_confirmed(store->api().tazu_store_project_confirmed, records);
        !projected) {
        return unexpected(projected.error());
    }
    auto remove = cache::prepare_cached(
        cache.connection,
        "DELETE FROM sdk_history_dirty WHERE server=?1 AND account=?2 AND channel=?3 AND "
        "kind=?4 AND id=?5");
    if (!remove) {
        return unexpected(cache::sqlite_error_text(std::move(remove.error())));
    }
    for (const ChatMessage* message : pushed) {
        if (auto done = remove->execute({cache.server, cache.account,
                                         message->conversation.channel_id,
                                         message->conversation.kind, message->id});
            !done) {
            return unexpected(cache::sqlite_error_text(std::move(done.error())));
        }
    }
    if (auto committed = transaction->commit(); !committed) {
        return unexpected(cache::sqlite_error_text(std::move(committed.error())));
    }
    return {};
}

}  // namespace mirvok::core::sdk_migration
