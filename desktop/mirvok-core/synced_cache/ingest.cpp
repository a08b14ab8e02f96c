/*
 * Takes messages from the server into the cache and keeps unread counts, conversation rows and
 * previews in step with them. `ingest_message` does the work for one message inside a transaction
 * its caller owns; the real-time path wraps a single message and the batch path wraps many. Both
 * hand the outcome to the SDK store only after the commit, so a failed projection is reported
 * while the cache keeps the messages. The remaining functions record and list stream ends, which
 * the real-time path removes once the message with that id has come through.
 */
#include "mirvok-core/synced_cache/ingest.hpp"

#include "mirvok-core/cache/messages.hpp"
#include "mirvok-core/cache/statement.hpp"
#include "mirvok-core/cache/transaction.hpp"
#include "mirvok-core/sdk_migration/history_dirty.hpp"
#include "mirvok-core/synced_cache/conversations.hpp"
#include "mirvok-core/synced_cache/unread.hpp"

namespace mirvok::core::cache {

namespace {

// Order matters: stored edits are merged into `replacement` first, the row is overwritten next,
// and the preview is copied last from the body just written. `replacement` may therefore differ
// afterwards from what the caller passed in.
expected<void, Error> replace_stored(CacheDb& cache, ChatMessage& replacement) {
    if (auto merged =
            merge_stored_edits(cache.connection, cache, std::span<ChatMessage>(&replacement, 1));
        !merged) {
        return merged;
    }
    if (auto written = upsert_message(cache.connection, cache,
                                      std::span<const ChatMessage>(&replacement, 1), true);
        !written) {
        return written;
    }
    // Copies the stored body as it is, so no text has to be sealed again. Without the EXISTS test
    // a message that has no row would make the subquery NULL and wipe the preview; the test on
    // `preview_message_id` leaves conversations showing another message alone.
    auto refresh = prepare_cached(
        cache.connection,
        "UPDATE conversation_v1 SET preview=(SELECT body FROM message_v1 WHERE server=?1 AND "
        "account=?2 AND channel=?3 AND kind=?4 AND id=?5) WHERE server=?1 AND account=?2 AND "
        "channel=?3 AND kind=?4 AND preview_message_id=?5 AND EXISTS (SELECT 1 FROM message_v1 "
        "WHERE server=?1 AND account=?2 AND channel=?3 AND kind=?4 AND id=?5)");
    if (!refresh) {
        return unexpected(std::move(refresh.error()));
    }
    auto refreshed =
        refresh->execute({cache.server, cache.account, replacement.conversation.channel_id,
                          replacement.conversation.kind, replacement.id});
    if (!refreshed) {
        return unexpected(std::move(refreshed.error()));
    }
    return {};
}

Error wrapped(std::string text) {
    return box_io_error_for_sql(std::move(text));
}

}  // namespace

// Must run inside the caller's transaction, as it makes several dependent writes and returns at
// the first error without undoing the earlier ones. A null `replacement` means that a message
// already stored keeps its row.
expected<IngestResult, Error> ingest_message(CacheDb& cache, const ChatMessage& message,
                                             ChatMessage* replacement) {
    // Without replacing, a row is written only when it is new.
    auto written = upsert_message_rows(cache.connection, cache,
                                       std::span<const ChatMessage>(&message, 1), false);
    if (!written) {
        return unexpected(std::move(written.error()));
    }
    // Decides whether the message counts as unread. Delivered twice, a message writes 1 row the
    // first time and 0 the second, so the count rises once.
    const bool is_new = *written == 1;
    // A message in a cleared range, or one deleted here, ends with the default result before
    // unread count, conversation row or preview are touched. Otherwise a late delivery could bring
    // a cleared conversation back into view.
    auto cleared = is_cleared_through(cache, message.conversation, message.seq);
    if (!cleared) {
        return unexpected(std::move(cleared.error()));
    }
    if (*cleared) {
        return IngestResult{};
    }
    auto deleted = is_message_deleted(cache, message.conversation, message.id);
    if (!deleted) {
        return unexpected(std::move(deleted.error()));
    }
    if (*deleted) {
        return IngestResult{};
    }
    // Without a sequence or an id the message cannot take part in unread counting or become the
    // preview. It is reported as stored, with the second flag false even if its row is new.
    if (message.seq == 0 || message.id.empty()) {
        return IngestResult{true, false};
    }
    const ChatMessage* current = &message;
    // From here on `current` is the version to show: the merged replacement for a repeated
    // message, otherwise the message as it arrived.
    if (!is_new && replacement != nullptr) {
        if (auto replaced = replace_stored(cache, *replacement); !replaced) {
            return unexpected(std::move(replaced.error()));
        }
        current = replacement;
    }
    // The account's own messages, such as those sent from another device, do not raise the unread
    // count. They also skip the creation of a missing conversation row below.
    if (is_new && current->sender != cache.account) {
        auto counted =
            increment_unread(cache.connection, cache, current->conversation, current->seq);
        if (!counted) {
            return unexpected(std::move(counted.error()));
        }
        const std::uint8_t kind = current->conversation.kind;
        // A count of 0 means that no conversation row was raised, so one is created from the
        // message, for kinds 1 and 2 only. Other kinds go on without a row.
        if (*counted == 0 && (kind == 1 || kind == 2)) {
            if (auto created = create_conversation_from_message(cache.connection, cache, *current);
                !created) {
                return unexpected(std::move(created.error()));
            }
        }
    }
    // Runs for new and repeated messages alike, and after the creation above so that a fresh
    // conversation row is already there.
    if (auto moved = move_preview_to_message(cache.connection, cache, *current); !moved) {
        return unexpected(std::move(moved.error()));
    }
    return IngestResult{true, is_new};
}

expected<bool, Error> store_incoming_message(outbox::LocalCache& local,
                                             const ChatMessage& message) {
    CacheDb& cache = local.cache;
    // A copy, because replacing merges stored edits into it while `message` stays as received. For
    // a new message the two remain equal; for a repeated one the copy holds the merged form, which
    // is what the store must get.
    ChatMessage replacement = message;
    IngestResult result;
    {
        auto transaction = Transaction::begin(cache.connection);
        if (!transaction) {
            return unexpected(std::move(transaction.error()));
        }
        auto ingested = ingest_message(cache, message, &replacement);
        if (!ingested) {
            return unexpected(std::move(ingested.error()));
        }
        if (auto committed = transaction->commit(); !committed) {
            return unexpected(std::move(committed.error()));
        }
        result = *ingested;
    }
    // An error here returns before the DELETE below, so a recorded stream end for this message
    // stays in the table.
    if (result.stored && local.sdk_store) {
        if (auto projected =
                sdk_migration::project_confirmed_message(*local.sdk_store, cache, replacement);
            !projected) {
            return unexpected(wrapped(std::move(projected.error())));
        }
    }
    // Cached, as every statement of this path: the real-time loop runs it for each message.
    auto remove = prepare_cached(cache.connection,
                                 "DELETE FROM pending_stream_end WHERE server=?1 AND account=?2 "
                                 "AND channel=?3 AND kind=?4 AND id=?5");
    if (!remove) {
        return unexpected(std::move(remove.error()));
    }
    // Runs even when `result.stored` is false: a message that was cleared or deleted here needs no
    // stream end kept for it either.
    auto removed = remove->execute({cache.server, cache.account, message.conversation.channel_id,
                                    message.conversation.kind, message.id});
    if (!removed) {
        return unexpected(std::move(removed.error()));
    }
    return result.stored;
}

// All messages share one transaction, so an error at the third of five commits none of them. The
// results keep the order of `messages`, one for each, which lets callers match them by index.
expected<std::vector<IngestResult>, Error> ingest_message_batch(
    outbox::LocalCache& local, std::span<const ChatMessage> messages) {
    CacheDb& cache = local.cache;
    std::vector<IngestResult> results;
    results.reserve(messages.size());
    {
        auto transaction = Transaction::begin(cache.connection);
        if (!transaction) {
            return unexpected(std::move(transaction.error()));
        }
        for (const ChatMessage& message : messages) {
            auto ingested = ingest_message(cache, message, nullptr);
            if (!ingested) {
                return unexpected(std::move(ingested.error()));
            }
            results.push_back(*ingested);
        }
        if (auto committed = transaction->commit(); !committed) {
            return unexpected(std::move(committed.error()));
        }
    }
    if (local.sdk_store) {
        // Lines up with `messages` by index: stored, not stored, stored becomes 1, 0, 1. Bytes are
        // used because `std::vector<bool>` packs its bits and offers no contiguous array.
        std::vector<std::uint8_t> flags;
        flags.reserve(results.size());
        for (const IngestResult& result : results) {
            flags.push_back(result.stored ? 1 : 0);
        }
        if (auto projected =
                sdk_migration::project_confirmed_batch(*local.sdk_store, cache, messages, flags);
            !projected) {
            return unexpected(wrapped(std::move(projected.error())));
        }
    }
    return results;
}

// Gives true only when a row was added. If the insert is ignored because the end is already
// recorded, the earlier row and its sequence stay and the result is false. The six values are
// bound by position, so they must follow the table's column order.
expected<bool, Error> add_pending_stream_end(CacheDb& cache, const ConversationKey& conversation,
                                             std::string_view id, std::uint32_t seq) {
    auto added = execute(
        cache.connection, "INSERT OR IGNORE INTO pending_stream_end VALUES (?1,?2,?3,?4,?5,?6)",
        {cache.server, cache.account, conversation.channel_id, conversation.kind, id, seq});
    if (!added) {
        return unexpected(std::move(added.error()));
    }
    return *added == 1;
}

// Lower sequences come first; rows with an equal sequence have no fixed order among themselves.
// Reading does not remove anything.
expected<std::vector<PendingStreamEnd>, Error> list_pending_stream_ends(CacheDb& cache) {
    auto statement = prepare_cached(
        cache.connection,
        "SELECT channel,kind,id,seq FROM pending_stream_end WHERE server=?1 AND account=?2 "
        "ORDER BY seq");
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    if (auto bound = statement->bind({cache.server, cache.account}); !bound) {
        return unexpected(std::move(bound.error()));
    }
    std::vector<PendingStreamEnd> ends;
    while (true) {
        auto more = statement->step();
        if (!more) {
            return unexpected(std::move(more.error()));
        }
        if (!*more) {
            return ends;
        }
        const Row row = statement->row();
        auto channel = row.get<std::string>(0);
        auto kind = row.get<std::uint8_t>(1);
        auto id = row.get<std::string>(2);
        auto seq = row.get<std::uint32_t>(3);
        // All four columns are checked before any value is moved out, and the first failing one in
        // column order is reported. The statement still stands on a row at this point, so it is
        // reset first; a SQLite statement left there would keep its read open.
        for (Error* error : {channel ? nullptr : &channel.error(), kind ? nullptr : &kind.error(),
                             id ? nullptr : &id.error(), seq ? nullptr : &seq.error()}) {
            if (error != nullptr) {
                statement->reset();
                return unexpected(std::move(*error));
            }
        }
        ends.push_back({{std::move(*channel), *kind}, std::move(*id), *seq});
    }
}

}  // namespace mirvok::core::cache
