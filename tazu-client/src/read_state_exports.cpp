// The exported read-receipt and read-report functions. Every argument is checked before any
// database work; none fires a change callback.
#include <optional>
#include <span>

#include "export_guard.hpp"
#include "store/read_receipts.hpp"
#include "store/read_report_queue.hpp"
#include "store_handle.hpp"

namespace {

using qv::im::store::guarded;
namespace read_receipts = qv::im::store::read_receipts;
namespace read_reports = qv::im::store::read_reports;

// A store, a channel id and a channel type are given.
bool names_channel(const tazu_store* store, const char* channel_id, uint8_t channel_type) {
    return store != nullptr && channel_id != nullptr && *channel_id != '\0' && channel_type != 0;
}

// A non-empty list of ids, each above 0.
std::optional<std::span<const int64_t>> message_id_list(const int64_t* ids, int32_t count) {
    if (ids == nullptr || count < 1) {
        return std::nullopt;
    }
    const std::span<const int64_t> list(ids, static_cast<std::size_t>(count));
    for (const int64_t id : list) {
        if (id <= 0) {
            return std::nullopt;
        }
    }
    return list;
}

}  // namespace

extern "C" {

TAZU_API tazu_err tazu_store_merge_read_receipt(tazu_store* store, const char* channel_id,
                                                uint8_t channel_type, int64_t message_id,
                                                int32_t read_count) {
    if (!names_channel(store, channel_id, channel_type) || message_id <= 0 || read_count <= 0) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        return read_receipts::merge(store->store.database(), {channel_id, channel_type}, message_id,
                                    read_count)
                   ? TAZU_OK
                   : TAZU_ERR_FAILED;
    });
}

TAZU_API tazu_err tazu_store_get_read_receipt(tazu_store* store, const char* channel_id,
                                              uint8_t channel_type, int64_t message_id,
                                              int32_t* out_read_count) {
    if (!names_channel(store, channel_id, channel_type) || message_id <= 0 ||
        out_read_count == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    *out_read_count = 0;
    return guarded(TAZU_ERR_FAILED, [&] {
        const auto count =
            read_receipts::get(store->store.database(), {channel_id, channel_type}, message_id);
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
    if (!names_channel(store, channel_id, channel_type) || out_added == nullptr || !ids) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        return read_reports::enqueue(store->store.database(), {channel_id, channel_type}, *ids,
                                     fallback_seq, *out_added);
    });
}

TAZU_API tazu_err tazu_store_next_read_reports(tazu_store* store,
                                               tazu_read_report_batch_fn callback,
                                               void* user_data) {
    if (store == nullptr || callback == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        const auto batch =
            read_reports::next_batch(store->store.database(), store->store.read_report_turn());
        if (!batch) {
            return batch.error();
        }
        if (*batch) {
            const read_reports::Batch& reports = **batch;
            callback(reports.channel_id.c_str(), reports.channel_type, reports.message_ids.data(),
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
    if (!names_channel(store, channel_id, channel_type) || (!whole_conversation && !ids)) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        return read_reports::cancel(store->store.database(), {channel_id, channel_type}, ids);
    });
}

}  // extern "C"
