// The store's conversation snapshot: pushing the cache's list and reading the store's back.
#include <fmt/format.h>

#include <limits>

#include "mirvok-core/sdk_store.hpp"
#include "mirvok-core/sdk_store_records.hpp"
#include "mirvok-core/text_boundary.hpp"

namespace mirvok::core {

namespace {

// The exports take their counts as signed 32-bit integers, so list and record sizes are compared
// with this limit before they are cast down.
constexpr std::size_t kMaxCount = std::numeric_limits<std::int32_t>::max();

// The row callback: copies each entry, so nothing of the store's buffers outlives the call.
void conversation_snapshot_row(const tazu_snapshot_item* item, std::int64_t snapshot_timestamp,
                               void* user_data) noexcept {
    auto& list = *static_cast<std::vector<ConversationSummary>*>(user_data);
    // The function is noexcept, so an exception that left it would end the process. A row whose
    // copy throws is left out, and the rows after it are still collected.
    try {
        ConversationSummary summary;
        // Zero and negative timestamps both become "no time", the counterpart of the 0 that the
        // apply function writes for a missing one. read_conversation_snapshot later tries to fill
        // such gaps from the history.
        summary.last_activity_at =
            snapshot_timestamp > 0 ? std::optional<std::int64_t>(snapshot_timestamp) : std::nullopt;
        summary.key = {string_from_c_string(item->channel_id), item->channel_type};
        summary.title = string_from_c_string(item->title);
        summary.preview = string_from_c_string(item->preview);
        // The store's count is signed. Without the test a value of -1 would turn into
        // 18446744073709551615 unread messages.
        summary.unread = item->unread > 0 ? static_cast<std::uint64_t>(item->unread) : 0;
        summary.pinned = item->pinned != 0;
        summary.muted = item->muted != 0;
        list.push_back(std::move(summary));
    } catch (...) {
    }
}

}  // namespace

// Converts everything into parallel arrays first and calls the store once at the end. A null `ack`
// selects the plain sync export. With an `ack` the page export also gets per-conversation
// versions, the account, the device and the command version.
expected<void, std::string> apply_conversation_snapshot(
    SdkStore& store, std::span<const ConversationSummary> list,
    std::span<const sdk_migration::SdkMessageRecord> records, std::string_view account,
    const ConversationPageAck* ack) {
    // The texts first, all of them, so that a refused one applies nothing.
    std::vector<std::string> texts;
    // Three strings per conversation, in the fixed order channel id, title, preview. The loop that
    // builds the items relies on this order for its indexes.
    texts.reserve(list.size() * 3);
    for (const ConversationSummary& summary : list) {
        for (std::string_view text :
             {std::string_view(summary.key.channel_id), std::string_view(summary.title),
              std::string_view(summary.preview)}) {
            auto converted = to_c_string(text);
            if (!converted) {
                return unexpected(std::move(converted.error()));
            }
            texts.push_back(std::move(*converted));
        }
    }
    // Checked before the casts in the store calls, where a larger size would not fit the signed
    // count. `items` has one element per list entry and `views` one per record, so testing the
    // inputs covers both.
    if (list.size() > kMaxCount || records.size() > kMaxCount) {
        return unexpected(std::string(kOutOfRangeText));
    }
    // The item's unread field is signed, so a larger unsigned count is capped at the signed
    // maximum and cannot come out negative.
    constexpr std::uint64_t kMaxUnread = std::numeric_limits<std::int64_t>::max();
    std::vector<tazu_snapshot_item> items;
    std::vector<std::int64_t> timestamps;
    items.reserve(list.size());
    timestamps.reserve(list.size());
    // `texts` is complete by now and must not change until the store call returns, because the
    // items hold raw pointers into its strings. Entry 2, for instance, uses texts 6, 7 and 8.
    for (std::size_t i = 0; i < list.size(); ++i) {
        const ConversationSummary& summary = list[i];
        items.push_back(tazu_snapshot_item{
            .channel_id = texts[3 * i].c_str(),
            .channel_type = summary.key.kind,
            .title = texts[3 * i + 1].c_str(),
            .preview = texts[3 * i + 2].c_str(),
            .unread = static_cast<std::int64_t>(std::min(summary.unread, kMaxUnread)),
            .pinned = static_cast<std::uint8_t>(summary.pinned ? 1 : 0),
            .muted = static_cast<std::uint8_t>(summary.muted ? 1 : 0),
        });
        timestamps.push_back(summary.last_activity_at.value_or(0));
    }
    // The views only borrow the strings of `records`, so the caller's records have to stay alive
    // and unmoved until the call is over.
    std::vector<tazu_message> views;
    views.reserve(records.size());
    for (const auto& record : records) {
        views.push_back(record.view());
    }
    tazu_err result = TAZU_OK;
    // `uid` and `device` stay in this block so that their pointers are valid during the page call.
    // A text that cannot be converted returns here, still before the store has been touched.
    if (ack != nullptr) {
        const auto uid = to_c_string(account);
        if (!uid) {
            return unexpected(uid.error());
        }
        const auto device = to_c_string(ack->device_uuid);
        if (!device) {
            return unexpected(device.error());
        }
        std::vector<std::int64_t> versions;
        versions.reserve(list.size());
        // Walks the list in the same order as `items`, because the export receives a single count
        // for items, timestamps and versions. A conversation missing from the map gets version 0,
        // which keeps the arrays aligned.
        for (const ConversationSummary& summary : list) {
            const auto version = ack->sync_versions.find(summary.key);
            versions.push_back(version != ack->sync_versions.end() ? version->second : 0);
        }
        result = store.api().tazu_store_apply_conversation_page(
            store.handle(), items.data(), timestamps.data(), versions.data(),
            static_cast<std::int32_t>(items.size()), views.data(),
            static_cast<std::int32_t>(views.size()), uid->c_str(), device->c_str(),
            ack->cmd_version);
    } else {
        result = store.api().tazu_store_apply_conversation_sync_v2(
            store.handle(), items.data(), timestamps.data(),
            static_cast<std::int32_t>(items.size()), views.data(),
            static_cast<std::int32_t>(views.size()));
    }
    if (result != TAZU_OK) {
        return unexpected(fmt::format("SDK 会话快照保存失败 ({})", static_cast<int>(result)));
    }
    return {};
}

// Works in two passes: the row callback fills the list during the store call, then entries without
// a time may borrow one from their newest visible message. Only a failure of the first pass is
// returned as an error.
expected<std::vector<ConversationSummary>, std::string> read_conversation_snapshot(
    SdkStore& store) {
    std::vector<ConversationSummary> list;
    const tazu_err result = store.api().tazu_store_list_conversation_snapshot_v2(
        store.handle(), conversation_snapshot_row, &list);
    if (result != TAZU_OK) {
        return unexpected(fmt::format("SDK 会话快照读取失败 ({})", static_cast<int>(result)));
    }
    for (ConversationSummary& summary : list) {
        // An entry with a time needs no lookup, and an empty preview gives nothing to compare a
        // message with.
        if (summary.last_activity_at || summary.preview.empty()) {
            continue;
        }
        // A failed read leaves the entry without a time.
        auto newest = store.visible_history(store.api().tazu_store_visible_history, summary.key, 0,
                                            1, std::nullopt);
        // The time is taken only if the message's text equals the preview exactly. Otherwise the
        // preview may stand for something else, and the entry keeps no time.
        if (newest && !newest->messages.empty() &&
            newest->messages.front().text == summary.preview) {
            summary.last_activity_at = newest->messages.front().sent_at;
        }
    }
    return list;
}

namespace {

// Receives the callback's values. The defaults, version 0 and an empty cursor, are what the caller
// gets if the callback is not run.
struct CursorReading {
    std::int64_t version = 0;
    std::string cursor;
};

void conversation_cursor_read(std::int64_t sync_version, const char* cursor,
                              void* user_data) noexcept {
    auto& reading = *static_cast<CursorReading*>(user_data);
    // Copying the cursor may allocate and throw, which must not leave this noexcept callback. The
    // version is assigned first, as a plain integer that cannot fail.
    try {
        reading.version = sync_version;
        reading.cursor = string_from_c_string(cursor);
    } catch (...) {
    }
}

}  // namespace

// The callback writes into the local `reading` during the call, so the cursor text is already an
// owned copy when the pair is built.
expected<std::pair<std::int64_t, std::string>, std::string>
SdkStore::projected_conversation_cursor() {
    CursorReading reading;
    const tazu_err result =
        api_.tazu_store_projected_conversation_cursor(store_, &conversation_cursor_read, &reading);
    if (result != TAZU_OK) {
        return unexpected(fmt::format("SDK 会话游标读取失败 ({})", static_cast<int>(result)));
    }
    return std::pair{reading.version, std::move(reading.cursor)};
}

// Account and device are both converted before the store is called, so a refused text stages
// nothing. The converted strings are locals because the call uses their pointers.
expected<void, std::string> SdkStore::stage_empty_conversation_ack(std::string_view account,
                                                                   std::string_view device_uuid,
                                                                   std::int64_t cmd_version) {
    const auto uid = to_c_string(account);
    if (!uid) {
        return unexpected(uid.error());
    }
    const auto device = to_c_string(device_uuid);
    if (!device) {
        return unexpected(device.error());
    }
    const tazu_err result = api_.tazu_store_stage_empty_conversation_ack(
        store_, uid->c_str(), device->c_str(), cmd_version);
    if (result != TAZU_OK) {
        return unexpected(fmt::format("SDK 会话确认暂存失败 ({})", static_cast<int>(result)));
    }
    return {};
}

expected<void, std::string> SdkStore::put_or_confirm_pending_unread_clear(
    const ConversationKey& conversation, std::uint32_t read_through, bool confirm) {
    const auto channel = to_c_string(conversation.channel_id);
    if (!channel) {
        return unexpected(channel.error());
    }
    // Both exports take the same arguments, so only the function pointer depends on `confirm`. A
    // failure of either one is reported with the same text.
    const auto call = confirm ? api_.tazu_store_confirm_pending_unread_clear
                              : api_.tazu_store_put_pending_unread_clear;
    const tazu_err result = call(store_, channel->c_str(), conversation.kind, read_through);
    if (result != TAZU_OK) {
        return unexpected(fmt::format("SDK 待补发未读状态写入失败 ({})", static_cast<int>(result)));
    }
    return {};
}

}  // namespace mirvok::core
