// Table `messages`, with `history_boundaries` and `hidden_messages`. Each operation prepares,
// runs and finalizes its own statement. Writes report true when their statement ran to
// completion, also when a trigger of the schema silently dropped the row (a cleared or hidden
// message). Updates by message id change every row that carries the id, in any channel.
//
// - `upsert` writes a message under its key (channel, client_msg_no); a stored row keeps its
//   recall, edit, deletion and read state, so receiving a message again never undoes them.
// - `insert_if_new` writes a confirmed message only when the channel holds neither its id nor
//   its client_msg_no (with imported = false only a confirmed row of that number counts, so an
//   unconfirmed one takes over the confirmed values), no boundary covers it and it is not hidden.
// - `project` is `insert_if_new` followed by bringing the stored copy up to date: content, type
//   and a time above 0 are taken over, a recall or an edit is added but never taken back, and a
//   deleted, hidden or cleared copy is left alone.
// - A `Writer` runs the writes of one confirmed message after another, preparing each statement
//   once and resetting it per row; the single-row operations above use one for one row.
// - Pages and searches read every row into memory before returning; nothing on failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/channel_key.hpp"
#include "store/message_record.hpp"

namespace qv::im::store {

class Database;

class MessageRepository {
  public:
    class Writer {
      public:
        explicit Writer(Database& database) : database_(database) {}

        bool upsert(const MessageRecord& record, bool imported);
        bool insert_if_new(const MessageRecord& record, bool imported);
        bool project(const MessageRecord& record);
        bool set_read_state(std::int64_t message_id, bool readed, std::int32_t readed_count);

      private:
        Statement* use(std::optional<Statement>& slot, std::string_view sql);

        Database& database_;
        std::optional<Statement> present_;
        std::optional<Statement> upsert_;
        std::optional<Statement> project_;
        std::optional<Statement> read_state_;
    };

    explicit MessageRepository(Database& database) : database_(database) {}
    Writer writer() { return Writer(database_); }

    bool upsert(const MessageRecord& record, bool imported);
    bool insert_if_new(const MessageRecord& record, bool imported);
    bool project(const MessageRecord& record);
    // A row of the channel with the record's client_msg_no, or an imported one with its id.
    bool exists(const MessageRecord& record) const;
    // Covered by the channel's history boundary, or hidden; false when the record has neither a
    // sequence number nor an id, and on a failed query.
    bool is_suppressed(const MessageRecord& record) const;
    // Raises the channel's boundary (never lowers it; 0 changes nothing); the schema then removes
    // the cleared messages.
    bool advance_history_boundary(ChannelKey channel, std::uint32_t through_seq);
    bool hide(ChannelKey channel, std::int64_t message_id);

    std::optional<MessageRecord> find(ChannelKey channel, std::string_view client_msg_no) const;
    bool mark_deleted(std::int64_t message_id);
    bool mark_edited(std::int64_t message_id, std::string_view content_edited);
    bool mark_revoked(std::int64_t message_id, std::string_view revoker);
    bool set_read_state(std::int64_t message_id, bool readed, std::int32_t readed_count);

    // The channel's rows, deleted ones included; -1 on failure.
    std::int64_t count(ChannelKey channel) const;
    // Newest first by (message_seq, message_id, client_msg_no); below `before_seq` unless it is
    // 0; at most `limit` rows (20 when limit <= 0). Visible only: not deleted and confirmed.
    std::optional<std::vector<MessageRecord>> page(ChannelKey channel, std::uint32_t before_seq,
                                                   std::int32_t limit, bool visible_only) const;
    // Visible text messages whose "$.content" (of the edited content when edited) contains
    // `query` as literal text, ASCII letters folded; of one channel, or of all when none is
    // given. Newest first by (timestamp, message_id), then by key.
    std::optional<std::vector<MessageRecord>> search(std::optional<ChannelKey> channel,
                                                     std::string_view query, std::int32_t limit,
                                                     std::int32_t offset) const;

  private:
    Database& database_;
};

}  // namespace qv::im::store
