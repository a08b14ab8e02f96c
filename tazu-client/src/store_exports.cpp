// The exported functions for opening and closing a store, its version, the self uid and the
// change-callback slots. Nothing thrown inside crosses this boundary.
#include "store/statement.hpp"
#include "store_handle.hpp"

namespace {

template <class Function>
void set_slot(qv::im::store::CallbackSlot<Function>& slot, Function function, void* user_data) {
    slot.function = function;
    slot.user_data = user_data;
}

}  // namespace

extern "C" {

TAZU_API const char* tazu_version(void) {
    return "2.0.0";
}

TAZU_API tazu_err tazu_store_open(const char* path, tazu_store** out) {
    return qv::im::store::open_store(path, out, false);
}

TAZU_API tazu_err tazu_store_open_protected(const char* path, tazu_store** out) {
    return qv::im::store::open_store(path, out, true);
}

TAZU_API void tazu_store_close(tazu_store* store) {
    delete store;
}

TAZU_API int32_t tazu_store_schema_version(tazu_store* store) {
    if (store == nullptr) {
        return -1;
    }
    auto statement =
        qv::im::store::Statement::prepare(store->store.database(), "PRAGMA user_version;");
    if (!statement || statement->step() != SQLITE_ROW) {
        return -1;
    }
    return statement->column_int(0);
}

TAZU_API tazu_err tazu_store_set_self_uid(tazu_store* store, const char* uid) {
    if (store == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    try {
        store->store.message_service().set_self_uid(uid == nullptr ? "" : uid);
        return TAZU_OK;
    } catch (...) {
        return TAZU_ERR_FAILED;
    }
}

TAZU_API void tazu_store_on_conversation_changed(tazu_store* store,
                                                 tazu_conversation_changed_fn callback,
                                                 void* user_data) {
    if (store != nullptr) {
        set_slot(store->store.callbacks().conversation, callback, user_data);
    }
}

TAZU_API void tazu_store_on_channel_changed(tazu_store* store, tazu_channel_changed_fn callback,
                                            void* user_data) {
    if (store != nullptr) {
        set_slot(store->store.callbacks().channel, callback, user_data);
    }
}

TAZU_API void tazu_store_on_members_changed(tazu_store* store, tazu_members_changed_fn callback,
                                            void* user_data) {
    if (store != nullptr) {
        set_slot(store->store.callbacks().members, callback, user_data);
    }
}

TAZU_API void tazu_store_on_reminder_changed(tazu_store* store, tazu_reminder_changed_fn callback,
                                             void* user_data) {
    if (store != nullptr) {
        set_slot(store->store.callbacks().reminder, callback, user_data);
    }
}

TAZU_API void tazu_store_on_reaction_changed(tazu_store* store, tazu_reaction_changed_fn callback,
                                             void* user_data) {
    if (store != nullptr) {
        set_slot(store->store.callbacks().reaction, callback, user_data);
    }
}

TAZU_API void tazu_store_on_message_changed(tazu_store* store, tazu_message_changed_fn callback,
                                            void* user_data) {
    if (store != nullptr) {
        set_slot(store->store.callbacks().message, callback, user_data);
    }
}

}  // extern "C"
