// The conversation row's right-click menu and the one-entry menu of the unread @ indicator,
// built on a popup menu the caller owns and pops up. A person or group row offers, in this order,
// "置顶" / "取消置顶" (bookmark), "免打扰" / "关闭免打扰" (muted bell), a separator, "清空聊天记录"
// (bin) and "删除会话" (cross); any other kind offers nothing. Pin and mute post the opposite of
// the row's flags when the menu was built; clearing and deleting ask first. The indicator's
// "标记全部 @ 提及为已读" completes the reminders it was built for. Every entry acts through the
// menu handlers, so nothing happens once the window's record is gone. UI thread.
#pragma once

#include <cstdint>
#include <vector>

#include "mirvok/chat_message.hpp"

class QMenu;

namespace mirvok::window {

class MenuHandlers;

// The row a conversation menu is built for, copied when it opens.
struct ConversationMenuRow {
    ConversationKey key;
    bool pinned = false;
    bool muted = false;
};

inline constexpr int kPinIcon = 22;
inline constexpr int kMuteIcon = 31;
inline constexpr int kBinIcon = 14;
inline constexpr int kCrossIcon = 3;

QMenu& conversation_context_menu(QMenu& menu, MenuHandlers& handlers,
                                 const ConversationMenuRow& row);

QMenu& mention_indicator_menu(QMenu& menu, MenuHandlers& handlers,
                              std::vector<std::uint64_t> reminder_ids);

}  // namespace mirvok::window
