// What the main window tells its subscribers about a message that should raise a toast, and the
// window's notification token: a fresh pair of random keys made with each chat window, so an
// activation carrying an older window's token is recognised as stale (compared by identity).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "mirvok/chat_message.hpp"

namespace mirvok::window {

struct NotificationToken {
    std::uint64_t key0 = 0;
    std::uint64_t key1 = 0;
};
using NotificationTokenRef = std::shared_ptr<const NotificationToken>;

// A token with two keys from the system's random source.
NotificationTokenRef make_notification_token();

struct NewMessageNotice {
    std::string conversation_id;
    std::uint8_t kind = 0;
    std::string user_id;
    NotificationTokenRef token;
};

// A toast activation waiting until its conversation is listed for the account it was raised for.
struct PendingToastActivation {
    std::string user_id;
    ConversationKey conversation;
};

}  // namespace mirvok::window
