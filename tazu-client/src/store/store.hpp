// One open store: the connection, the repositories over it, the message service and the turn of
// the read-report queue. Non-copyable and fixed in memory, since the repositories and the service
// refer to its members. Used by one thread at a time.
#pragma once

#include <string_view>

#include "std_compat/expected.hpp"
#include "store/channel_repository.hpp"
#include "store/conversation_repository.hpp"
#include "store/database.hpp"
#include "store/member_repository.hpp"
#include "store/message_repository.hpp"
#include "store/message_service.hpp"
#include "store/reaction_repository.hpp"
#include "store/read_report_queue.hpp"
#include "store/reminder_repository.hpp"

namespace qv::im::store {

class Store {
  public:
    Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    mirvok::expected<void, OpenError> open(std::string_view path, bool protect) {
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
};

}  // namespace qv::im::store
