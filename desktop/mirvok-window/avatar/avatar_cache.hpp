// The window's avatar cache: per user or group key, the version text the service gave and the
// decoded picture (implicitly shared, so a lookup never copies pixels). Filled, replaced and
// emptied only by the window's handling of avatar events; the avatar element only reads it.
#pragma once

#include <QImage>

#include <string>
#include <unordered_map>

#include "mirvok/chat_message.hpp"

namespace mirvok::window {

struct AvatarEntry {
    std::string version;
    QImage picture;
};

using AvatarCache = std::unordered_map<ConversationKey, AvatarEntry>;

}  // namespace mirvok::window
