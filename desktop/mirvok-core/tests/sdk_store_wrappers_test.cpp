// The store wrappers against the real store, with shims swapped into the table where a test
// needs a chosen answer or must see that the store was not called.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mirvok-core/payload/server_records.hpp"
#include "mirvok-core/sdk_store.hpp"
#include "mirvok-core/sdk_store_records.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::core {
namespace {

const ConversationKey kPerson{"p1", kPersonConversation};
const ConversationKey kNul{std::string("p\0", 2), kPersonConversation};

std::vector<std::uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

int g_calls = 0;
template <class... A>
tazu_err counting_failure(A...) {
    ++g_calls;
    return TAZU_ERR_FAILED;
}

// Forwards to the real export and records the message ids it was asked about.
std::vector<std::int64_t> g_asked;
decltype(&::tazu_store_get_read_receipt) g_real_get = nullptr;
tazu_err recording_get(tazu_store* s, const char* c, std::uint8_t t, std::int64_t id,
                       std::int32_t* out) {
    g_asked.push_back(id);
    return g_real_get(s, c, t, id, out);
}
decltype(&::tazu_store_merge_read_receipt) g_real_merge = nullptr;
tazu_err recording_merge(tazu_store* s, const char* c, std::uint8_t t, std::int64_t id,
                         std::int32_t count) {
    g_asked.push_back(id);
    g_asked.push_back(count);
    return g_real_merge(s, c, t, id, count);
}
decltype(&::tazu_store_list_synced_reactions) g_real_list = nullptr;
tazu_err recording_list(tazu_store* s, std::int64_t id, tazu_synced_reaction_row_fn f, void* u) {
    g_asked.push_back(id);
    return g_real_list(s, id, f, u);
}

ChatMessage stored_message(std::string id, std::string sender, std::uint16_t type = 1,
                           std::string text = "t") {
    ChatMessage m;
    m.conversation = kPerson;
    m.id = std::move(id);
    static std::uint64_t next_seq = 1;
    m.seq = next_seq++;
    m.sender = std::move(sender);
    m.text = std::move(text);
    m.content_type = type;
    return m;
}

class SdkStoreWrappersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto opened = SdkStore::load((temp_.path() / "store.sqlite3").string());
        ASSERT_TRUE(opened) << opened.error();
        store_.emplace(std::move(*opened));
        g_calls = 0;
        g_asked.clear();
    }
    SdkStore& store() { return *store_; }
    // Stores the messages as confirmed history, so that receipts and reactions apply to them.
    void project(const std::vector<ChatMessage>& messages) {
        std::vector<sdk_migration::SdkMessageRecord> records;
        for (const ChatMessage& m : messages) {
            records.push_back(*sdk_migration::build_sdk_message_record(m));
        }
        ASSERT_TRUE(store().project_confirmed(store().api().tazu_store_project_confirmed, records));
    }

    testing::TempDir temp_;
    testing::ScopedEnv home_{"XDG_DATA_HOME", (temp_.path() / "home").string()};
    std::optional<SdkStore> store_;
};

TEST_F(SdkStoreWrappersTest, OriginalImagesByTheDigestOfTheirKey) {
    const auto key = bytes("cache-key-1");
    auto absent = store().image_cache_get(key);
    ASSERT_TRUE(absent) << absent.error();
    EXPECT_FALSE(*absent);

    ASSERT_TRUE(store().image_cache_put(key, bytes("png bytes")));
    auto found = store().image_cache_get(key);
    ASSERT_TRUE(found && *found);
    EXPECT_EQ(**found, bytes("png bytes"));

    // Out-of-range images are skipped without a failure; the limit itself is stored.
    const std::vector<std::uint8_t> largest(26214400, 7), too_large(26214401, 7);
    for (const auto& [name, image, kept] :
         std::vector<std::tuple<std::string, std::vector<std::uint8_t>, bool>>{
             {"empty", {}, false}, {"largest", largest, true}, {"too large", too_large, false}}) {
        const auto k = bytes(name);
        ASSERT_TRUE(store().image_cache_put(k, image)) << name;
        const auto back = store().image_cache_get(k);
        ASSERT_TRUE(back) << name;
        EXPECT_EQ(back->has_value(), kept) << name;
    }

    ASSERT_TRUE(store().image_cache_remove(key));
    EXPECT_FALSE(*store().image_cache_get(key));
    ASSERT_TRUE(store().image_cache_remove(std::nullopt));
    EXPECT_FALSE(*store().image_cache_get(bytes("largest")));

    store().api().tazu_image_cache_get = counting_failure;
    EXPECT_EQ(store().image_cache_get(key).error(), "SDK 原图缓存读取失败 (7)");
    store().api().tazu_image_cache_put = counting_failure;
    EXPECT_EQ(store().image_cache_put(key, bytes("x")).error(), "SDK 原图缓存写入失败 (7)");
    store().api().tazu_image_cache_remove = counting_failure;
    EXPECT_EQ(store().image_cache_remove(std::nullopt).error(), "SDK 原图缓存清理失败 (7)");
}

TEST_F(SdkStoreWrappersTest, DraftsAndUnreadClearsQueueUntilConfirmed) {
    ASSERT_TRUE(store().put_or_confirm_pending_draft(kPerson, "草稿", false));
    ASSERT_TRUE(store().put_or_confirm_pending_draft({"g1", 2}, std::string("a\0\xff", 3), false));
    auto drafts = store().list_pending_drafts();
    ASSERT_TRUE(drafts) << drafts.error();
    EXPECT_EQ(*drafts, (std::vector<StoreDraftRow>{{"g1", 2, std::string("a\0\xEF\xBF\xBD", 5)},
                                                   {"p1", 1, "草稿"}}));
    ASSERT_TRUE(store().put_or_confirm_pending_draft(kPerson, "other", true));
    EXPECT_EQ(store().list_pending_drafts()->size(), 2u);
    ASSERT_TRUE(store().put_or_confirm_pending_draft(kPerson, "草稿", true));
    EXPECT_EQ(store().list_pending_drafts()->size(), 1u);

    // A position above 2^31 - 1 stays positive.
    const auto staged =
        store().api().tazu_store_put_pending_unread_clear(store().handle(), "p1", 1, 3000000000u);
    ASSERT_EQ(staged, TAZU_OK);
    const auto clears = store().list_pending_unread_clears();
    ASSERT_TRUE(clears) << clears.error();
    EXPECT_EQ(*clears, (std::vector<PendingUnreadClearRow>{{"p1", 1, 3000000000u}}));

    store().api().tazu_store_list_pending_drafts = counting_failure;
    EXPECT_EQ(store().list_pending_drafts().error(), "SDK 草稿缓存读取失败 (7)");
    store().api().tazu_store_confirm_pending_draft = counting_failure;
    EXPECT_EQ(store().put_or_confirm_pending_draft(kPerson, "x", true).error(),
              "SDK 草稿缓存写入失败 (7)");
    store().api().tazu_store_list_pending_unread_clears = counting_failure;
    EXPECT_EQ(store().list_pending_unread_clears().error(), "SDK 待补发未读状态读取失败 (7)");
}

TEST_F(SdkStoreWrappersTest, ReadReportsQueueAndCancel) {
    const auto empty = store().next_read_reports();
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_FALSE(*empty);

    EXPECT_EQ(store().enqueue_read_reports(kPerson, {}, 0).error(), "已读入队 SDK 错误 1");
    const std::vector<std::int64_t> ids = {5, 3};
    for (const bool added : {true, false}) {
        const auto enqueued = store().enqueue_read_reports(kPerson, ids, 4);
        ASSERT_TRUE(enqueued) << enqueued.error();
        EXPECT_EQ(*enqueued, added);
    }
    const auto batch = store().next_read_reports();
    ASSERT_TRUE(batch && *batch);
    EXPECT_EQ(**batch, (ReadReportBatch{"p1", 1, {3, 5}}));

    const std::vector<std::int64_t> three = {3};
    ASSERT_TRUE(store().cancel_read_reports(kPerson, three));
    EXPECT_EQ((*store().next_read_reports())->message_ids, (std::vector<std::int64_t>{5}));
    ASSERT_TRUE(store().cancel_read_reports(kPerson, {}));
    EXPECT_FALSE(*store().next_read_reports());

    store().api().tazu_store_cancel_read_reports = counting_failure;
    EXPECT_EQ(store().cancel_read_reports(kPerson, {}).error(), "取消已读 SDK 错误 7");
    store().api().tazu_store_next_read_reports = counting_failure;
    EXPECT_EQ(store().next_read_reports().error(), "读取待上报已读批次失败 (7)");
}

TEST_F(SdkStoreWrappersTest, ReplayHidesAndRaisesTheBoundary) {
    std::vector<sdk_migration::SdkMessageRecord> records;
    for (int i = 1; i <= 4; ++i) {
        ChatMessage m;
        m.conversation = kPerson;
        m.id = std::to_string(100 + i);
        m.seq = static_cast<std::uint64_t>(i);
        m.sender = "u1";
        m.text = "m" + std::to_string(i);
        m.content_type = 1;
        records.push_back(*sdk_migration::build_sdk_message_record(m));
    }
    const std::vector<std::int64_t> hidden = {103};
    ASSERT_TRUE(store().replay_history(store().api().tazu_store_replay_history, kPerson, 1, hidden,
                                       records));
    const auto page =
        store().visible_history(store().api().tazu_store_visible_history, kPerson, 0, 30, "u1");
    ASSERT_TRUE(page) << page.error();
    std::vector<std::string> ids;
    for (const auto& m : page->messages) {
        ids.push_back(m.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"104", "102"}));

    EXPECT_EQ(store().replay_history(counting_failure, kPerson, 4294967296u, {}, records).error(),
              "out of range integral type conversion attempted");
    EXPECT_EQ(store().replay_history(counting_failure, kPerson, 0, {}, records).error(),
              "SDK 历史补写失败 (7)");
    EXPECT_EQ(store().project_confirmed(counting_failure, records).error(), "SDK 历史更新失败 (7)");
    EXPECT_EQ(g_calls, 2);
}

TEST_F(SdkStoreWrappersTest, QueuedGroupsFailTogether) {
    SdkStoreApi& api = store().api();
    std::uint32_t id = 0;
    for (const char* channel : {"g2", "g1", "g1"}) {
        ASSERT_EQ(api.tazu_outbox_enqueue(store().handle(), channel, 2, "{}", &id), TAZU_OK);
    }
    ASSERT_EQ(api.tazu_outbox_enqueue(store().handle(), "p1", 1, "{}", &id), TAZU_OK);
    const auto groups = store().list_queued_groups();
    ASSERT_TRUE(groups) << groups.error();
    EXPECT_EQ(*groups, (std::vector<ConversationKey>{{"g1", 2}, {"g2", 2}}));
    ASSERT_TRUE(store().outbox_fail_queued_channel({"g1", 2}));
    EXPECT_EQ(*store().list_queued_groups(), (std::vector<ConversationKey>{{"g2", 2}}));

    api.tazu_outbox_list_queued_groups = counting_failure;
    EXPECT_EQ(store().list_queued_groups().error(), "SDK 待发操作失败 (7)");
}

TEST_F(SdkStoreWrappersTest, UnreadSnapshotsCheckTheirSequences) {
    const auto merged = store().apply_unread_snapshot(kPerson, "me", 9, 4);
    ASSERT_TRUE(merged) << merged.error();
    EXPECT_EQ(*merged, (UnreadSnapshotResult{5, 9, 4}));
    // Marks only grow.
    EXPECT_EQ(*store().apply_unread_snapshot(kPerson, "me", 3, 1), (UnreadSnapshotResult{5, 9, 4}));

    store().api().tazu_store_apply_unread_snapshot = counting_failure;
    EXPECT_EQ(store().apply_unread_snapshot(kPerson, "me", 4294967296u, 0).error(),
              "out of range integral type conversion attempted");
    EXPECT_EQ(store().apply_unread_snapshot(kPerson, "me", 0, 4294967296u).error(),
              "out of range integral type conversion attempted");
    EXPECT_EQ(store().apply_unread_snapshot(kPerson, std::string("m\0", 2), 1, 1).error(),
              "输入包含无效字符");
    EXPECT_EQ(g_calls, 0);
    EXPECT_EQ(store().apply_unread_snapshot(kPerson, "me", 1, 1).error(),
              "SDK 会话未读归并失败 (7)");
}

TEST_F(SdkStoreWrappersTest, SubmittedEntriesAreConfirmedWithTheServersMessage) {
    SdkStoreApi& api = store().api();
    std::uint32_t id = 0;
    char wire[33] = {};
    ASSERT_EQ(
        api.tazu_outbox_enqueue(store().handle(), "p1", 1, R"({"type":1,"content":"t"})", &id),
        TAZU_OK);
    ASSERT_EQ(api.tazu_outbox_claim_with_client_no(store().handle(), id, wire, sizeof wire),
              TAZU_OK);
    const ChatMessage sent = stored_message("900", "me");

    const auto unknown = store().find_submitted(sent, std::string(32, '0'));
    ASSERT_TRUE(unknown) << unknown.error();
    EXPECT_FALSE(*unknown);
    // A message that cannot become a record leaves the entry in flight.
    EXPECT_EQ(store().find_submitted(stored_message("", "me"), wire).error(),
              "cannot parse integer from empty string");
    const auto confirmed = store().find_submitted(sent, wire);
    ASSERT_TRUE(confirmed) << confirmed.error();
    EXPECT_EQ(*confirmed, id);
    const auto page = store().visible_history(api.tazu_store_visible_history, kPerson, 0, 30, "me");
    ASSERT_TRUE(page) << page.error();
    ASSERT_EQ(page->messages.size(), 1u);
    EXPECT_EQ(page->messages[0].id, "900");
    // Confirmed once: the number is no longer in flight.
    EXPECT_FALSE(*store().find_submitted(sent, wire));

    ASSERT_EQ(api.tazu_outbox_enqueue(store().handle(), "p1", 1, "{}", &id), TAZU_OK);
    ASSERT_EQ(api.tazu_outbox_claim_with_client_no(store().handle(), id, wire, sizeof wire),
              TAZU_OK);
    api.tazu_outbox_confirm = [](tazu_store*, std::uint32_t, const tazu_message*) {
        return TAZU_ERR_NOT_FOUND;
    };
    EXPECT_FALSE(*store().find_submitted(sent, wire));
    api.tazu_outbox_confirm = counting_failure;
    EXPECT_EQ(store().find_submitted(sent, wire).error(), "SDK 待发操作失败 (7)");
    api.tazu_outbox_find_submitted = counting_failure;
    EXPECT_EQ(store().find_submitted(sent, wire).error(), "SDK 待发操作失败 (7)");
    EXPECT_EQ(g_calls, 2);
    EXPECT_EQ(store().find_submitted(sent, std::string("a\0", 2)).error(), "输入包含无效字符");
    EXPECT_EQ(g_calls, 2);
}

TEST_F(SdkStoreWrappersTest, ReadReceiptsOfOwnMessagesOnly) {
    project({stored_message("41", "me"), stored_message("+42", "me"), stored_message("43", "u2"),
             stored_message("44", "me")});
    SdkStoreApi& api = store().api();
    g_real_merge = api.tazu_store_merge_read_receipt;
    api.tazu_store_merge_read_receipt = recording_merge;
    const std::vector<std::pair<std::string, std::uint64_t>> counts = {
        {"41", 3},           {"42", 5}, {"43", 2}, {"44", 0}, {"46", 2147483647},
        {"47", 2147483648u}, {"x", 1},  {"0", 1},  {"-5", 1}, {"+", 1},
    };
    ASSERT_TRUE(store().merge_read_receipt(kPerson, counts));
    EXPECT_EQ(g_asked, (std::vector<std::int64_t>{41, 3, 42, 5, 43, 2, 46, 2147483647}));

    g_asked.clear();
    g_real_get = api.tazu_store_get_read_receipt;
    api.tazu_store_get_read_receipt = recording_get;
    std::vector<ChatMessage> page;
    for (const char* id : {"41", "+42", "44", "abc", "0", "-5", "+", "-", ""}) {
        page.push_back(stored_message(id, "me"));
    }
    page.push_back(stored_message("43", "u2"));
    const auto loaded = store().load_read_receipts(kPerson, page, "me");
    ASSERT_TRUE(loaded) << loaded.error();
    using Counts = std::vector<std::pair<std::string, std::int32_t>>;
    EXPECT_EQ(*loaded, (Counts{{"41", 3}, {"+42", 5}}));
    EXPECT_EQ(g_asked, (std::vector<std::int64_t>{41, 42, 44}));

    // A failing call ends the whole call.
    api.tazu_store_get_read_receipt = counting_failure;
    EXPECT_EQ(store().load_read_receipts(kPerson, page, "me").error(), "SDK 已读状态读取失败 (7)");
    api.tazu_store_merge_read_receipt = counting_failure;
    EXPECT_EQ(store().merge_read_receipt(kPerson, counts).error(), "SDK 已读状态保存失败 (7)");
    EXPECT_EQ(g_calls, 2);
}

TEST_F(SdkStoreWrappersTest, SyncedReactionsMergeWithTheirCursor) {
    using payload::MessageReaction;
    const ConversationKey other{"g9", kGroupConversation};
    project({stored_message("41", "u2"), stored_message("42", "u2")});
    const auto never = store().reaction_sync_cursor(kPerson);
    ASSERT_TRUE(never) << never.error();
    EXPECT_EQ(*never, 0u);

    const std::vector<MessageReaction> page = {
        {"41", "u2", "👍", 5, false},  {"x", "u2", "👍", 1, false},
        {"41", "u3", "❤", 0, false},  {"41", "u4", "😀", 9223372036854775808u, false},
        {"+42", "u3", "❤", 6, false}, {"41", "u5", "", 7, true},
    };
    ASSERT_TRUE(store().merge_synced_reactions(kPerson, page, 7));
    EXPECT_EQ(*store().reaction_sync_cursor(kPerson), 7u);
    const std::vector<MessageReaction> elsewhere = {{"41", "u9", "🙂", 3, false}};
    ASSERT_TRUE(store().merge_synced_reactions(other, elsewhere, 0));
    EXPECT_EQ(*store().reaction_sync_cursor(other), 0u);

    SdkStoreApi& api = store().api();
    g_real_list = api.tazu_store_list_synced_reactions;
    api.tazu_store_list_synced_reactions = recording_list;
    const std::vector<ChatMessage> messages = {
        stored_message("41", "u2"),       stored_message("+42", "u2"),
        stored_message("43", "u2", 1006), stored_message("44", "u2", 0, std::string(kRecalledText)),
        stored_message("abc", "u2"),      stored_message("0", "u2")};
    const auto loaded = store().load_synced_reactions(kPerson, messages);
    ASSERT_TRUE(loaded) << loaded.error();
    // By server sequence; the other conversation's reaction on the same id stays out.
    EXPECT_EQ(*loaded, (std::vector<MessageReaction>{{"41", "u2", "👍", 5, false},
                                                     {"41", "u5", "", 7, true},
                                                     {"42", "u3", "❤", 6, false}}));
    EXPECT_EQ(g_asked, (std::vector<std::int64_t>{41, 42}));

    // Refused as a whole: nothing is written.
    api.tazu_store_merge_synced_reactions = counting_failure;
    const std::vector<MessageReaction> nul = {{"41", "u2", "ok", 8, false},
                                              {"41", "u3", std::string("a\0", 2), 9, false}};
    EXPECT_EQ(store().merge_synced_reactions(kPerson, nul, 9).error(), "输入包含无效字符");
    const std::vector<MessageReaction> nul_uid = {{"41", std::string("u\0", 2), "ok", 8, false}};
    EXPECT_EQ(store().merge_synced_reactions(kPerson, nul_uid, 9).error(), "输入包含无效字符");
    EXPECT_EQ(store().merge_synced_reactions(kPerson, page, 9223372036854775808u).error(),
              "out of range integral type conversion attempted");
    EXPECT_EQ(g_calls, 0);
    EXPECT_EQ(store().merge_synced_reactions(kPerson, page, 9).error(), "SDK 表情回应写入失败 (7)");
    api.tazu_store_list_synced_reactions = counting_failure;
    EXPECT_EQ(store().load_synced_reactions(kPerson, messages).error(), "SDK 表情回应读取失败 (7)");
    api.tazu_store_reaction_sync_cursor = counting_failure;
    EXPECT_EQ(store().reaction_sync_cursor(kPerson).error(), "SDK 表情回应游标读取失败 (7)");
    api.tazu_store_reaction_sync_cursor = [](tazu_store*, const char*, std::uint8_t,
                                             std::int64_t* out) {
        *out = -1;
        return TAZU_OK;
    };
    EXPECT_EQ(store().reaction_sync_cursor(kPerson).error(),
              "out of range integral type conversion attempted");
}

TEST_F(SdkStoreWrappersTest, TheStoreRefusesAReactionWithoutAnEmoji) {
    const std::vector<payload::MessageReaction> bare = {{"41", "u2", "", 5, false}};
    EXPECT_EQ(store().merge_synced_reactions(kPerson, bare, 5).error(), "SDK 表情回应写入失败 (1)");
    EXPECT_EQ(*store().reaction_sync_cursor(kPerson), 0u);
}

TEST_F(SdkStoreWrappersTest, ChannelIdsWithANulAreRefusedBeforeAnyCall) {
    SdkStoreApi& api = store().api();
    api.tazu_store_put_pending_draft = counting_failure;
    api.tazu_store_enqueue_read_reports = counting_failure;
    api.tazu_store_cancel_read_reports = counting_failure;
    api.tazu_store_apply_unread_snapshot = counting_failure;
    api.tazu_outbox_fail_queued_channel = counting_failure;
    api.tazu_outbox_find_submitted = counting_failure;
    api.tazu_store_get_read_receipt = counting_failure;
    api.tazu_store_merge_read_receipt = counting_failure;
    api.tazu_store_merge_synced_reactions = counting_failure;
    api.tazu_store_reaction_sync_cursor = counting_failure;
    api.tazu_store_list_synced_reactions = counting_failure;
    const std::vector<std::int64_t> ids = {1};
    ChatMessage sent = stored_message("1", "me");
    sent.conversation = kNul;
    const std::vector<ChatMessage> page = {sent};
    const std::vector<std::pair<std::string, std::uint64_t>> counts = {{"1", 1}};
    const std::vector<payload::MessageReaction> reactions = {{"1", "u", "e", 1, false}};
    const std::vector<std::string> errors = {
        store().find_submitted(sent, "w").error(),
        store().load_read_receipts(kNul, page, "me").error(),
        store().merge_read_receipt(kNul, counts).error(),
        store().merge_synced_reactions(kNul, reactions, 1).error(),
        store().reaction_sync_cursor(kNul).error(),
        store().load_synced_reactions(kNul, page).error(),
        store().put_or_confirm_pending_draft(kNul, "d", false).error(),
        store().enqueue_read_reports(kNul, ids, 0).error(),
        store().cancel_read_reports(kNul, ids).error(),
        store().apply_unread_snapshot(kNul, "me", 1, 1).error(),
        store().outbox_fail_queued_channel(kNul).error(),
        store().replay_history(counting_failure, kNul, 0, {}, {}).error(),
        store().visible_history(counting_failure, kNul, 0, 30, std::nullopt).error(),
    };
    for (const std::string& error : errors) {
        EXPECT_EQ(error, "输入包含无效字符");
    }
    EXPECT_EQ(g_calls, 0);
}

}  // namespace
}  // namespace mirvok::core
