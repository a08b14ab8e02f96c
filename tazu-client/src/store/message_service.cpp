/*
 * Turns a received message into a stored row and an updated conversation row. Ingest drops
 * suppressed messages, notes whether the row exists, writes it, then merges unread count and last
 * message into the conversation. Publishing is a separate path that reads the conversation again
 * by channel.
 */
#include "store/message_service.hpp"

#include "store/conversation_repository.hpp"
#include "store/message_repository.hpp"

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

ConversationRecord MessageService::conversation_or_empty(ChannelKey channel) const {
    if (auto stored = conversations_.find(channel)) {
        return *std::move(stored);
    }
    ConversationRecord empty;
    empty.channel_id = std::string(channel.id);
    empty.channel_type = channel.type;
    return empty;
}

IngestResult MessageService::ingest(const MessageRecord& message) {
    const ChannelKey channel{message.channel_id, message.channel_type};
    IngestResult result;
    if (messages_.is_suppressed(message)) {
        result.conversation = conversation_or_empty(channel);
        return result;
    }
    // Asked before the upsert; afterwards the row would be found in any case and no message would
    // count as new.
    const bool existed = messages_.exists(message);
    if (!messages_.upsert(message, false)) {
        result.ok = false;
        return result;
    }
    // Read after the write: a reconciled imported copy has renamed the last message by now.
    ConversationRecord record = conversation_or_empty(channel);
    const bool own = !self_uid_.empty() && self_uid_ == message.from_uid;
    // With an unread_floor of 10, sequence number 10 adds nothing, while 11 and 0 add one; a
    // second arrival of 11 is stopped by `existed`.
    if (!existed && !own &&
        (message.message_seq == 0 || message.message_seq > record.unread_floor)) {
        record.unread = increment_unread(record.unread);
    }
    // A late 7 after 9 keeps the last message. On equal numbers an equal timestamp also wins, so
    // receiving the last message again refreshes its content.
    if (message.message_seq > record.last_message_seq ||
        (message.message_seq == record.last_message_seq &&
         message.timestamp >= record.last_timestamp)) {
        record.last_client_msg_no = message.client_msg_no;
        record.last_message_seq = message.message_seq;
        record.last_timestamp = message.timestamp;
        record.last_content_json = message.content_json;
    }
    result.ok = result.changed = conversations_.upsert(record);
    result.conversation = std::move(record);
    return result;
}

void MessageService::notify(ChannelKey channel) const {
    if (const auto record = conversations_.find(channel)) {
        publish(*record);
    }
}

}  // namespace qv::im::store
