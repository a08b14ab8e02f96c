// The account store a thread keeps open for its life, so that its reads do not load the store
// library, open the file and read its schema on every call.
//
// `thread_account_store` gives the calling thread's store of the cache's account: the one the
// thread holds while that is still the file at the account's store path, else one opened by
// `open_account_sdk_store` (with its checks and failure texts) and held from then on. A file that
// was removed or replaced since is opened afresh; the held store, holding its file open, keeps
// that file's identity from being reused. The store belongs to the thread and closes when the
// thread ends; the pointer is valid on that thread until its next call.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <utility>

#include "mirvok-core/cache/account_store.hpp"
#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/sdk_store.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

namespace thread_store_detail {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

inline std::optional<FileIdentity> file_identity(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return FileIdentity{status.st_dev, status.st_ino};
}

struct HeldStore {
    std::string path;
    std::optional<FileIdentity> identity;
    std::optional<SdkStore> store;
};

}  // namespace thread_store_detail

inline expected<SdkStore*, std::string> thread_account_store(cache::CacheDb& cache) {
    using namespace thread_store_detail;
    thread_local HeldStore held;
    const auto path = account_store_file(cache);
    const bool known = path && *path;
    if (known && held.store && held.identity && held.path == **path &&
        file_identity(held.path) == held.identity) {
        return &*held.store;
    }
    held = HeldStore{};
    auto opened = open_account_sdk_store(cache);
    if (!opened) {
        return unexpected(std::move(opened.error()));
    }
    held.store.emplace(std::move(*opened));
    if (known) {
        held.path = **path;
        held.identity = file_identity(held.path);
    }
    return &*held.store;
}

}  // namespace mirvok::core
