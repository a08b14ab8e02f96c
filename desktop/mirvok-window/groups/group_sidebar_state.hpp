// What the group sidebar keeps while it is open, beside the workspace's sidebar target: the
// member search input (a fresh one each time the sidebar opens, shown by the sidebar) and the
// member avatars its rows already asked for, emptied when the query or the group changes. Both
// go when the sidebar closes. UI thread only.
#pragma once

#include <QLineEdit>

#include <memory>
#include <unordered_set>

#include "mirvok/chat_message.hpp"

namespace mirvok::window {

struct GroupSidebarState {
    std::unique_ptr<QLineEdit> member_search;
    std::unordered_set<ConversationKey> avatar_requested;
};

}  // namespace mirvok::window
