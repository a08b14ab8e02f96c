/*
 * Builds a window's notification token from fresh random keys.
 */
#include "mirvok-window/new_message_notice.hpp"

#include <random>

namespace mirvok::window {

NotificationTokenRef make_notification_token() {
    std::random_device source;
    // The cast comes before the shift; shifting a 32-bit draw by 32 would be undefined.
    const auto draw = [&source] { return (static_cast<std::uint64_t>(source()) << 32) | source(); };
    auto token = std::make_shared<NotificationToken>();
    token->key0 = draw();
    token->key1 = draw();
    return token;
}

}  // namespace mirvok::window
