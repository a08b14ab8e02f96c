// The menu of a directory entry, the same from the row's right click and from its more-actions
// button ("directory-entry-menu", "更多操作"): "用户详情" for a person, "群组设置" for any
// other kind, then for a person "编辑备注" and "分享名片". Each item acts on the main window
// only while `alive` still names it; a main window that is gone makes the items do nothing.
#pragma once

#include <QMenu>
#include <QPointer>

#include <functional>
#include <string>
#include <string_view>

#include "mirvok/chat_message.hpp"

namespace mirvok::window {

inline constexpr std::string_view kEntryMenuButtonTip = "更多操作";

struct EntryMenuActions {
    std::function<void(const ConversationKey&)> open_detail;
    std::function<void(const ConversationKey&)> edit_remark;
    std::function<void(const ConversationKey&, const std::string&)> share_card;
};

// Appends the entry's items to `menu` (objectNames "entry-menu-detail", "entry-menu-remark",
// "entry-menu-share").
void user_detail_menu(QMenu& menu, QPointer<QObject> alive, const EntryMenuActions& actions,
                      const ConversationKey& key, const std::string& name);

}  // namespace mirvok::window
