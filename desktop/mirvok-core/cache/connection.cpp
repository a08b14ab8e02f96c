/*
 * Opens SQLite connections and turns SQL text into statements. A path is screened by its name,
 * opened, and handed to a Connection that owns both the sqlite3 handle and the statement cache.
 * execute, prepare and prepare_cached all pass through prepare_one, which insists on a single
 * statement, while execute_batch works on the raw handle and walks a longer text piece by piece.
 * Failures come back as Error values that carry their own copy of SQLite's message.
 */
#include "mirvok-core/cache/connection.hpp"

#include <utility>

namespace mirvok::core::cache {
namespace {

// The NUL test matters because the name reaches SQLite as a C string: "/a\0b" would otherwise open
// "/a".
bool openable_name(std::string_view path) {
    return path == ":memory:" ||
           (!path.empty() && path.front() == '/' && path.find('\0') == std::string_view::npos);
}

// Whether the text after a statement holds nothing but white space, comments and semicolons.
bool only_trivia(std::string_view tail) {
    std::size_t i = 0;
    // For the tail " -- done\n;" the space, the comment up to its newline and the semicolon are
    // passed in turn, and the answer is true. A comment left open runs to the end and still counts
    // as trivia.
    while (i < tail.size()) {
        const char c = tail[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == ';') {
            ++i;
        } else if (tail.substr(i, 2) == "--") {
            const std::size_t end = tail.find('\n', i);
            i = end == std::string_view::npos ? tail.size() : end + 1;
        } else if (tail.substr(i, 2) == "/*") {
            const std::size_t end = tail.find("*/", i + 2);
            i = end == std::string_view::npos ? tail.size() : end + 2;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

expected<Connection, Error> Connection::open(std::string_view path, OpenMode mode) {
    if (!openable_name(path)) {
        return unexpected(Error::sqlite(SQLITE_CANTOPEN, sqlite3_errstr(SQLITE_CANTOPEN)));
    }
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE |
                      (mode == OpenMode::create ? SQLITE_OPEN_CREATE : 0);
    sqlite3* db = nullptr;
    const std::string name(path);
    const int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite may hand back a handle even when opening fails. Its message has to be copied
        // before the handle is closed, and the close is needed or the handle leaks.
        Error error = Error::sqlite(rc, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        return unexpected(std::move(error));
    }
    sqlite3_extended_result_codes(db, 1);
    return Connection(db);
}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        close();
        db_ = std::exchange(other.db_, nullptr);
        // The cache lives behind a unique_ptr, so its address stays the same when a connection
        // moves, and statements holding a pointer to it still find it.
        statements_ = std::move(other.statements_);
    }
    return *this;
}

Connection::~Connection() {
    close();
}

void Connection::close() {
    // A moved-from connection has neither cache nor handle, so both tests fail and its destructor
    // does nothing. Kept statements go first because sqlite3_close_v2 defers the real close while
    // a statement of the connection is alive.
    if (statements_) {
        statements_->clear();
    }
    if (db_ != nullptr) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

expected<void, Error> Connection::set_busy_timeout(std::chrono::milliseconds timeout) {
    const int rc = sqlite3_busy_timeout(db_, static_cast<int>(timeout.count()));
    if (rc != SQLITE_OK) {
        return unexpected(last_error(rc));
    }
    return {};
}

Error Connection::last_error(int code) const {
    return Error::sqlite(code, sqlite3_errmsg(db_));
}

expected<Statement, Error> Connection::prepare_one(std::string_view sql, bool cached) {
    if (cached) {
        // A hit skips both the compiling and the tail check below; a statement made here is tied
        // to the cache only after it has passed that check.
        if (StatementCache::Entry kept = statements_->take(sql); kept.stmt != nullptr) {
            return Statement(kept.stmt, statements_.get(), std::move(kept.sql));
        }
    }
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
    if (rc != SQLITE_OK) {
        return unexpected(last_error(rc));
    }
    if (stmt == nullptr) {
        return unexpected(Error::empty_statement());
    }
    const auto used = static_cast<std::size_t>(tail - sql.data());
    // SQLite compiles just the first statement and points `tail` behind it. For "SELECT 1; SELECT
    // 2" `used` is 9, the rest holds an S, and the call fails. No Statement owns `stmt` yet, so it
    // is finalised by hand.
    if (!only_trivia(sql.substr(used))) {
        sqlite3_finalize(stmt);
        return unexpected(Error::multiple_statements());
    }
    return Statement(stmt, cached ? statements_.get() : nullptr, cached ? std::string(sql) : "");
}

expected<std::int64_t, Error> execute(Connection& db, std::string_view sql,
                                      std::span<const Value> values) {
    auto statement = db.prepare_one(sql, false);
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    return statement->execute(values);
}

expected<Statement, Error> prepare(Connection& db, std::string_view sql) {
    return db.prepare_one(sql, false);
}

expected<Statement, Error> prepare_cached(Connection& db, std::string_view sql) {
    return db.prepare_one(sql, true);
}

expected<void, Error> execute_batch(Connection& db, std::string_view sql) {
    // Each statement is compiled after the ones before it have run, so it can use a table they
    // created. A failure stops the batch but undoes nothing; that is left to a transaction around
    // it.
    while (!sql.empty()) {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        int rc =
            sqlite3_prepare_v2(db.handle(), sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
        if (rc != SQLITE_OK) {
            return unexpected(db.last_error(rc));
        }
        // The text must shrink before the null test, or a comment would be prepared again forever.
        sql.remove_prefix(static_cast<std::size_t>(tail - sql.data()));
        if (stmt == nullptr) {
            continue;  // white space or a comment
        }
        do {
            rc = sqlite3_step(stmt);
        } while (rc == SQLITE_ROW);
        if (rc != SQLITE_DONE) {
            Error error = db.last_error(rc);  // before finalising, which may reset the message
            sqlite3_finalize(stmt);
            return unexpected(std::move(error));
        }
        sqlite3_finalize(stmt);
    }
    return {};
}

}  // namespace mirvok::core::cache
