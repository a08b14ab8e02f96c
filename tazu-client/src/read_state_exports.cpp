// The exported read-receipt and read-report functions. Every argument is checked before any
// database work; none fires a change callback.
#include <algorithm>
#include <optional>
#include <span>

#include "c_arguments.hpp"
#include "export_call.hpp"
#include "store/read_receipts.hpp"
#include "store/read_report_queue.hpp"

namespace {

using qv::im::store::call;
using qv::im::store::code_of;
namespace read_receipts = qv::im::store::read_receipts;
namespace read_reports = qv::im::store::read_reports;

// A channel id and a channel type are given.
bool names_channel(const char* channel_id, uint8_t channel_type) {
    return qv::im::store::has_text(channel_id) && channel_type != 0;
}

// A non-empty list of ids, each above 0.
std::optional<std::span<const int64_t>> message_id_list(const int64_t* ids, int32_t count) {
    const auto list = qv::im::store::list_of(ids, count);
    if (!list || list->empty() ||
        std::any_of(list->begin(), list->end(), [](int64_t id) { return id <= 0; })) {
        return std::nullopt;
    }
    return list;
}

}  // namespace

extern "C" {

TAZU_API tazu_err tazu_store_merge_read_receipt(tazu_store* store, const char* channel_id,
                                                uint8_t channel_type, int64_t message_id,
                                                int32_t read_count) {
    if (!names_channel(channel_id, channel_type) || message_id <= 0 || read_count <= 0) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        return code_of(read_receipts::merge(handle.store.database(), {channel_id, channel_type},
                                            message_id, read_count));
    });
}

TAZU_API tazu_err tazu_store_get_read_receipt(tazu_store* store, const char* channel_id,
                                              uint8_t channel_type, int64_t message_id,
                                              int32_t* out_read_count) {
    if (!qv::im::store::is_open(store) || !names_channel(channel_id, channel_type) ||
        message_id <= 0 || out_read_count == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    *out_read_count = 0;
    return call(store, [&](tazu_store& handle) {
        const auto count =
            read_receipts::get(handle.store.database(), {channel_id, channel_type}, message_id);
        if (!count) {
            return TAZU_ERR_FAILED;
        }
        *out_read_count = *count;
        return TAZU_OK;
    });
}

TAZU_API tazu_err tazu_store_enqueue_read_reports(tazu_store* store, const char* channel_id,
                                                  uint8_t channel_type, const int64_t* message_ids,
                                                  int32_t count, uint32_t fallback_seq,
                                                  int32_t* out_added) {
    if (out_added != nullptr) {
        *out_added = 0;
    }
    const auto ids = message_id_list(message_ids, count);
    if (!names_channel(channel_id, channel_type) || out_added == nullptr || !ids) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        const auto added = read_reports::enqueue(handle.store.database(),
                                                 {channel_id, channel_type}, *ids, fallback_seq);
        if (added) {
            *out_added = *added;
        }
        return code_of(added);
    });
}

TAZU_API tazu_err tazu_store_next_read_reports(tazu_store* store,
                                               tazu_read_report_batch_fn callback,
                                               void* user_data) {
    if (callback == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        const auto batch =
            read_reports::next_batch(handle.store.database(), handle.store.read_report_turn());
        if (!batch) {
            return code_of(batch);
        }
        if (*batch) {
            const read_reports::Batch& reports = **batch;
            qv::im::store::deliver_row(handle, callback, reports.channel_id.c_str(),
                                       reports.channel_type, reports.message_ids.data(),
                                       static_cast<int32_t>(reports.message_ids.size()), user_data);
        }
        return TAZU_OK;
    });
}

TAZU_API tazu_err tazu_store_cancel_read_reports(tazu_store* store, const char* channel_id,
                                                 uint8_t channel_type, const int64_t* message_ids,
                                                 int32_t count) {
    const bool whole_conversation = message_ids == nullptr && count == 0;
    const auto ids = message_id_list(message_ids, count);
    if (!names_channel(channel_id, channel_type) || (!whole_conversation && !ids)) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        return code_of(
            read_reports::cancel(handle.store.database(), {channel_id, channel_type}, ids));
    });
}

}  // extern "C"
