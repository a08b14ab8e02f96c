// Table `reactions` (one row per message, user and emoji; a reaction taken back stays with
// `deleted` = 1) and `reaction_sync_cursors` (per conversation, the reaction sync position).
// Reactions are looked up by message id alone. Each operation prepares, runs and finalizes its
// own statements.
//
// Every write of a row is the guarded upsert: a local write (server_seq 0) always applies and
// never lowers a row's server_seq; a synced write applies only when no reaction of that user on
// that message is known at a higher server_seq, and never to a row newer than itself. A synced
// reaction in a batch first removes its user's other emojis on the message that are not newer,
// so a user has one current emoji per message. A batch is written whole or not at all, and
// raises (never lowers) the conversation's cursor when it carries one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/channel_key.hpp"

namespace qv::im::store {

class Database;

struct ReactionRecord {
    std::int64_t message_id = 0;
    std::string channel_id;
    std::uint8_t channel_type = 1;
    std::string uid;
    std::string emoji;
    std::int64_t timestamp = 0;
    bool deleted = false;
    std::int64_t server_seq = 0;
};

struct ReactionCursor {
    std::string_view channel_id;
    std::uint8_t channel_type = 1;
    std::int64_t server_seq = 0;
};

class ReactionRepository {
  public:
    explicit ReactionRepository(Database& database) : database_(database) {}

    // True when the statement ran to completion, also when the guard turned the record away.
    bool upsert(const ReactionRecord& record);
    bool merge_batch(std::span<const ReactionRecord> records, std::optional<ReactionCursor> cursor);
    bool mark_removed(std::int64_t message_id, std::string_view uid, std::string_view emoji);

    // Active reactions by (timestamp, uid); the rows read before a failure.
    std::vector<ReactionRecord> list_active(std::int64_t message_id) const;
    // Synced reactions (server_seq > 0), taken-back ones included, by server_seq; nothing on
    // failure.
    std::optional<std::vector<ReactionRecord>> list_synced(std::int64_t message_id) const;
    // (emoji, active count), most frequent first, then by emoji; the rows read before a failure.
    std::vector<std::pair<std::string, std::int32_t>> summary(std::int64_t message_id) const;
    // The conversation's cursor, 0 when it was never synced; nothing on failure.
    std::optional<std::int64_t> sync_cursor(ChannelKey channel) const;

  private:
    Database& database_;
};

}  // namespace qv::im::store
