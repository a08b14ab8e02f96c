// One open store: the connection, the repositories over it, the message service, the change
// callback slots and the result texts that returned records point into. Non-copyable and fixed
// in memory, since the repositories and the service refer to its members. Used by one thread at
// a time.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "store/channel_export.hpp"
#include "store/channel_repository.hpp"
#include "store/conversation_export.hpp"
#include "store/conversation_repository.hpp"
#include "store/database.hpp"
#include "store/member_repository.hpp"
#include "store/message_record.hpp"
#include "store/message_repository.hpp"
#include "store/message_service.hpp"
#include "store/reaction_repository.hpp"
#include "store/read_report_queue.hpp"
#include "store/reminder_repository.hpp"
#include "tazu_client.h"

namespace qv::im::store {

template <class Function>
struct CallbackSlot {
    Function function = nullptr;
    void* user_data = nullptr;
};

struct CallbackSlots {
    CallbackSlot<tazu_conversation_changed_fn> conversation;
    CallbackSlot<tazu_channel_changed_fn> channel;
    CallbackSlot<tazu_members_changed_fn> members;
    CallbackSlot<tazu_reminder_changed_fn> reminder;
    CallbackSlot<tazu_reaction_changed_fn> reaction;
    CallbackSlot<tazu_message_changed_fn> message;
};

// Texts of the records handed out, one group per kind of result; a group is overwritten only by
// the next result of its kind.
struct ResultTexts {
    // the texts of the record of tazu_store_get_message
    MessageTexts message;
    // the texts of the record of tazu_store_get_conversation
    ConversationTexts conversation;
    // the texts of the conversation callback's record
    ConversationTexts conversation_notice;
    // the emoji of the current row of tazu_store_reaction_summary
    std::string reaction_summary;
    // the texts of the record of tazu_store_get_channel
    ChannelTexts channel;
    // the texts of the channel callback's record
    ChannelTexts channel_notice;
    // the texts of the record of tazu_store_get_member
    MemberTexts member;
};

class Store {
  public:
    Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    std::expected<void, OpenError> open(std::string_view path, bool protect) {
        return database_.open(path, protect);
    }

    Database& database() { return database_; }
    MessageRepository& messages() { return message_repository_; }
    ConversationRepository& conversations() { return conversation_repository_; }
    ReactionRepository& reactions() { return reaction_repository_; }
    ChannelRepository& channels() { return channel_repository_; }
    MemberRepository& members() { return member_repository_; }
    ReminderRepository& reminders() { return reminder_repository_; }
    MessageService& message_service() { return message_service_; }
    ReadReportTurn& read_report_turn() { return read_report_turn_; }
    CallbackSlots& callbacks() { return callbacks_; }
    ResultTexts& result_texts() { return result_texts_; }

  private:
    Database database_;
    MessageRepository message_repository_;
    ConversationRepository conversation_repository_;
    ChannelRepository channel_repository_;
    MemberRepository member_repository_;
    ReminderRepository reminder_repository_;
    ReactionRepository reaction_repository_;
    MessageService message_service_;
    ReadReportTurn read_report_turn_;
    CallbackSlots callbacks_;
    ResultTexts result_texts_;
};

}  // namespace qv::im::store
