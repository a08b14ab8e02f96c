// The store library as the program binds it, and one open store.
//
// `bind_store_library` loads libtazu-client.so by full path, requires `tazu_version` to report
// MAJOR 2 and binds the 48 entries of `SdkStoreApi` in table order, stopping at the first
// missing one; failures leave nothing loaded. `SdkStoreApi` is a plain table of function
// pointers beside the library it owns, so a test can swap one entry.
//
// An `SdkStore` loads the library itself and holds one store opened in protected mode; it is
// used by one thread only. Releasing it closes the store, then unloads the library. Its members
// (the wrappers) check every count and value against the export's types before calling
// ("out of range integral type conversion attempted"), refuse texts holding a NUL before calling
// ("输入包含无效字符"), turn a nonzero result into their failure text with the code in decimal, and
// return collected rows only when the export returned 0.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mirvok-core/library_loader.hpp"
#include "mirvok-core/store_exports.hpp"
#include "mirvok/chat_message.hpp"
#include "std_compat/expected.hpp"
#include "tazu_client.h"

namespace mirvok::core {

namespace sdk_migration {
struct SdkMessageRecord;
}
namespace payload {
struct MessageReaction;
}

inline constexpr std::string_view kStoreLibraryFileName = "libtazu-client.so";
inline constexpr int kStoreApiEntryCount = 48;
inline constexpr std::string_view kOutOfRangeText =
    "out of range integral type conversion attempted";

struct SdkStoreApi {
#define MIRVOK_STORE_ENTRY(name) decltype(&::name) name = nullptr;
    MIRVOK_STORE_EXPORTS(MIRVOK_STORE_ENTRY)
#undef MIRVOK_STORE_ENTRY
    LoadedLibrary library;
};

expected<SdkStoreApi, std::string> bind_store_library(const std::string& path);

struct StoreDraftRow {
    std::string channel_id;
    std::int32_t channel_type = 0;
    std::string draft;
    bool operator==(const StoreDraftRow&) const = default;
};

// The read-through position stays unsigned 32-bit as the store hands it out.
struct PendingUnreadClearRow {
    std::string channel_id;
    std::int32_t channel_type = 0;
    std::uint32_t read_through = 0;
    bool operator==(const PendingUnreadClearRow&) const = default;
};

struct ReadReportBatch {
    std::string channel_id;
    std::int32_t channel_type = 0;
    std::vector<std::int64_t> message_ids;
    bool operator==(const ReadReportBatch&) const = default;
};

struct UnreadSnapshotResult {
    std::uint64_t unread = 0;  // a negative count from the store reads as 0
    std::uint32_t unread_last_seq = 0;
    std::uint32_t unread_read_to = 0;
    bool operator==(const UnreadSnapshotResult&) const = default;
};

// A page of visible history, newest first, with the read counts of the account's own messages.
struct VisibleHistoryPage {
    std::vector<ChatMessage> messages;
    std::vector<std::pair<std::string, std::int64_t>> read_counts;
};

// One entry of the store's outbox as the program reads it back.
struct SdkOutboxEntry {
    ConversationKey conversation;
    std::string text;
    std::optional<std::string> wire;
    std::uint32_t id = 0;
    std::uint8_t state = 0;  // 0 queued, 1 in flight, 2 failed
    bool operator==(const SdkOutboxEntry&) const = default;
};

enum class OutboxSelector { all = 0, queued = 1 };

// The group conversations that may be sent to; absent lets every group pass.
using SdkOutboxFilter = std::optional<std::vector<ConversationKey>>;

// The largest image the store's image cache keeps.
inline constexpr std::size_t kImageCacheMaxBytes = 26214400;

// 0 is success; any other code fails with "SDK 待发操作失败 (<code>)".
expected<void, std::string> outbox_operation_result(tazu_err code);

class SdkStore {
  public:
    // Binds the library beside the program and opens the store file at `db_path` (created when
    // missing) in protected mode.
    static expected<SdkStore, std::string> load(std::string_view db_path);
    // Opens with an already bound table (the library path chosen by the caller).
    static expected<SdkStore, std::string> open(SdkStoreApi api, std::string_view db_path);

    SdkStore(SdkStore&& other) noexcept
        : api_(std::move(other.api_)), store_(std::exchange(other.store_, nullptr)) {}
    SdkStore& operator=(SdkStore&& other) noexcept;
    SdkStore(const SdkStore&) = delete;
    SdkStore& operator=(const SdkStore&) = delete;
    ~SdkStore();

    SdkStoreApi& api() { return api_; }
    tazu_store* handle() const { return store_; }

    // Original images under the SHA-256 of the caller's key; 6 reads as absent.
    expected<std::optional<std::vector<std::uint8_t>>, std::string> image_cache_get(
        std::span<const std::uint8_t> key);
    // Images of 0 or more than 26214400 bytes are skipped and count as stored.
    expected<void, std::string> image_cache_put(std::span<const std::uint8_t> key,
                                                std::span<const std::uint8_t> image);
    // Without a key every image goes.
    expected<void, std::string> image_cache_remove(
        std::optional<std::span<const std::uint8_t>> key);

    expected<std::vector<StoreDraftRow>, std::string> list_pending_drafts();
    expected<void, std::string> put_or_confirm_pending_draft(const ConversationKey& conversation,
                                                             std::string_view draft, bool confirm);
    expected<std::vector<PendingUnreadClearRow>, std::string> list_pending_unread_clears();
    // Both sequences must fit 32 bits.
    expected<UnreadSnapshotResult, std::string> apply_unread_snapshot(
        const ConversationKey& conversation, std::string_view own_uid, std::uint64_t last_seq,
        std::uint64_t read_to);
    // Group conversations with queued outbox entries.
    expected<std::vector<ConversationKey>, std::string> list_queued_groups();
    expected<void, std::string> outbox_fail_queued_channel(const ConversationKey& conversation);

    // The history writers take the bound entry from their caller.
    expected<void, std::string> replay_history(
        decltype(&::tazu_store_replay_history) replay, const ConversationKey& conversation,
        std::uint64_t boundary_seq, std::span<const std::int64_t> hidden_ids,
        std::span<const sdk_migration::SdkMessageRecord> records);
    expected<void, std::string> project_confirmed(
        decltype(&::tazu_store_project_confirmed) project,
        std::span<const sdk_migration::SdkMessageRecord> records);
    // One page, newest first; before_seq 0 asks for the newest messages.
    expected<VisibleHistoryPage, std::string> visible_history(
        decltype(&::tazu_store_visible_history) read, const ConversationKey& conversation,
        std::uint32_t before_seq, std::int32_t limit, std::optional<std::string_view> own_uid);

    // Whether the store queued any new report.
    expected<bool, std::string> enqueue_read_reports(const ConversationKey& conversation,
                                                     std::span<const std::int64_t> message_ids,
                                                     std::uint32_t fallback_seq);
    // Without ids the conversation's whole queue goes.
    expected<void, std::string> cancel_read_reports(const ConversationKey& conversation,
                                                    std::span<const std::int64_t> message_ids);
    expected<std::optional<ReadReportBatch>, std::string> next_read_reports();

    // Confirms with the server's message the in-flight entry sent under the wire number and
    // returns its id; absent when no entry carries that number or it is no longer in flight.
    expected<std::optional<std::uint32_t>, std::string> find_submitted(
        const ChatMessage& message, std::string_view wire_client_msg_no);
    // The counts of 1 or more of the page's messages sent by `own_uid`, with their id texts.
    expected<std::vector<std::pair<std::string, std::int32_t>>, std::string> load_read_receipts(
        const ConversationKey& conversation, std::span<const ChatMessage> page,
        std::string_view own_uid);
    // Pairs without a positive id or with a count outside 1..2147483647 are skipped; the first
    // failing pair stops the rest.
    expected<void, std::string> merge_read_receipt(
        const ConversationKey& conversation,
        std::span<const std::pair<std::string, std::uint64_t>> counts);
    // One page of the reaction sync, all or nothing, and its cursor (at most 2^63 - 1).
    // Reactions without a positive id or with a seq outside 1..2^63 - 1 are skipped.
    expected<void, std::string> merge_synced_reactions(
        const ConversationKey& conversation, std::span<const payload::MessageReaction> reactions,
        std::uint64_t cursor);
    expected<std::uint64_t, std::string> reaction_sync_cursor(const ConversationKey& conversation);
    // The synced reactions of the page's messages that belong to the conversation; recalled
    // messages are not asked about.
    expected<std::vector<payload::MessageReaction>, std::string> load_synced_reactions(
        const ConversationKey& conversation, std::span<const ChatMessage> page);

    // The store's outbox. Enqueue gives the new id; retry is false when no failed entry of that
    // id and conversation exists. The listing pages through the store 256 entries at a time and
    // ends with one empty page; with a filter it returns at most the first queued entry whose
    // kind is not 2, or whose conversation the set (when present) holds.
    expected<std::uint32_t, std::string> outbox_enqueue(const ConversationKey& conversation,
                                                        std::string_view body,
                                                        std::optional<std::string_view> wire);
    expected<std::vector<SdkOutboxEntry>, std::string> list_outbox(
        OutboxSelector selector, const SdkOutboxFilter* filter = nullptr);
    expected<void, std::string> outbox_confirm(std::uint32_t id, const ChatMessage& confirmed);
    expected<bool, std::string> outbox_retry(std::uint32_t id, const ConversationKey& conversation);

    // The store's conversation version and its cursor text ("id:type:seq" entries joined by
    // "|"), as the conversation sync asks with them.
    expected<std::pair<std::int64_t, std::string>, std::string> projected_conversation_cursor();

    // The acknowledgement of a conversation-sync page that brought no conversation.
    expected<void, std::string> stage_empty_conversation_ack(std::string_view account,
                                                             std::string_view device_uuid,
                                                             std::int64_t cmd_version);
    // Puts the clear before the service is asked; confirming removes it unless a later one
    // (a higher position) was put meanwhile.
    expected<void, std::string> put_or_confirm_pending_unread_clear(
        const ConversationKey& conversation, std::uint32_t read_through, bool confirm);

  private:
    SdkStore(SdkStoreApi api, tazu_store* store) : api_(std::move(api)), store_(store) {}

    SdkStoreApi api_;
    tazu_store* store_ = nullptr;
};

}  // namespace mirvok::core

// The store's conversation snapshot, beside the wrappers above.
#include <span>
#include <unordered_map>

#include "mirvok-core/records/conversations.hpp"

namespace mirvok::core {

// The acknowledgement of one server conversation-sync page.
struct ConversationPageAck {
    std::string device_uuid;
    std::unordered_map<ConversationKey, std::int64_t> sync_versions;
    std::int64_t cmd_version = 0;
};

// Replaces the store's snapshot with `list` (in its order) and writes `records` with it, in one
// store transaction. Unread counts above the signed range go in as its maximum. With a page's
// acknowledgement the same transaction takes each entry's sync version (0 for one the page does
// not name) and stages (account, device, cmd_version).
expected<void, std::string> apply_conversation_snapshot(
    SdkStore& store, std::span<const ConversationSummary> list,
    std::span<const sdk_migration::SdkMessageRecord> records, std::string_view account = {},
    const ConversationPageAck* ack = nullptr);
// The snapshot in the store's order. An entry without a time but with a preview takes the sent
// time of its newest visible message when that message's text is the preview.
expected<std::vector<ConversationSummary>, std::string> read_conversation_snapshot(SdkStore& store);

}  // namespace mirvok::core
