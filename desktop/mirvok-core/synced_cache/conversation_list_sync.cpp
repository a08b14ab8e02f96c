/*
 * Replaces an account's cached conversation list with the server's, after merging in what the
 * cache knows better. replace_conversation_list opens a transaction, lets merge adjust the list,
 * writes it with rewrite_conversations, stores the message batch and commits; an error on the way
 * returns without committing. The preview table names the message that each preview shows and must
 * be kept in step with the list, because the rewrite stores its ids. merge has to run first, since
 * it reads the old rows that the rewrite deletes.
 */
#include "mirvok-core/synced_cache/conversation_list_sync.hpp"

#include <algorithm>
#include <tuple>
#include <unordered_set>

#include "mirvok-core/cache/messages.hpp"
#include "mirvok-core/cache/protected_column.hpp"
#include "mirvok-core/cache/statement.hpp"
#include "mirvok-core/cache/transaction.hpp"
#include "mirvok-core/sdk_migration/history_pages.hpp"
#include "mirvok-core/synced_cache/conversations.hpp"
#include "mirvok-core/synced_cache/message_changes.hpp"

namespace mirvok::core::cache {

namespace {

// A row: the cache's unread state is at least as recent as the server's last sequence ?5.
constexpr std::string_view kRecentUnread =
    "SELECT COALESCE(c.unread,0) FROM unread_snapshot_v1 AS s"
    " LEFT JOIN conversation_v1 AS c USING(server,account,channel,kind)"
    " WHERE s.server=?1 AND s.account=?2 AND s.channel=?3 AND s.kind=?4"
    " AND (s.read_to>=?5 OR s.last_seq>?5"
    " OR (s.last_seq=?5 AND ?6>MAX(0,s.last_seq-s.read_to)))";

// A row: the cache's preview message is a stored message beyond the server's last sequence ?5.
constexpr std::string_view kNewerPreview =
    "SELECT c.preview, c.last_activity_at, m.id, m.seq FROM conversation_v1 AS c"
    " JOIN message_v1 AS m ON m.server=c.server AND m.account=c.account"
    " AND m.channel=c.channel AND m.kind=c.kind"
    " WHERE c.server=?1 AND c.account=?2 AND c.channel=?3 AND c.kind=?4"
    " AND m.id=c.preview_message_id AND m.seq>?5";

// The twelve parameters are bound by position in rewrite_conversations, so a new column needs its
// value at the same place there.
constexpr std::string_view kInsertConversation =
    "INSERT INTO conversation_v1 (server,account,channel,kind,title,preview,unread,position,"
    "pinned,muted,preview_message_id,last_activity_at)"
    " VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12)";

using MessageIdentity = std::tuple<ConversationKey, std::string, std::uint64_t>;

// The standard library has no hash for tuples. Equality stays the tuple's own, so two identities
// with the same hash cost time but are not confused.
struct IdentityHash {
    std::size_t operator()(const MessageIdentity& m) const noexcept {
        return std::hash<ConversationKey>{}(std::get<0>(m)) ^
               (std::hash<std::string>{}(std::get<1>(m)) * 31 + std::get<2>(m));
    }
};

// Edited or recalled messages of the batch, by (conversation, id, seq).
using ChangedMessages = std::unordered_map<MessageIdentity, const ChatMessage*, IdentityHash>;

// Rule A: the cache's own count where its unread state is at least as recent.
expected<void, Error> take_recent_unread(Statement& statement, const CacheDb& cache,
                                         ConversationSummary& entry, std::uint32_t last_seq) {
    // With a last sequence of 10 on both sides and a cached read position of 7, at most 3 messages
    // can be unread: a server count of 5 gives way to the cached count, while a count of 2 stands.
    // A snapshot without a conversation row yields 0.
    auto count = query_row(statement,
                           {cache.server, cache.account, entry.key.channel_id, entry.key.kind,
                            last_seq, clamp_to_i64(entry.unread)},
                           [](const Row& row) { return row.get<std::int64_t>(0); });
    // No row means that there is no snapshot or that it is older than the server's state. That is
    // no failure; the server's count stays.
    if (!count) {
        return count.error().kind() == ErrorKind::no_rows
                   ? expected<void, Error>()
                   : expected<void, Error>(unexpected(std::move(count.error())));
    }
    // A negative stored count would turn into a huge number when made unsigned, so it becomes 0.
    entry.unread = *count > 0 ? static_cast<std::uint64_t>(*count) : 0;
    return {};
}

// Rule B: the cache's preview where its preview message lies beyond the server's last message.
expected<void, Error> take_newer_preview(Statement& statement, const CacheDb& cache,
                                         ConversationSummary& entry, std::uint32_t last_seq,
                                         PreviewMessageTable& previews) {
    // If the server's last sequence is 20 and the cached preview is stored message 22, the cached
    // text, time and message identity win. With a cached preview at 20 or below the query gives no
    // row and the entry stays as the server sent it.
    auto newer = query_row(
        statement, {cache.server, cache.account, entry.key.channel_id, entry.key.kind, last_seq},
        [&](const Row& row) -> expected<void, Error> {
            // The column holds what protect_text produced in rewrite_conversations, so it cannot
            // be read as plain text.
            auto preview = column_protected_text(row, 0);
            if (!preview) {
                return unexpected(std::move(preview.error()));
            }
            auto last_activity = row.get<std::optional<std::int64_t>>(1);
            if (!last_activity) {
                return unexpected(std::move(last_activity.error()));
            }
            auto id = row.get<std::string>(2);
            if (!id) {
                return unexpected(std::move(id.error()));
            }
            auto seq = row.get<std::uint64_t>(3);
            if (!seq) {
                return unexpected(std::move(seq.error()));
            }
            // Nothing is assigned until all four columns have been read, so a failed read leaves
            // the entry and the table as they were. The table changes together with the text
            // because settle_preview_message looks up the shown message there.
            entry.preview = std::move(*preview);
            entry.last_activity_at = *last_activity;
            previews.insert_or_assign(entry.key, PreviewMessage{std::move(*id), *seq});
            return {};
        });
    if (!newer && newer.error().kind() == ErrorKind::no_rows) {
        return {};
    }
    return newer;
}

// The newest page of the conversation's visible history: the store's when it serves one, else
// the cache's.
expected<std::vector<ChatMessage>, Error> newest_visible_page(CacheDb& cache,
                                                              const ConversationKey& key) {
    // An error from the store is treated like no page at all and falls through to the cache, so
    // only a failure of load_history_page reaches the caller.
    auto served = sdk_migration::load_history_page_from_sdk(cache, key, 0);
    if (served && *served) {
        return std::move((*served)->messages);
    }
    return load_history_page(cache, key, 0);
}

// Rule C: a preview message hidden here gives way to the newest visible message; an edited or
// recalled one shows its new text.
expected<void, Error> settle_preview_message(CacheDb& cache, ConversationSummary& entry,
                                             std::span<const ChatMessage> batch,
                                             const ChangedMessages& changed,
                                             PreviewMessageTable& previews) {
    // Without a table entry the preview's message is unknown, so it cannot be checked and the
    // preview stays.
    const auto found = previews.find(entry.key);
    if (found == previews.end()) {
        return {};
    }
    // A reference, so that assigning to shown below updates the table which the rewrite later
    // reads.
    PreviewMessage& shown = found->second;
    // Clearing is tested by sequence and covers a range of messages; deletion is tested by id and
    // is looked up only if clearing did not already hide the message.
    auto cleared = is_cleared_through(cache, entry.key, shown.seq);
    if (!cleared) {
        return unexpected(std::move(cleared.error()));
    }
    bool hidden = *cleared;
    if (!hidden) {
        auto deleted = is_message_deleted(cache, entry.key, shown.id);
        if (!deleted) {
            return unexpected(std::move(deleted.error()));
        }
        hidden = *deleted;
    }
    if (!hidden) {
        // The sequence is part of the key, so a batch message with the same id but another
        // sequence does not replace the text. The activity time is left alone, since the same
        // message is still shown.
        if (const auto edited = changed.find({entry.key, shown.id, shown.seq});
            edited != changed.end()) {
            entry.preview = edited->second->text;
        }
        return {};
    }
    auto page = newest_visible_page(cache, entry.key);
    if (!page) {
        return unexpected(std::move(page.error()));
    }
    // Points into the batch or the page, so both must stay unchanged until its fields have been
    // copied below.
    const ChatMessage* chosen = nullptr;
    auto consider = [&](const ChatMessage& m) {
        // Among equal sequences the later candidate wins: a page message over a batch one.
        if (m.conversation == entry.key && (!chosen || m.seq >= chosen->seq)) {
            chosen = &m;
        }
    };
    // With sequences 7 and 9 in the batch and 8 and 9 in the page, the batch's 9 is chosen first
    // and the page's 9 then replaces it. Swapping the two passes would reverse that.
    std::ranges::for_each(batch, consider);
    std::ranges::for_each(*page, consider);
    if (chosen) {
        entry.preview = chosen->text;
        entry.last_activity_at = chosen->sent_at;
        shown = {chosen->id, chosen->seq};
    } else {
        // No visible message is left. The conversation stays in the list, but without a time it
        // sorts behind the dated ones. Its table entry is reset, not erased, so the id of the
        // hidden message is not written back.
        entry.preview.clear();
        entry.last_activity_at.reset();
        shown = {};
    }
    return {};
}

// One of three signs is enough: the edited flag, content type 1006, or content type 0 with exactly
// the text kRecalledText. The same text under another type does not count.
bool is_edited_or_recalled(const ChatMessage& m) {
    return m.edited || m.content_type == 1006 || (m.content_type == 0 && m.text == kRecalledText);
}

// The merge of steps before the rewrite, inside the sync's transaction; gives the batch.
expected<std::vector<ChatMessage>, Error> merge(CacheDb& cache,
                                                std::vector<ConversationSummary>& list,
                                                std::vector<ChatMessage> batch,
                                                PreviewMessageTable& previews,
                                                const LastSequenceTable& last_sequences) {
    // The set is used twice, on the list here and on the batch after the overlay, so that neither
    // brings a disbanded group back into the cache.
    auto disbanded = list_disbanded_groups(cache);
    if (!disbanded) {
        return unexpected(std::move(disbanded.error()));
    }
    remove_conversations_in_set(list, *disbanded);

    // Both statements are prepared once, before the loop, and run again with new values for each
    // entry.
    auto recent_unread = prepare_cached(cache.connection, kRecentUnread);
    if (!recent_unread) {
        return unexpected(std::move(recent_unread.error()));
    }
    auto newer_preview = prepare_cached(cache.connection, kNewerPreview);
    if (!newer_preview) {
        return unexpected(std::move(newer_preview.error()));
    }
    if (!last_sequences.empty()) {
        for (ConversationSummary& entry : list) {
            const auto last = last_sequences.find(entry.key);
            // Rules A and B compare against the server's last sequence. A conversation without one
            // keeps the server's count and preview.
            if (last == last_sequences.end()) {
                continue;
            }
            if (auto a = take_recent_unread(*recent_unread, cache, entry, last->second); !a) {
                return unexpected(std::move(a.error()));
            }
            if (auto b = take_newer_preview(*newer_preview, cache, entry, last->second, previews);
                !b) {
                return unexpected(std::move(b.error()));
            }
        }
    }

    auto overlaid = overlay_local_edits(cache, std::move(batch));
    if (!overlaid) {
        return unexpected(std::move(overlaid.error()));
    }
    // This has to come before changed is filled: erasing moves messages within the vector and
    // would leave its pointers on the wrong ones.
    std::erase_if(*overlaid,
                  [&](const ChatMessage& m) { return disbanded->contains(m.conversation); });

    // Holds pointers into the overlaid batch, so the text it leads to already includes local
    // edits. If an identity occurs twice, emplace keeps the first.
    ChangedMessages changed;
    for (const ChatMessage& m : *overlaid) {
        if (is_edited_or_recalled(m)) {
            changed.emplace(MessageIdentity{m.conversation, m.id, m.seq}, &m);
        }
    }
    // Runs after rule B, which may have put another message into the preview; the message checked
    // here is the one that will be shown.
    for (ConversationSummary& entry : list) {
        if (auto c = settle_preview_message(cache, entry, *overlaid, changed, previews); !c) {
            return unexpected(std::move(c.error()));
        }
    }

    // Conversations that only the cache knows are carried over. If the server lists A and B and
    // the cache holds B and C, only C is appended. The keys are collected first because the loop
    // below extends the list.
    std::unordered_set<ConversationKey> server_keys;
    for (const ConversationSummary& entry : list) {
        server_keys.insert(entry.key);
    }
    auto cached = load_conversations(cache);
    if (!cached) {
        return unexpected(std::move(cached.error()));
    }
    for (ConversationSummary& row : *cached) {
        if (server_keys.contains(row.key)) {
            continue;
        }
        // The id must be fetched now, while the old row still exists; after the rewrite's DELETE
        // it would be lost.
        auto preview_id = current_preview_message_id(cache.connection, cache, row.key);
        if (!preview_id) {
            return unexpected(std::move(preview_id.error()));
        }
        // Sequence 0 is only a filler: settle_preview_message has already run, and the rewrite
        // uses nothing but the id.
        if (*preview_id) {
            previews.insert_or_assign(row.key, PreviewMessage{std::move(**preview_id), 0});
        }
        list.push_back(std::move(row));
    }

    // Newest first, undated last: times 30, none and 50 become 50, 30, none. Equal entries keep
    // their order, so the server's stay ahead of the ones appended from the cache.
    std::ranges::stable_sort(list, [](const ConversationSummary& a, const ConversationSummary& b) {
        if (!a.last_activity_at || !b.last_activity_at) {
            return a.last_activity_at.has_value() && !b.last_activity_at.has_value();
        }
        return *a.last_activity_at > *b.last_activity_at;
    });
    return std::move(*overlaid);
}

}  // namespace

// The list is changed in place, so after an error the caller may hold a partly merged one. On
// success it matches the stored rows, and the returned batch is the one that was stored.
expected<std::vector<ChatMessage>, Error> replace_conversation_list(
    CacheDb& cache, std::vector<ConversationSummary>& list, std::vector<ChatMessage> batch,
    PreviewMessageTable previews, const LastSequenceTable& last_sequences) {
    // Begun before merge, so that the reads and the writes that depend on them share one
    // transaction.
    auto transaction = Transaction::begin(cache.connection);
    if (!transaction) {
        return unexpected(std::move(transaction.error()));
    }
    auto merged = merge(cache, list, std::move(batch), previews, last_sequences);
    if (!merged) {
        return unexpected(std::move(merged.error()));
    }
    if (auto rewritten = rewrite_conversations(cache, list, previews); !rewritten) {
        return unexpected(std::move(rewritten.error()));
    }
    // Stored only after merge, so rule B has looked at the messages the cache held before this
    // batch.
    if (auto stored = upsert_message(cache.connection, cache, *merged, false); !stored) {
        return unexpected(std::move(stored.error()));
    }
    if (auto committed = transaction->commit(); !committed) {
        return unexpected(std::move(committed.error()));
    }
    return std::move(*merged);
}

// Deletes the account's rows and inserts the list anew. It opens no transaction itself, so a
// caller needs one around it if a failure must not leave the account with missing rows. Table
// entries for conversations outside the list are ignored.
expected<void, Error> rewrite_conversations(CacheDb& cache,
                                            std::span<const ConversationSummary> list,
                                            const PreviewMessageTable& previews) {
    if (auto cleared =
            execute(cache.connection, "DELETE FROM conversation_v1 WHERE server=?1 AND account=?2",
                    {cache.server, cache.account});
        !cleared) {
        return unexpected(std::move(cleared.error()));
    }
    auto insert = prepare(cache.connection, kInsertConversation);
    if (!insert) {
        return unexpected(std::move(insert.error()));
    }
    // Numbers the rows from 0 in list order, which is how the order chosen by merge is recorded.
    std::int64_t position = 0;
    for (const ConversationSummary& entry : list) {
        // Title and preview are the two columns stored in protected form. A failure here comes
        // after the DELETE and ends the whole rewrite.
        auto title = protect_text(entry.title);
        if (!title) {
            return unexpected(std::move(title.error()));
        }
        auto preview = protect_text(entry.preview);
        if (!preview) {
            return unexpected(std::move(preview.error()));
        }
        const auto shown = previews.find(entry.key);
        const Value preview_id =
            shown == previews.end() ? Value() : Value(std::string_view(shown->second.id));
        // SQLite's integers are signed 64-bit values, so the unsigned count is clamped before it
        // is bound.
        if (auto inserted =
                insert->execute({cache.server, cache.account, entry.key.channel_id, entry.key.kind,
                                 *title, *preview, clamp_to_i64(entry.unread), position++,
                                 entry.pinned, entry.muted, preview_id, entry.last_activity_at});
            !inserted) {
            return unexpected(std::move(inserted.error()));
        }
    }
    return {};
}

}  // namespace mirvok::core::cache
