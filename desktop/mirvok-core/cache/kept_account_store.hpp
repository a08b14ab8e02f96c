// The account store one thread keeps open for its life, so that its history pages do not load
// the store library, open the file and read its schema on every call.
//
// `account` gives the store of the cache's account: the one held while that is still the file at
// the account's store path, else one opened by `open_account_sdk_store` (with its checks and
// failure texts) and held from then on. A file removed or replaced since is let go and opened
// afresh, so a removed store fails as a fresh opening does; the held store, holding its file
// open, keeps that file's identity from being reused. The object belongs to the body of one
// thread (a local or a member of its state), never to a thread-local, so that the store closes
// before the thread reports its end; the pointer is valid until the next call.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/sdk_store.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

class KeptAccountStore {
  public:
    expected<SdkStore*, std::string> account(cache::CacheDb& cache);

  private:
    struct FileIdentity {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const FileIdentity&) const = default;
    };
    static std::optional<FileIdentity> identity_of(const std::string& path);

    std::string path_;
    // What `path_` was derived from: the cache's server, account and file.
    std::string server_;
    std::string account_;
    std::string cache_file_;
    std::optional<FileIdentity> identity_;
    std::optional<SdkStore> store_;
};

}  // namespace mirvok::core
