// The exported conversation snapshot: pages written whole with their messages, versions and
// acknowledgement; the snapshot alone; one entry's unread count; listing; the projected cursor;
// and the staged sync acknowledgement. None fires a change callback.
#include <optional>
#include <vector>

#include "c_arguments.hpp"
#include "export_call.hpp"
#include "history_batch_input.hpp"
#include "store/conversation_snapshot.hpp"
#include "store/conversation_sync_ack.hpp"

namespace {

using qv::im::store::AckKey;
using qv::im::store::call;
using qv::im::store::code_of;
using qv::im::store::has_text;
using qv::im::store::SnapshotEntry;
using qv::im::store::SnapshotItem;

// The items with their optional times and sync versions; nothing for a bad list or an item
// without its title or preview.
std::optional<std::vector<SnapshotItem>> snapshot_items(const tazu_snapshot_item* items,
                                                        const int64_t* timestamps,
                                                        const int64_t* sync_versions,
                                                        int32_t count) {
    const auto list = qv::im::store::list_of(items, count);
    if (!list) {
        return std::nullopt;
    }
    std::vector<SnapshotItem> read;
    read.reserve(list->size());
    for (std::size_t j = 0; j < list->size(); ++j) {
        const tazu_snapshot_item& item = (*list)[j];
        if (item.title == nullptr || item.preview == nullptr) {
            return std::nullopt;
        }
        read.push_back(SnapshotItem{
            .channel = {qv::im::store::text_or_empty(item.channel_id), item.channel_type},
            .title = item.title,
            .preview = item.preview,
            .unread = item.unread,
            .pinned = item.pinned,
            .muted = item.muted,
            .timestamp = timestamps == nullptr ? 0 : timestamps[j],
            .sync_version = sync_versions == nullptr ? 0 : sync_versions[j],
        });
    }
    return read;
}

// Runs the page's steps inside one transaction; any failing step's result rolls it all back.
tazu_err apply_page(tazu_store* store, const tazu_snapshot_item* items, const int64_t* timestamps,
                    const int64_t* sync_versions, int32_t count, const tazu_message* messages,
                    int32_t message_count, const char* ack_uid, const char* ack_device_uuid,
                    int64_t ack_cmd_version) {
    if ((ack_uid == nullptr) != (ack_device_uuid == nullptr)) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    const bool ack = ack_uid != nullptr;
    if (ack && (*ack_uid == '\0' || *ack_device_uuid == '\0' || ack_cmd_version < 0)) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        const auto records = qv::im::store::history_messages(messages, message_count);
        if (!records) {
            return TAZU_ERR_INVALID_ARGUMENT;
        }
        const auto snapshot = snapshot_items(items, timestamps, sync_versions, count);
        if (!snapshot) {
            return TAZU_ERR_INVALID_ARGUMENT;
        }
        auto& database = handle.store.database();
        return qv::im::store::in_transaction(database, [&] {
            if (const auto written = qv::im::store::apply_history_batch(
                    handle.store.messages(), {}, *records, qv::im::store::HistoryWrite::project);
                !written) {
                return code_of(written);
            }
            if (const auto written =
                    qv::im::store::write_conversation_snapshot(database, *snapshot);
                !written) {
                return code_of(written);
            }
            if (sync_versions != nullptr &&
                !qv::im::store::raise_sync_versions(database, *snapshot)) {
                return TAZU_ERR_FAILED;
            }
            if (ack && !qv::im::store::stage_conversation_ack(database, {ack_uid, ack_device_uuid},
                                                              ack_cmd_version)) {
                return TAZU_ERR_FAILED;
            }
            return TAZU_OK;
        });
    });
}

tazu_err read_conversation_snapshot(tazu_store* store, tazu_snapshot_row_fn plain,
                                    tazu_snapshot_row_v2_fn with_timestamp, void* user_data) {
    if (plain == nullptr && with_timestamp == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        const auto entries = qv::im::store::read_snapshot(handle.store.database());
        if (!entries) {
            return TAZU_ERR_FAILED;
        }
        for (const SnapshotEntry& entry : *entries) {
            const tazu_snapshot_item item{entry.channel_id.c_str(),
                                          entry.channel_type,
                                          entry.title.c_str(),
                                          entry.preview.c_str(),
                                          entry.unread,
                                          entry.pinned ? uint8_t{1} : uint8_t{0},
                                          entry.muted ? uint8_t{1} : uint8_t{0}};
            const bool delivered =
                with_timestamp != nullptr
                    ? qv::im::store::deliver_row(handle, with_timestamp, &item, entry.timestamp,
                                                 user_data)
                    : qv::im::store::deliver_row(handle, plain, &item, user_data);
            if (!delivered) {
                break;
            }
        }
        return TAZU_OK;
    });
}

}  // namespace

extern "C" {

TAZU_API tazu_err tazu_store_apply_conversation_page(
    tazu_store* store, const tazu_snapshot_item* items, const int64_t* timestamps,
    const int64_t* sync_versions, int32_t count, const tazu_message* messages,
    int32_t message_count, const char* ack_uid, const char* ack_device_uuid,
    int64_t ack_cmd_version) {
    return apply_page(store, items, timestamps, sync_versions, count, messages, message_count,
                      ack_uid, ack_device_uuid, ack_cmd_version);
}

TAZU_API tazu_err tazu_store_apply_conversation_sync(tazu_store* store,
                                                     const tazu_snapshot_item* items, int32_t count,
                                                     const tazu_message* messages,
                                                     int32_t message_count) {
    return apply_page(store, items, nullptr, nullptr, count, messages, message_count, nullptr,
                      nullptr, 0);
}

TAZU_API tazu_err tazu_store_apply_conversation_sync_v2(tazu_store* store,
                                                        const tazu_snapshot_item* items,
                                                        const int64_t* timestamps, int32_t count,
                                                        const tazu_message* messages,
                                                        int32_t message_count) {
    return apply_page(store, items, timestamps, nullptr, count, messages, message_count, nullptr,
                      nullptr, 0);
}

TAZU_API tazu_err tazu_store_replace_conversation_snapshot(tazu_store* store,
                                                           const tazu_snapshot_item* items,
                                                           int32_t count) {
    return call(store, [&](tazu_store& handle) {
        const auto snapshot = snapshot_items(items, nullptr, nullptr, count);
        if (!snapshot) {
            return TAZU_ERR_INVALID_ARGUMENT;
        }
        auto& database = handle.store.database();
        return qv::im::store::in_transaction(database, [&] {
            return code_of(qv::im::store::write_conversation_snapshot(database, *snapshot));
        });
    });
}

TAZU_API tazu_err tazu_store_update_conversation_snapshot(tazu_store* store, const char* channel_id,
                                                          uint8_t channel_type, int64_t unread) {
    if (!has_text(channel_id) || channel_type == 0 || unread < -1) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        return code_of(qv::im::store::update_snapshot_unread(handle.store.database(),
                                                             {channel_id, channel_type}, unread));
    });
}

TAZU_API tazu_err tazu_store_list_conversation_snapshot(tazu_store* store,
                                                        tazu_snapshot_row_fn callback,
                                                        void* user_data) {
    return read_conversation_snapshot(store, callback, nullptr, user_data);
}

TAZU_API tazu_err tazu_store_list_conversation_snapshot_v2(tazu_store* store,
                                                           tazu_snapshot_row_v2_fn callback,
                                                           void* user_data) {
    return read_conversation_snapshot(store, nullptr, callback, user_data);
}

TAZU_API tazu_err tazu_store_projected_conversation_cursor(tazu_store* store,
                                                           tazu_conversation_cursor_fn callback,
                                                           void* user_data) {
    if (callback == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        const auto cursor = qv::im::store::projected_cursor(handle.store.database());
        if (!cursor) {
            return TAZU_ERR_FAILED;
        }
        qv::im::store::deliver_row(handle, callback, cursor->sync_version, cursor->text.c_str(),
                                   user_data);
        return TAZU_OK;
    });
}

TAZU_API tazu_err tazu_store_stage_empty_conversation_ack(tazu_store* store, const char* uid,
                                                          const char* device_uuid,
                                                          int64_t cmd_version) {
    if (!has_text(uid) || !has_text(device_uuid) || cmd_version < 0) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        return code_of(qv::im::store::stage_conversation_ack(handle.store.database(),
                                                             {uid, device_uuid}, cmd_version));
    });
}

TAZU_API tazu_err tazu_store_pending_conversation_ack(tazu_store* store, const char* uid,
                                                      const char* device_uuid,
                                                      int64_t* out_cmd_version) {
    if (uid == nullptr || device_uuid == nullptr || out_cmd_version == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        const auto version = qv::im::store::pending_conversation_ack(handle.store.database(),
                                                                     AckKey{uid, device_uuid});
        if (version) {
            *out_cmd_version = *version;
        }
        return code_of(version);
    });
}

TAZU_API tazu_err tazu_store_clear_conversation_ack(tazu_store* store, const char* uid,
                                                    const char* device_uuid, int64_t cmd_version) {
    if (uid == nullptr || device_uuid == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        return code_of(qv::im::store::clear_conversation_ack(handle.store.database(),
                                                             {uid, device_uuid}, cmd_version));
    });
}

}  // extern "C"
