// The store wrappers: convert, check, call, and copy what the store hands back.
#include <algorithm>
#include <initializer_list>
#include <limits>

#include "mirvok-core/digest.hpp"
#include "mirvok-core/payload/message_id.hpp"
#include "mirvok-core/payload/server_records.hpp"
#include "mirvok-core/sdk_store.hpp"
#include "mirvok-core/sdk_store_records.hpp"
#include "mirvok-core/text_boundary.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::core {

namespace {

// The template must contain "{}", since replacing at a position that was not found throws. With
// code 5, "({})" becomes "(5)".
std::string failure(std::string_view templ, tazu_err code) {
    std::string text(templ);
    const std::size_t at = text.find("{}");
    text.replace(at, 2, std::to_string(static_cast<int>(code)));
    return text;
}

// Keys are arbitrary bytes, while the store takes a C string. The hexadecimal digest gives every
// key, even one with zero bytes in it, a plain text of fixed length.
std::string image_key(std::span<const std::uint8_t> key) {
    return sha256_hex(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
}

// For calls whose return code is their whole result. Wrappers that treat a code such as "not
// found" specially, or that hand back data, test the code themselves.
expected<void, std::string> succeeded(tazu_err result, std::string_view templ) {
    if (result != TAZU_OK) {
        return unexpected(failure(templ, result));
    }
    return {};
}

// Compares in the unsigned type before any cast. 2147483647 is the largest size that passes; one
// more would no longer fit the signed count.
bool fits_count(std::size_t size) {
    return size <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
}

// What every wrapper checks before the store is called: the conversation's channel id as a C
// string first, then each size it hands over as the exports' signed 32-bit count.
expected<std::string, std::string> checked_arguments(
    const ConversationKey& conversation, std::initializer_list<std::size_t> counts = {}) {
    // A bad channel id is reported ahead of a bad size. Callers keep the returned string in a
    // local, because the store call uses its pointer.
    auto channel = to_c_string(conversation.channel_id);
    if (channel) {
        for (const std::size_t size : counts) {
            if (!fits_count(size)) {
                return unexpected(std::string(kOutOfRangeText));
            }
        }
    }
    return channel;
}

// One view for each record, in the same order. The views own no text, so the records behind the
// span must outlive the store call that uses the result.
std::vector<tazu_message> views_of(std::span<const sdk_migration::SdkMessageRecord> records) {
    std::vector<tazu_message> views;
    views.reserve(records.size());
    for (const auto& record : records) {
        views.push_back(record.view());
    }
    return views;
}

// The row callbacks copy into the list of their call; nothing escapes into the library.
void image_bytes_row(const std::uint8_t* data, std::uint32_t size, void* user_data) noexcept {
    // A null pointer counts as no bytes whatever size comes with it, and gives an engaged but
    // empty vector. That is different from an empty optional, which means there is no image.
    auto& bytes = *static_cast<std::optional<std::vector<std::uint8_t>>*>(user_data);
    try {
        bytes.emplace(data, data + (data != nullptr ? size : 0));
    } catch (...) {
        // If the copy fails, the optional is emptied again, so image_cache_get returns no image
        // instead of a partial one.
        bytes.reset();
    }
}

void pending_draft_row(const char* channel_id, std::uint8_t channel_type, const char* draft,
                       std::uint32_t draft_len, void* user_data) noexcept {
    auto& rows = *static_cast<std::vector<StoreDraftRow>*>(user_data);
    try {
        // The draft comes with its length and is not read up to a NUL, so its end is fixed by
        // `draft_len`. The channel id is an ordinary C string. A null draft becomes an empty text
        // and its row is kept.
        rows.push_back({string_from_c_string(channel_id), channel_type,
                        draft != nullptr ? utf8::sanitize(std::string_view(draft, draft_len))
                                         : std::string()});
    } catch (...) {
    }
}

void pending_unread_clear_row(const char* channel_id, std::uint8_t channel_type,
                              std::uint32_t read_through, void* user_data) noexcept {
    auto& rows = *static_cast<std::vector<PendingUnreadClearRow>*>(user_data);
    try {
        // The row is built from copies, so the list can be returned after the store's call has
        // ended. A copy that throws drops this row only.
        rows.push_back({string_from_c_string(channel_id), channel_type, read_through});
    } catch (...) {
    }
}

void read_report_batch_row(const char* channel_id, std::uint8_t channel_type,
                           const std::int64_t* message_ids, std::int32_t count,
                           void* user_data) noexcept {
    auto& batch = *static_cast<std::optional<ReadReportBatch>*>(user_data);
    try {
        // The batch is built aside and moved over at the end. If a copy throws, the caller's
        // optional stays as it was and never shows a half-filled batch.
        ReadReportBatch next{string_from_c_string(channel_id), channel_type, {}};
        // A null pointer or a count of zero or less leaves the id list empty. A negative count
        // would otherwise make an end pointer that lies before the start.
        if (message_ids != nullptr && count > 0) {
            next.message_ids.assign(message_ids, message_ids + count);
        }
        batch = std::move(next);
    } catch (...) {
    }
}

void queued_group_row(const char* channel_id, void* user_data) noexcept {
    auto& groups = *static_cast<std::vector<ConversationKey>*>(user_data);
    try {
        // The row brings only a channel id, because this listing is about groups alone. The kind
        // is therefore added here to form a complete key.
        groups.push_back({string_from_c_string(channel_id), kGroupConversation});
    } catch (...) {
    }
}

// Collects the synced reactions of one message that belong to the asked conversation.
struct SyncedReactionRows {
    // Both members are references, so this object may only be used while the caller's conversation
    // and result list exist. load_synced_reactions keeps all three on its stack during the calls.
    const ConversationKey& conversation;
    std::vector<payload::MessageReaction>& reactions;
};

void synced_reaction_row(const tazu_synced_reaction* row, void* user_data) noexcept {
    auto& rows = *static_cast<SyncedReactionRows*>(user_data);
    try {
        // The store is asked by message id alone, so a row can belong to another conversation.
        // Kind and channel id must both match. The cheap comparison of kinds comes first and saves
        // copying the channel text.
        if (row == nullptr || row->channel_type != rows.conversation.kind ||
            string_from_c_string(row->channel_id) != rows.conversation.channel_id) {
            return;
        }
        // The sequence is signed in the store and unsigned here, so a negative one is raised to 0
        // and cannot wrap into a huge number. The message id goes back to its decimal text.
        rows.reactions.push_back(payload::MessageReaction{
            .message_id = std::to_string(row->message_id),
            .uid = string_from_c_string(row->uid),
            .emoji = string_from_c_string(row->emoji),
            .seq = static_cast<std::uint64_t>(std::max<std::int64_t>(row->server_seq, 0)),
            .is_deleted = row->deleted != 0,
        });
    } catch (...) {
    }
}

}  // namespace

// Has three outcomes: an error, an empty optional if there is no cached image, and the bytes. A
// caller can thus tell a miss from a failing store.
expected<std::optional<std::vector<std::uint8_t>>, std::string> SdkStore::image_cache_get(
    std::span<const std::uint8_t> key) {
    const auto store_key = to_c_string(image_key(key));
    if (!store_key) {
        return unexpected(store_key.error());
    }
    std::optional<std::vector<std::uint8_t>> bytes;
    const tazu_err result =
        api_.tazu_image_cache_get(store_, store_key->c_str(), image_bytes_row, &bytes);
    // A miss is the normal answer of a cache, so it is separated from the real errors before the
    // general test.
    if (result == TAZU_ERR_NOT_FOUND) {
        return std::optional<std::vector<std::uint8_t>>();
    }
    if (result != TAZU_OK) {
        return unexpected(failure("SDK 原图缓存读取失败 ({})", result));
    }
    return bytes;
}

expected<void, std::string> SdkStore::image_cache_put(std::span<const std::uint8_t> key,
                                                      std::span<const std::uint8_t> image) {
    // An image that is empty or over the limit is not cached, and that counts as success: callers
    // need no size check of their own. The size is cast to 32 bits only after this test.
    if (image.empty() || image.size() > kImageCacheMaxBytes) {
        return {};
    }
    const auto store_key = to_c_string(image_key(key));
    if (!store_key) {
        return unexpected(store_key.error());
    }
    return succeeded(api_.tazu_image_cache_put(store_, store_key->c_str(), image.data(),
                                               static_cast<std::uint32_t>(image.size())),
                     "SDK 原图缓存写入失败 ({})");
}

expected<void, std::string> SdkStore::image_cache_remove(
    std::optional<std::span<const std::uint8_t>> key) {
    // Declared outside the block because the call below uses its pointer. An absent key reaches
    // the export as a null pointer, whereas a key that is present but empty is hashed like any
    // other.
    std::optional<std::string> store_key;
    if (key) {
        auto converted = to_c_string(image_key(*key));
        if (!converted) {
            return unexpected(converted.error());
        }
        store_key = std::move(*converted);
    }
    return succeeded(api_.tazu_image_cache_remove(store_, store_key ? store_key->c_str() : nullptr),
                     "SDK 原图缓存清理失败 ({})");
}

// The callback fills `rows` while the call runs. On an error code, rows that were already
// collected are dropped with the local list.
expected<std::vector<StoreDraftRow>, std::string> SdkStore::list_pending_drafts() {
    std::vector<StoreDraftRow> rows;
    const tazu_err result = api_.tazu_store_list_pending_drafts(store_, pending_draft_row, &rows);
    if (result != TAZU_OK) {
        return unexpected(failure("SDK 草稿缓存读取失败 ({})", result));
    }
    return rows;
}

expected<void, std::string> SdkStore::put_or_confirm_pending_draft(
    const ConversationKey& conversation, std::string_view draft, bool confirm) {
    // The draft is handed over as pointer and length, so it needs no conversion to a C string. Its
    // size must fit the signed count, though, and that is checked here together with the channel.
    const auto channel = checked_arguments(conversation, {draft.size()});
    if (!channel) {
        return unexpected(channel.error());
    }
    // Putting and confirming take the same arguments, the draft text included, so the two
    // operations differ only in the export chosen here.
    const auto call =
        confirm ? api_.tazu_store_confirm_pending_draft : api_.tazu_store_put_pending_draft;
    return succeeded(call(store_, channel->c_str(), conversation.kind, draft.data(),
                          static_cast<std::int32_t>(draft.size())),
                     "SDK 草稿缓存写入失败 ({})");
}

// An empty list means the store reported no rows; a failing store is returned as an error and
// never as an empty list.
expected<std::vector<PendingUnreadClearRow>, std::string> SdkStore::list_pending_unread_clears() {
    std::vector<PendingUnreadClearRow> rows;
    const tazu_err result =
        api_.tazu_store_list_pending_unread_clears(store_, pending_unread_clear_row, &rows);
    if (result != TAZU_OK) {
        return unexpected(failure("SDK 待补发未读状态读取失败 ({})", result));
    }
    return rows;
}

// Hands the server's numbers to the store and returns what the store makes of them. The result may
// differ from the arguments, so callers should go on with the returned values.
expected<UnreadSnapshotResult, std::string> SdkStore::apply_unread_snapshot(
    const ConversationKey& conversation, std::string_view own_uid, std::uint64_t last_seq,
    std::uint64_t read_to) {
    const auto channel = checked_arguments(conversation);
    if (!channel) {
        return unexpected(channel.error());
    }
    const auto uid = to_c_string(own_uid);
    if (!uid) {
        return unexpected(uid.error());
    }
    constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
    // The export takes both sequences as 32-bit values. A larger one is refused before the call,
    // since a cast would turn 4294967296 into 0.
    if (last_seq > kMax32 || read_to > kMax32) {
        return unexpected(std::string(kOutOfRangeText));
    }
    // Starts zeroed, so every field has a defined value even if the export leaves one unwritten.
    tazu_unread_snapshot out{};
    const tazu_err result = api_.tazu_store_apply_unread_snapshot(
        store_, channel->c_str(), conversation.kind, uid->c_str(),
        static_cast<std::uint32_t>(last_seq), static_cast<std::uint32_t>(read_to), &out);
    if (result != TAZU_OK) {
        return unexpected(failure("SDK 会话未读归并失败 ({})", result));
    }
    // Only the unread count is signed in the store's answer. A negative one is reported as 0 and
    // does not wrap.
    return UnreadSnapshotResult{
        .unread = out.unread > 0 ? static_cast<std::uint64_t>(out.unread) : 0,
        .unread_last_seq = out.unread_last_seq,
        .unread_read_to = out.unread_read_to,
    };
}

// The keys come back in the order in which the store calls the row callback; nothing is sorted or
// merged here.
expected<std::vector<ConversationKey>, std::string> SdkStore::list_queued_groups() {
    std::vector<ConversationKey> groups;
    const tazu_err result = api_.tazu_outbox_list_queued_groups(store_, queued_group_row, &groups);
    if (result != TAZU_OK) {
        return unexpected(failure("SDK 待发操作失败 ({})", result));
    }
    return groups;
}

// Addresses a whole conversation and not a single entry, so no outbox id is needed and none is
// returned.
expected<void, std::string> SdkStore::outbox_fail_queued_channel(
    const ConversationKey& conversation) {
    const auto channel = checked_arguments(conversation);
    if (!channel) {
        return unexpected(channel.error());
    }
    return succeeded(
        api_.tazu_outbox_fail_queued_channel(store_, channel->c_str(), conversation.kind),
        "SDK 待发操作失败 ({})");
}

// The export to call is passed in by the caller, and its type is taken from the declaration so
// that the signatures cannot drift apart. Both list sizes are checked before anything is cast or
// converted.
expected<void, std::string> SdkStore::replay_history(
    decltype(&::tazu_store_replay_history) replay, const ConversationKey& conversation,
    std::uint64_t boundary_seq, std::span<const std::int64_t> hidden_ids,
    std::span<const sdk_migration::SdkMessageRecord> records) {
    const auto channel = checked_arguments(conversation, {hidden_ids.size(), records.size()});
    if (!channel) {
        return unexpected(channel.error());
    }
    // The boundary travels as a 32-bit sequence, and a cut-off value would silently name a
    // different place in the history.
    if (boundary_seq > std::numeric_limits<std::uint32_t>::max()) {
        return unexpected(std::string(kOutOfRangeText));
    }
    // Kept in a named local because the call takes a pointer to its elements. These in turn point
    // into the caller's records.
    const std::vector<tazu_message> views = views_of(records);
    return succeeded(replay(store_, channel->c_str(), conversation.kind,
                            static_cast<std::uint32_t>(boundary_seq), hidden_ids.data(),
                            static_cast<std::int32_t>(hidden_ids.size()), views.data(),
                            static_cast<std::int32_t>(views.size())),
                     "SDK 历史补写失败 ({})");
}

// There is no conversation argument, since every record carries its own channel id and type. That
// leaves the number of records as the one thing to check.
expected<void, std::string> SdkStore::project_confirmed(
    decltype(&::tazu_store_project_confirmed) project,
    std::span<const sdk_migration::SdkMessageRecord> records) {
    if (!fits_count(records.size())) {
        return unexpected(std::string(kOutOfRangeText));
    }
    const std::vector<tazu_message> views = views_of(records);
    return succeeded(project(store_, views.data(), static_cast<std::int32_t>(views.size())),
                     "SDK 历史更新失败 ({})");
}

expected<VisibleHistoryPage, std::string> SdkStore::visible_history(
    decltype(&::tazu_store_visible_history) read, const ConversationKey& conversation,
    std::uint32_t before_seq, std::int32_t limit, std::optional<std::string_view> own_uid) {
    const auto channel = checked_arguments(conversation);
    if (!channel) {
        return unexpected(channel.error());
    }
    // The conversation is copied into the state, but the uid stays a borrowed view, so its text
    // has to last until the call returns. The callback needs both for every row.
    sdk_migration::VisibleHistoryState state{
        .conversation = conversation, .own_uid = own_uid, .page = {}, .failure = {}};
    const tazu_err result = read(store_, channel->c_str(), conversation.kind, before_seq, limit,
                                 sdk_migration::read_visible_history_row, &state, nullptr);
    if (result != TAZU_OK) {
        return unexpected(failure("SDK 历史读取失败 ({})", result));
    }
    // The store may report success although a row could not be converted. The callback noted that
    // failure in the state, and it discards the whole page, so a caller never gets one with a
    // silent gap.
    if (state.failure) {
        return unexpected(std::move(*state.failure));
    }
    // The page is a member of a local object, which a plain return would copy. The move hands over
    // its messages.
    return std::move(state.page);
}

// The answer tells whether the store counted any report as added. False is therefore a success
// without new entries, not an error.
expected<bool, std::string> SdkStore::enqueue_read_reports(
    const ConversationKey& conversation, std::span<const std::int64_t> message_ids,
    std::uint32_t fallback_seq) {
    const auto channel = checked_arguments(conversation, {message_ids.size()});
    if (!channel) {
        return unexpected(channel.error());
    }
    // Starts at 0, so the result is false if the export succeeds without writing a count.
    std::int32_t added = 0;
    const tazu_err result = api_.tazu_store_enqueue_read_reports(
        store_, channel->c_str(), conversation.kind, message_ids.data(),
        static_cast<std::int32_t>(message_ids.size()), fallback_seq, &added);
    if (result != TAZU_OK) {
        return unexpected(failure("已读入队 SDK 错误 {}", result));
    }
    return added != 0;
}

expected<void, std::string> SdkStore::cancel_read_reports(
    const ConversationKey& conversation, std::span<const std::int64_t> message_ids) {
    const auto channel = checked_arguments(conversation, {message_ids.size()});
    if (!channel) {
        return unexpected(channel.error());
    }
    // An empty list is passed as a null pointer with count 0, because the data pointer of an empty
    // span can also be non-null.
    return succeeded(
        api_.tazu_store_cancel_read_reports(store_, channel->c_str(), conversation.kind,
                                            message_ids.empty() ? nullptr : message_ids.data(),
                                            static_cast<std::int32_t>(message_ids.size())),
        "取消已读 SDK 错误 {}");
}

// An empty optional means the callback delivered no batch, which is how a caller learns that
// nothing was handed out. The store's error codes are returned separately.
expected<std::optional<ReadReportBatch>, std::string> SdkStore::next_read_reports() {
    std::optional<ReadReportBatch> batch;
    const tazu_err result =
        api_.tazu_store_next_read_reports(store_, read_report_batch_row, &batch);
    if (result != TAZU_OK) {
        return unexpected(failure("读取待上报已读批次失败 ({})", result));
    }
    return batch;
}

// Finds the outbox entry that belongs to a message by its wire number, then confirms it with that
// message. The id is returned only if both steps succeed; an empty optional means there was no
// entry to confirm.
expected<std::optional<std::uint32_t>, std::string> SdkStore::find_submitted(
    const ChatMessage& message, std::string_view wire_client_msg_no) {
    constexpr std::string_view kFailure = "SDK 待发操作失败 ({})";
    const auto channel = checked_arguments(message.conversation);
    if (!channel) {
        return unexpected(channel.error());
    }
    const auto wire = to_c_string(wire_client_msg_no);
    if (!wire) {
        return unexpected(wire.error());
    }
    std::uint32_t id = 0;
    tazu_err result = api_.tazu_outbox_find_submitted(
        store_, channel->c_str(), message.conversation.kind, wire->c_str(), &id);
    if (result == TAZU_ERR_NOT_FOUND) {
        return std::optional<std::uint32_t>();
    }
    if (result != TAZU_OK) {
        return unexpected(failure(kFailure, result));
    }
    // Built only once an entry is known. A message whose id is no number is thus no error as long
    // as no entry matches it.
    const auto record = sdk_migration::build_sdk_message_record(message);
    if (!record) {
        return unexpected(record.error());
    }
    const tazu_message view = record->view();
    result = api_.tazu_outbox_confirm(store_, id, &view);
    // The entry can be gone by the time of the second call. That is treated just like not having
    // found it in the first place.
    if (result == TAZU_ERR_NOT_FOUND) {
        return std::optional<std::uint32_t>();
    }
    if (result != TAZU_OK) {
        return unexpected(failure(kFailure, result));
    }
    return std::optional<std::uint32_t>(id);
}

// Asks the store once for each suitable message of the page. The first failing read ends the loop,
// and the counts gathered up to then are not returned.
expected<std::vector<std::pair<std::string, std::int32_t>>, std::string>
SdkStore::load_read_receipts(const ConversationKey& conversation, std::span<const ChatMessage> page,
                             std::string_view own_uid) {
    const auto channel = checked_arguments(conversation);
    if (!channel) {
        return unexpected(channel.error());
    }
    std::vector<std::pair<std::string, std::int32_t>> counts;
    for (const ChatMessage& message : page) {
        const auto id = payload::positive_message_id(message.id);
        // Only the user's own messages are looked up, and only those with a positive numeric id,
        // which the export needs. Others are passed over without an error.
        if (message.sender != own_uid || !id) {
            continue;
        }
        std::int32_t count = 0;
        const tazu_err result = api_.tazu_store_get_read_receipt(store_, channel->c_str(),
                                                                 conversation.kind, *id, &count);
        if (result != TAZU_OK) {
            return unexpected(failure("SDK 已读状态读取失败 ({})", result));
        }
        // Counts of zero or less are left out, so a message missing from the result has no known
        // readers.
        if (count >= 1) {
            counts.emplace_back(message.id, count);
        }
    }
    return counts;
}

// Writes the counts one call at a time. If one fails, the loop stops with an error, but the calls
// before it have already gone through and are not undone here.
expected<void, std::string> SdkStore::merge_read_receipt(
    const ConversationKey& conversation,
    std::span<const std::pair<std::string, std::uint64_t>> counts) {
    const auto channel = checked_arguments(conversation);
    if (!channel) {
        return unexpected(channel.error());
    }
    constexpr std::uint64_t kMaxCount = std::numeric_limits<std::int32_t>::max();
    for (const auto& [id_text, count] : counts) {
        const auto id = payload::positive_message_id(id_text);
        // Entries without a usable id or with a count outside 1 to 2147483647 are skipped, and the
        // rest are still merged. The upper limit protects the cast to the signed count below.
        if (!id || count < 1 || count > kMaxCount) {
            continue;
        }
        const tazu_err result = api_.tazu_store_merge_read_receipt(
            store_, channel->c_str(), conversation.kind, *id, static_cast<std::int32_t>(count));
        if (result != TAZU_OK) {
            return unexpected(failure("SDK 已读状态保存失败 ({})", result));
        }
    }
    return {};
}

// Runs in three steps: select and convert the reactions, build records that point into the
// converted texts, then hand all of them to the store in one call together with the cursor.
expected<void, std::string> SdkStore::merge_synced_reactions(
    const ConversationKey& conversation, std::span<const payload::MessageReaction> reactions,
    std::uint64_t cursor) {
    constexpr std::uint64_t kMaxSigned = std::numeric_limits<std::int64_t>::max();
    const auto channel = checked_arguments(conversation);
    if (!channel) {
        return unexpected(channel.error());
    }
    // Cursor and sequences are signed 64-bit values in the store. A cursor too large for that
    // fails the whole merge, as no smaller value could stand in for it.
    if (cursor > kMaxSigned) {
        return unexpected(std::string(kOutOfRangeText));
    }
    // The converted texts are all kept before any record points into them.
    struct Kept {
        std::int64_t id;
        std::string uid;
        std::string emoji;
        // Refers to the caller's reaction and copies nothing. This works because the span's
        // elements outlive this function's locals.
        const payload::MessageReaction& reaction;
    };
    std::vector<Kept> kept;
    for (const payload::MessageReaction& reaction : reactions) {
        const auto id = payload::positive_message_id(reaction.message_id);
        // A reaction that cannot be addressed or ordered, for instance one with sequence 0, is
        // merely skipped. A uid or emoji that cannot be converted, in contrast, fails the merge
        // before the store is called.
        if (!id || reaction.seq < 1 || reaction.seq > kMaxSigned) {
            continue;
        }
        auto uid = to_c_string(reaction.uid);
        auto emoji = to_c_string(reaction.emoji);
        if (!uid || !emoji) {
            return unexpected(std::string(kInvalidInputText));
        }
        kept.push_back({*id, std::move(*uid), std::move(*emoji), reaction});
    }
    // Counted after the selection, so skipped reactions do not use up the limit.
    if (!fits_count(kept.size())) {
        return unexpected(std::string(kOutOfRangeText));
    }
    // From here on `kept` must not grow. Short strings can lie inside the elements themselves, so
    // a reallocation would move them and leave the pointers in the records dangling.
    std::vector<tazu_synced_reaction> records;
    records.reserve(kept.size());
    for (const Kept& k : kept) {
        records.push_back(tazu_synced_reaction{
            .message_id = k.id,
            .channel_id = channel->c_str(),
            .channel_type = conversation.kind,
            .uid = k.uid.c_str(),
            .emoji = k.emoji.c_str(),
            .timestamp = 0,
            .deleted = static_cast<std::uint8_t>(k.reaction.is_deleted ? 1 : 0),
            .server_seq = static_cast<std::int64_t>(k.reaction.seq),
        });
    }
    // The call is made even if no reaction was kept, so the store still receives the cursor of a
    // page without usable entries.
    return succeeded(
        api_.tazu_store_merge_synced_reactions(
            store_, channel->c_str(), conversation.kind, records.data(),
            static_cast<std::int32_t>(records.size()), static_cast<std::int64_t>(cursor)),
        "SDK 表情回应写入失败 ({})");
}

expected<std::uint64_t, std::string> SdkStore::reaction_sync_cursor(
    const ConversationKey& conversation) {
    const auto channel = checked_arguments(conversation);
    if (!channel) {
        return unexpected(channel.error());
    }
    std::int64_t cursor = 0;
    const tazu_err result =
        api_.tazu_store_reaction_sync_cursor(store_, channel->c_str(), conversation.kind, &cursor);
    if (result != TAZU_OK) {
        return unexpected(failure("SDK 表情回应游标读取失败 ({})", result));
    }
    // A negative cursor is reported as out of range. Cast to unsigned, -1 would become
    // 18446744073709551615, which merge_synced_reactions would then refuse.
    if (cursor < 0) {
        return unexpected(std::string(kOutOfRangeText));
    }
    return static_cast<std::uint64_t>(cursor);
}

expected<std::vector<payload::MessageReaction>, std::string> SdkStore::load_synced_reactions(
    const ConversationKey& conversation, std::span<const ChatMessage> page) {
    const auto channel = checked_arguments(conversation);
    if (!channel) {
        return unexpected(channel.error());
    }
    std::vector<payload::MessageReaction> reactions;
    // One collector serves all the calls below, so the reactions of all messages end up in a
    // single list, in the order of the page.
    SyncedReactionRows rows{conversation, reactions};
    for (const ChatMessage& message : page) {
        const auto id = payload::positive_message_id(message.id);
        // Recalled messages are left out, so their reactions are not loaded even if the store
        // still has some. An id that is not a positive number cannot be looked up.
        if (message.is_recalled() || !id) {
            continue;
        }
        // The export gets only the message id, without the channel. The callback therefore
        // compares each row with the asked conversation before it keeps it.
        const tazu_err result =
            api_.tazu_store_list_synced_reactions(store_, *id, synced_reaction_row, &rows);
        if (result != TAZU_OK) {
            return unexpected(failure("SDK 表情回应读取失败 ({})", result));
        }
    }
    return reactions;
}

}  // namespace mirvok::core
