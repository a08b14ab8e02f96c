#include "mirvok-core/sdk_migration/conversation_page.hpp"

#include "mirvok-core/account_store.hpp"
#include "mirvok-core/cache/conversations.hpp"
#include "mirvok-core/cache/transaction.hpp"
#include "mirvok-core/sdk_migration/cached_record.hpp"
#include "mirvok-core/sdk_migration/history_dirty.hpp"

namespace mirvok::core {

expected<std::optional<ConversationList>, std::string> sync_conversation_page_to_sdk(
    cache::CacheDb& cache, std::span<const ChatMessage> messages, const ConversationPageAck& ack) {
    const auto account_path = account_store_file(cache);
    if (!account_path) {
        return unexpected(account_path.error());
    }
    if (!*account_path) {
        return std::optional<ConversationList>();
    }
    const std::string& store_path = **account_path;
    auto transaction = cache::Transaction::begin(cache.connection);
    if (!transaction) {
        return unexpected(std::move(transaction.error()).take_text());
    }
    const auto existed = store_file_exists(store_path);
    if (!existed) {
        return unexpected(existed.error());
    }
    if (!*existed) {
        // A handed-over outbox lives in that file: never replace it by an empty store.
        const auto handed_over = outbox_handoff_complete(cache);
        if (!handed_over) {
            return unexpected(handed_over.error());
        }
        if (*handed_over) {
            return unexpected(std::string("已交接的 SDK 待发库缺失"));
        }
    }
    auto store = SdkStore::load(store_path);
    if (!store) {
        return unexpected(std::move(store.error()));
    }
    auto rows = cache::load_conversations(cache);
    if (!rows) {
        return unexpected(std::move(rows.error()).take_text());
    }
    std::vector<sdk_migration::SdkMessageRecord> records;
    std::vector<const ChatMessage*> applied;
    for (const ChatMessage& message : messages) {
        auto record = cache_message_to_sdk_record(cache, message.conversation, message.id);
        if (!record) {
            return unexpected(std::move(record.error()));
        }
        if (*record) {
            records.push_back(std::move(**record));
            applied.push_back(&message);
        }
    }
    if (auto done = apply_conversation_snapshot(*store, *rows, records, cache.account, &ack);
        !done) {
        return unexpected(std::move(done.error()));
    }
    for (const ChatMessage* message : applied) {
        if (auto removed = sdk_migration::delete_history_dirty_rows(
                cache.connection, cache, message->conversation,
                std::span<const std::string>(&message->id, 1));
            !removed) {
            return unexpected(std::move(removed.error()));
        }
    }
    if (auto marked = mark_sdk_conversation_current(cache.connection, cache); !marked) {
        return unexpected(std::move(marked.error()).take_text());
    }
    auto list = read_conversation_snapshot(*store);
    if (!list) {
        return unexpected(std::move(list.error()));
    }
    if (auto committed = transaction->commit(); !committed) {
        return unexpected(std::move(committed.error()).take_text());
    }
    return std::optional<ConversationList>(std::move(*list));
}

}  // namespace mirvok::core
