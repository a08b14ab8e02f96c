// The exported history batches: import with boundaries, import and projection of confirmed
// messages, and the replay of one channel's history after its boundary or hidden set moved.
// None touches an unread count or fires a callback.
#include <cstring>
#include <span>

#include "export_guard.hpp"
#include "store/history_batch.hpp"
#include "store/transaction.hpp"
#include "store_handle.hpp"

namespace {

using qv::im::store::apply_history_batch;
using qv::im::store::guarded;

tazu_err batch(tazu_store* store, const tazu_history_boundary* boundaries, int32_t boundary_count,
               const tazu_message* messages, int32_t message_count, bool projection) {
    if (store == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        return apply_history_batch(store->store, boundaries, boundary_count, messages,
                                   message_count, projection, true);
    });
}

bool of_channel(std::span<const tazu_message> messages, const char* channel_id,
                uint8_t channel_type) {
    for (const tazu_message& message : messages) {
        if (message.channel_id == nullptr || std::strcmp(message.channel_id, channel_id) != 0 ||
            message.channel_type != channel_type) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" {

TAZU_API tazu_err tazu_store_import_history(tazu_store* store,
                                            const tazu_history_boundary* boundaries,
                                            int32_t boundary_count, const tazu_message* messages,
                                            int32_t message_count) {
    return batch(store, boundaries, boundary_count, messages, message_count, false);
}

TAZU_API tazu_err tazu_store_import_confirmed(tazu_store* store, const tazu_message* messages,
                                              int32_t message_count) {
    return batch(store, nullptr, 0, messages, message_count, false);
}

TAZU_API tazu_err tazu_store_project_confirmed(tazu_store* store, const tazu_message* messages,
                                               int32_t message_count) {
    return batch(store, nullptr, 0, messages, message_count, true);
}

TAZU_API tazu_err tazu_store_replay_history(tazu_store* store, const char* channel_id,
                                            uint8_t channel_type, uint32_t through_seq,
                                            const int64_t* hidden_ids, int32_t hidden_count,
                                            const tazu_message* messages, int32_t message_count) {
    if (store == nullptr || channel_id == nullptr || *channel_id == '\0' || channel_type == 0 ||
        hidden_count < 0 || message_count < 0 || (hidden_count > 0 && hidden_ids == nullptr) ||
        (message_count > 0 && messages == nullptr)) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    const std::span<const int64_t> hidden(hidden_ids, hidden_ids == nullptr ? 0 : hidden_count);
    const std::span<const tazu_message> replayed(messages, messages == nullptr ? 0 : message_count);
    for (const int64_t id : hidden) {
        if (id < 1) {
            return TAZU_ERR_INVALID_ARGUMENT;
        }
    }
    if (!of_channel(replayed, channel_id, channel_type)) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        auto& repository = store->store.messages();
        const qv::im::store::ChannelKey channel{channel_id, channel_type};
        qv::im::store::ImmediateTransaction transaction(store->store.database());
        if (!transaction.active() || !repository.advance_history_boundary(channel, through_seq)) {
            return TAZU_ERR_FAILED;
        }
        for (const int64_t id : hidden) {
            if (!repository.hide(channel, id)) {
                return TAZU_ERR_FAILED;
            }
        }
        const tazu_err applied =
            apply_history_batch(store->store, nullptr, 0, messages, message_count, true, false);
        if (applied != TAZU_OK) {
            return applied == TAZU_ERR_INVALID_ARGUMENT ? applied : TAZU_ERR_FAILED;
        }
        return transaction.commit() ? TAZU_OK : TAZU_ERR_FAILED;
    });
}

}  // extern "C"
