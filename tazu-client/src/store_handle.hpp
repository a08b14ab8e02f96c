// What a `tazu_store` handle points at: the Store behind the exported functions, the change
// callback slots, the result texts that returned records point into, and the count of exported
// calls in progress on it.
//
// A close asked for while a call is in progress (from inside one of the handle's callbacks) is
// deferred: the handle is freed when the outermost call returns, so no call ever returns into a
// freed handle. From the close on, the handle fires no callback and refuses every call as if it
// were null.
#pragma once

#include <string>

#include "records.hpp"
#include "store/store.hpp"
#include "tazu_client.h"

namespace qv::im::store {

template <class Function>
struct CallbackSlot {
    Function function = nullptr;
    void* user_data = nullptr;
};

struct CallbackSlots {
    CallbackSlot<tazu_conversation_changed_fn> conversation;
    CallbackSlot<tazu_channel_changed_fn> channel;
    CallbackSlot<tazu_members_changed_fn> members;
    CallbackSlot<tazu_reminder_changed_fn> reminder;
    CallbackSlot<tazu_reaction_changed_fn> reaction;
    CallbackSlot<tazu_message_changed_fn> message;
};

// Texts of the records handed out, one group per kind of result; a group is overwritten only by
// the next result of its kind.
struct ResultTexts {
    // the texts of the record of tazu_store_get_message
    MessageTexts message;
    // the texts of the record of tazu_store_get_conversation and of ingest's out record
    ConversationTexts conversation;
    // the texts of the conversation callback's record
    ConversationTexts conversation_notice;
    // the emoji of the current row of tazu_store_reaction_summary
    std::string reaction_summary;
    // the texts of the record of tazu_store_get_channel
    ChannelTexts channel;
    // the texts of the channel callback's record
    ChannelTexts channel_notice;
    // the texts of the record of tazu_store_get_member
    MemberTexts member;
};

}  // namespace qv::im::store

struct tazu_store {
    qv::im::store::Store store;
    qv::im::store::CallbackSlots callbacks;
    qv::im::store::ResultTexts texts;
    int calls_in_progress = 0;
    bool close_requested = false;
};

namespace qv::im::store {

// Opens the store at `path` as plain or protected and, on success, hands out a new handle whose
// conversation changes reach the conversation callback slot. 1 for a null path or out pointer;
// on any failure *out stays null and nothing stays open.
tazu_err open_store(const char* path, tazu_store** out, bool protect) noexcept;

// Frees the handle now, or when its outermost call in progress returns.
void close_store(tazu_store* handle) noexcept;

// Marks one exported call in progress on the handle for its lifetime; the last one to end frees
// a handle whose close was asked for meanwhile. Nothing may use the handle after it ends.
class CallScope {
  public:
    explicit CallScope(tazu_store& handle) : handle_(handle) { ++handle_.calls_in_progress; }
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

  private:
    tazu_store& handle_;
};

// True while the handle takes calls and fires callbacks.
inline bool is_open(const tazu_store* handle) {
    return handle != nullptr && !handle->close_requested;
}

}  // namespace qv::im::store
