/*
 * Runs a keyword search in the account's separate message store and turns the rows into hits
 * titled from the cache. The cache's write lock is held from the last check for pending entries
 * until the store has answered, so no new entry appears in between. Flushing has to give that lock
 * up, which is why the check is made again afterwards. Rows come back through a C callback that
 * gathers them in a `SearchRows` on the caller's stack. A failure at any step ends the search with
 * a text and no partial page.
 */
#include "mirvok-core/synced_cache/local_search.hpp"

#include <fmt/format.h>

#include <limits>
#include <unordered_map>

#include "mirvok-core/cache/file_name.hpp"
#include "mirvok-core/cache/row_readers.hpp"
#include "mirvok-core/cache/statement.hpp"
#include "mirvok-core/cache/transaction.hpp"
#include "mirvok-core/sdk_migration/history_pages.hpp"
#include "mirvok-core/sdk_migration/history_push.hpp"
#include "mirvok-core/sdk_store.hpp"
#include "mirvok-core/sdk_store_records.hpp"
#include "mirvok-core/synced_cache/conversations.hpp"
#include "mirvok-core/text_boundary.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::core::sdk_migration {

namespace {

constexpr std::int32_t kSearchLimit = static_cast<std::int32_t>(kSearchPageSize) + 1;

// The first pending conversations of the account, by channel, then kind.
expected<std::vector<ConversationKey>, cache::Error> pending_conversations(cache::CacheDb& cache) {
    // DISTINCT comes before LIMIT, so several pending entries of one conversation take up one of
    // the four places. The 4 repeats `kSearchFlushConversations` and has to change with it.
    auto statement = cache::prepare_cached(
        cache.connection,
        "SELECT DISTINCT channel,kind FROM sdk_history_dirty WHERE server=?1 AND account=?2"
        " ORDER BY channel,kind LIMIT 4");
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    std::vector<ConversationKey> keys;
    auto walked = for_each_row(*statement, {cache.server, cache.account},
                               [&](const cache::Row& row) -> expected<void, cache::Error> {
                                   auto key = conversation_columns(row);
                                   if (!key) {
                                       return unexpected(std::move(key.error()));
                                   }
                                   keys.push_back(std::move(*key));
                                   return {};
                               });
    if (!walked) {
        return unexpected(std::move(walked.error()));
    }
    return keys;
}

// Page 1 gives 0 and page 3 gives 40. The offset has to fit a signed 32-bit number, so page
// 107374183 (offset 2147483640) is the last one accepted.
expected<std::int32_t, std::string> search_offset(std::uint32_t page) {
    if (page == 0) {
        return unexpected(std::string("无效搜索页码"));
    }
    const std::uint64_t index = page - 1;
    if (index > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        return unexpected(std::string(kOutOfRangeText));
    }
    const std::uint64_t offset = index * kSearchPageSize;
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        return unexpected(std::string("无效搜索页码"));
    }
    return static_cast<std::int32_t>(offset);
}

}  // namespace

// Called from C, so no exception may leave it, and it has no return value to stop the walk: after
// the first failure the remaining rows are just skipped.
void collect_search_row(const tazu_message* row, void* user_data) noexcept {
    auto& rows = *static_cast<SearchRows*>(user_data);
    if (rows.failure || row == nullptr) {
        return;
    }
    try {
        const ConversationKey conversation{string_from_c_string(row->channel_id),
                                           row->channel_type};
        auto message = chat_message_from_sdk_record(conversation, *row);
        if (!message) {
            // Rows gathered so far are dropped, so a failure is never paired with a partial list.
            rows.messages.clear();
            rows.failure = std::move(message.error());
            return;
        }
        rows.messages.push_back(std::move(*message));
    } catch (...) {
        rows.messages.clear();
        rows.failure = "out of memory";
    }
}

expected<MessageSearchResult, std::string> search_local_messages(
    cache::CacheDb& cache, const std::optional<ConversationKey>& conversation,
    std::string_view keyword, std::uint32_t page) {
    // Length is measured after trimming, so a keyword of blanks counts as 0 and is refused.
    const std::string_view trimmed = utf8::trim(keyword);
    const std::size_t length = utf8::count(trimmed);
    if (length == 0 || length > kSearchKeywordMax) {
        return unexpected(std::string("请输入 1 至 200 个字符的搜索词"));
    }
    const auto offset = search_offset(page);
    if (!offset) {
        return unexpected(offset.error());
    }
    if (!cache::database_file_name(cache.connection)) {
        return unexpected(std::string("无法定位 SDK 账号缓存目录"));
    }
    auto path = imported_store_path(cache);
    if (!path) {
        return unexpected(std::move(path.error()));
    }
    // An empty path without an error is a separate case: there is no imported store to search yet.
    if (!*path) {
        return unexpected(std::string("本地消息索引尚未准备好"));
    }
    const ConversationKey* only = conversation ? &*conversation : nullptr;
    // Takes the write lock before looking for pending entries; without it another writer could add
    // one between the check and the search.
    auto begun = cache::Transaction::begin(cache.connection);
    if (!begun) {
        return unexpected(cache::sqlite_error_text(std::move(begun.error())));
    }
    std::optional<cache::Transaction> transaction(std::move(*begun));
    auto pending = sdk_history_dirty_exists(cache, only);
    if (!pending) {
        return unexpected(cache::sqlite_error_text(std::move(pending.error())));
    }
    if (*pending) {
        std::vector<ConversationKey> flush;
        if (only != nullptr) {
            flush.push_back(*only);
        } else {
            auto keys = pending_conversations(cache);
            if (!keys) {
                return unexpected(cache::sqlite_error_text(std::move(keys.error())));
            }
            flush = std::move(*keys);
        }
        // Each flush takes the write lock itself.
        transaction->rollback();
        for (const ConversationKey& key : flush) {
            if (auto flushed = flush_channel_history(cache, key, 0); !flushed) {
                return unexpected(std::move(flushed.error()));
            }
        }
        // Other writers could commit while the lock was free, and an account with six pending
        // conversations still has two left after four flushes. Both show in this second check,
        // which refuses rather than searching a store that lags behind.
        auto again = cache::Transaction::begin(cache.connection);
        if (!again) {
            return unexpected(cache::sqlite_error_text(std::move(again.error())));
        }
        transaction.reset();
        transaction.emplace(std::move(*again));
        pending = sdk_history_dirty_exists(cache, only);
        if (!pending) {
            return unexpected(cache::sqlite_error_text(std::move(pending.error())));
        }
        if (*pending) {
            return unexpected(std::string("本地消息正在同步，请稍后重试"));
        }
    }
    auto store = SdkStore::load(**path);
    if (!store) {
        return unexpected(std::move(store.error()));
    }
    // Stays empty for a search of the whole account; the store then gets a null channel and kind
    // 0.
    std::optional<std::string> channel;
    if (only != nullptr) {
        auto converted = to_c_string(only->channel_id);
        if (!converted) {
            return unexpected(converted.error());
        }
        channel = std::move(*converted);
    }
    const auto query = to_c_string(trimmed);
    if (!query) {
        return unexpected(query.error());
    }
    SearchRows rows;
    const tazu_err result = store->api().tazu_store_search_text(
        store->handle(), channel ? channel->c_str() : nullptr, only ? only->kind : 0,
        query->c_str(), kSearchLimit, *offset, collect_search_row, &rows, nullptr);
    if (result != TAZU_OK) {
        return unexpected(fmt::format("SDK 本地消息搜索失败 ({})", static_cast<int>(result)));
    }
    // The callback can't report through the store's result code, so a bad row shows up only here.
    if (rows.failure) {
        return unexpected(std::move(*rows.failure));
    }
    // Nothing was written under this transaction, so rolling back loses nothing and frees the lock
    // before the titles are read.
    transaction->rollback();
    const auto list = cache::load_conversation_list(cache);
    if (!list) {
        return unexpected(list.error().text());
    }
    std::unordered_map<ConversationKey, std::string> titles;
    for (const ConversationSummary& summary : *list) {
        titles.insert_or_assign(summary.key, summary.title);
    }
    MessageSearchResult found;
    // With 21 rows the flag is set and 20 hits are returned; with exactly 20 it stays false.
    found.has_more = rows.messages.size() > kSearchPageSize;
    for (std::size_t i = 0; i < rows.messages.size() && i < kSearchPageSize; ++i) {
        ChatMessage& message = rows.messages[i];
        const auto title = titles.find(message.conversation);
        // The conversation is copied, not moved, because the title below may still need its
        // channel id.
        found.hits.push_back(MessageSearchHit{
            .conversation = message.conversation,
            .id = std::move(message.id),
            .title = title != titles.end() ? title->second : message.conversation.channel_id,
            .sender = std::move(message.sender),
            .text = std::move(message.text),
            .seq = message.seq,
        });
    }
    return found;
}

}  // namespace mirvok::core::sdk_migration
