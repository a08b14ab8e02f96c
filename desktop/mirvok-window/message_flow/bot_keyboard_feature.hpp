// `BotKeyboardFeature`: the clicks of a bot keyboard's buttons. A callback button records the
// press with the session (refused while that message's callback is pending or 64 are), then
// posts request 88 straight to the worker; accepted clears the status; refused shows
// "后台任务繁忙，请稍后重试" and ends the press locally with "暂时无法提交 Bot 按钮，请重试", which
// the window shows with every other queued notice. An open-user button asks for that user's
// contact card, once while it is being opened from the conversation or shown. The window
// redraws after every click. UI thread only.
#pragma once

#include "mirvok-window/chat_timeline/timeline_feature.hpp"
#include "mirvok-window/contact_card/contact_card_feature.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {

class BotKeyboardFeature {
  public:
    BotKeyboardFeature(WindowServices& services, TimelineFeature& timeline,
                       ContactCardFeature& contact_card);
    ~BotKeyboardFeature();
    BotKeyboardFeature(const BotKeyboardFeature&) = delete;
    BotKeyboardFeature& operator=(const BotKeyboardFeature&) = delete;

    void press_bot_button(const ChatMessage& message, const BotButton& button);

    using Claims = EventClaims<>;

  private:
    void press_callback(const ChatMessage& message, const BotButton& button);

    WindowServices& services_;
    TimelineFeature& timeline_;
    ContactCardFeature& contact_card_;
};

}  // namespace mirvok::window
