#include "store/message_service.hpp"

namespace qv::im::store {

MessageService::MessageService(MessageRepository& messages, ConversationRepository& conversations)
    : messages_(messages), conversations_(conversations) {}

void MessageService::set_conversation_changed(ConversationChanged function) {
    conversation_changed_ = std::move(function);
}

void MessageService::publish(const ConversationRecord& record) const {
    if (conversation_changed_) {
        conversation_changed_(record);
    }
}

}  // namespace qv::im::store
