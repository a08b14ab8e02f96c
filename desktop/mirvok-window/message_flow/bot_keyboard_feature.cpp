#include "mirvok-window/message_flow/bot_keyboard_feature.hpp"

#include <memory>
#include <string>

#include "mirvok-window/busy_texts.hpp"

namespace mirvok::window {

BotKeyboardFeature::BotKeyboardFeature(WindowServices& services, TimelineFeature& timeline,
                                       ContactCardFeature& contact_card)
    : services_(services), timeline_(timeline), contact_card_(contact_card) {
    timeline_.bot_button_clicked = [this](const ChatMessage& m, const BotButton& b) {
        press_bot_button(m, b);
    };
    timeline_.bot_card_user = [this](const ConversationKey& conversation) {
        return contact_card_.bot_card_user(conversation);
    };
}

BotKeyboardFeature::~BotKeyboardFeature() {
    timeline_.bot_button_clicked = nullptr;
    timeline_.bot_card_user = nullptr;
}

void BotKeyboardFeature::press_bot_button(const ChatMessage& message, const BotButton& button) {
    if (button.open_user_id) {
        contact_card_.load_contact_card(message.conversation, *button.open_user_id);
    } else {
        press_callback(message, button);
    }
    services_.request_render();
}

void BotKeyboardFeature::press_callback(const ChatMessage& message, const BotButton& button) {
    if (!services_.bookkeeping().begin_bot_callback(message.id)) {
        return;
    }
    if (services_.submit(std::make_unique<core::WorkerRequest::PressBotButton>(
            message.seq, message.conversation, message.id, button.id))) {
        services_.show_status(std::string());
        return;
    }
    services_.show_status(std::string(kBusyText));
    services_.apply_local_event(std::make_unique<core::WorkerEvent::BotButtonAnswered>(
        std::uint8_t{1}, std::string(kBotButtonBusyText), message.id));
}

}  // namespace mirvok::window
