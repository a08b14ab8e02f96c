// The cache database "chat-dpapi.sqlite3" of the data directory and its opening.
//
// `open_database` locates the data directory ("无法定位用户数据目录" when there is none, before
// anything is touched), creates it with its parents (or tightens it) as a private folder and
// opens the cache file in it with `open_database_at`. That creates or tightens a file as a private
// database (0600 with its logs, see platform/private_files.hpp), opens a new connection at the
// given path (":memory:" or an absolute path; anything else fails as an unopenable file), sets
// the busy timeout, creates or upgrades the
// schema and, for a file whose directory holds the old unprotected cache "chat.sqlite3", copies
// the account's rows out of it (see legacy_copy.hpp). Every failure is returned as its display
// text and closes the connection; only failures of the copy carry the prefix "旧缓存迁移失败：".
//
// A `CacheDb` serves one (server, account); it belongs to the thread or job that opened it and
// is never shared.
#pragma once

#include <chrono>
#include <string>

#include "mirvok-core/cache/connection.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core::cache {

inline constexpr std::string_view kCacheFileName = "chat-dpapi.sqlite3";
inline constexpr std::string_view kLegacyCacheFileName = "chat.sqlite3";
inline constexpr std::string_view kNoDataDirectoryText = "无法定位用户数据目录";

struct CacheDb {
    std::string server;
    std::string account;
    Connection connection;
    // The copy of the old cache could not truncate the old file's log; the next opening retries.
    bool legacy_wal_busy = false;
};

// How long a connection waits for a lock held by another: the cache file and the old file.
// Tests shorten them.
struct LockWaits {
    std::chrono::milliseconds cache{2000};
    std::chrono::milliseconds legacy{5000};
};

expected<CacheDb, std::string> open_database(std::string server, std::string account,
                                             const LockWaits& waits = {});
expected<CacheDb, std::string> open_database_at(const std::string& path, std::string server,
                                                std::string account, const LockWaits& waits = {});

}  // namespace mirvok::core::cache
