/*
 * Serves the conversation list to the program and applies single changes to it. Loading goes
 * through the store first and uses the cache's rows when that yields no list. Deleting and
 * disbanding take the guarded path when the database has a file, while title and preview changes
 * write the cache and then call `sync_sdk_after_write` with the number of conversation rows they
 * touched. That call comes after the cache write, so its error does not mean the write was undone.
 */
#include "mirvok-core/synced_cache/conversations.hpp"

#include <algorithm>

#include "mirvok-core/cache/file_name.hpp"
#include "mirvok-core/cache/messages.hpp"
#include "mirvok-core/cache/protected_column.hpp"
#include "mirvok-core/cache/transaction.hpp"
#include "mirvok-core/sdk_migration/conversation_sync.hpp"
#include "mirvok-core/synced_cache/conversation_snapshot.hpp"

namespace mirvok::core::cache {

namespace {

constexpr std::string_view kDeleteConversation =
    "DELETE FROM conversation_v1 WHERE server=?1 AND account=?2 AND channel=?3 AND kind=?4";

}  // namespace

expected<std::vector<ConversationSummary>, Error> load_conversation_list(CacheDb& cache) {
    // The store side never fails the list: the cache's own rows stand in for it.
    auto synced = sync_conversations_to_sdk(cache);
    // Two cases lead to the cache's rows: the push failed, or it succeeded without having a list
    // to give. A list that is present but has no entries is still an answer and is returned as it
    // is.
    if (!synced || !*synced) {
        return load_conversations(cache);
    }
    // The store's list is filtered by the cache's record of disbanded groups. Unlike a failure on
    // the store side, a failure to read that record fails the call, so an unfiltered list is not
    // shown.
    auto disbanded = list_disbanded_groups(cache);
    if (!disbanded) {
        return unexpected(std::move(disbanded.error()));
    }
    remove_conversations_in_set(**synced, *disbanded);
    return std::move(**synced);
}

expected<std::unordered_set<ConversationKey>, Error> list_disbanded_groups(CacheDb& cache) {
    auto statement = prepare(
        cache.connection, "SELECT channel FROM disbanded_group_v1 WHERE server=?1 AND account=?2");
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    if (auto bound = statement->bind({cache.server, cache.account}); !bound) {
        return unexpected(std::move(bound.error()));
    }
    std::unordered_set<ConversationKey> groups;
    while (true) {
        auto stepped = statement->step();
        if (!stepped) {
            return unexpected(std::move(stepped.error()));
        }
        if (!*stepped) {
            return groups;
        }
        auto channel = statement->row().get<std::string>(0);
        if (!channel) {
            return unexpected(std::move(channel.error()));
        }
        // The table is read for channels alone, so the group kind is added here. It keeps a
        // conversation of another kind with the same channel id from matching when the set is used
        // as a filter.
        groups.insert({std::move(*channel), kGroupConversation});
    }
}

expected<void, Error> delete_conversation(CacheDb& cache, const ConversationKey& conversation) {
    // The guarded path needs the file name to find the store beside the cache; without one its
    // patch would end in an error. The -1 tells the store to drop the entry.
    if (database_file_name(cache.connection)) {
        return delete_conversation_guarded(cache, conversation, -1);
    }
    auto done = execute(cache.connection, kDeleteConversation,
                        {cache.server, cache.account, conversation.channel_id, conversation.kind});
    if (!done) {
        return unexpected(std::move(done.error()));
    }
    return {};
}

expected<void, Error> mark_group_disbanded(CacheDb& cache, const ConversationKey& group) {
    if (database_file_name(cache.connection)) {
        return mark_group_disbanded_guarded(cache, group, -1);
    }
    // Both statements bind the same three values, with kind 2 written into the second. The group
    // is recorded as disbanded before its conversation row goes.
    for (std::string_view sql :
         {std::string_view("INSERT OR IGNORE INTO disbanded_group_v1 VALUES (?1,?2,?3)"),
          std::string_view("DELETE FROM conversation_v1 WHERE server=?1 AND account=?2 AND "
                           "channel=?3 AND kind=2")}) {
        if (auto done =
                execute(cache.connection, sql, {cache.server, cache.account, group.channel_id});
            !done) {
            return unexpected(std::move(done.error()));
        }
    }
    return {};
}

expected<void, Error> set_conversation_title(CacheDb& cache, const ConversationKey& conversation,
                                             std::string_view title) {
    // Sealed before any row is touched, so a failure here leaves the old title in place.
    auto sealed = protect_text(title);
    if (!sealed) {
        return unexpected(std::move(sealed.error()));
    }
    auto changed =
        execute(cache.connection,
                "UPDATE conversation_v1 SET title=?5 WHERE server=?1 AND account=?2 "
                "AND channel=?3 AND kind=?4",
                {cache.server, cache.account, conversation.channel_id, conversation.kind, *sealed});
    if (!changed) {
        return unexpected(std::move(changed.error()));
    }
    // A conversation without a row gives 0 and causes no push. Writing the same title again still
    // counts as 1, because the UPDATE does not compare old and new.
    return sync_sdk_after_write(cache, static_cast<std::uint64_t>(*changed));
}

// Works on the caller's message in place: merging the stored edits may alter it, and both the
// stored row and the preview are then made from the merged form. The merge must come before the
// replacing write, which would otherwise overwrite the edits it needs to read.
expected<void, Error> set_conversation_preview(CacheDb& cache, ChatMessage& message) {
    std::int64_t changed = 0;
    {
        auto transaction = Transaction::begin(cache.connection);
        if (!transaction) {
            return unexpected(std::move(transaction.error()));
        }
        if (auto merged = merge_stored_edits(cache.connection, cache, std::span(&message, 1));
            !merged) {
            return merged;
        }
        auto preview_id = current_preview_message_id(cache.connection, cache, message.conversation);
        if (!preview_id) {
            return unexpected(std::move(preview_id.error()));
        }
        if (auto stored = upsert_message(cache.connection, cache, std::span(&message, 1), true);
            !stored) {
            return stored;
        }
        // The outer optional is empty when the conversation has no preview message. In that case,
        // or when another message is the preview, the message is stored but `changed` stays 0 and
        // the store's list is not pushed.
        if (*preview_id && **preview_id == message.id) {
            auto sealed = protect_text(message.text);
            if (!sealed) {
                return unexpected(std::move(sealed.error()));
            }
            auto updated = execute(cache.connection,
                                   "UPDATE conversation_v1 SET preview=?5 WHERE server=?1 AND "
                                   "account=?2 AND channel=?3 AND kind=?4",
                                   {cache.server, cache.account, message.conversation.channel_id,
                                    message.conversation.kind, *sealed});
            if (!updated) {
                return unexpected(std::move(updated.error()));
            }
            changed = *updated;
        }
        if (auto committed = transaction->commit(); !committed) {
            return committed;
        }
    }
    return sync_sdk_after_write(cache, static_cast<std::uint64_t>(changed));
}

// Can be repeated: an existing row is kept and the call still succeeds. No conversation row
// changes, so nothing is pushed to the store.
expected<void, Error> mark_group_status_baseline(CacheDb& cache) {
    auto done =
        execute(cache.connection, "INSERT OR IGNORE INTO group_status_baseline_v1 VALUES (?1,?2)",
                {cache.server, cache.account});
    if (!done) {
        return unexpected(std::move(done.error()));
    }
    return {};
}

}  // namespace mirvok::core::cache
