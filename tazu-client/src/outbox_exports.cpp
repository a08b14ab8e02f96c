// The exported outbox functions. Every argument is checked before any database work (an import
// checks all of its items first); none fires a change callback.
#include <cstring>
#include <vector>

#include "c_arguments.hpp"
#include "export_call.hpp"
#include "store/outbox.hpp"

namespace {

using qv::im::store::call;
using qv::im::store::code_of;
using qv::im::store::has_text;
namespace outbox = qv::im::store::outbox;

tazu_err single_transition(tazu_store* store, outbox::Transition transition, uint32_t id) {
    if (id == 0) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        return code_of(outbox::transition(handle.store.database(), transition, id));
    });
}

tazu_err list_items(tazu_store* store, uint32_t after_id, int32_t limit,
                    tazu_outbox_row_fn callback, void* user_data, bool queued_only) {
    if (callback == nullptr || limit < 1 || limit > 1000) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        const auto items = outbox::list(handle.store.database(), after_id, limit, queued_only);
        if (!items) {
            return TAZU_ERR_FAILED;
        }
        for (const outbox::Item& item : *items) {
            const tazu_outbox_item row{item.id, item.channel_id.c_str(), item.channel_type,
                                       item.content_json.c_str(), item.state};
            if (!qv::im::store::deliver_row(handle, callback, &row, user_data)) {
                break;
            }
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
    if (!has_text(channel_id) || channel_type == 0 || !has_text(content_json) ||
        out_id == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        const auto id =
            outbox::enqueue(handle.store.database(), {channel_id, channel_type}, content_json);
        if (id) {
            *out_id = *id;
        }
        return code_of(id);
    });
}

TAZU_API tazu_err tazu_outbox_claim(tazu_store* store, uint32_t id) {
    return single_transition(store, outbox::Transition::claim, id);
}

TAZU_API tazu_err tazu_outbox_claim_with_client_no(tazu_store* store, uint32_t id, char* buffer,
                                                   int32_t capacity) {
    if (!qv::im::store::is_open(store) || id == 0 || buffer == nullptr || capacity < 33) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    buffer[0] = '\0';
    return call(store, [&](tazu_store& handle) {
        const auto wire = outbox::claim_with_client_no(handle.store.database(), id);
        if (wire) {
            std::memcpy(buffer, wire->c_str(), wire->size() + 1);
        }
        return code_of(wire);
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
    if (!has_text(channel_id) || channel_type == 0) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        return code_of(
            outbox::fail_queued_channel(handle.store.database(), {channel_id, channel_type}));
    });
}

TAZU_API tazu_err tazu_outbox_retry(tazu_store* store, uint32_t id, const char* channel_id,
                                    uint8_t channel_type) {
    if (id == 0 || !has_text(channel_id) || channel_type == 0) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        return code_of(outbox::retry(handle.store.database(), id, {channel_id, channel_type}));
    });
}

TAZU_API tazu_err tazu_outbox_cancel(tazu_store* store, uint32_t id) {
    return single_transition(store, outbox::Transition::cancel, id);
}

TAZU_API tazu_err tazu_outbox_confirm(tazu_store* store, uint32_t id, const tazu_message* message) {
    if (id == 0 || message == nullptr || !has_text(message->channel_id) ||
        message->channel_type == 0 || !has_text(message->client_msg_no) ||
        message->message_id <= 0 || message->message_seq == 0) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        // Stored as sent, whatever status the caller's record carries.
        auto record = qv::im::store::to_message_record(*message);
        record.status = 1;
        return code_of(
            outbox::confirm(handle.store.database(), handle.store.messages(), id, record));
    });
}

TAZU_API tazu_err tazu_outbox_find_submitted(tazu_store* store, const char* channel_id,
                                             uint8_t channel_type, const char* wire_client_msg_no,
                                             uint32_t* out_id) {
    if (!qv::im::store::is_open(store) || channel_id == nullptr || channel_type == 0 ||
        wire_client_msg_no == nullptr || out_id == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    *out_id = 0;
    return call(store, [&](tazu_store& handle) {
        const auto id = outbox::find_submitted(handle.store.database(), {channel_id, channel_type},
                                               wire_client_msg_no);
        if (id) {
            *out_id = *id;
        }
        return code_of(id);
    });
}

TAZU_API tazu_err tazu_outbox_import(tazu_store* store, const tazu_outbox_item* items,
                                     int32_t count) {
    const auto list = qv::im::store::list_of(items, count);
    if (!qv::im::store::is_open(store) || !list) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    for (const tazu_outbox_item& item : *list) {
        if (item.id == 0 || !has_text(item.channel_id) || item.channel_type == 0 ||
            !has_text(item.content_json) || item.state > 2) {
            return TAZU_ERR_INVALID_ARGUMENT;
        }
    }
    return call(store, [&](tazu_store& handle) {
        if (list->empty()) {
            return TAZU_OK;
        }
        std::vector<outbox::Item> batch;
        batch.reserve(list->size());
        for (const tazu_outbox_item& item : *list) {
            batch.push_back(
                {item.id, item.channel_id, item.channel_type, item.content_json, item.state});
        }
        return code_of(outbox::import(handle.store.database(), batch));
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
    if (callback == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        const auto channels = outbox::queued_group_channels(handle.store.database());
        if (!channels) {
            return TAZU_ERR_FAILED;
        }
        for (const std::string& channel : *channels) {
            if (!qv::im::store::deliver_row(handle, callback, channel.c_str(), user_data)) {
                break;
            }
        }
        return TAZU_OK;
    });
}

}  // extern "C"
