// The rules of message ingest over the message and conversation repositories. Holds the self uid
// that recognises the user's own messages (empty: no recognition) and the conversation-changed
// function, through which the store reports a conversation after a committed change.
//
// `ingest` runs inside its caller's transaction and never notifies: it stores the message unless
// a boundary covers it or it is hidden, raises the unread count for a new message of someone
// else beyond the unread floor (or without a sequence number), and makes it the last message
// when it is at least as new. `notify` reads the conversation as shown and publishes it; the
// caller runs it after the commit.
#pragma once

#include <functional>
#include <string>

#include "store/channel_key.hpp"
#include "store/conversation_record.hpp"
#include "store/message_record.hpp"

namespace qv::im::store {

class MessageRepository;
class ConversationRepository;

struct IngestResult {
    ConversationRecord conversation;
    // false only when a write failed; the caller then rolls back
    bool ok = true;
    // the message was stored and the conversation row written
    bool changed = false;
};

class MessageService {
  public:
    using ConversationChanged = std::function<void(const ConversationRecord&)>;

    MessageService(MessageRepository& messages, ConversationRepository& conversations);

    void set_self_uid(std::string uid) { self_uid_ = std::move(uid); }
    const std::string& self_uid() const { return self_uid_; }

    void set_conversation_changed(ConversationChanged function);
    // Hands `record` to the conversation-changed function, if one is installed.
    void publish(const ConversationRecord& record) const;

    IngestResult ingest(const MessageRecord& message);
    void notify(ChannelKey channel) const;

  private:
    // The stored conversation, or the channel's empty record.
    ConversationRecord conversation_or_empty(ChannelKey channel) const;

    MessageRepository& messages_;
    ConversationRepository& conversations_;
    std::string self_uid_;
    ConversationChanged conversation_changed_;
};

}  // namespace qv::im::store
