/*
 * Takes a path to a ready CacheDb through a chain of steps, each of which ends the opening when it
 * fails. open_database settles the directory and hands over to open_database_at, which does the
 * rest. The order matters: file modes are set before SQLite opens the file, the lock wait before
 * the schema work, and old rows are copied only once the schema is complete.
 */
#include "mirvok-core/cache/database.hpp"

#include <filesystem>
#include <system_error>
#include <utility>

#include "mirvok-core/cache/legacy_copy.hpp"
#include "mirvok-core/cache/schema.hpp"
#include "mirvok/data_directory.hpp"
#include "platform/private_files.hpp"

namespace mirvok::core::cache {
namespace {

namespace fs = std::filesystem;

// The file's directory when the path names a file; nothing for ":memory:".
std::optional<fs::path> file_directory(const std::string& path) {
    // ":memory:" ends here too, which makes the opening skip both the file preparation and the
    // search for an old cache.
    if (path.empty() || path.front() != '/') {
        return std::nullopt;
    }
    return fs::path(path).parent_path();
}

}  // namespace

expected<CacheDb, std::string> open_database(std::string server, std::string account,
                                             const LockWaits& waits) {
    const std::optional<fs::path> directory = data_directory();
    if (!directory) {
        return unexpected(std::string(kNoDataDirectoryText));
    }
    if (const std::error_code ec = platform::make_private_folder(*directory)) {
        return unexpected(ec.message());
    }
    return open_database_at(*directory / kCacheFileName, std::move(server), std::move(account),
                            waits);
}

expected<CacheDb, std::string> open_database_at(const std::string& path, std::string server,
                                                std::string account, const LockWaits& waits) {
    const std::optional<fs::path> directory = file_directory(path);
    // Created by hand with its mode, as SQLite would create it with the umask's; a name SQLite
    // would not open either fails as it would.
    if (directory &&
        (path.find('\0') != std::string::npos || platform::make_private_database(path))) {
        return unexpected(std::string(sqlite3_errstr(SQLITE_CANTOPEN)));
    }
    auto connection = Connection::open(path, OpenMode::create);
    if (!connection) {
        return unexpected(sqlite_error_text(std::move(connection.error())));
    }
    // Without this, a lock held by another connection would fail the schema steps at once instead
    // of after the wait.
    if (auto step = connection->set_busy_timeout(waits.cache); !step) {
        return unexpected(sqlite_error_text(std::move(step.error())));
    }
    if (auto step = create_schema(*connection, waits.cache); !step) {
        return unexpected(sqlite_error_text(std::move(step.error())));
    }
    if (auto step = migrate_columns(*connection); !step) {
        return unexpected(sqlite_error_text(std::move(step.error())));
    }
    // `connection` is empty from here on; later steps must use db.connection.
    CacheDb db{std::move(server), std::move(account), std::move(*connection), false};

    if (!directory) {
        return db;
    }
    const fs::path legacy = *directory / kLegacyCacheFileName;
    std::error_code ec;
    const bool present = fs::exists(legacy, ec);
    // A missing file sets no error, so this means the check itself failed. The opening then fails
    // instead of passing over an old cache that may be there.
    if (ec) {
        return unexpected(ec.message());
    }
    if (!present) {
        return db;
    }
    // The old version left it, and the logs it gets now, readable by everyone.
    if (const std::error_code tightened = platform::make_private_database(legacy)) {
        return unexpected(tightened.message());
    }
    auto busy = copy_legacy_cache(db.connection, legacy, db.server, db.account, waits.legacy);
    if (!busy) {
        return unexpected(legacy_cache_migration_error(std::move(busy.error())));
    }
    // A busy log is a result, not an error: the opening succeeds and the caller can read the flag.
    db.legacy_wal_busy = *busy;
    return db;
}

}  // namespace mirvok::core::cache
