// The exported outbox functions. Every argument is checked before any database work (an import
// checks all of its items first); none fires a change callback.
#include <cstring>
#include <vector>

#include "export_guard.hpp"
#include "store/outbox.hpp"
#include "store_handle.hpp"

namespace {

using qv::im::store::ChannelKey;
using qv::im::store::guarded;
namespace outbox = qv::im::store::outbox;

bool is_empty(const char* text) {
    return text == nullptr || *text == '\0';
}

tazu_err single_transition(tazu_store* store, outbox::Transition transition, uint32_t id) {
    if (store == nullptr || id == 0) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED,
                   [&] { return outbox::transition(store->store.database(), transition, id); });
}

tazu_err list_items(tazu_store* store, uint32_t after_id, int32_t limit,
                    tazu_outbox_row_fn callback, void* user_data, bool queued_only) {
    if (store == nullptr || callback == nullptr || limit < 1 || limit > 1000) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        const auto items = outbox::list(store->store.database(), after_id, limit, queued_only);
        if (!items) {
            return TAZU_ERR_FAILED;
        }
        for (const outbox::Item& item : *items) {
            const tazu_outbox_item row{item.id, item.channel_id.c_str(), item.channel_type,
                                       item.content_json.c_str(), item.state};
            callback(&row, user_data);
        }
        return TAZU_OK;
    });
}

}  // namespace

extern "C" {

TAZU_API tazu_err tazu_outbox_enqueue(tazu_store* store, const char* channel_id,
                                      uint8_t channel_type, const char* content_json,
                                      uint32_t* out_id) {
    if (out_id != nullptr) {
        *out_id = 0;
    }
    if (store == nullptr || is_empty(channel_id) || channel_type == 0 || is_empty(content_json) ||
        out_id == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        return outbox::enqueue(store->store.database(), {channel_id, channel_type}, content_json,
                               *out_id);
    });
}

TAZU_API tazu_err tazu_outbox_claim(tazu_store* store, uint32_t id) {
    return single_transition(store, outbox::Transition::claim, id);
}

TAZU_API tazu_err tazu_outbox_claim_with_client_no(tazu_store* store, uint32_t id, char* buffer,
                                                   int32_t capacity) {
    if (store == nullptr || id == 0 || buffer == nullptr || capacity < 33) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    buffer[0] = '\0';
    return guarded(TAZU_ERR_FAILED, [&] {
        std::string wire;
        const tazu_err result = outbox::claim_with_client_no(store->store.database(), id, wire);
        if (result == TAZU_OK) {
            std::memcpy(buffer, wire.c_str(), wire.size() + 1);
        }
        return result;
    });
}

TAZU_API tazu_err tazu_outbox_release(tazu_store* store, uint32_t id) {
    return single_transition(store, outbox::Transition::release, id);
}

TAZU_API tazu_err tazu_outbox_fail(tazu_store* store, uint32_t id) {
    return single_transition(store, outbox::Transition::fail, id);
}

TAZU_API tazu_err tazu_outbox_fail_queued_channel(tazu_store* store, const char* channel_id,
                                                  uint8_t channel_type) {
    if (store == nullptr || is_empty(channel_id) || channel_type == 0) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        return outbox::fail_queued_channel(store->store.database(), {channel_id, channel_type});
    });
}

TAZU_API tazu_err tazu_outbox_retry(tazu_store* store, uint32_t id, const char* channel_id,
                                    uint8_t channel_type) {
    if (store == nullptr || id == 0 || is_empty(channel_id) || channel_type == 0) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        return outbox::retry(store->store.database(), id, {channel_id, channel_type});
    });
}

TAZU_API tazu_err tazu_outbox_cancel(tazu_store* store, uint32_t id) {
    return single_transition(store, outbox::Transition::cancel, id);
}

TAZU_API tazu_err tazu_outbox_confirm(tazu_store* store, uint32_t id, const tazu_message* message) {
    if (store == nullptr || id == 0 || message == nullptr || is_empty(message->channel_id) ||
        message->channel_type == 0 || is_empty(message->client_msg_no) ||
        message->message_id <= 0 || message->message_seq == 0) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        // Stored as sent, whatever status the caller's record carries.
        auto record = qv::im::store::to_message_record(*message);
        record.status = 1;
        return outbox::confirm(store->store.database(), store->store.messages(), id, record);
    });
}

TAZU_API tazu_err tazu_outbox_find_submitted(tazu_store* store, const char* channel_id,
                                             uint8_t channel_type, const char* wire_client_msg_no,
                                             uint32_t* out_id) {
    if (store == nullptr || channel_id == nullptr || channel_type == 0 ||
        wire_client_msg_no == nullptr || out_id == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    *out_id = 0;
    return guarded(TAZU_ERR_FAILED, [&] {
        return outbox::find_submitted(store->store.database(), {channel_id, channel_type},
                                      wire_client_msg_no, *out_id);
    });
}

TAZU_API tazu_err tazu_outbox_import(tazu_store* store, const tazu_outbox_item* items,
                                     int32_t count) {
    if (store == nullptr || count < 0 || (count > 0 && items == nullptr)) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    if (count == 0) {
        return TAZU_OK;
    }
    for (int32_t i = 0; i < count; ++i) {
        const tazu_outbox_item& item = items[i];
        if (item.id == 0 || is_empty(item.channel_id) || item.channel_type == 0 ||
            is_empty(item.content_json) || item.state > 2) {
            return TAZU_ERR_INVALID_ARGUMENT;
        }
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        std::vector<outbox::Item> batch;
        batch.reserve(static_cast<std::size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            batch.push_back({items[i].id, items[i].channel_id, items[i].channel_type,
                             items[i].content_json, items[i].state});
        }
        return outbox::import(store->store.database(), batch);
    });
}

TAZU_API tazu_err tazu_outbox_list(tazu_store* store, uint32_t after_id, int32_t limit,
                                   tazu_outbox_row_fn callback, void* user_data) {
    return list_items(store, after_id, limit, callback, user_data, false);
}

TAZU_API tazu_err tazu_outbox_list_queued(tazu_store* store, uint32_t after_id, int32_t limit,
                                          tazu_outbox_row_fn callback, void* user_data) {
    return list_items(store, after_id, limit, callback, user_data, true);
}

TAZU_API tazu_err tazu_outbox_list_queued_groups(tazu_store* store, tazu_outbox_channel_fn callback,
                                                 void* user_data) {
    if (store == nullptr || callback == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        const auto channels = outbox::queued_group_channels(store->store.database());
        if (!channels) {
            return TAZU_ERR_FAILED;
        }
        for (const std::string& channel : *channels) {
            callback(channel.c_str(), user_data);
        }
        return TAZU_OK;
    });
}

}  // extern "C"
