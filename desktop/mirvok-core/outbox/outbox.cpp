/*
 * Moves an unsent message through its states: `enqueue` adds it as queued (0), `claim` takes it in
 * flight (1), and `confirm_sent` ends it once the server has it. `release` puts an entry back to
 * 0, `mark_failed` sets it to 2, and `retry` brings a failed one back to 0. `next_queued` only
 * looks, so a sender has to follow it with `claim` before it may treat the entry as its own. Each
 * operation first branches on `sdk_store`, and the `outbox_v1` branch is meant to give callers the
 * same results. In that table body and wire are stored protected, while the store is handed them
 * as plain text.
 */
#include "mirvok-core/outbox/outbox.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <span>

#include "mirvok-core/cache/conversation_rows.hpp"
#include "mirvok-core/cache/messages.hpp"
#include "mirvok-core/cache/protected_column.hpp"
#include "mirvok-core/cache/statement.hpp"
#include "mirvok-core/cache/transaction.hpp"
#include "mirvok-core/payload/detail.hpp"
#include "mirvok-core/payload/media.hpp"
#include "mirvok-core/payload/preview.hpp"
#include "mirvok-core/sdk_migration/history_dirty.hpp"
#include "mirvok/json_text.hpp"
#include "mirvok/message_detail_json.hpp"

namespace mirvok::core::outbox {

namespace {

constexpr std::uint8_t kInFlight = 1;  // of the states 0 queued, 1 in flight, 2 failed

// Lets a failure of the store travel in the cache's error type, so callers of either branch handle
// one kind of error.
cache::Error store_error(std::string text) {
    return cache::box_io_error_for_sql(std::move(text));
}

// Keeps the numeric code in the text, because the text is all that reaches the caller.
std::string code_text(tazu_err code) {
    return "SDK 待发操作失败 (" + std::to_string(static_cast<int>(code)) + ")";
}

// Codes 0 and 6 both end the operation; anything else fails.
expected<bool, cache::Error> found_or_absent(tazu_err code) {
    if (code == TAZU_OK) {
        return true;
    }
    if (code == TAZU_ERR_NOT_FOUND) {
        return false;
    }
    return unexpected(store_error(code_text(code)));
}

// Reads a nullable protected column. The storage class is checked first because NULL means that no
// value was stored, which is a normal result here, while a value that cannot be unprotected is an
// error.
expected<std::optional<std::string>, cache::Error> optional_protected(const cache::Row& row,
                                                                      int index) {
    auto storage = row.storage_class(index);
    if (!storage) {
        return unexpected(std::move(storage.error()));
    }
    if (*storage == cache::StorageClass::null) {
        return std::optional<std::string>();
    }
    auto text = cache::column_protected_text(row, index);
    if (!text) {
        return unexpected(std::move(text.error()));
    }
    return std::optional<std::string>(std::move(*text));
}

// Runs the cached `sql` (?1 server, ?2 account) and hands each row to `visit`, which says
// whether to read on; a failure of the walk or of `visit` ends it with the statement reset.
template <class Visit>
expected<void, cache::Error> for_each_account_row(cache::CacheDb& cache, std::string_view sql,
                                                  Visit&& visit) {
    auto statement = cache::prepare_cached(cache.connection, sql);
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    // The SQL passed in must use ?1 for the server and ?2 for the account; nothing else is bound,
    // so further conditions have to be written into the text as constants.
    if (auto bound = statement->bind({cache.server, cache.account}); !bound) {
        return unexpected(std::move(bound.error()));
    }
    while (true) {
        auto more = statement->step();
        if (!more) {
            return unexpected(std::move(more.error()));
        }
        if (!*more) {
            return {};
        }
        // True reads the next row, false stops with success, and an error stops with that error.
        expected<bool, cache::Error> go_on = visit(statement->row());
        if (!go_on || !*go_on) {
            // The statement comes from the connection's cache and outlives this walk. Left in the
            // middle of its rows, it would keep its read open on the connection and be found half
            // stepped by its next user.
            statement->reset();
            if (!go_on) {
                return unexpected(std::move(go_on.error()));
            }
            return {};
        }
    }
}

// One statement addressing an entry by id: ?1 the id, ?2 and ?3 server and account.
expected<std::int64_t, cache::Error> run_on_entry(cache::CacheDb& cache, std::string_view sql,
                                                  std::uint32_t id,
                                                  std::initializer_list<cache::Value> more = {}) {
    auto statement = cache::prepare_cached(cache.connection, sql);
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    // The values bind by position, so those in `more` start at ?4. `retry`, for example, passes
    // channel and kind, which become ?4 and ?5.
    std::vector<cache::Value> values{id, cache.server, cache.account};
    values.insert(values.end(), more.begin(), more.end());
    // The result is the number of rows changed. The callers that need to know whether the entry
    // was in the required state compare it with 1.
    return statement->execute(values);
}

// Shared by `release` (0) and `mark_failed` (2). An entry that is not there counts as done in both
// branches: the store's answer of "not found" is dropped, and so is the table's row count. The
// table update does not look at the present state, so it applies to an entry in any state.
expected<void, cache::Error> set_state(LocalCache& local, std::uint32_t id, std::uint8_t state) {
    if (local.sdk_store) {
        auto& store = *local.sdk_store;
        // Any state other than 0 selects the fail call, so this must not be used to put an entry
        // in flight; that is the work of `claim`.
        const auto call =
            state == 0 ? store.api().tazu_outbox_release : store.api().tazu_outbox_fail;
        auto done = found_or_absent(call(store.handle(), id));
        if (!done) {
            return unexpected(std::move(done.error()));
        }
        return {};
    }
    auto done = run_on_entry(
        local.cache, "UPDATE outbox_v1 SET state=?4 WHERE id=?1 AND server=?2 AND account=?3", id,
        {state});
    if (!done) {
        return unexpected(std::move(done.error()));
    }
    return {};
}

// For `enqueue` and `claim`, which report errors as plain text while the cache helpers they use
// report `cache::Error`.
template <class T>
expected<T, std::string> as_text(expected<T, cache::Error> result) {
    if (!result) {
        return unexpected(cache::sqlite_error_text(std::move(result.error())));
    }
    return std::move(*result);
}

// Says whether a confirmed message may complete a row stored earlier without its detail. The
// attachment is required because `store_confirmed` compares it with the stored one, and only
// thumbnails and previews of images and videos qualify.
bool takes_detail_fill(const ChatMessage& message) {
    if (!message.attachment || !message.detail) {
        return false;
    }
    const auto& value = message.detail->value;
    return std::holds_alternative<MessageDetail::ImageThumbnail>(value) ||
           std::holds_alternative<MessageDetail::ImagePreview>(value) ||
           std::holds_alternative<MessageDetail::VideoPreview>(value);
}

// Writes the acknowledged message into the cache in one transaction. Every early return leaves
// before `commit`, so a failure in a later step does not keep the work of the earlier ones.
expected<void, cache::Error> store_confirmed(LocalCache& local, std::uint32_t id,
                                             const ChatMessage& confirmed) {
    cache::CacheDb& cache = local.cache;
    auto transaction = cache::Transaction::begin(cache.connection);
    if (!transaction) {
        return unexpected(std::move(transaction.error()));
    }
    if (auto stored = cache::upsert_message(cache.connection, cache,
                                            std::span<const ChatMessage>(&confirmed, 1), false);
        !stored) {
        return unexpected(std::move(stored.error()));
    }
    // Runs inside the transaction, so that the conversation's preview never refers to a message
    // whose row was not stored.
    if (auto moved = cache::move_preview_to_message(cache.connection, cache, confirmed); !moved) {
        return unexpected(std::move(moved.error()));
    }
    // The upsert above leaves an existing row as it is, so a row that arrived earlier without a
    // detail would stay without one. This step fills that gap.
    if (takes_detail_fill(confirmed)) {
        auto stored = attachment_awaiting_detail(cache.connection, cache.server, cache.account,
                                                 confirmed.conversation, confirmed.id);
        if (!stored) {
            return unexpected(std::move(stored.error()));
        }
        // The detail is taken only when attachment and content type equal the stored ones.
        // Otherwise a thumbnail could end up on a row that describes different media.
        if (*stored && (*stored)->first == *confirmed.attachment &&
            (*stored)->second == confirmed.content_type) {
            auto detail = cache::protect_text(serialize_message_detail_json(*confirmed.detail));
            if (!detail) {
                return unexpected(std::move(detail.error()));
            }
            // `detail IS NULL` is repeated in the update, so that a detail already present is
            // never overwritten, whatever the lookup before it returned.
            if (auto done = cache::execute(
                    cache.connection,
                    "UPDATE message_v1 SET detail=?6 WHERE server=?1 AND account=?2 AND "
                    "channel=?3 AND kind=?4 AND id=?5 AND detail IS NULL",
                    {cache.server, cache.account, confirmed.conversation.channel_id,
                     confirmed.conversation.kind, confirmed.id, *detail});
                !done) {
                return unexpected(std::move(done.error()));
            }
        }
    }
    // Removing the entry shares the transaction with storing the message: after a failure the
    // entry is still in the outbox, and after a commit only the message remains. With a store the
    // entry has already been settled by `outbox_confirm`, and `outbox_v1` is not touched.
    if (!local.sdk_store) {
        if (auto done = run_on_entry(
                cache, "DELETE FROM outbox_v1 WHERE id=?1 AND server=?2 AND account=?3", id);
            !done) {
            return unexpected(std::move(done.error()));
        }
    }
    return transaction->commit();
}

}  // namespace

// Builds the message that is displayed for an entry that has not been confirmed. A missing or
// unparsable wire is not an error; the copy then simply goes without attachment, type and detail
// from a payload, so one bad wire cannot hide the rest of a list.
ChatMessage unsent_copy(std::string account, std::uint32_t id, ConversationKey conversation,
                        std::string body, std::uint8_t state,
                        const std::optional<std::string>& wire) {
    ChatMessage copy =
        unsent_outbox_copy(id, std::move(conversation), std::move(body), state, std::move(account));
    if (!wire) {
        return copy;
    }
    const auto payload = parse_json_bytes(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(wire->data()), wire->size()));
    if (!payload) {
        return copy;
    }
    copy.attachment = payload::payload_media_key(*payload);
    copy.content_type = type_number(payload::payload_type(*payload));
    copy.detail = payload::parse_message_detail(*payload);
    return copy;
}

expected<ChatMessage, std::string> enqueue(LocalCache& local, ConversationKey conversation,
                                           std::string body, std::optional<std::string> wire) {
    // Checked before either branch, so a refused body leaves nothing behind. The limit counts
    // bytes, not characters: 5461 Chinese characters of three bytes each make 16383 bytes and
    // pass, while 5462 make 16386 and are refused.
    if (body.size() > kMaxBodyBytes || body.find('\0') != std::string::npos) {
        return unexpected(std::string(kInvalidBodyText));
    }
    std::uint32_t id = 0;
    if (local.sdk_store) {
        auto enqueued = local.sdk_store->outbox_enqueue(
            conversation, body, wire ? std::optional<std::string_view>(*wire) : std::nullopt);
        if (!enqueued) {
            return unexpected(std::move(enqueued.error()));
        }
        id = *enqueued;
    } else {
        // Body and wire are both protected before the insert, so a failure to protect either one
        // returns without having written a row.
        auto protected_body = as_text(cache::protect_text(body));
        if (!protected_body) {
            return unexpected(std::move(protected_body.error()));
        }
        std::optional<std::vector<std::uint8_t>> protected_wire;
        if (wire) {
            auto bytes = as_text(cache::protect_text(*wire));
            if (!bytes) {
                return unexpected(std::move(bytes.error()));
            }
            protected_wire = std::move(*bytes);
        }
        cache::CacheDb& cache = local.cache;
        // State 0 is written as a constant, since a new entry always starts queued. An absent wire
        // is stored as NULL, which `optional_protected` later reads back as no wire.
        auto inserted = as_text(cache::execute(
            cache.connection,
            "INSERT INTO outbox_v1(server,account,channel,kind,body,state,wire) VALUES "
            "(?1,?2,?3,?4,?5,0,?6)",
            {cache.server, cache.account, conversation.channel_id, conversation.kind,
             *protected_body,
             protected_wire ? cache::Value(*protected_wire) : cache::Value(nullptr)}));
        if (!inserted) {
            return unexpected(std::move(inserted.error()));
        }
        // SQLite keeps this value per connection, so it has to be read before anything else
        // inserts on the same connection.
        const sqlite3_int64 row_id = sqlite3_last_insert_rowid(cache.connection.handle());
        // Ids are 32 bits wide everywhere in the outbox. Without the check a row id of 4294967296
        // would be cast to 0, and one above it to the id of another entry.
        if (row_id < 1 || row_id > std::numeric_limits<std::uint32_t>::max()) {
            return unexpected(std::string(kOutOfRangeText));
        }
        id = static_cast<std::uint32_t>(row_id);
    }
    // `conversation` and `body` are moved from only here, after both branches have finished
    // reading them.
    ChatMessage copy =
        unsent_copy(local.cache.account, id, std::move(conversation), std::move(body), 0, wire);
    // The new entry's copy shows when the user sent it until the service's time replaces it.
    copy.sent_at = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    return copy;
}

// Finds the next entry to send without changing its state, so calling it again without a `claim`
// in between can return the same entry. An empty optional means that nothing may be sent now,
// which includes the case where only entries of groups outside the list are waiting.
expected<std::optional<QueuedOutboxItem>, cache::Error> next_queued(
    LocalCache& local, const std::optional<std::vector<ConversationKey>>& allowed_groups) {
    if (local.sdk_store) {
        // The store applies the group filter itself, so the first entry it returns can be used as
        // it is.
        auto entries = local.sdk_store->list_outbox(OutboxSelector::queued, &allowed_groups);
        if (!entries) {
            return unexpected(store_error(std::move(entries.error())));
        }
        if (entries->empty()) {
            return std::optional<QueuedOutboxItem>();
        }
        SdkOutboxEntry& entry = entries->front();
        return QueuedOutboxItem{entry.id, std::move(entry.conversation), std::move(entry.text),
                                std::move(entry.wire)};
    }
    std::optional<QueuedOutboxItem> item;
    auto walked = for_each_account_row(
        local.cache,
        "SELECT id,channel,kind,body,wire FROM outbox_v1 WHERE server=?1 AND account=?2 AND "
        "state=0 ORDER BY id",
        [&](const cache::Row& row) -> expected<bool, cache::Error> {
            auto channel = row.get<std::string>(1);
            auto kind = row.get<std::uint8_t>(2);
            if (!channel || !kind) {
                return unexpected(!channel ? std::move(channel.error()) : std::move(kind.error()));
            }
            ConversationKey conversation{std::move(*channel), *kind};
            // Only kind 2, the groups, is filtered. With an empty list every group entry is passed
            // over and a queued entry of another kind is still returned; with no list at all
            // nothing is passed over.
            if (allowed_groups && conversation.kind == 2 &&
                std::ranges::find(*allowed_groups, conversation) == allowed_groups->end()) {
                return true;
            }
            // The protected columns are read only after the filter, so an entry that is passed
            // over costs no unprotecting, and an unreadable body in it does not block the entries
            // behind it.
            auto wire = optional_protected(row, 4);
            if (!wire) {
                return unexpected(std::move(wire.error()));
            }
            auto id = row.get<std::uint32_t>(0);
            if (!id) {
                return unexpected(std::move(id.error()));
            }
            auto body = cache::column_protected_text(row, 3);
            if (!body) {
                return unexpected(std::move(body.error()));
            }
            item =
                QueuedOutboxItem{*id, std::move(conversation), std::move(*body), std::move(*wire)};
            // Ends the walk at the first match, which is the lowest id because of the ORDER BY.
            return false;
        });
    if (!walked) {
        return unexpected(std::move(walked.error()));
    }
    return item;
}

// Takes a queued entry for sending. `claimed` is false, without an error, when the entry is gone
// or no longer queued, and the caller must not send it then.
expected<OutboxClaim, std::string> claim(LocalCache& local, std::uint32_t id) {
    if (local.sdk_store) {
        // Room for 32 characters and the terminating NUL that the conversion to `std::string`
        // below relies on.
        std::array<char, 33> buffer{};
        auto& store = *local.sdk_store;
        const tazu_err code = store.api().tazu_outbox_claim_with_client_no(
            store.handle(), id, buffer.data(), static_cast<std::int32_t>(buffer.size()));
        if (code == TAZU_ERR_NOT_FOUND) {
            return OutboxClaim{};
        }
        if (code != TAZU_OK) {
            return unexpected(code_text(code));
        }
        return OutboxClaim{true, std::string(buffer.data())};
    }
    // Test and change are one statement, so of two claims for the same id the first changes one
    // row and the second none. Reading the state first and updating afterwards would let both
    // succeed.
    auto changed = as_text(run_on_entry(
        local.cache,
        "UPDATE outbox_v1 SET state=1 WHERE id=?1 AND server=?2 AND account=?3 AND state=0", id));
    if (!changed) {
        return unexpected(std::move(changed.error()));
    }
    return OutboxClaim{*changed == 1, std::nullopt};
}

expected<void, cache::Error> release(LocalCache& local, std::uint32_t id) {
    return set_state(local, id, 0);
}

expected<void, cache::Error> mark_failed(LocalCache& local, std::uint32_t id) {
    return set_state(local, id, 2);
}

// Only a failed entry goes back to the queue, and only when it belongs to `conversation`. False
// means that no such entry was found, for instance because it is already queued or in flight.
expected<bool, cache::Error> retry(LocalCache& local, const ConversationKey& conversation,
                                   std::uint32_t id) {
    if (local.sdk_store) {
        auto retried = local.sdk_store->outbox_retry(id, conversation);
        if (!retried) {
            return unexpected(store_error(std::move(retried.error())));
        }
        return *retried;
    }
    auto changed = run_on_entry(local.cache,
                                "UPDATE outbox_v1 SET state=0 WHERE id=?1 AND server=?2 AND "
                                "account=?3 AND channel=?4 AND kind=?5 AND state=2",
                                id, {conversation.channel_id, conversation.kind});
    if (!changed) {
        return unexpected(std::move(changed.error()));
    }
    return *changed == 1;
}

// Gives an entry up and returns whether it was removed.
expected<bool, cache::Error> cancel(LocalCache& local, std::uint32_t id) {
    if (local.sdk_store) {
        auto& store = *local.sdk_store;
        return found_or_absent(store.api().tazu_outbox_cancel(store.handle(), id));
    }
    // State 1 is left out on purpose of the condition: an entry in flight may already be on its
    // way to the server, and `confirm_sent`, `release` or `mark_failed` still has to settle it.
    auto changed = run_on_entry(
        local.cache,
        "DELETE FROM outbox_v1 WHERE id=?1 AND server=?2 AND account=?3 AND state IN (0,2)", id);
    if (!changed) {
        return unexpected(std::move(changed.error()));
    }
    return *changed == 1;
}

// Touches queued entries only, so one in flight keeps its state until its sender settles it. In
// the table, a conversation with nothing queued is a success.
expected<void, cache::Error> fail_queued_channel(LocalCache& local,
                                                 const ConversationKey& conversation) {
    if (local.sdk_store) {
        if (auto done = local.sdk_store->outbox_fail_queued_channel(conversation); !done) {
            return unexpected(store_error(std::move(done.error())));
        }
        return {};
    }
    cache::CacheDb& cache = local.cache;
    auto done =
        cache::execute(cache.connection,
                       "UPDATE outbox_v1 SET state=2 WHERE server=?1 AND account=?2 AND "
                       "channel=?3 AND kind=?4 AND state=0",
                       {cache.server, cache.account, conversation.channel_id, conversation.kind});
    if (!done) {
        return unexpected(std::move(done.error()));
    }
    return {};
}

expected<void, cache::Error> forget_channel(LocalCache& local,
                                            const ConversationKey& conversation) {
    cache::CacheDb& cache = local.cache;
    // A deferred transaction takes SQLite's write lock at its first write. With a store that is
    // the avatar delete, so the lock is not held during the store's own work.
    auto transaction = cache::Transaction::begin(cache.connection, cache::Begin::deferred);
    if (!transaction) {
        return unexpected(std::move(transaction.error()));
    }
    // Without a store this update runs on the same connection and so belongs to the transaction
    // opened above: entries and avatar change together or not at all.
    if (auto failed = fail_queued_channel(local, conversation); !failed) {
        return unexpected(std::move(failed.error()));
    }
    if (auto done = cache::execute(
            cache.connection,
            "DELETE FROM avatar_v1 WHERE server=?1 AND account=?2 AND "
            "channel=?3 AND kind=?4",
            {cache.server, cache.account, conversation.channel_id, conversation.kind});
        !done) {
        return unexpected(std::move(done.error()));
    }
    return transaction->commit();
}

// Channel ids alone are enough for the result because every one of them is of kind 2. Each channel
// should appear once, however many entries it has queued; the order is not fixed.
expected<std::vector<std::string>, cache::Error> queued_group_channels(LocalCache& local) {
    std::vector<std::string> channels;
    if (local.sdk_store) {
        auto groups = local.sdk_store->list_queued_groups();
        if (!groups) {
            return unexpected(store_error(std::move(groups.error())));
        }
        for (ConversationKey& group : *groups) {
            channels.push_back(std::move(group.channel_id));
        }
        return channels;
    }
    auto walked = for_each_account_row(
        local.cache,
        "SELECT DISTINCT channel FROM outbox_v1 WHERE server=?1 AND account=?2 AND kind=2 AND "
        "state=0",
        [&](const cache::Row& row) -> expected<bool, cache::Error> {
            auto channel = row.get<std::string>(0);
            if (!channel) {
                return unexpected(std::move(channel.error()));
            }
            channels.push_back(std::move(*channel));
            return true;
        });
    if (!walked) {
        return unexpected(std::move(walked.error()));
    }
    return channels;
}

expected<std::vector<std::uint32_t>, cache::Error> list_in_flight(LocalCache& local) {
    std::vector<std::uint32_t> ids;
    if (local.sdk_store) {
        // The store is asked for all its entries, so the state is filtered here and the ids are
        // sorted to match the ORDER BY of the table branch.
        auto entries = local.sdk_store->list_outbox(OutboxSelector::all);
        if (!entries) {
            return unexpected(store_error(std::move(entries.error())));
        }
        for (const SdkOutboxEntry& entry : *entries) {
            if (entry.state == kInFlight) {
                ids.push_back(entry.id);
            }
        }
        std::ranges::sort(ids);
        return ids;
    }
    auto walked = for_each_account_row(
        local.cache,
        "SELECT id FROM outbox_v1 WHERE server=?1 AND account=?2 AND state=1 ORDER BY id",
        [&](const cache::Row& row) -> expected<bool, cache::Error> {
            auto id = row.get<std::uint32_t>(0);
            if (!id) {
                return unexpected(std::move(id.error()));
            }
            ids.push_back(*id);
            return true;
        });
    if (!walked) {
        return unexpected(std::move(walked.error()));
    }
    return ids;
}

// Both branches return oldest first but get there differently: the store's list is cut at its
// front, while the table is read newest first and then reversed.
expected<std::vector<ChatMessage>, cache::Error> list_recent(LocalCache& local) {
    std::vector<ChatMessage> copies;
    const std::string& account = local.cache.account;
    if (local.sdk_store) {
        auto entries = local.sdk_store->list_outbox(OutboxSelector::all);
        if (!entries) {
            return unexpected(store_error(std::move(entries.error())));
        }
        // With 250 entries the first 50 are skipped and the last 200 kept; with 200 or fewer
        // nothing is skipped. The comparison comes first because the unsigned subtraction would
        // wrap around for a short list.
        const std::size_t skip =
            entries->size() > kRecentEntries ? entries->size() - kRecentEntries : 0;
        for (auto it = entries->begin() + static_cast<std::ptrdiff_t>(skip); it != entries->end();
             ++it) {
            copies.push_back(unsent_copy(account, it->id, std::move(it->conversation),
                                         std::move(it->text), it->state, it->wire));
        }
        return copies;
    }
    // The LIMIT repeats `kRecentEntries` as a literal, so the two must be changed together. It
    // needs the descending order, since an ascending one would keep the oldest 200 instead.
    auto walked = for_each_account_row(
        local.cache,
        "SELECT id,channel,kind,body,state,wire FROM outbox_v1 WHERE server=?1 AND account=?2 "
        "ORDER BY id DESC LIMIT 200",
        [&](const cache::Row& row) -> expected<bool, cache::Error> {
            auto id = row.get<std::uint32_t>(0);
            auto channel = row.get<std::string>(1);
            auto kind = row.get<std::uint8_t>(2);
            auto body = cache::column_protected_text(row, 3);
            auto state = row.get<std::uint8_t>(4);
            auto wire = optional_protected(row, 5);
            // All six columns are read before any is checked, and the first failure in column
            // order is returned. One unreadable row therefore fails the whole list.
            for (cache::Error* error :
                 {id ? nullptr : &id.error(), channel ? nullptr : &channel.error(),
                  kind ? nullptr : &kind.error(), body ? nullptr : &body.error(),
                  state ? nullptr : &state.error(), wire ? nullptr : &wire.error()}) {
                if (error != nullptr) {
                    return unexpected(std::move(*error));
                }
            }
            copies.push_back(unsent_copy(account, *id, {std::move(*channel), *kind},
                                         std::move(*body), *state, *wire));
            return true;
        });
    if (!walked) {
        return unexpected(std::move(walked.error()));
    }
    std::ranges::reverse(copies);
    return copies;
}

// Gives an empty result alike for a message that is not stored, one that already has a detail and
// one without an attachment, since in none of these cases is there anything to fill.
expected<std::optional<std::pair<std::string, std::uint16_t>>, cache::Error>
attachment_awaiting_detail(cache::Connection& db, const std::string& server,
                           const std::string& account, const ConversationKey& conversation,
                           const std::string& message_id) {
    using Found = std::optional<std::pair<std::string, std::uint16_t>>;
    auto statement = cache::prepare_cached(
        db,
        "SELECT attachment, content_type FROM message_v1 WHERE server=?1 AND account=?2 AND "
        "channel=?3 AND kind=?4 AND id=?5 AND detail IS NULL AND attachment IS NOT NULL");
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    auto found = cache::query_row(
        *statement, {server, account, conversation.channel_id, conversation.kind, message_id},
        [](const cache::Row& row) -> expected<Found, cache::Error> {
            auto attachment = cache::column_protected_text(row, 0);
            if (!attachment) {
                return unexpected(std::move(attachment.error()));
            }
            auto type = row.get<std::uint16_t>(1);
            if (!type) {
                return unexpected(std::move(type.error()));
            }
            return Found(std::pair(std::move(*attachment), *type));
        });
    // `query_row` reports a missing row as an error; only that kind is turned into an empty
    // result, and real failures are passed on.
    if (!found && found.error().kind() == cache::ErrorKind::no_rows) {
        return Found();
    }
    return found;
}

expected<void, cache::Error> confirm_sent(LocalCache& local, std::uint32_t id,
                                          ChatMessage confirmed) {
    if (local.sdk_store) {
        if (auto done = local.sdk_store->outbox_confirm(id, confirmed); !done) {
            return unexpected(store_error(std::move(done.error())));
        }
    }
    // A failure here also skips the history step below, so the store's history is not given a
    // message that the cache did not keep.
    if (auto stored = store_confirmed(local, id, confirmed); !stored) {
        return stored;
    }
    // Runs after the cache transaction has committed. An error from this step is reported to the
    // caller, but the message stays in the cache and the entry stays confirmed.
    if (local.sdk_store) {
        // Through the store this cache already holds: opening the account's store again for each
        // acknowledgement cost more than the rest of the confirmation together.
        if (auto pushed = sdk_migration::project_messages(
                *local.sdk_store, local.cache, std::span<const ChatMessage>(&confirmed, 1));
            !pushed) {
            return unexpected(store_error(std::move(pushed.error())));
        }
    }
    return {};
}

}  // namespace mirvok::core::outbox
