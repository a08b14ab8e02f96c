// The exported functions of the two pending queues (drafts and unread clears). The put and the
// confirm of a queue differ only in the statement they run. None fires a change callback.
#include <string_view>

#include "export_guard.hpp"
#include "store/pending_queues.hpp"
#include "store_handle.hpp"

namespace {

using qv::im::store::guarded;
namespace pending = qv::im::store::pending;

bool is_empty(const char* text) {
    return text == nullptr || *text == '\0';
}

tazu_err write_draft(tazu_store* store, const char* channel_id, uint8_t channel_type,
                     const char* draft, int32_t draft_len, pending::Write write) {
    if (store == nullptr || is_empty(channel_id) || channel_type == 0 || draft == nullptr ||
        draft_len < 0) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        const std::string_view text(draft, static_cast<std::size_t>(draft_len));
        return pending::write_draft(store->store.database(), write, {channel_id, channel_type},
                                    text)
                   ? TAZU_OK
                   : TAZU_ERR_FAILED;
    });
}

tazu_err write_unread_clear(tazu_store* store, const char* channel_id, uint8_t channel_type,
                            uint32_t read_through, pending::Write write) {
    if (store == nullptr || is_empty(channel_id) || channel_type == 0 || read_through == 0) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        return pending::write_unread_clear(store->store.database(), write,
                                           {channel_id, channel_type}, read_through)
                   ? TAZU_OK
                   : TAZU_ERR_FAILED;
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
    if (store == nullptr || callback == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        const auto drafts = pending::drafts(store->store.database());
        if (!drafts) {
            return TAZU_ERR_FAILED;
        }
        for (const pending::Draft& draft : *drafts) {
            callback(draft.channel_id.c_str(), draft.channel_type, draft.text.c_str(),
                     static_cast<uint32_t>(draft.text.size()), user_data);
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
    if (store == nullptr || callback == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        const auto clears = pending::unread_clears(store->store.database());
        if (!clears) {
            return TAZU_ERR_FAILED;
        }
        for (const pending::UnreadClear& clear : *clears) {
            callback(clear.channel_id.c_str(), clear.channel_type, clear.read_through, user_data);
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
