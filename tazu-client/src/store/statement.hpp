// One prepared statement, finalized when the object goes. Every operation prepares its statements
// anew and drops them before it returns; nothing is cached between calls.
// Texts are bound with their length and copied by SQLite; blobs are bound in place. A step that
// yields a row clears `done`; SQLITE_DONE sets it; any other result leaves it clear, so a write
// succeeded exactly when `done` is set after its step. A NULL text column reads as an empty text.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qv::im::store {

class Database;

class Statement {
  public:
    // Nothing when the text does not compile or the database is closed.
    static std::optional<Statement> prepare(const Database& database, std::string_view sql);

    bool bind_int(int index, std::int32_t value);
    bool bind_int64(int index, std::int64_t value);
    bool bind_text(int index, std::string_view value);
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

  private:
    struct Finalize {
        void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
    };
    explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}

    std::unique_ptr<sqlite3_stmt, Finalize> stmt_;
    int last_result_ = SQLITE_OK;
    bool done_ = false;
};

}  // namespace qv::im::store
