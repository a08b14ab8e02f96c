#include "mirvok-core/cache/kept_account_store.hpp"

#include <sys/stat.h>

#include <utility>

#include "mirvok-core/cache/account_store.hpp"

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
    const auto path = account_store_file(cache);
    const bool located = path && *path;
    if (located && store_ && identity_ && path_ == **path && identity_of(path_) == identity_) {
        return &*store_;
    }
    store_.reset();
    identity_.reset();
    path_.clear();
    auto opened = open_account_sdk_store(cache);
    if (!opened) {
        return unexpected(std::move(opened.error()));
    }
    store_.emplace(std::move(*opened));
    if (located) {
        path_ = **path;
        identity_ = identity_of(path_);
    }
    return &*store_;
}

}  // namespace mirvok::core
