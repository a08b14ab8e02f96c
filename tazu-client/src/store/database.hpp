// The store's one SQLite connection.
// `open` opens or creates the file (read-write, never as a URI: a relative path is read from the
// current folder, ":memory:" is a private in-memory database; a file and its logs are only the
// user's, 0600, see platform/private_files.hpp), turns foreign keys and the
// write-ahead log on, waits up to 3000 ms for locks, brings the schema to the current version,
// fixes or checks the protection mode recorded in `storage_settings`, and registers the four
// direct-only content functions (sealing only in protected mode). Any failure leaves the object
// closed. The handle keeps its prepared statements for reuse (see statement.hpp) until it closes.
// SQLite's error texts never leave this layer. The connection is used by one thread at a time,
// as the handle is, and takes no lock of its own.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string_view>

#include "platform/data_protection.hpp"
#include "std_compat/expected.hpp"
#include "store/content_protection.hpp"
#include "store/statement.hpp"

namespace qv::im::store {

enum class OpenError {
    cannot_open,            // SQLITE_CANTOPEN
    corrupt,                // SQLITE_CORRUPT or SQLITE_NOTADB while opening
    schema_upgrade_failed,  // the version cannot be read or an upgrade step fails
    busy,                   // SQLITE_BUSY or SQLITE_LOCKED while opening
    other,                  // a protection mode that does not match, or any other failure
};

class Database {
  public:
    Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database() { statements_->close(); }

    mirvok::expected<void, OpenError> open(std::string_view path, bool protect);
    void close();

    // Runs SQL text as a whole; true when every statement in it succeeded.
    bool exec(const char* sql) const;
    sqlite3* handle() const { return connection_.get(); }
    // The idle prepared statements of the open connection.
    const std::shared_ptr<StatementCache>& statements() const { return statements_; }
    // The sealed values the connection opened once (null for a plain or closed store).
    SealedTexts* sealed_texts() const { return sealed_texts_; }
    // The key of a protected store (null for a plain or closed one).
    const mirvok::platform::DataProtection* protection() const { return protection_.get(); }

  private:
    struct Close {
        void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
    };
    bool fix_protection_mode(bool protect) const;

    // The content functions point at the key, so it goes after the connection (members are
    // destroyed in reverse order).
    std::unique_ptr<mirvok::platform::DataProtection> protection_;
    std::unique_ptr<sqlite3, Close> connection_;
    SealedTexts* sealed_texts_ = nullptr;  // owned by the connection
    // Finalized before the connection closes.
    std::shared_ptr<StatementCache> statements_ = std::make_shared<StatementCache>();
};

}  // namespace qv::im::store
