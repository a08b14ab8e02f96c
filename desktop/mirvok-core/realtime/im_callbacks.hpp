// The five callbacks that libtazu.so calls on the real-time thread, inside qv_poll, connect or
// close, each with the client's `ImCallbackContext` as user data. Each copies what it needs out
// of the library's record before it returns, turns it into worker events and posts them into the
// real-time loop's SDK-event queue without waiting; an event the queue refuses (its receiver is
// gone) is dropped. They never call the library, never keep a pointer into its data and never let
// an exception return into it: they are noexcept, so a failure inside one ends the process.
//
// - state: `ConnectionState` (84) with the state as given.
// - send acknowledgement: `SendAck` (128); a null record posts nothing.
// - text stream (needs a channel id, a seq and a message id above 0 read as signed): dropped
//   gives `StreamMessage` (122), end `StreamEnded` (123), a delta with non-empty UTF-8 text one
//   `PendingMessages` (121) whose message carries the whole text so far.
// - persistent message: nothing for payload types 99 and 9994 or a streamed message; else, with
//   the media base set, the payload's media URLs rebased onto it, the group notices
//   `GroupNameChanged` (78) and `GroupProfileChanged` (79) where they apply, then
//   `MessageReceived` (120).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "mirvok-core/channel.hpp"
#include "mirvok-core/vocabulary/event.hpp"
#include "tazu.h"

namespace mirvok::core {

using SdkEventSender = Sender<std::unique_ptr<WorkerEvent>>;
using SdkEventReceiver = Receiver<std::unique_ptr<WorkerEvent>>;

// The user data of all five callbacks. Its address must stay fixed while the client exists.
class ImCallbackContext {
  public:
    explicit ImCallbackContext(SdkEventSender events) : events_(std::move(events)) {}
    ImCallbackContext(const ImCallbackContext&) = delete;
    ImCallbackContext& operator=(const ImCallbackContext&) = delete;

    // Written by the real-time loop; absent at first.
    void set_media_base(std::optional<std::string> base);

    // Runs `read(base)` under the read lock when a media base is set; false when none is.
    template <class Read>
    bool with_media_base(Read read) const {
        std::shared_lock lock(media_base_lock_);
        if (!media_base_) {
            return false;
        }
        read(std::string_view(*media_base_));
        return true;
    }

    // Posts without waiting; a refused event is dropped.
    void post(std::unique_ptr<WorkerEvent> event) noexcept;

  private:
    SdkEventSender events_;
    mutable std::shared_mutex media_base_lock_;
    std::optional<std::string> media_base_;
};

// The event built in place and posted through the context.
template <class Event, class... Args>
void post_worker_event(ImCallbackContext& context, Args&&... args) noexcept {
    context.post(std::make_unique<Event>(std::forward<Args>(args)...));
}

// The library's message ids are read as signed values: an id of 2^63 or more is below 1.
inline std::int64_t signed_message_id(std::uint64_t id) {
    return static_cast<std::int64_t>(id);
}

void im_on_state(std::int32_t state, void* context) noexcept;
void im_on_sendack(const qv_send_ack* ack, void* context) noexcept;
void im_on_text_stream(const qv_message* message, const char* text, std::uint32_t length,
                       std::uint32_t state, void* context) noexcept;
void im_on_persistent_message(const qv_message* message, void* context) noexcept;

}  // namespace mirvok::core
