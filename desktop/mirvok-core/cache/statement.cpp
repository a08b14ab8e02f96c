/*
 * Owns one SQLite statement handle and takes it through its runs: bind, then step until it gives
 * false, then reset, with execute doing all of it for statements that return no rows. A null stmt_
 * marks an object that owns nothing, which is how a moved-from statement avoids releasing the
 * handle twice.
 */
#include "mirvok-core/cache/statement.hpp"

#include <variant>

#include "mirvok-core/cache/statement_cache.hpp"

namespace mirvok::core::cache {

Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)),
      home_(std::exchange(other.home_, nullptr)),
      sql_(std::move(other.sql_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        // The handle held so far goes first, or it would leak. Without the self check this would
        // give away the very handle about to be taken.
        release();
        stmt_ = std::exchange(other.stmt_, nullptr);
        home_ = std::exchange(other.home_, nullptr);
        sql_ = std::move(other.sql_);
    }
    return *this;
}

Statement::~Statement() {
    release();
}

void Statement::release() {
    if (stmt_ == nullptr) {
        return;
    }
    if (home_ != nullptr) {
        home_->give_back(std::move(sql_), stmt_);
    } else {
        sqlite3_finalize(stmt_);
    }
    stmt_ = nullptr;
}

// The message belongs to the connection and later calls replace it, so this has to run right after
// the call that failed.
Error Statement::last_error(int code) const {
    sqlite3* db = sqlite3_db_handle(stmt_);
    // Statements of a connection with extended codes on report the extended code.
    return Error::sqlite(code, sqlite3_errmsg(db));
}

expected<void, Error> Statement::bind(std::span<const Value> values) {
    // SQLite refuses to bind while a run is unfinished. A wrong value count is found only
    // afterwards, so even then the earlier run and bindings are gone.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    // This is the highest parameter number, not the number of uses: `a=?1 OR b=?1` needs one
    // value.
    const int needed = sqlite3_bind_parameter_count(stmt_);
    if (static_cast<std::size_t>(needed) != values.size()) {
        return unexpected(Error::parameter_count(static_cast<int>(values.size()), needed));
    }
    for (int i = 0; i < needed; ++i) {
        const int at = i + 1;
        const int rc = std::visit(
            [&](const auto& v) -> int {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::monostate>) {
                    return sqlite3_bind_null(stmt_, at);
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    return sqlite3_bind_int64(stmt_, at, v);
                } else if constexpr (std::is_same_v<T, double>) {
                    return sqlite3_bind_double(stmt_, at, v);
                } else if constexpr (std::is_same_v<T, std::string_view>) {
                    return sqlite3_bind_text64(stmt_, at, v.data(), v.size(), SQLITE_TRANSIENT,
                                               SQLITE_UTF8);
                } else {
                    // An empty span may carry a null pointer, which SQLite would bind as NULL.
                    static const std::uint8_t kNothing = 0;
                    const void* data = v.bytes.empty() ? &kNothing : v.bytes.data();
                    return sqlite3_bind_blob64(stmt_, at, data, v.bytes.size(), SQLITE_TRANSIENT);
                }
            },
            values[static_cast<std::size_t>(i)].storage());
        if (rc != SQLITE_OK) {
            return unexpected(last_error(rc));
        }
    }
    return {};
}

// No outcome resets the statement; that is left to the caller.
expected<bool, Error> Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    return unexpected(last_error(rc));
}

expected<std::int64_t, Error> Statement::execute(std::span<const Value> values) {
    if (auto bound = bind(values); !bound) {
        return unexpected(std::move(bound.error()));
    }
    auto stepped = step();
    if (!stepped) {
        reset();
        return unexpected(std::move(stepped.error()));
    }
    // Resetting before the row check ends the run in both cases.
    reset();
    if (*stepped) {
        return unexpected(Error::returned_row());
    }
    // Rows changed by triggers are not counted, and a statement other than INSERT, UPDATE or
    // DELETE leaves the connection's previous count in place.
    return static_cast<std::int64_t>(sqlite3_changes64(sqlite3_db_handle(stmt_)));
}

void Statement::reset() {
    // The code returned here repeats the last step's error, which step has already reported.
    sqlite3_reset(stmt_);
}

}  // namespace mirvok::core::cache
