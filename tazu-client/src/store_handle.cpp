/*
 * Creates and frees the handles behind the exported functions and maps open errors to their public
 * codes. A handle stays under unique ownership until the store is open and the conversation hook
 * is set, and only then goes to the caller. Closing deletes it at once when no call is counted;
 * otherwise it sets a flag, and the last `CallScope` to end deletes it.
 */
#include "store_handle.hpp"

#include <memory>

namespace qv::im::store {
namespace {

tazu_err to_tazu_err(OpenError error) {
    switch (error) {
        case OpenError::cannot_open:
            return TAZU_ERR_CANNOT_OPEN;
        case OpenError::corrupt:
            return TAZU_ERR_CORRUPT;
        case OpenError::schema_upgrade_failed:
            return TAZU_ERR_SCHEMA;
        case OpenError::busy:
            return TAZU_ERR_BUSY;
        case OpenError::other:
            return TAZU_ERR_FAILED;
    }
    // Reached only by a value outside the enumerators.
    return TAZU_ERR_FAILED;
}

// Passes a changed conversation to the conversation callback as it is at that moment, so a
// callback registered after opening is honoured at once.
void forward_conversation(tazu_store& handle, const ConversationRecord& record) {
    const auto slot = handle.callbacks.conversation;
    // Once a callback has closed the store, further changes made by the same call are no longer
    // reported.
    if (slot.function == nullptr || !is_open(&handle)) {
        return;
    }
    const tazu_conversation conversation =
        to_tazu_conversation(record, handle.texts.conversation_notice);
    slot.function(&conversation, slot.user_data);
}

}  // namespace

tazu_err open_store(const char* path, tazu_store** out, bool protect) noexcept {
    if (path == nullptr || out == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    *out = nullptr;
    try {
        auto handle = std::make_unique<tazu_store>();
        if (auto opened = handle->store.open(path, protect); !opened) {
            return to_tazu_err(opened.error());
        }
        // The handle lives on the heap and `release` does not move it, so the reference captured
        // below stays valid for the handle's life.
        tazu_store& raw = *handle;
        handle->store.message_service().set_conversation_changed(
            [&raw](const ConversationRecord& record) { forward_conversation(raw, record); });
        *out = handle.release();
        return TAZU_OK;
    } catch (...) {
        return TAZU_ERR_FAILED;
    }
}

void close_store(tazu_store* handle) noexcept {
    if (handle == nullptr) {
        return;
    }
    if (handle->calls_in_progress > 0) {
        handle->close_requested = true;
        return;
    }
    delete handle;
}

CallScope::~CallScope() {
    // If a callback makes a nested call that closes the store, the count falls from 2 to 1 without
    // effect, then from 1 to 0 as the outer call ends, and the handle is freed there.
    if (--handle_.calls_in_progress == 0 && handle_.close_requested) {
        delete &handle_;
    }
}

}  // namespace qv::im::store
