// The exported conversation snapshot: pages written whole with their messages, versions and
// acknowledgement; the snapshot alone; one entry's unread count; listing; the projected cursor;
// and the staged sync acknowledgement. None fires a change callback.
#include "export_guard.hpp"
#include "store/conversation_snapshot.hpp"
#include "store/conversation_sync_ack.hpp"
#include "store/history_batch.hpp"
#include "store/transaction.hpp"
#include "store_handle.hpp"

namespace {

using qv::im::store::AckKey;
using qv::im::store::guarded;
using qv::im::store::SnapshotEntry;

bool is_empty(const char* text) {
    return text == nullptr || *text == '\0';
}

// Runs the page's steps inside one transaction; any failing step's result rolls it all back.
tazu_err apply_page(tazu_store* store, const tazu_snapshot_item* items, const int64_t* timestamps,
                    const int64_t* sync_versions, int32_t count, const tazu_message* messages,
                    int32_t message_count, const char* ack_uid, const char* ack_device_uuid,
                    int64_t ack_cmd_version) {
    if (store == nullptr || ((ack_uid == nullptr) != (ack_device_uuid == nullptr))) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    const bool ack = ack_uid != nullptr;
    if (ack && (*ack_uid == '\0' || *ack_device_uuid == '\0' || ack_cmd_version < 0)) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        auto& database = store->store.database();
        qv::im::store::ImmediateTransaction transaction(database);
        if (!transaction.active()) {
            return TAZU_ERR_FAILED;
        }
        if (const tazu_err written = qv::im::store::apply_history_batch(
                store->store, nullptr, 0, messages, message_count, true, false);
            written != TAZU_OK) {
            return written;
        }
        if (const tazu_err written = qv::im::store::write_conversation_snapshot(
                database, items, count, false, timestamps);
            written != TAZU_OK) {
            return written;
        }
        if (sync_versions != nullptr &&
            !qv::im::store::raise_sync_versions(database, items, sync_versions, count)) {
            return TAZU_ERR_FAILED;
        }
        if (ack && !qv::im::store::stage_conversation_ack(database, {ack_uid, ack_device_uuid},
                                                          ack_cmd_version)) {
            return TAZU_ERR_FAILED;
        }
        return transaction.commit() ? TAZU_OK : TAZU_ERR_FAILED;
    });
}

tazu_err read_conversation_snapshot(tazu_store* store, tazu_snapshot_row_fn plain,
                                    tazu_snapshot_row_v2_fn with_timestamp, void* user_data) {
    if (store == nullptr || (plain == nullptr && with_timestamp == nullptr)) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        const auto entries = qv::im::store::read_snapshot(store->store.database());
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
            if (with_timestamp != nullptr) {
                with_timestamp(&item, entry.timestamp, user_data);
            } else {
                plain(&item, user_data);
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
    if (store == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        return qv::im::store::write_conversation_snapshot(store->store.database(), items, count,
                                                          true, nullptr);
    });
}

TAZU_API tazu_err tazu_store_update_conversation_snapshot(tazu_store* store, const char* channel_id,
                                                          uint8_t channel_type, int64_t unread) {
    if (store == nullptr || is_empty(channel_id) || channel_type == 0 || unread < -1) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        return qv::im::store::update_snapshot_unread(store->store.database(),
                                                     {channel_id, channel_type}, unread);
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
    if (store == nullptr || callback == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        const auto cursor = qv::im::store::projected_cursor(store->store.database());
        if (!cursor) {
            return TAZU_ERR_FAILED;
        }
        callback(cursor->sync_version, cursor->text.c_str(), user_data);
        return TAZU_OK;
    });
}

TAZU_API tazu_err tazu_store_stage_empty_conversation_ack(tazu_store* store, const char* uid,
                                                          const char* device_uuid,
                                                          int64_t cmd_version) {
    if (store == nullptr || is_empty(uid) || is_empty(device_uuid) || cmd_version < 0) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        return qv::im::store::stage_conversation_ack(store->store.database(), {uid, device_uuid},
                                                     cmd_version)
                   ? TAZU_OK
                   : TAZU_ERR_FAILED;
    });
}

TAZU_API tazu_err tazu_store_pending_conversation_ack(tazu_store* store, const char* uid,
                                                      const char* device_uuid,
                                                      int64_t* out_cmd_version) {
    if (store == nullptr || uid == nullptr || device_uuid == nullptr ||
        out_cmd_version == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        return qv::im::store::pending_conversation_ack(store->store.database(),
                                                       AckKey{uid, device_uuid}, *out_cmd_version);
    });
}

TAZU_API tazu_err tazu_store_clear_conversation_ack(tazu_store* store, const char* uid,
                                                    const char* device_uuid, int64_t cmd_version) {
    if (store == nullptr || uid == nullptr || device_uuid == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        return qv::im::store::clear_conversation_ack(store->store.database(), {uid, device_uuid},
                                                     cmd_version)
                   ? TAZU_OK
                   : TAZU_ERR_FAILED;
    });
}

}  // extern "C"
