// The exported conversation functions: one conversation, the list, writing a summary, clearing
// and totalling unread counts, and applying a server unread snapshot. None fires a callback.
#include "c_arguments.hpp"
#include "export_call.hpp"
#include "store/transaction.hpp"

namespace {

using qv::im::store::call;
using qv::im::store::ChannelKey;
using qv::im::store::code_of;
using qv::im::store::ConversationRecord;

}  // namespace

extern "C" {

// A missing conversation leaves `out` untouched. The texts of a found one are kept in the handle
// and replaced by the next successful call, so they must be copied to be kept longer.
TAZU_API tazu_err tazu_store_get_conversation(tazu_store* store, const char* channel_id,
                                              uint8_t channel_type, tazu_conversation* out) {
    if (channel_id == nullptr || out == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        const auto record = handle.store.conversations().find({channel_id, channel_type});
        if (!record) {
            return TAZU_ERR_NOT_FOUND;
        }
        *out = qv::im::store::to_tazu_conversation(*record, handle.texts.conversation);
        return TAZU_OK;
    });
}

TAZU_API tazu_err tazu_store_list_conversations(tazu_store* store, int32_t limit,
                                                tazu_conversation_row_fn callback, void* user_data,
                                                int32_t* out_count) {
    // Zeroed ahead of the checks, so the count is defined on each failing path too.
    if (out_count != nullptr) {
        *out_count = 0;
    }
    if (callback == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        const auto rows = handle.store.conversations().list(limit);
        // Shared by all rows and gone when the body returns: a callback must copy the texts it
        // needs before it returns.
        qv::im::store::ConversationTexts texts;
        for (const ConversationRecord& row : rows) {
            const tazu_conversation conversation = qv::im::store::to_tazu_conversation(row, texts);
            if (!qv::im::store::deliver_row(handle, callback, &conversation, user_data)) {
                break;
            }
        }
        // Counts the rows read, even when a callback closed the handle and the loop stopped early.
        if (out_count != nullptr) {
            *out_count = static_cast<int32_t>(rows.size());
        }
        return TAZU_OK;
    });
}

TAZU_API tazu_err tazu_store_put_conversation(tazu_store* store,
                                              const tazu_conversation* conversation) {
    if (conversation == nullptr || conversation->channel_id == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        // `code_of` takes a plain bool or a `Result`. A bool can only become `TAZU_ERR_FAILED`,
        // while a `Result` keeps its kind of failure.
        return code_of(handle.store.conversations().upsert(
            qv::im::store::to_conversation_record(*conversation)));
    });
}

TAZU_API tazu_err tazu_store_clear_unread(tazu_store* store, const char* channel_id,
                                          uint8_t channel_type) {
    if (channel_id == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        return code_of(handle.store.conversations().clear_unread({channel_id, channel_type}));
    });
}

TAZU_API int32_t tazu_store_conversation_unread_total(tazu_store* store) {
    return qv::im::store::count_call(store, [&](tazu_store& handle) {
        return qv::im::store::exported_count(handle.store.conversations().unread_total());
    });
}

TAZU_API tazu_err tazu_store_apply_unread_snapshot(tazu_store* store, const char* channel_id,
                                                   uint8_t channel_type, const char* self_uid,
                                                   uint32_t last_seq, uint32_t read_to,
                                                   tazu_unread_snapshot* out) {
    // Stricter than the other functions here: empty texts and channel type 0 are refused as well
    // as null, before a transaction is begun.
    if (out == nullptr || !qv::im::store::has_text(channel_id) ||
        !qv::im::store::has_text(self_uid) || channel_type == 0) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        auto& conversations = handle.store.conversations();
        const ChannelKey channel{channel_id, channel_type};
        // Holds the two writes and the read of the marks together. Each early return below leaves
        // without a commit, which rolls back, so a failed recompute does not leave behind what
        // `ensure` wrote.
        qv::im::store::ImmediateTransaction transaction(handle.store.database());
        // The order matters, as `||` stops at the first failure: nothing is written unless the
        // transaction began, and the recompute runs only once `ensure` has succeeded.
        if (!transaction.active() || !conversations.ensure(channel) ||
            !conversations.recompute_unread(channel, last_seq, read_to, self_uid)) {
            return TAZU_ERR_FAILED;
        }
        // Read inside the transaction, so the marks belong to this recompute and not to a later
        // write. The caller gets these stored marks, not its own `last_seq` and `read_to` handed
        // back, and `out` is filled only after the commit has succeeded.
        const auto marks = conversations.unread_marks(channel);
        if (!marks || !transaction.commit()) {
            return TAZU_ERR_FAILED;
        }
        *out = tazu_unread_snapshot{marks->last_seq, marks->read_to, marks->unread};
        return TAZU_OK;
    });
}

}  // extern "C"
