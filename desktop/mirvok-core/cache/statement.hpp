// A prepared statement of a cache connection. It belongs to the connection that prepared it and
// never outlives it. A statement taken from the connection's statement cache goes back to it when
// it is dropped, reset and with its bindings cleared; any other statement is finalised.
// Binding checks the number of values against the statement's parameters (positional only);
// texts and blobs are copied by SQLite, so the values need not outlive the call.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

#include "mirvok-core/cache/error.hpp"
#include "mirvok-core/cache/row.hpp"
#include "mirvok-core/cache/value.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core::cache {

class StatementCache;

class Statement {
  public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Resets the statement, clears earlier bindings and binds `values` as ?1, ?2, ...
    expected<void, Error> bind(std::span<const Value> values);
    expected<void, Error> bind(std::initializer_list<Value> values) {
        return bind(std::span<const Value>(values.begin(), values.size()));
    }
    // One step: true when a row is ready (read it with `row`), false when the statement is done.
    expected<bool, Error> step();
    Row row() const { return Row(stmt_); }
    // Binds, runs to the end and resets; a row coming back is an error. Gives the rows changed.
    expected<std::int64_t, Error> execute(std::span<const Value> values);
    expected<std::int64_t, Error> execute(std::initializer_list<Value> values) {
        return execute(std::span<const Value>(values.begin(), values.size()));
    }
    // Ends the current run, so that the statement holds no lock; bindings stay.
    void reset();

    sqlite3_stmt* handle() const { return stmt_; }

  private:
    friend class Connection;
    Statement(sqlite3_stmt* stmt, StatementCache* home, std::string sql)
        : stmt_(stmt), home_(home), sql_(std::move(sql)) {}
    Error last_error(int code) const;
    void release();

    sqlite3_stmt* stmt_ = nullptr;
    StatementCache* home_ = nullptr;  // the cache it goes back to, none for a one-off statement
    std::string sql_;
};

// Runs `statement` with `values` and hands its first row to `reader` (a callable taking a Row and
// returning expected<T, Error>); no row is an error of kind no rows. Further rows are not read.
template <class Reader>
auto query_row(Statement& statement, std::span<const Value> values, Reader&& reader)
    -> std::invoke_result_t<Reader, const Row&> {
    if (auto bound = statement.bind(values); !bound) {
        return unexpected(std::move(bound.error()));
    }
    auto stepped = statement.step();
    if (!stepped) {
        statement.reset();
        return unexpected(std::move(stepped.error()));
    }
    if (!*stepped) {
        statement.reset();
        return unexpected(Error::no_rows());
    }
    auto result = std::forward<Reader>(reader)(statement.row());
    statement.reset();
    return result;
}

template <class Reader>
auto query_row(Statement& statement, std::initializer_list<Value> values, Reader&& reader) {
    return query_row(statement, std::span<const Value>(values.begin(), values.size()),
                     std::forward<Reader>(reader));
}

}  // namespace mirvok::core::cache
