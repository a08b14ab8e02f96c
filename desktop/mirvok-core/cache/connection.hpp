// One SQLite connection of the cache with its statement cache, used by one thread at a time.
//
// Only ":memory:" and absolute paths are opened, never as URI file names: Debian's SQLite reads
// any name that begins with "file:" as a URI whatever the open flags say, and an absolute path
// cannot begin so. Any other name fails as a file that cannot be opened does. The connection runs
// in multi-thread mode (no mutex of its own) with extended result codes. Dropping it finalises
// the kept statements, then closes it.
//
// The operations below are the cache's statement layer: `execute` prepares afresh and runs one
// statement, `prepare` gives one statement, `prepare_cached` takes it from and gives it back to
// the statement cache, `execute_batch` runs several statements in text order.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "mirvok-core/cache/error.hpp"
#include "mirvok-core/cache/statement.hpp"
#include "mirvok-core/cache/statement_cache.hpp"
#include "mirvok-core/cache/value.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core::cache {

enum class OpenMode {
    create,         // read and write, created when missing
    existing_only,  // read and write, fails when missing
};

class Connection {
  public:
    static expected<Connection, Error> open(std::string_view path, OpenMode mode);

    Connection(Connection&& other) noexcept
        : db_(std::exchange(other.db_, nullptr)), statements_(std::move(other.statements_)) {}
    Connection& operator=(Connection&&) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    expected<void, Error> set_busy_timeout(std::chrono::milliseconds timeout);

    sqlite3* handle() const { return db_; }
    StatementCache& statements() { return *statements_; }
    // True while a transaction is open.
    bool in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

    // The connection's last error as a cache error.
    Error last_error(int code) const;

    // Exactly one statement; `cached`: taken from the statement cache when kept there, and given
    // back to it when dropped.
    expected<Statement, Error> prepare_one(std::string_view sql, bool cached);

  private:
    explicit Connection(sqlite3* db) : db_(db), statements_(std::make_unique<StatementCache>()) {}
    void close();

    sqlite3* db_ = nullptr;
    std::unique_ptr<StatementCache> statements_;
};

expected<std::int64_t, Error> execute(Connection& db, std::string_view sql,
                                      std::span<const Value> values);
inline expected<std::int64_t, Error> execute(Connection& db, std::string_view sql,
                                             std::initializer_list<Value> values = {}) {
    return execute(db, sql, std::span<const Value>(values.begin(), values.size()));
}
expected<Statement, Error> prepare(Connection& db, std::string_view sql);
expected<Statement, Error> prepare_cached(Connection& db, std::string_view sql);
expected<void, Error> execute_batch(Connection& db, std::string_view sql);

}  // namespace mirvok::core::cache
