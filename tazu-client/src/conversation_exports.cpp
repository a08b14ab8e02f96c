// The exported conversation functions: one conversation, the list, writing a summary, clearing
// and totalling unread counts, and applying a server unread snapshot. None fires a callback.
#include "export_guard.hpp"
#include "store/transaction.hpp"
#include "store_handle.hpp"

namespace {

using qv::im::store::ChannelKey;
using qv::im::store::ConversationRecord;
using qv::im::store::guarded;

}  // namespace

extern "C" {

TAZU_API tazu_err tazu_store_get_conversation(tazu_store* store, const char* channel_id,
                                              uint8_t channel_type, tazu_conversation* out) {
    if (store == nullptr || channel_id == nullptr || out == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        const auto record = store->store.conversations().find({channel_id, channel_type});
        if (!record) {
            return TAZU_ERR_NOT_FOUND;
        }
        *out = to_tazu_conversation(*record, store->store.result_texts().conversation);
        return TAZU_OK;
    });
}

TAZU_API tazu_err tazu_store_list_conversations(tazu_store* store, int32_t limit,
                                                tazu_conversation_row_fn callback, void* user_data,
                                                int32_t* out_count) {
    if (out_count != nullptr) {
        *out_count = 0;
    }
    if (store == nullptr || callback == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        const auto rows = store->store.conversations().list(limit);
        qv::im::store::ConversationTexts texts;
        for (const ConversationRecord& row : rows) {
            const tazu_conversation conversation = to_tazu_conversation(row, texts);
            callback(&conversation, user_data);
        }
        if (out_count != nullptr) {
            *out_count = static_cast<int32_t>(rows.size());
        }
        return TAZU_OK;
    });
}

TAZU_API tazu_err tazu_store_put_conversation(tazu_store* store,
                                              const tazu_conversation* conversation) {
    if (store == nullptr || conversation == nullptr || conversation->channel_id == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        return store->store.conversations().upsert(
                   qv::im::store::to_conversation_record(*conversation))
                   ? TAZU_OK
                   : TAZU_ERR_FAILED;
    });
}

TAZU_API tazu_err tazu_store_clear_unread(tazu_store* store, const char* channel_id,
                                          uint8_t channel_type) {
    if (store == nullptr || channel_id == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        return store->store.conversations().clear_unread({channel_id, channel_type})
                   ? TAZU_OK
                   : TAZU_ERR_FAILED;
    });
}

TAZU_API int32_t tazu_store_conversation_unread_total(tazu_store* store) {
    if (store == nullptr) {
        return -1;
    }
    return guarded(int32_t{-1}, [&] {
        const int64_t total = store->store.conversations().unread_total();
        return total < 0 ? int32_t{-1} : qv::im::store::clamp_unread(total);
    });
}

TAZU_API tazu_err tazu_store_apply_unread_snapshot(tazu_store* store, const char* channel_id,
                                                   uint8_t channel_type, const char* self_uid,
                                                   uint32_t last_seq, uint32_t read_to,
                                                   tazu_unread_snapshot* out) {
    if (store == nullptr || out == nullptr || channel_id == nullptr || *channel_id == '\0' ||
        self_uid == nullptr || *self_uid == '\0' || channel_type == 0) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        auto& conversations = store->store.conversations();
        const ChannelKey channel{channel_id, channel_type};
        qv::im::store::ImmediateTransaction transaction(store->store.database());
        if (!transaction.active() || !conversations.ensure(channel) ||
            !conversations.recompute_unread(channel, last_seq, read_to, self_uid)) {
            return TAZU_ERR_FAILED;
        }
        const auto marks = conversations.unread_marks(channel);
        if (!marks || !transaction.commit()) {
            return TAZU_ERR_FAILED;
        }
        *out = tazu_unread_snapshot{marks->last_seq, marks->read_to, marks->unread};
        return TAZU_OK;
    });
}

}  // extern "C"
