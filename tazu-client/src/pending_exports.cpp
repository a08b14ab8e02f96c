// The exported functions of the two pending queues (drafts and unread clears). The put and the
// confirm of a queue differ only in the statement they run. None fires a change callback.
#include <string_view>

#include "c_arguments.hpp"
#include "export_call.hpp"
#include "store/pending_queues.hpp"

namespace {

using qv::im::store::call;
using qv::im::store::code_of;
using qv::im::store::has_text;
namespace pending = qv::im::store::pending;

tazu_err write_draft(tazu_store* store, const char* channel_id, uint8_t channel_type,
                     const char* draft, int32_t draft_len, pending::Write write) {
    const auto bytes = qv::im::store::list_of(draft, draft_len);
    if (!has_text(channel_id) || channel_type == 0 || draft == nullptr || !bytes) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        const std::string_view text(draft, bytes->size());
        return code_of(
            pending::write_draft(handle.store.database(), write, {channel_id, channel_type}, text));
    });
}

tazu_err write_unread_clear(tazu_store* store, const char* channel_id, uint8_t channel_type,
                            uint32_t read_through, pending::Write write) {
    if (!has_text(channel_id) || channel_type == 0 || read_through == 0) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        return code_of(pending::write_unread_clear(handle.store.database(), write,
                                                   {channel_id, channel_type}, read_through));
    });
}

}  // namespace

extern "C" {

TAZU_API tazu_err tazu_store_put_pending_draft(tazu_store* store, const char* channel_id,
                                               uint8_t channel_type, const char* draft,
                                               int32_t draft_len) {
    return write_draft(store, channel_id, channel_type, draft, draft_len, pending::Write::put);
}

TAZU_API tazu_err tazu_store_list_pending_drafts(tazu_store* store, tazu_pending_draft_fn callback,
                                                 void* user_data) {
    if (callback == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        const auto drafts = pending::drafts(handle.store.database());
        if (!drafts) {
            return TAZU_ERR_FAILED;
        }
        for (const pending::Draft& draft : *drafts) {
            if (!qv::im::store::deliver_row(handle, callback, draft.channel_id.c_str(),
                                            draft.channel_type, draft.text.c_str(),
                                            static_cast<uint32_t>(draft.text.size()), user_data)) {
                break;
            }
        }
        return TAZU_OK;
    });
}

TAZU_API tazu_err tazu_store_confirm_pending_draft(tazu_store* store, const char* channel_id,
                                                   uint8_t channel_type, const char* draft,
                                                   int32_t draft_len) {
    return write_draft(store, channel_id, channel_type, draft, draft_len, pending::Write::confirm);
}

TAZU_API tazu_err tazu_store_put_pending_unread_clear(tazu_store* store, const char* channel_id,
                                                      uint8_t channel_type, uint32_t read_through) {
    return write_unread_clear(store, channel_id, channel_type, read_through, pending::Write::put);
}

TAZU_API tazu_err tazu_store_list_pending_unread_clears(tazu_store* store,
                                                        tazu_pending_unread_clear_fn callback,
                                                        void* user_data) {
    if (callback == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        const auto clears = pending::unread_clears(handle.store.database());
        if (!clears) {
            return TAZU_ERR_FAILED;
        }
        for (const pending::UnreadClear& clear : *clears) {
            if (!qv::im::store::deliver_row(handle, callback, clear.channel_id.c_str(),
                                            clear.channel_type, clear.read_through, user_data)) {
                break;
            }
        }
        return TAZU_OK;
    });
}

TAZU_API tazu_err tazu_store_confirm_pending_unread_clear(tazu_store* store, const char* channel_id,
                                                          uint8_t channel_type,
                                                          uint32_t read_through) {
    return write_unread_clear(store, channel_id, channel_type, read_through,
                              pending::Write::confirm);
}

}  // extern "C"
