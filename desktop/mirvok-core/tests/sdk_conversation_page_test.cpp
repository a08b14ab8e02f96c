// Conversation-sync pages applied to the real store of a real cache file, with their
// acknowledgements, and the store's pending unread clears.
#include <gtest/gtest.h>

#include "mirvok-core/cache/protected_column.hpp"
#include "mirvok-core/sdk_migration/conversation_page.hpp"
#include "mirvok-core/sdk_store_records.hpp"
#include "sdk_history_test_support.hpp"

namespace mirvok::core {
namespace {

using sdk_migration::test::kP1;
using sdk_migration::test::text_message;

// The second conversation, which the page's acknowledgement doesn't name.
const ConversationKey kP2{"p2", 1};

// Stands in for the store's page export and fails without touching anything, to drive the error
// path of the apply.
tazu_err refusing_page(tazu_store*, const tazu_snapshot_item*, const int64_t*, const int64_t*,
                       int32_t, const tazu_message*, int32_t, const char*, const char*, int64_t) {
    return TAZU_ERR_FAILED;
}

class ConversationPageTest : public sdk_migration::test::HistoryStoreTest {
  protected:
    // Both conversations and both messages are in the cache before a test starts; the page then
    // carries the same two messages.
    void SetUp() override {
        insert(kP1, "P1", 0);
        insert(kP2, "P2", 1);
        store({text_message("7", 7), text_message("8", 8)});
    }
    void insert(const ConversationKey& key, const std::string& title, int position) {
        // Title and preview are stored in protected form, the empty preview included. The unread
        // count is 3 for each row, which the first test expects back from the applied page.
        auto sealed = cache::protect_text(title);
        auto shown = cache::protect_text("");
        auto st = cache::prepare(db().connection,
                                 "INSERT INTO conversation_v1 (server,account,channel,kind,title,"
                                 "preview,unread,position) VALUES ('s','me',?1,?2,?3,?4,?5,?6)");
        ASSERT_TRUE(st && st->execute({key.channel_id, key.kind, *sealed, *shown, 3, position}));
    }
    // The staged acknowledgement of (me, device), or -1 without one.
    std::int64_t staged(SdkStore& store) {
        std::int64_t version = -1;
        const tazu_err result = store.api().tazu_store_pending_conversation_ack(
            store.handle(), "me", "device", &version);
        return result == TAZU_ERR_NOT_FOUND ? -1 : version;
    }
    // The highest sync version the store holds over the snapshot's conversations.
    std::int64_t highest_sync_version(SdkStore& store) {
        std::int64_t version = -1;
        // The export hands its row to a callback. A lambda without captures converts to the C
        // function pointer, so the result travels through the out pointer; version stays -1 if no
        // row is reported.
        EXPECT_EQ(store.api().tazu_store_projected_conversation_cursor(
                      store.handle(),
                      [](int64_t highest, const char*, void* out) {
                          *static_cast<std::int64_t*>(out) = highest;
                      },
                      &version),
                  TAZU_OK);
        return version;
    }
    bool current() {
        // One row in this table marks the cache's snapshot as current in the SDK store; a failed
        // apply must leave none.
        return rows(db().connection, "SELECT count(*) FROM sdk_conversation_current") ==
               std::vector<std::string>{"1"};
    }
    // The device, the sync version 41 for kP1, and the version 9 to acknowledge. The two numbers
    // differ so that a mix-up shows: 9 must come back as the staged acknowledgement and 41 as the
    // highest sync version.
    ConversationPageAck ack{"device", {{kP1, 41}}, 9};
    std::vector<ChatMessage> page = {text_message("7", 7), text_message("8", 8)};
};

TEST_F(ConversationPageTest, APageIsAppliedWithItsAcknowledgementStagedInTheSameWrite) {
    auto applied = sync_conversation_page_to_sdk(db(), page, ack);
    // The result is nested: an error, or a success that may still hold no conversations, printed
    // here as absent.
    ASSERT_TRUE(applied && *applied) << (applied ? "absent" : applied.error());
    ASSERT_EQ((*applied)->size(), 2u);
    EXPECT_EQ((**applied)[0].key, kP1);
    EXPECT_EQ((**applied)[0].unread, 3u);
    EXPECT_EQ(staged(*local.sdk_store), 9);
    EXPECT_EQ(highest_sync_version(*local.sdk_store), 41);
    EXPECT_EQ(store_ids(), (std::vector<std::string>{"8", "7"}));
    // Applying the page also settles the cache entries waiting for the store, so none stay listed.
    EXPECT_TRUE(dirty().empty());
    EXPECT_TRUE(current());
}

TEST_F(ConversationPageTest, AnEmptyPageStagesOnlyItsAcknowledgement) {
    auto& store = *local.sdk_store;
    ASSERT_TRUE(store.stage_empty_conversation_ack("me", "device", 12));
    EXPECT_EQ(staged(store), 12);
    // The length is given because construction from a plain literal would stop at the NUL and pass
    // the valid name "dev". The refusal must leave the 12 staged before.
    auto refused = store.stage_empty_conversation_ack("me", std::string("dev\0ice", 7), 13);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "输入包含无效字符");
    EXPECT_EQ(staged(store), 12);
}

TEST_F(ConversationPageTest, AFailedApplyLeavesTheCacheNotCurrentWithItsEntries) {
    // The page goes through the account's own table, here with the page export refusing.
    auto api = bind_store_library(*program_sibling_path(kStoreLibraryFileName));
    ASSERT_TRUE(api) << api.error();
    // The table has to be changed before it is moved into the store, which makes its calls through
    // it. The replacement affects this store's table and not the one the fixture opened.
    api->tazu_store_apply_conversation_page = refusing_page;
    auto store = SdkStore::open(std::move(*api), store_path());
    ASSERT_TRUE(store) << store.error();
    auto records = std::vector<sdk_migration::SdkMessageRecord>();
    const std::vector<ConversationSummary> list = {{std::nullopt, kP1, "P1", "", 0, false, false}};
    // Calls the apply step directly with one hand-made conversation and no messages, so the
    // refusal is the only thing that can fail it.
    auto failed = apply_conversation_snapshot(*store, list, records, "me", &ack);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "SDK 会话快照保存失败 (7)");

    // Through the cache: a title holding a NUL fails before anything is applied.
    auto sealed = cache::protect_text(std::string("P\0", 2));
    // Puts a title of two bytes, P and NUL, on p2. It is sealed first, so the NUL only shows up
    // when the sync opens the title.
    auto st =
        cache::prepare(db().connection, "UPDATE conversation_v1 SET title=?1 WHERE channel='p2'");
    ASSERT_TRUE(sealed && st && st->execute({*sealed}));
    auto refused = sync_conversation_page_to_sdk(db(), page, ack);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "输入包含无效字符");
    // Nothing may be half done: the cache is not current, messages 7 and 8 still wait to be sent
    // to the store, and no acknowledgement is staged. Acknowledging a page that was not applied
    // would lose it.
    EXPECT_FALSE(current());
    EXPECT_EQ(dirty(), (std::vector<std::string>{"7", "8"}));
    EXPECT_EQ(staged(*local.sdk_store), -1);
}

TEST_F(ConversationPageTest, PendingUnreadClearsArePutAndConfirmed) {
    auto& store = *local.sdk_store;
    // The last argument tells putting (false) from confirming (true).
    ASSERT_TRUE(store.put_or_confirm_pending_unread_clear(kP1, 30, false));
    ASSERT_TRUE(store.put_or_confirm_pending_unread_clear(kP2, 5, false));
    auto listed = store.list_pending_unread_clears();
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(listed->size(), 2u);
    // A confirmation below the put position leaves it; one at it removes it.
    ASSERT_TRUE(store.put_or_confirm_pending_unread_clear(kP1, 29, true));
    ASSERT_TRUE(store.put_or_confirm_pending_unread_clear(kP2, 5, true));
    listed = store.list_pending_unread_clears();
    ASSERT_TRUE(listed) << listed.error();
    // The remaining row holds the channel, its kind and the position as it was put; the low
    // confirmation has not changed the 30.
    EXPECT_EQ(*listed, (std::vector<PendingUnreadClearRow>{{"p1", 1, 30}}));
    // The explicit length keeps the NUL in the channel id, which is refused like the one in the
    // device name.
    auto refused = store.put_or_confirm_pending_unread_clear({std::string("p\0", 2), 1}, 1, false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "输入包含无效字符");
}

}  // namespace
}  // namespace mirvok::core
