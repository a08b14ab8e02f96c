/*
 * Hands out one open store for as long as the device and inode at its path match those noted at
 * opening, and otherwise opens another. A first test compares only the cache's file, server and
 * account; a second derives the path again.
 */
#include "mirvok-core/cache/kept_account_store.hpp"

#include <sys/stat.h>

#include <utility>

#include "mirvok-core/cache/account_store.hpp"
#include "mirvok-core/cache/file_name.hpp"

namespace mirvok::core {

std::optional<KeptAccountStore::FileIdentity> KeptAccountStore::identity_of(
    const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return FileIdentity{status.st_dev, status.st_ino};
}

expected<SdkStore*, std::string> KeptAccountStore::account(cache::CacheDb& cache) {
    // The store path follows from the server, the account and the cache's file alone, so it is
    // derived again only when one of them changed.
    const auto cache_file = cache::database_file_name(cache.connection);
    const bool same_source = cache_file && *cache_file == cache_file_ && cache.server == server_ &&
                             cache.account == account_;
    // identity_ must hold a value here: two failed lookups would compare equal and let a missing
    // file pass.
    if (same_source && store_ && identity_ && identity_of(path_) == identity_) {
        return &*store_;
    }
    const auto path = account_store_file(cache);
    const bool located = path && *path;
    if (located && store_ && identity_ && path_ == **path && identity_of(path_) == identity_) {
        return &*store_;
    }
    // Cleared before opening, so that a failed opening leaves nothing for the next call to match.
    store_.reset();
    identity_.reset();
    path_.clear();
    cache_file_.clear();
    auto opened = open_account_sdk_store(cache);
    if (!opened) {
        return unexpected(std::move(opened.error()));
    }
    store_.emplace(std::move(*opened));
    // Without a path or a cache file identity_ stays empty, and the next call opens afresh.
    if (located && cache_file) {
        path_ = **path;
        identity_ = identity_of(path_);
        cache_file_ = *cache_file;
        server_ = cache.server;
        account_ = cache.account;
    }
    return &*store_;
}

}  // namespace mirvok::core
