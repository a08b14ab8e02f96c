#include "mirvok-core/sdk_migration/history_dirty.hpp"

#include <vector>

#include "mirvok-core/cache/account_store.hpp"
#include "mirvok-core/cache/statement.hpp"
#include "mirvok-core/cache/transaction.hpp"
#include "mirvok-core/sdk_migration/cached_record.hpp"
#include "mirvok-core/sdk_migration/conversation_sync.hpp"

namespace mirvok::core::sdk_migration {

namespace {

// Sends the messages' records in one store call and drops their entries, in one transaction.
expected<void, std::string> project(SdkStore& store, cache::CacheDb& cache,
                                    std::span<const ChatMessage* const> messages) {
    auto transaction = cache::Transaction::begin(cache.connection);
    if (!transaction) {
        return unexpected(cache::sqlite_error_text(std::move(transaction.error())));
    }
    std::vector<SdkMessageRecord> records;
    std::vector<const ChatMessage*> sent;
    for (const ChatMessage* message : messages) {
        auto record = cache_message_to_sdk_record(cache, message->conversation, message->id);
        if (!record) {
            return unexpected(std::move(record.error()));
        }
        if (*record) {
            records.push_back(std::move(**record));
            sent.push_back(message);
        }
    }
    if (auto projected = store.project_confirmed(store.api().tazu_store_project_confirmed, records);
        !projected) {
        return unexpected(projected.error());
    }
    for (const ChatMessage* message : sent) {
        if (auto removed = delete_history_dirty_rows(cache.connection, cache, message->conversation,
                                                     std::span<const std::string>(&message->id, 1));
            !removed) {
            return removed;
        }
    }
    if (auto committed = transaction->commit(); !committed) {
        return unexpected(cache::sqlite_error_text(std::move(committed.error())));
    }
    return {};
}

}  // namespace

expected<void, std::string> project_messages(SdkStore& store, cache::CacheDb& cache,
                                             std::span<const ChatMessage> messages) {
    std::vector<const ChatMessage*> all;
    for (const ChatMessage& message : messages) {
        all.push_back(&message);
    }
    return project(store, cache, all);
}

expected<void, std::string> project_confirmed_message(SdkStore& store, cache::CacheDb& cache,
                                                      const std::optional<ChatMessage>& message) {
    if (!message) {
        return {};
    }
    const ChatMessage* one = &*message;
    return project(store, cache, std::span<const ChatMessage* const>(&one, 1));
}

expected<void, std::string> project_confirmed_batch(SdkStore& store, cache::CacheDb& cache,
                                                    std::span<const ChatMessage> messages,
                                                    std::span<const std::uint8_t> flags) {
    std::vector<const ChatMessage*> stored;
    for (std::size_t i = 0; i < messages.size() && i < flags.size(); ++i) {
        if (flags[i] == 1) {
            stored.push_back(&messages[i]);
        }
    }
    if (stored.empty()) {
        return {};
    }
    return project(store, cache, stored);
}

expected<void, std::string> delete_history_dirty_rows(cache::Connection& db,
                                                      const cache::CacheDb& cache,
                                                      const ConversationKey& conversation,
                                                      std::span<const std::string> ids) {
    auto statement = cache::prepare_cached(
        db,
        "DELETE FROM sdk_history_dirty WHERE server=?1 AND account=?2 AND channel=?3 AND "
        "kind=?4 AND id=?5");
    if (!statement) {
        return unexpected(cache::sqlite_error_text(std::move(statement.error())));
    }
    for (const std::string& id : ids) {
        if (auto done = statement->execute(
                {cache.server, cache.account, conversation.channel_id, conversation.kind, id});
            !done) {
            return unexpected(cache::sqlite_error_text(std::move(done.error())));
        }
    }
    return {};
}

namespace {

// The one reader of a conversation's clear cursor: none without a row, else the stored value read
// as T (a value T cannot hold is the range error).
template <class T>
expected<std::optional<T>, cache::Error> stored_clear(cache::Connection& db,
                                                      std::string_view server,
                                                      std::string_view account,
                                                      std::string_view channel, std::uint8_t kind) {
    auto statement = cache::prepare_cached(
        db,
        "SELECT through_seq FROM history_clear_v1 WHERE server=?1 AND account=?2 AND "
        "channel=?3 AND kind=?4");
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    auto read = cache::query_row(*statement, {server, account, channel, kind},
                                 [](const cache::Row& row) { return row.get<T>(0); });
    if (!read) {
        if (read.error().kind() == cache::ErrorKind::no_rows) {
            return std::optional<T>();
        }
        return unexpected(std::move(read.error()));
    }
    return std::optional<T>(*read);
}

}  // namespace

expected<std::uint32_t, cache::Error> cleared_through_seq(cache::Connection& db,
                                                          std::string_view server,
                                                          std::string_view account,
                                                          std::string_view channel,
                                                          std::uint8_t kind) {
    auto cursor = stored_clear<std::uint32_t>(db, server, account, channel, kind);
    if (!cursor) {
        return unexpected(std::move(cursor.error()));
    }
    return cursor->value_or(0);
}

expected<std::uint64_t, cache::Error> cleared_through_seq_opt(cache::Connection& db,
                                                              std::string_view server,
                                                              std::string_view account,
                                                              std::string_view channel,
                                                              std::uint8_t kind) {
    auto cursor = stored_clear<std::int64_t>(db, server, account, channel, kind);
    if (!cursor) {
        return unexpected(std::move(cursor.error()));
    }
    if (!*cursor) {
        return unexpected(cache::Error::no_rows());
    }
    return **cursor < 1 ? 0 : static_cast<std::uint64_t>(**cursor);
}

expected<std::optional<std::string>, std::string> existing_store_path(cache::CacheDb& cache) {
    auto path = account_store_file(cache);
    if (!path || !*path) {
        return path;
    }
    const auto exists = store_file_exists(**path);
    if (!exists) {
        return unexpected(exists.error());
    }
    if (!*exists) {
        return std::optional<std::string>();
    }
    return path;
}

}  // namespace mirvok::core::sdk_migration
