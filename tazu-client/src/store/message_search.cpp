#include "store/message_search.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "store/content_protection.hpp"
#include "store/database.hpp"
#include "store/message_rows.hpp"
#include "store/savepoint.hpp"
#include "store/searched_text.hpp"
#include "store/statement.hpp"

namespace qv::im::store {
namespace {

// The visible text messages with their sort keys: of every channel (hidden ones and those
// under their channel's boundary looked up per row), or of the channel bound as ?1 and ?2 (its
// hidden ids and its boundary read once; the same rows, as message_id is never NULL and a
// channel has one boundary at most).
constexpr std::string_view kCandidates = R"sql(
SELECT m.rowid, m.timestamp, m.message_id, m.channel_id, m.channel_type, m.client_msg_no
  FROM messages m
 WHERE m.content_type = 1 AND m.deleted = 0 AND m.revoked = 0
   AND m.message_id > 0 AND m.message_seq > 0)sql";
constexpr std::string_view kInEveryChannel = R"sql(
   AND NOT EXISTS (SELECT 1 FROM hidden_messages h
                    WHERE h.channel_id = m.channel_id AND h.channel_type = m.channel_type
                      AND h.message_id = m.message_id)
   AND NOT EXISTS (SELECT 1 FROM history_boundaries b
                    WHERE b.channel_id = m.channel_id AND b.channel_type = m.channel_type
                      AND b.through_seq >= m.message_seq))sql";
constexpr std::string_view kInChannel = R"sql(
   AND m.channel_id = ?1 AND m.channel_type = ?2
   AND m.message_id NOT IN (SELECT message_id FROM hidden_messages
                             WHERE channel_id = ?1 AND channel_type = ?2)
   AND m.message_seq > (SELECT coalesce(max(through_seq), 0) FROM history_boundaries
                         WHERE channel_id = ?1 AND channel_type = ?2))sql";
constexpr std::string_view kSqlOrder =
    " ORDER BY m.timestamp DESC, m.message_id DESC, m.channel_id, m.channel_type, "
    "m.client_msg_no";

// The stored value whose "$.content" is searched.
constexpr std::string_view kSearched =
    "SELECT CASE WHEN edited = 1 THEN content_edited ELSE content_json END FROM messages "
    "WHERE rowid = ?1";
// SQLite's own answer for a body the C++ reading leaves undecided.
constexpr std::string_view kJudge =
    "SELECT 1 WHERE json_valid(?1) AND instr(lower(json_extract(?1, '$.content')), lower(?2)) > 0";

// A candidate's sort keys; its texts lie in the order's arena.
struct Candidate {
    std::int64_t timestamp;
    std::int64_t message_id;
    std::int64_t channel_type;
    std::int64_t row_id;
    std::uint32_t channel_at, channel_size, key_at, key_size;
};

// The candidates' row ids in the search's order: newest first by (timestamp, message_id), then
// by channel, kind and client_msg_no. Ordered here as a heap taken from one at a time (only the
// rows down to the page are ever ordered fully), or by SQLite when a key has another type.
class CandidateOrder {
  private:
    std::string_view text(std::size_t at, std::size_t size) const {
        return std::string_view(texts_).substr(at, size);
    }

    // Whether `a` comes after `b` in the search's order (texts compare bytewise, as SQLite's
    // BINARY collation does).
    auto after() const {
        return [this](const Candidate& a, const Candidate& b) {
            if (a.timestamp != b.timestamp) {
                return a.timestamp < b.timestamp;
            }
            if (a.message_id != b.message_id) {
                return a.message_id < b.message_id;
            }
            if (const int c =
                    text(a.channel_at, a.channel_size).compare(text(b.channel_at, b.channel_size));
                c != 0) {
                return c > 0;
            }
            if (a.channel_type != b.channel_type) {
                return a.channel_type > b.channel_type;
            }
            return text(a.key_at, a.key_size) > text(b.key_at, b.key_size);
        };
    }

  public:
    static std::optional<CandidateOrder> read(Database& database,
                                              std::optional<ChannelKey> channel) {
        CandidateOrder order;
        {
            auto statement = candidates(database, channel, false);
            if (!statement) {
                return std::nullopt;
            }
            while (statement->step() == SQLITE_ROW) {
                if (!order.add(*statement)) {
                    order.sorted_ = candidates(database, channel, true);
                    if (!order.sorted_) {
                        return std::nullopt;
                    }
                    order.heap_.clear();
                    order.texts_.clear();
                    return order;
                }
            }
            if (!statement->done()) {
                return std::nullopt;
            }
        }
        std::ranges::make_heap(order.heap_, order.after());
        return order;
    }

    // The next row id; nothing at the end; false on failure.
    bool next(std::optional<std::int64_t>& row_id) {
        row_id.reset();
        if (sorted_) {
            if (sorted_->step() == SQLITE_ROW) {
                row_id = sorted_->column_int64(0);
                return true;
            }
            return sorted_->done();
        }
        if (!heap_.empty()) {
            std::ranges::pop_heap(heap_, after());
            row_id = heap_.back().row_id;
            heap_.pop_back();
        }
        return true;
    }

  private:
    static std::optional<Statement> candidates(Database& database,
                                               std::optional<ChannelKey> channel, bool sorted) {
        std::string sql(kCandidates);
        sql += channel ? kInChannel : kInEveryChannel;
        if (sorted) {
            sql += kSqlOrder;
        }
        auto statement = Statement::prepare(database, sql);
        if (!statement || (channel && !bind_channel(*statement, *channel))) {
            return std::nullopt;
        }
        return statement;
    }

    // False when the row's keys are not of the schema's types, which this order cannot compare
    // as SQLite does (or the texts outgrow the arena's offsets).
    bool add(const Statement& row) {
        if (row.column_type(1) != SQLITE_INTEGER || row.column_type(2) != SQLITE_INTEGER ||
            row.column_type(3) != SQLITE_TEXT || row.column_type(4) != SQLITE_INTEGER ||
            row.column_type(5) != SQLITE_TEXT) {
            return false;
        }
        const auto channel = row.column_blob_in_place(3);
        const auto key = row.column_blob_in_place(5);
        const std::size_t at = texts_.size();
        if (at + channel.size() + key.size() > std::numeric_limits<std::uint32_t>::max()) {
            return false;
        }
        heap_.push_back({row.column_int64(1), row.column_int64(2), row.column_int64(4),
                         row.column_int64(0), static_cast<std::uint32_t>(at),
                         static_cast<std::uint32_t>(channel.size()),
                         static_cast<std::uint32_t>(at + channel.size()),
                         static_cast<std::uint32_t>(key.size())});
        texts_.append(channel.begin(), channel.end());
        texts_.append(key.begin(), key.end());
        return true;
    }

    std::vector<Candidate> heap_;
    std::string texts_;
    std::optional<Statement> sorted_;
};

// Whether a candidate's text holds the query, with its statements prepared once per search.
class Matcher {
  public:
    Matcher(Database& database, std::string_view query)
        : database_(database), query_(query), lowered_(lower_ascii(query)) {}

    // Nothing on failure, also for a stored value that does not open.
    std::optional<bool> holds(std::int64_t row_id) {
        if (!use(searched_, kSearched) || !searched_->bind_int64(1, row_id) ||
            searched_->step() != SQLITE_ROW) {
            return std::nullopt;
        }
        const int type = searched_->column_type(0);
        const auto stored = searched_->column_blob_in_place(0);
        const OpenedContent opened = open_content(database_.protection(), type, stored, clear_);
        switch (opened.kind) {
            case OpenedContent::Kind::failed:
                return std::nullopt;
            case OpenedContent::Kind::opened:
                if (const auto match = body_holds(opened.clear, lowered_);
                    match != TextMatch::undecided) {
                    return match == TextMatch::yes;
                }
                return judge([&](Statement& judge) {
                    return judge.bind_text(
                        1, std::string_view(reinterpret_cast<const char*>(opened.clear.data()),
                                            opened.clear.size()));
                });
            case OpenedContent::Kind::as_stored:
                break;
        }
        if (type == SQLITE_TEXT) {
            const std::span<std::uint8_t> copy = clear_.take(stored.size());
            std::ranges::copy(stored, copy.begin());
            if (const auto match = body_holds(copy, lowered_); match != TextMatch::undecided) {
                return match == TextMatch::yes;
            }
        }
        return judge([&](Statement& judge) { return judge.bind_column(1, *searched_, 0); });
    }

  private:
    // The statement, prepared on first use and reset for every further one.
    bool use(std::optional<Statement>& slot, std::string_view sql) {
        if (slot) {
            slot->reset();
            return true;
        }
        slot = Statement::prepare(database_, sql);
        return slot.has_value();
    }

    template <class Bind>
    std::optional<bool> judge(Bind bind) {
        if (!use(judge_, kJudge) || !bind(*judge_) || !judge_->bind_text(2, query_)) {
            return std::nullopt;
        }
        const int result = judge_->step();
        if (result != SQLITE_ROW && !judge_->done()) {
            return std::nullopt;
        }
        return result == SQLITE_ROW;
    }

    Database& database_;
    std::string_view query_;
    std::string lowered_;
    ClearBytes clear_;
    std::optional<Statement> searched_;
    std::optional<Statement> judge_;
};

// The page's rows read whole, in the page's order.
std::optional<std::vector<MessageRecord>> read_rows(Database& database,
                                                    const std::vector<std::int64_t>& row_ids) {
    std::vector<MessageRecord> rows;
    if (row_ids.empty()) {
        return rows;
    }
    std::string sql("SELECT ");
    sql += kMessageColumns;
    sql += " FROM messages m WHERE m.rowid = ?1";
    auto statement = Statement::prepare(database, sql);
    if (!statement) {
        return std::nullopt;
    }
    for (const std::int64_t row_id : row_ids) {
        statement->reset();
        if (!statement->bind_int64(1, row_id) || statement->step() != SQLITE_ROW) {
            return std::nullopt;
        }
        rows.push_back(read_message(*statement));
    }
    return rows;
}

std::optional<std::vector<MessageRecord>> search_snapshot(Database& database,
                                                          std::optional<ChannelKey> channel,
                                                          std::string_view query,
                                                          std::int32_t limit, std::int32_t offset) {
    // As SQL's LIMIT and OFFSET: a negative limit takes every row, a negative offset skips none.
    const std::int64_t skip = std::max(offset, 0);
    const std::int64_t wanted = limit < 0 ? std::numeric_limits<std::int64_t>::max() : skip + limit;
    std::vector<std::int64_t> page;
    if (limit == 0) {
        return read_rows(database, page);
    }
    auto order = CandidateOrder::read(database, channel);
    if (!order) {
        return std::nullopt;
    }
    Matcher matcher(database, query);
    for (std::int64_t found = 0; found < wanted;) {
        std::optional<std::int64_t> row_id;
        if (!order->next(row_id)) {
            return std::nullopt;
        }
        if (!row_id) {
            break;
        }
        const auto hit = matcher.holds(*row_id);
        if (!hit) {
            return std::nullopt;
        }
        if (*hit && found++ >= skip) {
            page.push_back(*row_id);
        }
    }
    return read_rows(database, page);
}

}  // namespace

std::optional<std::vector<MessageRecord>> search_messages(Database& database,
                                                          std::optional<ChannelKey> channel,
                                                          std::string_view query,
                                                          std::int32_t limit, std::int32_t offset) {
    Savepoint snapshot(database, "message_search");
    if (!snapshot.active()) {
        return std::nullopt;
    }
    auto rows = search_snapshot(database, channel, query, limit, offset);
    if (!snapshot.release()) {
        return std::nullopt;
    }
    return rows;
}

}  // namespace qv::im::store
