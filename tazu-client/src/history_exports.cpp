// The exported history batches: import with boundaries, import and projection of confirmed
// messages, and the replay of one channel's history after its boundary or hidden set moved.
// None touches an unread count or fires a callback.
#include <algorithm>

#include "c_arguments.hpp"
#include "export_call.hpp"
#include "history_batch_input.hpp"

namespace {

using qv::im::store::call;
using qv::im::store::code_of;
using qv::im::store::HistoryWrite;
using qv::im::store::MessageRecord;

tazu_err batch(tazu_store* store, const tazu_history_boundary* boundaries, int32_t boundary_count,
               const tazu_message* messages, int32_t message_count, HistoryWrite write) {
    return call(store, [&](tazu_store& handle) {
        const auto read_boundaries = qv::im::store::history_boundaries(boundaries, boundary_count);
        if (!read_boundaries) {
            return TAZU_ERR_INVALID_ARGUMENT;
        }
        const auto records = qv::im::store::history_messages(messages, message_count);
        if (!records) {
            return TAZU_ERR_INVALID_ARGUMENT;
        }
        if (read_boundaries->empty() && records->empty()) {
            return TAZU_OK;
        }
        return qv::im::store::in_transaction(handle.store.database(), [&] {
            return code_of(qv::im::store::apply_history_batch(handle.store.messages(),
                                                              *read_boundaries, *records, write));
        });
    });
}

}  // namespace

extern "C" {

TAZU_API tazu_err tazu_store_import_history(tazu_store* store,
                                            const tazu_history_boundary* boundaries,
                                            int32_t boundary_count, const tazu_message* messages,
                                            int32_t message_count) {
    return batch(store, boundaries, boundary_count, messages, message_count, HistoryWrite::import);
}

TAZU_API tazu_err tazu_store_import_confirmed(tazu_store* store, const tazu_message* messages,
                                              int32_t message_count) {
    return batch(store, nullptr, 0, messages, message_count, HistoryWrite::import);
}

TAZU_API tazu_err tazu_store_project_confirmed(tazu_store* store, const tazu_message* messages,
                                               int32_t message_count) {
    return batch(store, nullptr, 0, messages, message_count, HistoryWrite::project);
}

TAZU_API tazu_err tazu_store_replay_history(tazu_store* store, const char* channel_id,
                                            uint8_t channel_type, uint32_t through_seq,
                                            const int64_t* hidden_ids, int32_t hidden_count,
                                            const tazu_message* messages, int32_t message_count) {
    const auto hidden = qv::im::store::list_of(hidden_ids, hidden_count);
    if (!qv::im::store::has_text(channel_id) || channel_type == 0 || !hidden ||
        std::any_of(hidden->begin(), hidden->end(), [](int64_t id) { return id < 1; })) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        const auto records = qv::im::store::history_messages(messages, message_count);
        if (!records || !std::all_of(records->begin(), records->end(), [&](const MessageRecord& m) {
                return m.channel_id == channel_id && m.channel_type == channel_type;
            })) {
            return TAZU_ERR_INVALID_ARGUMENT;
        }
        auto& repository = handle.store.messages();
        const qv::im::store::ChannelKey channel{channel_id, channel_type};
        return qv::im::store::in_transaction(handle.store.database(), [&] {
            if (!repository.advance_history_boundary(channel, through_seq)) {
                return TAZU_ERR_FAILED;
            }
            for (const int64_t id : *hidden) {
                if (!repository.hide(channel, id)) {
                    return TAZU_ERR_FAILED;
                }
            }
            return code_of(qv::im::store::apply_history_batch(repository, {}, *records,
                                                              HistoryWrite::project));
        });
    });
}

}  // extern "C"
