// The exported channel and member functions: channel profiles, member lists and their change
// callbacks, which fire only after a completed write.
#include <vector>

#include "c_arguments.hpp"
#include "export_call.hpp"

namespace {

using qv::im::store::call;
using qv::im::store::CallbackSlots;
using qv::im::store::ChannelKey;
using qv::im::store::MemberRecord;
using qv::im::store::notify;

// The callback gets a pointer into `channel_id`, so that string has to outlive the call. Callers
// pass the field of a record they still hold.
void notify_members(tazu_store& store, const std::string& channel_id, uint8_t channel_type) {
    notify(store, &CallbackSlots::members, channel_id.c_str(), channel_type);
}

}  // namespace

extern "C" {

// The argument check comes before `call`, so a null channel gives the same code as a null or
// closed handle. An empty `channel_id` passes this check, since only null is refused.
TAZU_API tazu_err tazu_store_put_channel(tazu_store* store, const tazu_channel* channel) {
    if (channel == nullptr || channel->channel_id == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        // Converted once: the write and the notice below both use this record, so the callback is
        // told what was handed to the store.
        const auto record = qv::im::store::to_channel_record(*channel);
        if (!handle.store.channels().upsert(record)) {
            return TAZU_ERR_FAILED;
        }
        // Skips building the notice when no callback is set. `notify` tests the slot again, and
        // also that the handle is still open.
        if (handle.callbacks.channel.function != nullptr) {
            // The notice has its own text storage, apart from the one `tazu_store_get_channel`
            // fills, so a write that fires the callback does not overwrite the texts of a channel
            // fetched earlier.
            const tazu_channel notice =
                qv::im::store::to_tazu_channel(record, handle.texts.channel_notice);
            notify(handle, &CallbackSlots::channel, &notice);
        }
        return TAZU_OK;
    });
}

// `out` is written only when the channel is found. Its texts go through `handle.texts.channel`,
// which belongs to the handle and is used again by the next successful call, so a caller should
// copy the texts it wants to keep.
TAZU_API tazu_err tazu_store_get_channel(tazu_store* store, const char* channel_id,
                                         uint8_t channel_type, tazu_channel* out) {
    if (channel_id == nullptr || out == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        const auto record = handle.store.channels().find({channel_id, channel_type});
        if (!record) {
            return TAZU_ERR_NOT_FOUND;
        }
        *out = qv::im::store::to_tazu_channel(*record, handle.texts.channel);
        return TAZU_OK;
    });
}

TAZU_API tazu_err tazu_store_put_member(tazu_store* store, const tazu_member* member) {
    if (member == nullptr || member->channel_id == nullptr || member->uid == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        const auto record = qv::im::store::to_member_record(*member);
        if (!handle.store.members().upsert(record)) {
            return TAZU_ERR_FAILED;
        }
        notify_members(handle, record.channel_id, record.channel_type);
        return TAZU_OK;
    });
}

TAZU_API tazu_err tazu_store_put_members(tazu_store* store, const tazu_member* members,
                                         int32_t count) {
    // A count of 0 or less is no member.
    const auto list = qv::im::store::list_of(members, std::max(count, int32_t{0}));
    // With the count raised to at least 0, this fails only for a positive count without a pointer:
    // null with 2 is refused, while null with -5 becomes an empty list.
    if (!list) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    // The whole list is checked before the store is touched, so a null `uid` in the second of
    // three members refuses all three and writes nothing.
    for (const tazu_member& member : *list) {
        if (member.channel_id == nullptr || member.uid == nullptr) {
            return TAZU_ERR_INVALID_ARGUMENT;
        }
    }
    return call(store, [&](tazu_store& handle) {
        // Tested inside `call`, so an empty list on a null or closed handle is still refused. On
        // an open one it succeeds without a write or a callback.
        if (list->empty()) {
            return TAZU_OK;
        }
        std::vector<MemberRecord> records;
        records.reserve(list->size());
        for (const tazu_member& member : *list) {
            records.push_back(qv::im::store::to_member_record(member));
        }
        if (!handle.store.members().upsert_all(records)) {
            return TAZU_ERR_FAILED;
        }
        // Runs after the whole write, once per record and not once per channel: three members of
        // one channel fire three callbacks. If one of them closes the handle, `notify` skips the
        // rest and the result is still `TAZU_OK`.
        for (const MemberRecord& record : records) {
            notify_members(handle, record.channel_id, record.channel_type);
        }
        return TAZU_OK;
    });
}

TAZU_API tazu_err tazu_store_get_member(tazu_store* store, const char* channel_id,
                                        uint8_t channel_type, const char* uid, tazu_member* out) {
    if (channel_id == nullptr || uid == nullptr || out == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        const auto record = handle.store.members().find({channel_id, channel_type}, uid);
        if (!record) {
            return TAZU_ERR_NOT_FOUND;
        }
        *out = qv::im::store::to_tazu_member(*record, handle.texts.member);
        return TAZU_OK;
    });
}

TAZU_API tazu_err tazu_store_list_members(tazu_store* store, const char* channel_id,
                                          uint8_t channel_type, int32_t limit,
                                          tazu_member_row_fn callback, void* user_data,
                                          int32_t* out_count) {
    // Set before any check, so a refused or failed call leaves 0 and not an old value.
    if (out_count != nullptr) {
        *out_count = 0;
    }
    if (channel_id == nullptr || callback == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        // The rows are read before the first callback runs. `limit` is passed on as given, with no
        // range check here.
        const auto rows = handle.store.members().list({channel_id, channel_type}, limit);
        // One local set of texts serves all rows, so the texts of a row are good only during its
        // callback. Using a local also leaves `handle.texts.member` alone if the callback calls
        // `tazu_store_get_member`.
        qv::im::store::MemberTexts texts;
        for (const MemberRecord& row : rows) {
            const tazu_member member = qv::im::store::to_tazu_member(row, texts);
            if (!qv::im::store::deliver_row(handle, callback, &member, user_data)) {
                break;
            }
        }
        // This is the number of rows read, not delivered. If five are read and the second callback
        // closes the handle, the third is not delivered, yet the count is 5 and the result
        // `TAZU_OK`.
        if (out_count != nullptr) {
            *out_count = static_cast<int32_t>(rows.size());
        }
        return TAZU_OK;
    });
}

TAZU_API int32_t tazu_store_member_count(tazu_store* store, const char* channel_id,
                                         uint8_t channel_type) {
    if (channel_id == nullptr) {
        return -1;
    }
    return qv::im::store::count_call(store, [&](tazu_store& handle) {
        // A count of 0 stays 0, so an empty channel can be told from a failure, while 3000000000
        // comes back as 2147483647.
        return qv::im::store::exported_count(
            handle.store.members().count({channel_id, channel_type}));
    });
}

TAZU_API tazu_err tazu_store_remove_member(tazu_store* store, const char* channel_id,
                                           uint8_t channel_type, const char* uid) {
    if (channel_id == nullptr || uid == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        if (!handle.store.members().remove(ChannelKey{channel_id, channel_type}, uid)) {
            return TAZU_ERR_FAILED;
        }
        // There is no record here, so the callback receives the caller's own `channel_id` pointer,
        // which must stay valid until this function returns.
        notify(handle, &CallbackSlots::members, channel_id, channel_type);
        return TAZU_OK;
    });
}

TAZU_API tazu_err tazu_store_clear_members(tazu_store* store, const char* channel_id,
                                           uint8_t channel_type) {
    if (channel_id == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        if (!handle.store.members().clear({channel_id, channel_type})) {
            return TAZU_ERR_FAILED;
        }
        // One callback covers the whole channel, however many members were cleared.
        notify(handle, &CallbackSlots::members, channel_id, channel_type);
        return TAZU_OK;
    });
}

}  // extern "C"
