// One prepared statement. When the object goes, the statement is reset, its bindings cleared and
// it is kept by its database handle for the next `prepare` of the same text (up to 128 texts and
// 4 idle statements of each); a statement of a closed handle, or beyond those limits, is
// finalized. The cache belongs to one handle, used by one thread at a time like the handle.
// Texts are bound with their length and copied by SQLite; blobs are bound in place. A step that
// yields a row clears `done`; SQLITE_DONE sets it; any other result leaves it clear, so a write
// succeeded exactly when `done` is set after its step. A NULL text column reads as an empty text.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qv::im::store {

class Database;

// A handle's idle prepared statements, by SQL text. `close` finalizes them, and every statement
// handed back afterwards is finalized too.
class StatementCache {
  public:
    inline static constexpr std::size_t kMaxTexts = 128;
    inline static constexpr std::size_t kMaxIdlePerText = 4;

    StatementCache() = default;
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;
    ~StatementCache() { close(); }

    // An idle statement of `sql` and the key to give it back under (null when not kept).
    std::pair<sqlite3_stmt*, const std::string*> take(std::string_view sql);
    void give_back(const std::string* key, sqlite3_stmt* stmt);
    void close();

  private:
    // Looked up by the caller's text without a copy.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    bool open_ = true;
    std::unordered_map<std::string, std::vector<sqlite3_stmt*>, TextHash, std::equal_to<>> idle_;
};

class Statement {
  public:
    // Nothing when the text does not compile or the database is closed.
    static std::optional<Statement> prepare(const Database& database, std::string_view sql);

    bool bind_int(int index, std::int32_t value);
    bool bind_int64(int index, std::int64_t value);
    bool bind_text(int index, std::string_view value);
    // Binds a copy of the value in a column of another statement's current row.
    bool bind_column(int index, const Statement& from, int column);
    // Binds the caller's bytes without a copy; they must stay valid until the statement goes.
    bool bind_blob_in_place(int index, std::span<const std::uint8_t> value);

    // Runs one step and returns SQLite's result code.
    int step();
    bool done() const { return done_; }
    // Steps once and reports whether that completed the statement (a write's success).
    bool run() {
        step();
        return done_;
    }
    int last_result() const { return last_result_; }
    // Resets for another run and clears the bindings.
    void reset();

    std::int32_t column_int(int index) const;
    std::int64_t column_int64(int index) const;
    std::string column_text(int index) const;
    // The column's bytes where SQLite holds them, valid until the next step, reset or finalize.
    std::span<const std::uint8_t> column_blob_in_place(int index) const;
    bool column_is_null(int index) const;
    // SQLite's type code of the column (SQLITE_TEXT, SQLITE_BLOB, ...).
    int column_type(int index) const;

  private:
    struct Release {
        std::shared_ptr<StatementCache> cache;
        const std::string* key = nullptr;
        void operator()(sqlite3_stmt* stmt) const;
    };
    Statement(sqlite3_stmt* stmt, Release release) : stmt_(stmt, std::move(release)) {}

    std::unique_ptr<sqlite3_stmt, Release> stmt_;
    int last_result_ = SQLITE_OK;
    bool done_ = false;
};

}  // namespace qv::im::store
