// The exported channel and member functions: channel profiles, member lists and their change
// callbacks, which fire only after a completed write.
#include <vector>

#include "export_guard.hpp"
#include "store_handle.hpp"

namespace {

using qv::im::store::ChannelKey;
using qv::im::store::guarded;
using qv::im::store::MemberRecord;

void notify_members(tazu_store* store, const MemberRecord& member) {
    const auto slot = store->store.callbacks().members;
    if (slot.function != nullptr) {
        slot.function(member.channel_id.c_str(), member.channel_type, slot.user_data);
    }
}

void notify_members(tazu_store* store, const char* channel_id, uint8_t channel_type) {
    const auto slot = store->store.callbacks().members;
    if (slot.function != nullptr) {
        slot.function(channel_id, channel_type, slot.user_data);
    }
}

}  // namespace

extern "C" {

TAZU_API tazu_err tazu_store_put_channel(tazu_store* store, const tazu_channel* channel) {
    if (store == nullptr || channel == nullptr || channel->channel_id == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        const auto record = qv::im::store::to_channel_record(*channel);
        if (!store->store.channels().upsert(record)) {
            return TAZU_ERR_FAILED;
        }
        const auto slot = store->store.callbacks().channel;
        if (slot.function != nullptr) {
            const tazu_channel notice =
                qv::im::store::to_tazu_channel(record, store->store.result_texts().channel_notice);
            slot.function(&notice, slot.user_data);
        }
        return TAZU_OK;
    });
}

TAZU_API tazu_err tazu_store_get_channel(tazu_store* store, const char* channel_id,
                                         uint8_t channel_type, tazu_channel* out) {
    if (store == nullptr || channel_id == nullptr || out == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        const auto record = store->store.channels().find({channel_id, channel_type});
        if (!record) {
            return TAZU_ERR_NOT_FOUND;
        }
        *out = qv::im::store::to_tazu_channel(*record, store->store.result_texts().channel);
        return TAZU_OK;
    });
}

TAZU_API tazu_err tazu_store_put_member(tazu_store* store, const tazu_member* member) {
    if (store == nullptr || member == nullptr || member->channel_id == nullptr ||
        member->uid == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        const auto record = qv::im::store::to_member_record(*member);
        if (!store->store.members().upsert(record)) {
            return TAZU_ERR_FAILED;
        }
        notify_members(store, record);
        return TAZU_OK;
    });
}

TAZU_API tazu_err tazu_store_put_members(tazu_store* store, const tazu_member* members,
                                         int32_t count) {
    if (store == nullptr || (members == nullptr && count > 0)) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (members[i].channel_id == nullptr || members[i].uid == nullptr) {
            return TAZU_ERR_INVALID_ARGUMENT;
        }
    }
    if (count <= 0) {
        return TAZU_OK;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        std::vector<MemberRecord> records;
        records.reserve(static_cast<std::size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            records.push_back(qv::im::store::to_member_record(members[i]));
        }
        if (!store->store.members().upsert_all(records)) {
            return TAZU_ERR_FAILED;
        }
        for (const MemberRecord& record : records) {
            notify_members(store, record);
        }
        return TAZU_OK;
    });
}

TAZU_API tazu_err tazu_store_get_member(tazu_store* store, const char* channel_id,
                                        uint8_t channel_type, const char* uid, tazu_member* out) {
    if (store == nullptr || channel_id == nullptr || uid == nullptr || out == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        const auto record = store->store.members().find({channel_id, channel_type}, uid);
        if (!record) {
            return TAZU_ERR_NOT_FOUND;
        }
        *out = qv::im::store::to_tazu_member(*record, store->store.result_texts().member);
        return TAZU_OK;
    });
}

TAZU_API tazu_err tazu_store_list_members(tazu_store* store, const char* channel_id,
                                          uint8_t channel_type, int32_t limit,
                                          tazu_member_row_fn callback, void* user_data,
                                          int32_t* out_count) {
    if (out_count != nullptr) {
        *out_count = 0;
    }
    if (store == nullptr || channel_id == nullptr || callback == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        const auto rows = store->store.members().list({channel_id, channel_type}, limit);
        qv::im::store::MemberTexts texts;
        for (const MemberRecord& row : rows) {
            const tazu_member member = qv::im::store::to_tazu_member(row, texts);
            callback(&member, user_data);
        }
        if (out_count != nullptr) {
            *out_count = static_cast<int32_t>(rows.size());
        }
        return TAZU_OK;
    });
}

TAZU_API int32_t tazu_store_member_count(tazu_store* store, const char* channel_id,
                                         uint8_t channel_type) {
    if (store == nullptr || channel_id == nullptr) {
        return -1;
    }
    return guarded(int32_t{-1}, [&] {
        return static_cast<int32_t>(store->store.members().count({channel_id, channel_type}));
    });
}

TAZU_API tazu_err tazu_store_remove_member(tazu_store* store, const char* channel_id,
                                           uint8_t channel_type, const char* uid) {
    if (store == nullptr || channel_id == nullptr || uid == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        if (!store->store.members().remove(ChannelKey{channel_id, channel_type}, uid)) {
            return TAZU_ERR_FAILED;
        }
        notify_members(store, channel_id, channel_type);
        return TAZU_OK;
    });
}

TAZU_API tazu_err tazu_store_clear_members(tazu_store* store, const char* channel_id,
                                           uint8_t channel_type) {
    if (store == nullptr || channel_id == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        if (!store->store.members().clear({channel_id, channel_type})) {
            return TAZU_ERR_FAILED;
        }
        notify_members(store, channel_id, channel_type);
        return TAZU_OK;
    });
}

}  // extern "C"
