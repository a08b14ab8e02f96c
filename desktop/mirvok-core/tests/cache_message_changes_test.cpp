// Edits, recalls, local deletes and history clears of cached messages on a real cache file,
// mirrored into the real store beside it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "mirvok-core/sdk_migration/push_messages.hpp"
#include "mirvok-core/synced_cache/message_changes.hpp"
#include "sdk_history_test_support.hpp"

namespace mirvok::core::cache {
namespace {

using sdk_migration::test::kG1;
using sdk_migration::test::kP1;
using sdk_migration::test::text_message;
using Strings = std::vector<std::string>;

// Messages 1, 2, 4 and 5 are texts, 3 an image with every extra; 5 is the preview. Everything is
// in the store already, so that only the change under test is pending.
class MessageChangesTest : public sdk_migration::test::HistoryStoreTest {
  protected:
    void SetUp() override {
        std::vector<ChatMessage> messages;
        for (int i = 1; i <= 5; ++i) {
            messages.push_back(text_message(std::to_string(i), i));
        }
        // Index 2 is the message with id 3. Every optional field is filled, so that a recall has
        // something to remove in each.
        ChatMessage& image = messages[2];
        image.content_type = 2;
        image.attachment = "media/3";
        image.group_invite = "invite";
        image.detail = MessageDetail{MessageDetail::ImageThumbnail{"media/3"}};
        image.bot_keyboard = BotKeyboardRows{};
        store(messages);
        // The preview row agrees with message 5: its text, its id and its time. Unread is 3, so
        // that a test can tell a kept count from one that was reset.
        put_conversation(kP1, {"text 5", "5", 3, 1700000005});
        // Pushing takes the entries of the stored messages out of the pending list. Without it a
        // test could not tell its own change from the set-up.
        auto pushed = sdk_migration::push_messages(db(), messages);
        ASSERT_TRUE(pushed) << pushed.error();
        sql("DELETE FROM sdk_conversation_current");
        ASSERT_TRUE(dirty().empty());
    }
    ChatMessage stored(const std::string& id) {
        auto m = load_message(db(), kP1, id);
        EXPECT_TRUE(m && *m) << id;
        // A missing message gives an empty one after the failure is recorded, so the caller's
        // comparisons fail and no absent value is read.
        return m && *m ? **m : ChatMessage{};
    }
    void change(std::vector<MessageExtraChange> changes) {
        auto done = edit_or_revoke_message(db(), kP1, changes);
        // The assertion ends only this helper. The test itself goes on and shows the effect in its
        // own checks.
        ASSERT_TRUE(done) << done.error().text();
    }
    void remove(const Strings& ids) {
        auto done = delete_message(db(), kP1, ids);
        ASSERT_TRUE(done) << done.error().text();
    }
    ClearOutcome clear(std::uint64_t through) {
        auto done = clear_history_through(db(), kP1, through);
        EXPECT_TRUE(done) << done.error().text();
        // An ASSERT cannot be used in a function that returns a value, so after a recorded failure
        // some outcome has to be given back.
        return done.value_or(ClearOutcome::applied);
    }
    Strings cache_ids() {
        return rows(local.cache.connection, "SELECT id FROM message_v1 ORDER BY seq");
    }
};

TEST_F(MessageChangesTest, ARecallLeavesThePlaceholderAndDropsEveryExtraButNotTheIdentity) {
    // The changes apply in the order of the list, and an empty text means a recall. Message 2 is
    // edited first and recalled after, so the edit must leave no trace.
    change({{"2", "edited two"}, {"2", std::nullopt}, {"3", std::nullopt}});
    for (const std::string id : {"2", "3"}) {
        const ChatMessage m = stored(id);
        EXPECT_EQ(m.text, kRecalledText) << id;
        EXPECT_TRUE(m.is_recalled()) << id;
        // Sequence, sender and time survive. They follow from the id here: message 2 has seq 2 and
        // was sent at 1700000002.
        EXPECT_EQ(m.seq, std::stoull(id));
        EXPECT_EQ(m.sender, "peer");
        EXPECT_EQ(m.sent_at, 1700000000 + std::stoll(id));
    }
    // Message 3 had all four extras and content type 2, and comes out like the plain message 2.
    // The edited mark is 0 even for message 2, which was edited just before.
    EXPECT_EQ(rows(local.cache.connection,
                   "SELECT id,content_type,edited,attachment IS NULL,detail IS NULL,"
                   "group_invite IS NULL,bot_keyboard IS NULL FROM message_v1 WHERE id IN "
                   "('2','3') ORDER BY id"),
              (Strings{"2|0|0|1|1|1|1", "3|0|0|1|1|1|1"}));
    // An edit no longer applies to a recalled message.
    change({{"2", "too late"}});
    // The late edit was accepted as a call, since change() asserts success, but it changed
    // nothing.
    EXPECT_EQ(stored("2").text, kRecalledText);
    // The store lists the newest first and shows the placeholder too, so the recalls reached it.
    EXPECT_EQ(store_texts(),
              (Strings{"5=text 5", "4=text 4", "3=[消息已撤回]", "2=[消息已撤回]", "1=text 1"}));
    EXPECT_TRUE(dirty().empty());
}

TEST_F(MessageChangesTest, ThePreviewFollowsOnlyAChangedPreviewMessage) {
    struct Case {
        const char* name;
        std::string preview_id;
        MessageExtraChange change;
        std::optional<std::string> message_text;  // none: not stored
        std::string preview;
    };
    // An id counts as the preview's only if the bytes agree, so "05" is not "5". Message 3 is an
    // image: its text and the preview both stay, although it is named as the preview. An id that
    // is not stored changes nothing and creates no row.
    const Case cases[] = {
        {"edit of the preview", "5", {"5", "five!"}, "five!", "five!"},
        {"edit of another", "5", {"4", "four!"}, "four!", "text 5"},
        {"ids differ in bytes", "05", {"5", "five?"}, "five?", "text 5"},
        {"non-text preview", "3", {"3", "three!"}, "text 3", "text 5"},
        {"unstored id", "99", {"99", "ghost"}, std::nullopt, "text 5"},
        // Last: the store keeps a recall for good.
        {"recall of the preview", "5", {"5", std::nullopt}, "[消息已撤回]", "[消息已撤回]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts messages 4 and 5 back to their first texts, in the cache here and in the store by
        // the push, since the case before may have edited them.
        store({text_message("4", 4), text_message("5", 5)});
        auto pushed = sdk_migration::push_messages(db(), std::vector{stored("4"), stored("5")});
        ASSERT_TRUE(pushed) << pushed.error();
        // The preview text is "text 5" whichever id the case names, so a wrong update shows at
        // once.
        put_conversation(kP1, {"text 5", c.preview_id, 3, 1700000005});
        change({c.change});
        const auto m = load_message(db(), kP1, c.change.message_id);
        ASSERT_TRUE(m);
        EXPECT_EQ(*m ? std::optional((*m)->text) : std::nullopt, c.message_text);
        // Only the text of the preview may differ. Its id, the unread count and the time stay,
        // even after a recall.
        EXPECT_EQ(conversation_row(), (ConversationRow{c.preview, c.preview_id, 3, 1700000005}));
        if (c.message_text) {
            EXPECT_EQ(
                std::ranges::count(store_texts(), c.change.message_id + "=" + *c.message_text), 1);
        }
        EXPECT_TRUE(dirty().empty());
    }
}

TEST_F(MessageChangesTest, DeletesAreRecordedForGoodAndThePreviewMovesOnlyWhenItWasDeleted) {
    struct Case {
        Strings ids;
        Strings left;
        ConversationRow row;
    };
    // The cases continue from one another. Deleting 2 again changes nothing. Deleting 5 moves the
    // preview to 4 and takes over its time, 1700000004. Once the rest is gone the preview is empty
    // and has no time, while unread stays 3 throughout.
    const Case cases[] = {
        // Empty ids are skipped; an unstored id is still recorded.
        {{"", "2", "77"}, {"1", "3", "4", "5"}, {"text 5", "5", 3, 1700000005}},
        {{"2"}, {"1", "3", "4", "5"}, {"text 5", "5", 3, 1700000005}},
        {{"5"}, {"1", "3", "4"}, {"text 4", "4", 3, 1700000004}},
        {{"4", "3", "1"}, {}, {"", "", 3, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.ids));
        remove(c.ids);
        EXPECT_EQ(cache_ids(), c.left);
        EXPECT_EQ(conversation_row(), c.row);
        Strings visible;
        // Walked backwards, because the cache ids rise by sequence while the store lists the
        // newest first.
        for (auto it = c.left.rbegin(); it != c.left.rend(); ++it) {
            visible.push_back(*it + "=text " + *it);
        }
        EXPECT_EQ(store_texts(), visible);
        EXPECT_TRUE(dirty().empty());
    }
    // The record holds 77, which was never stored, but no empty id. Deleting 2 twice left one row.
    EXPECT_EQ(rows(local.cache.connection, "SELECT id FROM message_delete_v1 ORDER BY id"),
              (Strings{"1", "2", "3", "4", "5", "77"}));
    // A deleted id, also one that was never stored, is never stored again.
    store({text_message("77", 77), text_message("2", 2)});
    EXPECT_TRUE(cache_ids().empty());
    // An empty list is accepted and succeeds.
    EXPECT_TRUE(delete_message(db(), kP1, {}));
}

TEST_F(MessageChangesTest, AClearTellsWhetherItAppliedAndKeepsTheHigherCursor) {
    // stored is the cursor before the call, value what is asked for, and cursor what must be kept,
    // the higher of the two.
    struct Case {
        std::optional<std::uint64_t> stored;
        std::uint64_t value;
        ClearOutcome outcome;
        std::uint64_t cursor;
        Strings left;
        bool all_hidden = false;
    };
    // With a cursor of 2, a clear through 3 applies and leaves 4 and 5; asking for 3 again reports
    // nothing to apply. A clear of 0 without a cursor removes no message but still leaves a row
    // with cursor 0.
    const Case cases[] = {
        {std::nullopt, 2, ClearOutcome::applied, 2, {"3", "4", "5"}},
        {std::nullopt, 0, ClearOutcome::nothing_to_apply, 0, {"1", "2", "3", "4", "5"}},
        {2, 3, ClearOutcome::applied, 3, {"4", "5"}},
        {3, 3, ClearOutcome::nothing_to_apply, 3, {"4", "5"}},
        // A lower clear keeps the cursor but still deletes the rows at or below its own value.
        // The rows above it stay, hidden by the cursor: the preview empties, unread goes.
        {10, 3, ClearOutcome::nothing_to_apply, 10, {"4", "5"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The cursor must go before the messages are stored again, or those it covers would be
        // left out.
        sql("DELETE FROM history_clear_v1; DELETE FROM message_v1; DELETE FROM sdk_history_dirty");
        store({text_message("1", 1), text_message("2", 2), text_message("3", 3),
               text_message("4", 4), text_message("5", 5)});
        if (c.stored) {
            clear_through(*c.stored);
        }
        EXPECT_EQ(clear(c.value), c.outcome);
        EXPECT_EQ(cache_ids(), c.left);
        EXPECT_EQ(rows(local.cache.connection, "SELECT through_seq FROM history_clear_v1"),
                  Strings{std::to_string(c.cursor)});
        EXPECT_EQ(conversation_row(),
                  (c.all_hidden ? ConversationRow{"", "", 0, std::nullopt}
                                : ConversationRow{"text 5", "5", 3, 1700000005}));
    }
    auto clears = list_history_clears(db());
    ASSERT_TRUE(clears);
    // This is the cursor left by the last case, so that case has to stay at the end.
    EXPECT_EQ(*clears, (std::vector<HistoryClearRow>{{kP1, 10}}));
}

TEST_F(MessageChangesTest, AWholeClearEmptiesThePreviewResetsUnreadAndReachesTheStore) {
    EXPECT_EQ(clear(5), ClearOutcome::applied);
    EXPECT_TRUE(cache_ids().empty());
    EXPECT_EQ(conversation_row(), (ConversationRow{"", "", 0, std::nullopt}));
    EXPECT_TRUE(store_texts().empty());
    EXPECT_TRUE(dirty().empty());
    // Every clear of the account, another conversation's too; a value beyond the signed range
    // is kept as its maximum.
    sql("INSERT INTO history_clear_v1 VALUES ('s','me','g1',2,-4)");
    // The row under another server must not be listed. The cursor of -4 written for g1 just before
    // is listed as 0.
    sql("INSERT INTO history_clear_v1 VALUES ('other','me','p1',1,9)");
    auto clears = list_history_clears(db());
    ASSERT_TRUE(clears);
    // Sorted by kind, so that the comparison does not depend on the order of the list: p1 has kind
    // 1 and g1 kind 2.
    std::ranges::sort(*clears, {}, [](const HistoryClearRow& r) { return r.conversation.kind; });
    EXPECT_EQ(*clears, (std::vector<HistoryClearRow>{{kP1, 5}, {kG1, 0}}));
    sql("UPDATE history_clear_v1 SET kind=256 WHERE channel='g1'");
    // One row with a kind out of range fails the whole list; it is neither skipped nor cut down to
    // a smaller number.
    EXPECT_FALSE(list_history_clears(db()));
}

TEST_F(MessageChangesTest, TheOverlayDropsHiddenMessagesAndShowsLocalRecallsAndEdits) {
    remove({"4"});
    change({{"2", std::nullopt}, {"1", "one, edited"}});
    // A page with the first texts, as if nothing had been changed here. Message 8 belongs to
    // another conversation and has no row in the cache.
    std::vector<ChatMessage> page = {text_message("5", 5), text_message("4", 4),
                                     text_message("2", 2), text_message("1", 1),
                                     text_message("8", 8, kG1)};
    auto overlaid = overlay_local_edits(db(), page);
    ASSERT_TRUE(overlaid) << overlaid.error().text();
    Strings shown;
    for (const ChatMessage& m : *overlaid) {
        // The star marks an edited message. Message 1 gets one, while the recalled message 2 shows
        // only the placeholder.
        shown.push_back(m.id + "=" + m.text + (m.edited ? "*" : ""));
    }
    EXPECT_EQ(shown, (Strings{"5=text 5", "2=[消息已撤回]", "1=one, edited*", "8=text 8"}));
    // The cursor hides every p1 message up to 5, which is all of them on this page. Only g1 is
    // left, since a clear counts for its own conversation.
    clear_through(5);
    overlaid = overlay_local_edits(db(), page);
    ASSERT_TRUE(overlaid);
    ASSERT_EQ(overlaid->size(), 1u);
    EXPECT_EQ(overlaid->front().conversation, kG1);
}

TEST_F(MessageChangesTest, WithoutAStoreFileEveryChangeStaysPendingInTheCache) {
    // Removed after the set-up has filled it, so the changes find no store to write to. They still
    // succeed, and the last check shows that they do not create a new file.
    std::filesystem::remove(store_path());
    change({{"5", "five!"}});
    remove({"4"});
    EXPECT_EQ(clear(1), ClearOutcome::applied);
    EXPECT_EQ(cache_ids(), (Strings{"2", "3", "5"}));
    EXPECT_EQ(stored("5").text, "five!");
    // The empty id stands for the clear, 4 for the delete and 5 for the edit.
    EXPECT_EQ(dirty(), (Strings{"", "4", "5"}));
    EXPECT_FALSE(std::filesystem::exists(store_path()));
}

// The store file write-locked by another connection for longer than the store waits.
TEST_F(MessageChangesTest, AFailedMirrorIsReturnedWhileTheCacheChangeAndItsEntryStay) {
    sqlite3* lock = nullptr;
    ASSERT_EQ(sqlite3_open_v2(store_path().c_str(), &lock, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(lock, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    // All three calls run under the lock and are judged only after it is released. An assertion in
    // between would leave the test with the lock still held.
    auto edited = edit_or_revoke_message(db(), kP1, std::vector<MessageExtraChange>{{"5", "x"}});
    auto deleted = delete_message(db(), kP1, Strings{"4"});
    auto cleared = clear_history_through(db(), kP1, 1);

    sqlite3_exec(lock, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(lock);
    // The edit and the delete return the same type and can share a loop; the clear carries an
    // outcome and is checked on its own.
    for (const auto* failed : {&edited, &deleted}) {
        ASSERT_FALSE(*failed);
        EXPECT_EQ(failed->error().kind(), ErrorKind::wrapped);
        EXPECT_TRUE(failed->error().text().starts_with("SDK ")) << failed->error().text();
    }
    ASSERT_FALSE(cleared);
    EXPECT_TRUE(cleared.error().text().starts_with("SDK ")) << cleared.error().text();
    EXPECT_EQ(stored("5").text, "x");
    // Message 4 is deleted and message 1 cleared in the cache although each call returned an
    // error. The pending entries are the same as when there is no store file.
    EXPECT_EQ(cache_ids(), (Strings{"2", "3", "5"}));
    EXPECT_EQ(dirty(), (Strings{"", "4", "5"}));
    EXPECT_EQ(conversation_row().preview, "x");
}

}  // namespace
}  // namespace mirvok::core::cache
