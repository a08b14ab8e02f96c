// The exported reminder functions: puts, the listing in message order, done marks and the undone
// count. Every completed write fires the reminder callback once.
#include <algorithm>
#include <vector>

#include "c_arguments.hpp"
#include "export_call.hpp"

namespace {

using qv::im::store::call;
using qv::im::store::CallbackSlots;
using qv::im::store::ReminderRecord;

void notify_reminders(tazu_store& store) {
    qv::im::store::notify(store, &CallbackSlots::reminder);
}

}  // namespace

extern "C" {

TAZU_API tazu_err tazu_store_put_reminder(tazu_store* store, const tazu_reminder* reminder) {
    if (reminder == nullptr || reminder->channel_id == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        if (!handle.store.reminders().upsert(qv::im::store::to_reminder_record(*reminder))) {
            return TAZU_ERR_FAILED;
        }
        notify_reminders(handle);
        return TAZU_OK;
    });
}

TAZU_API tazu_err tazu_store_put_reminders(tazu_store* store, const tazu_reminder* reminders,
                                           int32_t count) {
    // A count of 0 or less is no reminder.
    const auto list = qv::im::store::list_of(reminders, std::max(count, int32_t{0}));
    if (!list || std::any_of(list->begin(), list->end(),
                             [](const tazu_reminder& r) { return r.channel_id == nullptr; })) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        if (list->empty()) {
            return TAZU_OK;
        }
        std::vector<ReminderRecord> records;
        records.reserve(list->size());
        for (const tazu_reminder& reminder : *list) {
            records.push_back(qv::im::store::to_reminder_record(reminder));
        }
        if (!handle.store.reminders().upsert_all(records)) {
            return TAZU_ERR_FAILED;
        }
        notify_reminders(handle);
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
    if (channel_id == nullptr || callback == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        const auto rows =
            handle.store.reminders().list({channel_id, channel_type}, undone_only != 0, limit);
        qv::im::store::ReminderTexts texts;
        for (const ReminderRecord& row : rows) {
            const tazu_reminder reminder = qv::im::store::to_tazu_reminder(row, texts);
            if (!qv::im::store::deliver_row(handle, callback, &reminder, user_data)) {
                break;
            }
        }
        if (out_count != nullptr) {
            *out_count = static_cast<int32_t>(rows.size());
        }
        return TAZU_OK;
    });
}

TAZU_API tazu_err tazu_store_mark_reminder_done(tazu_store* store, int64_t reminder_id) {
    return call(store, [&](tazu_store& handle) {
        if (!handle.store.reminders().mark_done(reminder_id)) {
            return TAZU_ERR_FAILED;
        }
        notify_reminders(handle);
        return TAZU_OK;
    });
}

TAZU_API int32_t tazu_store_undone_reminder_count(tazu_store* store, const char* channel_id,
                                                  uint8_t channel_type) {
    return qv::im::store::count_call(store, [&](tazu_store& handle) {
        return qv::im::store::exported_count(handle.store.reminders().undone_count(
            {qv::im::store::text_or_empty(channel_id), channel_type}));
    });
}

}  // extern "C"
