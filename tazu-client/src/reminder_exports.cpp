// The exported reminder functions: puts, the listing in message order, done marks and the undone
// count. Every completed write fires the reminder callback once.
#include <vector>

#include "export_guard.hpp"
#include "store_handle.hpp"

namespace {

using qv::im::store::guarded;
using qv::im::store::ReminderRecord;

void notify_reminders(tazu_store* store) {
    const auto slot = store->store.callbacks().reminder;
    if (slot.function != nullptr) {
        slot.function(slot.user_data);
    }
}

}  // namespace

extern "C" {

TAZU_API tazu_err tazu_store_put_reminder(tazu_store* store, const tazu_reminder* reminder) {
    if (store == nullptr || reminder == nullptr || reminder->channel_id == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        if (!store->store.reminders().upsert(qv::im::store::to_reminder_record(*reminder))) {
            return TAZU_ERR_FAILED;
        }
        notify_reminders(store);
        return TAZU_OK;
    });
}

TAZU_API tazu_err tazu_store_put_reminders(tazu_store* store, const tazu_reminder* reminders,
                                           int32_t count) {
    if (store == nullptr || (reminders == nullptr && count > 0)) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (reminders[i].channel_id == nullptr) {
            return TAZU_ERR_INVALID_ARGUMENT;
        }
    }
    if (count <= 0) {
        return TAZU_OK;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        std::vector<ReminderRecord> records;
        records.reserve(static_cast<std::size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            records.push_back(qv::im::store::to_reminder_record(reminders[i]));
        }
        if (!store->store.reminders().upsert_all(records)) {
            return TAZU_ERR_FAILED;
        }
        notify_reminders(store);
        return TAZU_OK;
    });
}

TAZU_API tazu_err tazu_store_list_reminders(tazu_store* store, const char* channel_id,
                                            uint8_t channel_type, uint8_t undone_only,
                                            int32_t limit, tazu_reminder_row_fn callback,
                                            void* user_data, int32_t* out_count) {
    if (out_count != nullptr) {
        *out_count = 0;
    }
    if (store == nullptr || channel_id == nullptr || callback == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        const auto rows =
            store->store.reminders().list({channel_id, channel_type}, undone_only != 0, limit);
        qv::im::store::ReminderTexts texts;
        for (const ReminderRecord& row : rows) {
            const tazu_reminder reminder = qv::im::store::to_tazu_reminder(row, texts);
            callback(&reminder, user_data);
        }
        if (out_count != nullptr) {
            *out_count = static_cast<int32_t>(rows.size());
        }
        return TAZU_OK;
    });
}

TAZU_API tazu_err tazu_store_mark_reminder_done(tazu_store* store, int64_t reminder_id) {
    if (store == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        if (!store->store.reminders().mark_done(reminder_id)) {
            return TAZU_ERR_FAILED;
        }
        notify_reminders(store);
        return TAZU_OK;
    });
}

TAZU_API int32_t tazu_store_undone_reminder_count(tazu_store* store, const char* channel_id,
                                                  uint8_t channel_type) {
    if (store == nullptr) {
        return -1;
    }
    return guarded(int32_t{-1}, [&] {
        return static_cast<int32_t>(store->store.reminders().undone_count(
            {channel_id == nullptr ? "" : channel_id, channel_type}));
    });
}

}  // extern "C"
