// The exported message functions: writing, reading and changing one message, counting a
// channel's messages, history pages and text search. Arguments are checked before any database
// work; the message callback fires only after a change has been written.
#include <optional>
#include <vector>

#include "c_arguments.hpp"
#include "export_call.hpp"

namespace {

using qv::im::store::call;
using qv::im::store::CallbackSlots;
using qv::im::store::ChannelKey;
using qv::im::store::code_of;
using qv::im::store::MessageRecord;
using qv::im::store::MessageRepository;
using qv::im::store::MessageTexts;

// Runs one change by message id and tells the message callback once it is written.
template <class Change>
tazu_err change_message(tazu_store* store, std::int64_t message_id, Change change) {
    return call(store, [&](tazu_store& handle) {
        if (!change(handle.store.messages())) {
            return TAZU_ERR_FAILED;
        }
        qv::im::store::notify(handle, &CallbackSlots::message, message_id);
        return TAZU_OK;
    });
}

// Hands every row to the callback, its texts in buffers of this call.
tazu_err deliver(const tazu_store& handle, const std::optional<std::vector<MessageRecord>>& rows,
                 tazu_message_row_fn callback, void* user_data, int32_t* out_count) {
    if (!rows) {
        return TAZU_ERR_FAILED;
    }
    MessageTexts texts;
    for (const MessageRecord& row : *rows) {
        const tazu_message message = qv::im::store::to_tazu_message(row, texts);
        if (!qv::im::store::deliver_row(handle, callback, &message, user_data)) {
            break;
        }
    }
    if (out_count != nullptr) {
        *out_count = static_cast<int32_t>(rows->size());
    }
    return TAZU_OK;
}

tazu_err read_history_page(tazu_store* store, const char* channel_id, uint8_t channel_type,
                           uint32_t before_seq, int32_t limit, tazu_message_row_fn callback,
                           void* user_data, int32_t* out_count, bool visible_only) {
    if (out_count != nullptr) {
        *out_count = 0;
    }
    if (channel_id == nullptr || callback == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        const auto rows = handle.store.messages().page({channel_id, channel_type}, before_seq,
                                                       limit, visible_only);
        return deliver(handle, rows, callback, user_data, out_count);
    });
}

}  // namespace

extern "C" {

TAZU_API tazu_err tazu_store_put_message(tazu_store* store, const tazu_message* message) {
    if (message == nullptr || message->channel_id == nullptr || message->client_msg_no == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        return code_of(
            handle.store.messages().upsert(qv::im::store::to_message_record(*message), false));
    });
}

TAZU_API tazu_err tazu_store_get_message(tazu_store* store, const char* channel_id,
                                         uint8_t channel_type, const char* client_msg_no,
                                         tazu_message* out) {
    if (channel_id == nullptr || client_msg_no == nullptr || out == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        const auto record = handle.store.messages().find({channel_id, channel_type}, client_msg_no);
        if (!record) {
            return TAZU_ERR_NOT_FOUND;
        }
        *out = qv::im::store::to_tazu_message(*record, handle.texts.message);
        return TAZU_OK;
    });
}

TAZU_API tazu_err tazu_store_delete_message(tazu_store* store, int64_t message_id) {
    return change_message(store, message_id, [&](MessageRepository& messages) {
        return messages.mark_deleted(message_id);
    });
}

TAZU_API tazu_err tazu_store_edit_message(tazu_store* store, int64_t message_id,
                                          const char* content_edited) {
    if (content_edited == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return change_message(store, message_id, [&](MessageRepository& messages) {
        return messages.mark_edited(message_id, content_edited);
    });
}

TAZU_API tazu_err tazu_store_revoke_message(tazu_store* store, int64_t message_id,
                                            const char* revoker) {
    return change_message(store, message_id, [&](MessageRepository& messages) {
        return messages.mark_revoked(message_id, qv::im::store::text_or_empty(revoker));
    });
}

TAZU_API tazu_err tazu_store_set_message_read_state(tazu_store* store, int64_t message_id,
                                                    uint8_t readed, int32_t readed_count) {
    return change_message(store, message_id, [&](MessageRepository& messages) {
        return messages.set_read_state(message_id, readed != 0, readed_count);
    });
}

TAZU_API tazu_err tazu_store_hide_message(tazu_store* store, const char* channel_id,
                                          uint8_t channel_type, int64_t message_id) {
    if (!qv::im::store::has_text(channel_id) || channel_type == 0 || message_id <= 0) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        return code_of(handle.store.messages().hide({channel_id, channel_type}, message_id));
    });
}

TAZU_API int32_t tazu_store_message_count(tazu_store* store, const char* channel_id,
                                          uint8_t channel_type) {
    if (channel_id == nullptr) {
        return -1;
    }
    return qv::im::store::count_call(store, [&](tazu_store& handle) {
        return qv::im::store::exported_count(
            handle.store.messages().count({channel_id, channel_type}));
    });
}

TAZU_API tazu_err tazu_store_history(tazu_store* store, const char* channel_id,
                                     uint8_t channel_type, uint32_t before_seq, int32_t limit,
                                     tazu_message_row_fn callback, void* user_data,
                                     int32_t* out_count) {
    return read_history_page(store, channel_id, channel_type, before_seq, limit, callback,
                             user_data, out_count, false);
}

TAZU_API tazu_err tazu_store_visible_history(tazu_store* store, const char* channel_id,
                                             uint8_t channel_type, uint32_t before_seq,
                                             int32_t limit, tazu_message_row_fn callback,
                                             void* user_data, int32_t* out_count) {
    return read_history_page(store, channel_id, channel_type, before_seq, limit, callback,
                             user_data, out_count, true);
}

TAZU_API tazu_err tazu_store_search_text(tazu_store* store, const char* channel_id,
                                         uint8_t channel_type, const char* query, int32_t limit,
                                         int32_t offset, tazu_message_row_fn callback,
                                         void* user_data, int32_t* out_count) {
    if (out_count != nullptr) {
        *out_count = 0;
    }
    if (!qv::im::store::has_text(query) || limit < 1 || limit > 100 || offset < 0 ||
        callback == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        std::optional<ChannelKey> channel;
        if (channel_id != nullptr) {
            channel = ChannelKey{channel_id, channel_type};
        }
        const auto rows = handle.store.messages().search(channel, query, limit, offset);
        return deliver(handle, rows, callback, user_data, out_count);
    });
}

}  // extern "C"
