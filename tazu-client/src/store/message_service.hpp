// The rules of message ingest over the message and conversation repositories. Holds the self uid
// that recognises the user's own messages (empty: no recognition) and the conversation-changed
// function, through which the store reports a conversation after a committed change.
#pragma once

#include <functional>
#include <string>

#include "store/conversation_record.hpp"

namespace qv::im::store {

class MessageRepository;
class ConversationRepository;

class MessageService {
  public:
    using ConversationChanged = std::function<void(const ConversationRecord&)>;

    MessageService(MessageRepository& messages, ConversationRepository& conversations);

    void set_self_uid(std::string uid) { self_uid_ = std::move(uid); }
    const std::string& self_uid() const { return self_uid_; }

    void set_conversation_changed(ConversationChanged function);
    // Hands `record` to the conversation-changed function, if one is installed.
    void publish(const ConversationRecord& record) const;

  private:
    [[maybe_unused]] MessageRepository& messages_;
    [[maybe_unused]] ConversationRepository& conversations_;
    std::string self_uid_;
    ConversationChanged conversation_changed_;
};

}  // namespace qv::im::store
