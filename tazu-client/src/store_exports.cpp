// The exported functions for opening and closing a store, its version, the self uid and the
// change-callback slots.
#include "export_call.hpp"
#include "store/statement.hpp"

namespace {

using qv::im::store::CallbackSlot;
using qv::im::store::CallbackSlots;

// Stores the function and its user data together in the slot that the member pointer selects.
// `Function` is deduced from both the slot and the argument, so a callback of the wrong signature
// does not compile. On a null handle, or one whose close was asked for, nothing is stored.
template <class Function>
void set_slot(tazu_store* store, CallbackSlot<Function> CallbackSlots::*slot, Function function,
              void* user_data) {
    if (qv::im::store::is_open(store)) {
        store->callbacks.*slot = {function, user_data};
    }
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

// A repeated close from inside a callback is ignored, because the first one already made `is_open`
// false while the handle waits for its outermost call to return.
TAZU_API void tazu_store_close(tazu_store* store) {
    if (qv::im::store::is_open(store)) {
        qv::im::store::close_store(store);
    }
}

// Reads the number from the database itself through a cached statement. A statement that cannot be
// prepared, or a step that yields no row, gives -1, which keeps a failed read apart from a stored
// version of 0.
TAZU_API int32_t tazu_store_schema_version(tazu_store* store) {
    return qv::im::store::count_call(store, [&](tazu_store& handle) {
        auto statement =
            qv::im::store::Statement::prepare(handle.store.database(), "PRAGMA user_version;");
        if (!statement || statement->step() != SQLITE_ROW) {
            // Written as int32_t so that both returns of the lambda deduce the same type.
            return int32_t{-1};
        }
        return statement->column_int(0);
    });
}

// A null uid is taken as the empty text, because a string cannot be built from a null pointer.
TAZU_API tazu_err tazu_store_set_self_uid(tazu_store* store, const char* uid) {
    return qv::im::store::call(store, [&](tazu_store& handle) {
        handle.store.message_service().set_self_uid(uid == nullptr ? "" : uid);
        return TAZU_OK;
    });
}

// A null callback switches the notices off: the forwarding function finds the slot empty and
// returns before it builds a record.
TAZU_API void tazu_store_on_conversation_changed(tazu_store* store,
                                                 tazu_conversation_changed_fn callback,
                                                 void* user_data) {
    set_slot(store, &CallbackSlots::conversation, callback, user_data);
}

TAZU_API void tazu_store_on_channel_changed(tazu_store* store, tazu_channel_changed_fn callback,
                                            void* user_data) {
    set_slot(store, &CallbackSlots::channel, callback, user_data);
}

// This callback receives the channel's id and type, not a member, so a listener that needs the new
// list has to read it.
TAZU_API void tazu_store_on_members_changed(tazu_store* store, tazu_members_changed_fn callback,
                                            void* user_data) {
    set_slot(store, &CallbackSlots::members, callback, user_data);
}

TAZU_API void tazu_store_on_reminder_changed(tazu_store* store, tazu_reminder_changed_fn callback,
                                             void* user_data) {
    set_slot(store, &CallbackSlots::reminder, callback, user_data);
}

TAZU_API void tazu_store_on_reaction_changed(tazu_store* store, tazu_reaction_changed_fn callback,
                                             void* user_data) {
    set_slot(store, &CallbackSlots::reaction, callback, user_data);
}

TAZU_API void tazu_store_on_message_changed(tazu_store* store, tazu_message_changed_fn callback,
                                            void* user_data) {
    set_slot(store, &CallbackSlots::message, callback, user_data);
}

}  // extern "C"
