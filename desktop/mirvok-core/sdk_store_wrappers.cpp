// The store wrappers: convert, check, call, and copy what the store hands back.
#include <limits>

#include "mirvok-core/digest.hpp"
#include "mirvok-core/sdk_migration/message_record.hpp"
#include "mirvok-core/sdk_store.hpp"
#include "mirvok-core/text_boundary.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::core {

namespace {

constexpr std::size_t kMaxImageBytes = 26214400;

std::string failure(std::string_view templ, tazu_err code) {
    std::string text(templ);
    const std::size_t at = text.find("{}");
    text.replace(at, 2, std::to_string(static_cast<int>(code)));
    return text;
}

std::string image_key(std::span<const std::uint8_t> key) {
    return sha256_hex(
        std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
}

expected<std::int32_t, std::string> count_of(std::size_t size) {
    if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return unexpected(std::string(kOutOfRangeText));
    }
    return static_cast<std::int32_t>(size);
}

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
    auto& bytes = *static_cast<std::optional<std::vector<std::uint8_t>>*>(user_data);
    try {
        bytes.emplace(data, data + (data != nullptr ? size : 0));
    } catch (...) {
        bytes.reset();
    }
}

void pending_draft_row(const char* channel_id, std::uint8_t channel_type, const char* draft,
                       std::uint32_t draft_len, void* user_data) noexcept {
    auto& rows = *static_cast<std::vector<StoreDraftRow>*>(user_data);
    try {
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
        rows.push_back({string_from_c_string(channel_id), channel_type, read_through});
    } catch (...) {
    }
}

void read_report_batch_row(const char* channel_id, std::uint8_t channel_type,
                           const std::int64_t* message_ids, std::int32_t count,
                           void* user_data) noexcept {
    auto& batch = *static_cast<std::optional<ReadReportBatch>*>(user_data);
    try {
        ReadReportBatch next{string_from_c_string(channel_id), channel_type, {}};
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
        groups.push_back({string_from_c_string(channel_id), kGroupConversation});
    } catch (...) {
    }
}

}  // namespace

expected<std::optional<std::vector<std::uint8_t>>, std::string> SdkStore::image_cache_get(
    std::span<const std::uint8_t> key) {
    const auto store_key = to_c_string(image_key(key));
    if (!store_key) {
        return unexpected(store_key.error());
    }
    std::optional<std::vector<std::uint8_t>> bytes;
    const tazu_err result =
        api_.tazu_image_cache_get(store_, store_key->c_str(), image_bytes_row, &bytes);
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
    if (image.empty() || image.size() > kMaxImageBytes) {
        return {};
    }
    const auto store_key = to_c_string(image_key(key));
    if (!store_key) {
        return unexpected(store_key.error());
    }
    const tazu_err result = api_.tazu_image_cache_put(store_, store_key->c_str(), image.data(),
                                                      static_cast<std::uint32_t>(image.size()));
    if (result != TAZU_OK) {
        return unexpected(failure("SDK 原图缓存写入失败 ({})", result));
    }
    return {};
}

expected<void, std::string> SdkStore::image_cache_remove(
    std::optional<std::span<const std::uint8_t>> key) {
    std::optional<std::string> store_key;
    if (key) {
        auto converted = to_c_string(image_key(*key));
        if (!converted) {
            return unexpected(converted.error());
        }
        store_key = std::move(*converted);
    }
    const tazu_err result =
        api_.tazu_image_cache_remove(store_, store_key ? store_key->c_str() : nullptr);
    if (result != TAZU_OK) {
        return unexpected(failure("SDK 原图缓存清理失败 ({})", result));
    }
    return {};
}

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
    const auto channel = to_c_string(conversation.channel_id);
    if (!channel) {
        return unexpected(channel.error());
    }
    const auto length = count_of(draft.size());
    if (!length) {
        return unexpected(length.error());
    }
    const auto call = confirm ? api_.tazu_store_confirm_pending_draft
                              : api_.tazu_store_put_pending_draft;
    const tazu_err result =
        call(store_, channel->c_str(), conversation.kind, draft.data(), *length);
    if (result != TAZU_OK) {
        return unexpected(failure("SDK 草稿缓存写入失败 ({})", result));
    }
    return {};
}

expected<std::vector<PendingUnreadClearRow>, std::string> SdkStore::list_pending_unread_clears() {
    std::vector<PendingUnreadClearRow> rows;
    const tazu_err result =
        api_.tazu_store_list_pending_unread_clears(store_, pending_unread_clear_row, &rows);
    if (result != TAZU_OK) {
        return unexpected(failure("SDK 待补发未读状态读取失败 ({})", result));
    }
    return rows;
}

expected<UnreadSnapshotResult, std::string> SdkStore::apply_unread_snapshot(
    const ConversationKey& conversation, std::string_view own_uid, std::uint64_t last_seq,
    std::uint64_t read_to) {
    const auto channel = to_c_string(conversation.channel_id);
    if (!channel) {
        return unexpected(channel.error());
    }
    const auto uid = to_c_string(own_uid);
    if (!uid) {
        return unexpected(uid.error());
    }
    constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
    if (last_seq > kMax32 || read_to > kMax32) {
        return unexpected(std::string(kOutOfRangeText));
    }
    tazu_unread_snapshot out{};
    const tazu_err result = api_.tazu_store_apply_unread_snapshot(
        store_, channel->c_str(), conversation.kind, uid->c_str(),
        static_cast<std::uint32_t>(last_seq), static_cast<std::uint32_t>(read_to), &out);
    if (result != TAZU_OK) {
        return unexpected(failure("SDK 会话未读归并失败 ({})", result));
    }
    return UnreadSnapshotResult{
        .unread = out.unread > 0 ? static_cast<std::uint64_t>(out.unread) : 0,
        .unread_last_seq = out.unread_last_seq,
        .unread_read_to = out.unread_read_to,
    };
}

expected<std::vector<ConversationKey>, std::string> SdkStore::list_queued_groups() {
    std::vector<ConversationKey> groups;
    const tazu_err result = api_.tazu_outbox_list_queued_groups(store_, queued_group_row, &groups);
    if (result != TAZU_OK) {
        return unexpected(failure("SDK 待发操作失败 ({})", result));
    }
    return groups;
}

expected<void, std::string> SdkStore::outbox_fail_queued_channel(
    const ConversationKey& conversation) {
    const auto channel = to_c_string(conversation.channel_id);
    if (!channel) {
        return unexpected(channel.error());
    }
    const tazu_err result =
        api_.tazu_outbox_fail_queued_channel(store_, channel->c_str(), conversation.kind);
    if (result != TAZU_OK) {
        return unexpected(failure("SDK 待发操作失败 ({})", result));
    }
    return {};
}

expected<void, std::string> SdkStore::replay_history(
    decltype(&::tazu_store_replay_history) replay, const ConversationKey& conversation,
    std::uint64_t boundary_seq, std::span<const std::int64_t> hidden_ids,
    std::span<const sdk_migration::SdkMessageRecord> records) {
    const auto channel = to_c_string(conversation.channel_id);
    if (!channel) {
        return unexpected(channel.error());
    }
    const auto hidden_count = count_of(hidden_ids.size());
    const auto record_count = count_of(records.size());
    if (boundary_seq > std::numeric_limits<std::uint32_t>::max() || !hidden_count ||
        !record_count) {
        return unexpected(std::string(kOutOfRangeText));
    }
    const std::vector<tazu_message> views = views_of(records);
    const tazu_err result =
        replay(store_, channel->c_str(), conversation.kind,
               static_cast<std::uint32_t>(boundary_seq), hidden_ids.data(), *hidden_count,
               views.data(), *record_count);
    if (result != TAZU_OK) {
        return unexpected(failure("SDK 历史补写失败 ({})", result));
    }
    return {};
}

expected<void, std::string> SdkStore::project_confirmed(
    decltype(&::tazu_store_project_confirmed) project,
    std::span<const sdk_migration::SdkMessageRecord> records) {
    const auto count = count_of(records.size());
    if (!count) {
        return unexpected(count.error());
    }
    const std::vector<tazu_message> views = views_of(records);
    const tazu_err result = project(store_, views.data(), *count);
    if (result != TAZU_OK) {
        return unexpected(failure("SDK 历史更新失败 ({})", result));
    }
    return {};
}

expected<VisibleHistoryPage, std::string> SdkStore::visible_history(
    decltype(&::tazu_store_visible_history) read, const ConversationKey& conversation,
    std::uint32_t before_seq, std::int32_t limit, std::optional<std::string_view> own_uid) {
    const auto channel = to_c_string(conversation.channel_id);
    if (!channel) {
        return unexpected(channel.error());
    }
    sdk_migration::VisibleHistoryState state{
        .conversation = conversation, .own_uid = own_uid, .page = {}, .failure = {}};
    const tazu_err result =
        read(store_, channel->c_str(), conversation.kind, before_seq, limit,
             sdk_migration::read_visible_history_row, &state, nullptr);
    if (result != TAZU_OK) {
        return unexpected(failure("SDK 历史读取失败 ({})", result));
    }
    if (state.failure) {
        return unexpected(std::move(*state.failure));
    }
    return std::move(state.page);
}

expected<bool, std::string> SdkStore::enqueue_read_reports(
    const ConversationKey& conversation, std::span<const std::int64_t> message_ids,
    std::uint32_t fallback_seq) {
    const auto channel = to_c_string(conversation.channel_id);
    if (!channel) {
        return unexpected(channel.error());
    }
    const auto count = count_of(message_ids.size());
    if (!count) {
        return unexpected(count.error());
    }
    std::int32_t added = 0;
    const tazu_err result =
        api_.tazu_store_enqueue_read_reports(store_, channel->c_str(), conversation.kind,
                                             message_ids.data(), *count, fallback_seq, &added);
    if (result != TAZU_OK) {
        return unexpected(failure("已读入队 SDK 错误 {}", result));
    }
    return added != 0;
}

expected<void, std::string> SdkStore::cancel_read_reports(
    const ConversationKey& conversation, std::span<const std::int64_t> message_ids) {
    const auto channel = to_c_string(conversation.channel_id);
    if (!channel) {
        return unexpected(channel.error());
    }
    const auto count = count_of(message_ids.size());
    if (!count) {
        return unexpected(count.error());
    }
    const tazu_err result = api_.tazu_store_cancel_read_reports(
        store_, channel->c_str(), conversation.kind,
        message_ids.empty() ? nullptr : message_ids.data(), *count);
    if (result != TAZU_OK) {
        return unexpected(failure("取消已读 SDK 错误 {}", result));
    }
    return {};
}

expected<std::optional<ReadReportBatch>, std::string> SdkStore::next_read_reports() {
    std::optional<ReadReportBatch> batch;
    const tazu_err result =
        api_.tazu_store_next_read_reports(store_, read_report_batch_row, &batch);
    if (result != TAZU_OK) {
        return unexpected(failure("读取待上报已读批次失败 ({})", result));
    }
    return batch;
}

}  // namespace mirvok::core
