#include "store/database.hpp"

#include <string>

#include "platform/private_files.hpp"
#include "store/content_protection.hpp"
#include "store/migrations.hpp"
#include "store/statement.hpp"

namespace qv::im::store {
namespace {

OpenError open_error_of(int rc) {
    switch (rc & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return OpenError::busy;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return OpenError::corrupt;
        case SQLITE_CANTOPEN:
            return OpenError::cannot_open;
        default:
            return OpenError::other;
    }
}

// SQLite here reads names beginning with "file:" as URIs, whatever the open flags say; a relative
// path read from the current folder ("./") never does.
std::string file_name_for_sqlite(std::string_view path) {
    if (path.empty() || path == ":memory:" || path.front() == '/') {
        return std::string(path);
    }
    return "./" + std::string(path);
}

}  // namespace

mirvok::expected<void, OpenError> Database::open(std::string_view path, bool protect) {
    close();
    const std::string file = file_name_for_sqlite(path);
    // Created by hand with its mode, as SQLite would create it with the umask's.
    if (!file.empty() && file != ":memory:" && mirvok::platform::make_private_database(file)) {
        return mirvok::unexpected(OpenError::cannot_open);
    }
    sqlite3* raw = nullptr;
    // A handle is used by one thread at a time, so its connection takes no lock of its own on
    // every call (a search makes several calls per row).
    const int rc =
        sqlite3_open_v2(file.c_str(), &raw,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    connection_.reset(raw);
    if (rc != SQLITE_OK) {
        close();
        return mirvok::unexpected(open_error_of(rc));
    }
    // The wait comes first: switching a new file to the write-ahead log needs it to itself, and
    // a switch that met another opener's lock without waiting left the file in rollback mode.
    sqlite3_busy_timeout(raw, 3000);
    // An in-memory database keeps its own journal mode, so neither result matters.
    exec("PRAGMA foreign_keys = ON;");
    exec("PRAGMA journal_mode = WAL;");

    if (!migrate(*this)) {
        close();
        return mirvok::unexpected(OpenError::schema_upgrade_failed);
    }
    if (!fix_protection_mode(protect)) {
        close();
        return mirvok::unexpected(OpenError::other);
    }
    if (protect) {
        auto protection = mirvok::platform::DataProtection::for_current_user();
        if (!protection) {
            close();
            return mirvok::unexpected(OpenError::other);
        }
        protection_ = std::make_unique<mirvok::platform::DataProtection>(std::move(*protection));
    }
    if (!register_content_functions(raw, protection_.get(), &sealed_texts_)) {
        close();
        return mirvok::unexpected(OpenError::other);
    }
    return {};
}

void Database::close() {
    // Statements still out are finalized when they come back.
    statements_->close();
    statements_ = std::make_shared<StatementCache>();
    sealed_texts_ = nullptr;
    connection_.reset();
    protection_.reset();
}

bool Database::exec(const char* sql) const {
    return connection_ &&
           sqlite3_exec(connection_.get(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The first open of a new or empty store records its mode; a store that already holds messages
// or conversations but never recorded one (it predates the setting) can only become plain.
bool Database::fix_protection_mode(bool protect) const {
    auto insert = Statement::prepare(*this,
                                     "INSERT INTO storage_settings (id, protect_content) "
                                     "SELECT 1, ?1 WHERE NOT EXISTS "
                                     "(SELECT 1 FROM storage_settings WHERE id = 1) "
                                     "AND (?1 = 0 OR (NOT EXISTS (SELECT 1 FROM messages) "
                                     "AND NOT EXISTS (SELECT 1 FROM conversations)));");
    if (!insert || !insert->bind_int(1, protect ? 1 : 0)) {
        return false;
    }
    insert->step();
    if (!insert->done()) {
        return false;
    }
    auto read =
        Statement::prepare(*this, "SELECT protect_content FROM storage_settings WHERE id = 1;");
    return read && read->step() == SQLITE_ROW && !read->column_is_null(0) &&
           read->column_int64(0) == (protect ? 1 : 0);
}

}  // namespace qv::im::store
