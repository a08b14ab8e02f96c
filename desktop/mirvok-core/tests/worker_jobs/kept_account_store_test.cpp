// The account store a thread keeps open: it sees what other connections wrote, and a removed
// file is let go (a new file at the path is read, and a missing handed-over file fails as a
// fresh opening does).
#include <gtest/gtest.h>

#include <filesystem>

#include "mirvok-core/cache/kept_account_store.hpp"
#include "store_jobs_test_support.hpp"

namespace mirvok::core {
namespace {

using sdk_migration::test::kP1;

class KeptAccountStoreTest : public store_jobs_test::StoreJobsTest {
  protected:
    std::uint64_t cursor() {
        auto store = kept.account(db());
        if (!store) {
            ADD_FAILURE() << store.error();
            return 0;
        }
        auto read = (*store)->reaction_sync_cursor(kP1);
        EXPECT_TRUE(read) << read.error();
        return read ? *read : 0;
    }
    void set_cursor(std::uint64_t value) {
        auto store = kept.account(db());
        ASSERT_TRUE(store) << store.error();
        ASSERT_TRUE((*store)->merge_synced_reactions(kP1, {}, value));
    }
    // The file and the journal files beside it, as a removal of the account's data leaves them.
    void remove_store_files() {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::filesystem::remove(store_path() + suffix);
        }
    }

    KeptAccountStore kept;
};

// The kept store holds no reading open between calls.
TEST_F(KeptAccountStoreTest, AKeptStoreSeesWritesOfOtherConnections) {
    import();
    set_cursor(20);
    ASSERT_EQ(cursor(), 20u);
    ASSERT_TRUE(local.sdk_store->merge_synced_reactions(kP1, {}, 31));
    EXPECT_EQ(cursor(), 31u);
}

// A new file at the path knows no cursor; the removed one still held open does.
TEST_F(KeptAccountStoreTest, AReplacedFileIsOpenedAfresh) {
    set_cursor(20);
    ASSERT_EQ(cursor(), 20u);
    remove_store_files();
    ASSERT_TRUE(SdkStore::load(store_path()));
    EXPECT_EQ(cursor(), 0u);
}

TEST_F(KeptAccountStoreTest, AMissingHandedOverFileFailsAsAFreshOpening) {
    import();
    set_cursor(20);
    ASSERT_EQ(cursor(), 20u);
    remove_store_files();
    auto missing = kept.account(db());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "已交接的 SDK 待发库缺失");
}

}  // namespace
}  // namespace mirvok::core
