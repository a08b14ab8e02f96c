// The "chat-background" button's menu: "跟随默认", the five built-in backgrounds (checked when
// the conversation has that one of its own, marked "（默认）" when it is the account's default),
// "选择本地图片…", "将当前背景设为默认", and for a picture in effect the fit and opacity
// submenus. Entries are built afresh each time the menu opens, from the values captured then;
// every action hands them to the window's background operations, which change nothing once the
// account or the open conversation is another. The built-in entries are named
// "chat-background-choice-{index}". UI thread.
#pragma once

#include <QMenu>

#include <cstdint>
#include <string>

#include "mirvok-window/chat_background/chat_background_feature.hpp"

namespace mirvok::window {

struct BuiltInBackground {
    const char* label;
    ChatBackgroundChoice choice;
};

// In the menu's order.
const std::vector<BuiltInBackground>& built_in_backgrounds();

struct ChatBackgroundMenuState {
    std::string account;
    ConversationKey conversation;
    ChatBackgroundChoice current;          // in effect
    ChatBackgroundChoice account_default;  // None without a saved default
    bool follows_default = false;
    BackgroundFitMode fit = BackgroundFitMode::Fill;
    std::uint8_t opacity = 20;
};

ChatBackgroundMenuState chat_background_menu_state(const ChatBackgroundFeature& feature,
                                                   const std::string& account,
                                                   const ConversationKey& conversation);

void build_chat_background_menu(QMenu& menu, const ChatBackgroundMenuState& state,
                                ChatBackgroundFeature& feature);

}  // namespace mirvok::window
