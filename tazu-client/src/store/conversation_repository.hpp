// Table `conversations`: the summary columns (unread count and last-message reference) and the
// unread marks of server snapshots. Each operation prepares, runs and finalizes its own
// statement; writes report true when their statement ran to completion.
//
// Reading joins the conversation's last message, so that a last message deleted, recalled or
// edited since shows as nothing, as the recall placeholder, or as its edited content; the stored
// last content itself never changes for that. The unread marks only grow.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "store/conversation_record.hpp"
#include "store/message_repository.hpp"

namespace qv::im::store {

class Database;

// What a conversation shows for a recalled last message.
inline constexpr std::string_view kRecallPlaceholder =
    "{\"type\":1006,\"content\":\"[消息已撤回]\"}";

// The unread marks and count of one conversation.
struct UnreadMarks {
    std::uint32_t last_seq = 0;
    std::uint32_t read_to = 0;
    std::int64_t unread = 0;
};

class ConversationRepository {
  public:
    explicit ConversationRepository(Database& database) : database_(database) {}

    // Nothing when there is no row or the query fails.
    std::optional<ConversationRecord> find(ChannelKey channel) const;
    // Newest last message first; all rows when limit <= 0. Ends at the first failing step.
    std::vector<ConversationRecord> list(std::int32_t limit) const;
    // Writes the unread count and the last-message columns; a stored row keeps all others.
    bool upsert(const ConversationRecord& record);
    bool clear_unread(ChannelKey channel);
    // The sum of all unread counts in 64 bits; -1 on failure.
    std::int64_t unread_total() const;

    // Creates the row with only its key unless it exists.
    bool ensure(ChannelKey channel);
    // Applies a server snapshot's marks unless it is older in both, recounting unread as the
    // server's gap plus the stored visible messages of others (not `self_uid`) beyond every mark.
    bool recompute_unread(ChannelKey channel, std::uint32_t last_seq, std::uint32_t read_to,
                          std::string_view self_uid);
    std::optional<UnreadMarks> unread_marks(ChannelKey channel) const;

  private:
    Database& database_;
};

}  // namespace qv::im::store
