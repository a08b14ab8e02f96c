// The schema's triggers, which act whichever statement fires them.
#include <gtest/gtest.h>

#include <optional>

#include "store/store.hpp"
#include "store_test_support.hpp"

namespace qv::im::store {
namespace {

using testing::RawDb;

// These tests run raw SQL on the connection of an in-memory store and then read the tables back,
// so the schema's triggers are exercised without the store's own write functions. The fixture
// opens a fresh store for each test and wraps its database handle for the SQL helpers. The tests
// cover history boundaries, hidden messages, live messages replacing imported ones, the image
// cache limits and pending read receipts. Many checks join several columns into one string, so a
// single comparison covers a whole row.
class SchemaTriggers : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failed ASSERT in SetUp makes the test framework skip the test body, so db() is not
        // used without a wrapper behind it.
        ASSERT_TRUE(store_.open(":memory:", false).has_value());
        raw_.emplace(store_.database().handle());
    }

    // Members are destroyed in reverse order, so raw_ goes first, while the store that owns its
    // handle still exists. Swapping the two declarations would turn that around.
    Store store_;
    std::optional<RawDb> raw_;
    RawDb& db() { return *raw_; }
};

TEST_F(SchemaTriggers, HistoryBoundaryClearsAndKeepsOutCoveredMessages) {
    // The boundary for g is 5 and covers m1 and m5. Sequence 0 marks a message with no place in
    // the order yet, so 'unsent' stays, and type 1 is another conversation.
    db().must(R"(
        INSERT INTO messages (channel_id, channel_type, client_msg_no, message_seq) VALUES
            ('g', 2, 'unsent', 0), ('g', 2, 'm1', 1), ('g', 2, 'm5', 5), ('g', 2, 'm6', 6),
            ('g', 1, 'other-kind', 3);
        INSERT INTO conversations (channel_id, channel_type, unread, last_client_msg_no,
                                   last_message_seq, last_timestamp, last_content_json) VALUES
            ('g', 2, 4, 'm5', 5, 100, 'x'), ('h', 2, 2, 'n9', 9, 100, 'y');
        INSERT INTO history_boundaries VALUES ('g', 2, 5), ('h', 2, 8);)");
    EXPECT_EQ(db().column("SELECT client_msg_no FROM messages ORDER BY channel_type, message_seq"),
              (std::vector<std::string>{"other-kind", "unsent", "m6"}));
    // The columns are glued together: g becomes 0, "", 0, 0, "", which reads "000". The last
    // message of h has sequence 9, above its boundary of 8, so its summary is untouched.
    EXPECT_EQ(
        db().column("SELECT unread || last_client_msg_no || last_message_seq || "
                    "last_timestamp || last_content_json FROM conversations ORDER BY channel_id"),
        (std::vector<std::string>{"000", "2n99100y"}));

    // Covered messages arriving later are dropped without an error; later ones are stored.
    db().must(
        "INSERT INTO messages (channel_id, channel_type, client_msg_no, message_seq) VALUES "
        "('g', 2, 'late3', 3), ('g', 2, 'new7', 7)");
    EXPECT_EQ(db().column("SELECT client_msg_no FROM messages WHERE channel_type = 2 "
                          "ORDER BY message_seq"),
              (std::vector<std::string>{"unsent", "m6", "new7"}));

    // Raising the boundary by replacing the row fires again.
    db().must("INSERT OR REPLACE INTO history_boundaries VALUES ('g', 2, 6)");
    // Boundary 6 now takes m6 as well, leaving 'unsent' and 'new7'.
    EXPECT_EQ(
        db().number("SELECT count(*) FROM messages WHERE channel_id = 'g' AND channel_type = 2"),
        2);
}

TEST_F(SchemaTriggers, HiddenMessagesAreMarkedAndNeverStoredAgain) {
    // Rows a and b share message id 10, and hiding that id marks both of them; c has id 11 and
    // keeps deleted at 0.
    db().must(R"(
        INSERT INTO messages (channel_id, channel_type, client_msg_no, message_id) VALUES
            ('g', 2, 'a', 10), ('g', 2, 'b', 10), ('g', 2, 'c', 11);
        INSERT INTO hidden_messages VALUES ('g', 2, 10);)");
    EXPECT_EQ(db().column("SELECT client_msg_no || deleted FROM messages ORDER BY client_msg_no"),
              (std::vector<std::string>{"a1", "b1", "c0"}));
    db().must(
        "INSERT INTO messages (channel_id, channel_type, client_msg_no, message_id) "
        "VALUES ('g', 2, 'again', 10)");
    // Hiding the same message again adds no second row. The count of 3 shows that 'again' was
    // dropped without an error.
    db().must("INSERT OR IGNORE INTO hidden_messages VALUES ('g', 2, 10)");
    EXPECT_EQ(db().number("SELECT count(*) FROM messages"), 3);
    EXPECT_EQ(db().number("SELECT count(*) FROM hidden_messages"), 1);
}

TEST_F(SchemaTriggers, LiveMessageTakesOverItsImportedCopy) {
    // The two rows share message id 42 but not their client number, so the conflict clause alone
    // would not match them. One row remains, with the live number, imported 0 and the new status
    // 1.
    db().must(R"(
        INSERT INTO messages (channel_id, channel_type, client_msg_no, message_id, message_seq,
                              imported) VALUES ('g', 2, 'desktop-cache:1', 42, 9, 1);
        INSERT INTO conversations (channel_id, channel_type, last_client_msg_no)
            VALUES ('g', 2, 'desktop-cache:1');
        INSERT INTO messages (channel_id, channel_type, client_msg_no, message_id, message_seq,
                              status) VALUES ('g', 2, 'live', 42, 9, 1)
            ON CONFLICT (channel_id, channel_type, client_msg_no)
            DO UPDATE SET status = excluded.status;)");
    EXPECT_EQ(db().column("SELECT client_msg_no || imported || status FROM messages"),
              (std::vector<std::string>{"live01"}));
    // The conversation pointed at the imported copy's number, which no longer exists, so the
    // reference has to follow to 'live'.
    EXPECT_EQ(db().text("SELECT last_client_msg_no FROM conversations"), "live");
}

TEST_F(SchemaTriggers, OriginalImagesStayWithinEightAndSixtyFourMebibytes) {
    // Ten images of 10 bytes are far below the size limit, so the count of eight alone decides,
    // and k1 and k2 go.
    for (int i = 1; i <= 10; ++i) {
        db().must("INSERT INTO original_images (cache_key, data) VALUES ('k" + std::to_string(i) +
                  "', zeroblob(10))");
    }
    // Ordering by id gives insertion order; ordering by key would put k10 before k3.
    EXPECT_EQ(db().column("SELECT cache_key FROM original_images ORDER BY id"),
              (std::vector<std::string>{"k3", "k4", "k5", "k6", "k7", "k8", "k9", "k10"}));
    EXPECT_EQ(db().number("SELECT count(*) FROM original_image_access"), 8);

    // Replacing a key makes it the newest; the oldest by use goes first.
    db().must(
        "INSERT OR REPLACE INTO original_images (cache_key, data) VALUES ('k3', zeroblob(10))");
    // Writing k3 again left k4 as the oldest, so the ninth image, k11, pushes out k4 and not k3.
    db().must("INSERT INTO original_images (cache_key, data) VALUES ('k11', zeroblob(10))");
    EXPECT_EQ(db().column("SELECT cache_key FROM original_images JOIN original_image_access "
                          "USING (cache_key) ORDER BY access_order"),
              (std::vector<std::string>{"k5", "k6", "k7", "k8", "k9", "k10", "k3", "k11"}));

    // Two such images take 60 MiB and fit within 64. The third makes 90, so the small images and
    // big1 go, oldest first.
    constexpr int kThirtyMiB = 30 * 1024 * 1024;
    for (const char* key : {"big1", "big2", "big3"}) {
        db().must(std::string("INSERT INTO original_images (cache_key, data) VALUES ('") + key +
                  "', zeroblob(" + std::to_string(kThirtyMiB) + "))");
    }
    EXPECT_EQ(db().column("SELECT cache_key FROM original_images ORDER BY id"),
              (std::vector<std::string>{"big2", "big3"}));
    // 67108865 is 64 * 1024 * 1024 + 1: one byte over the limit on its own, so the new image is
    // removed along with the older ones.
    db().must("INSERT INTO original_images (cache_key, data) VALUES ('huge', zeroblob(67108865))");
    EXPECT_EQ(db().number("SELECT count(*) FROM original_images"), 0);
    EXPECT_EQ(db().number("SELECT count(*) FROM original_image_access"), 0);
}

TEST_F(SchemaTriggers, PendingReadReceiptsMergeIntoMessagesAndStayBounded) {
    db().must(R"(
        INSERT INTO messages (channel_id, channel_type, client_msg_no, message_id, readed_count)
            VALUES ('g', 2, 'stored', 1, 5);
        INSERT INTO pending_read_receipts VALUES ('g', 2, 1, 3), ('g', 2, 2, 7), ('g', 2, 3, 4);)");
    // "15" is readed 1 and count 5: the receipt's lower count of 3 does not reduce the stored 5.
    // The merged receipt is then gone from the pending table.
    EXPECT_EQ(db().text("SELECT readed || readed_count FROM messages"), "15");
    EXPECT_EQ(db().column("SELECT message_id FROM pending_read_receipts ORDER BY message_id"),
              (std::vector<std::string>{"2", "3"}));

    // A message stored later, or one that receives its id later, picks its receipt up.
    db().must(R"(
        INSERT INTO messages (channel_id, channel_type, client_msg_no, message_id)
            VALUES ('g', 2, 'arrives', 2), ('g', 2, 'unconfirmed', 0);
        UPDATE messages SET message_id = 3 WHERE client_msg_no = 'unconfirmed';)");
    EXPECT_EQ(db().column("SELECT client_msg_no || readed || readed_count FROM messages "
                          "ORDER BY message_id"),
              (std::vector<std::string>{"stored15", "arrives17", "unconfirmed14"}));
    EXPECT_EQ(db().number("SELECT count(*) FROM pending_read_receipts"), 0);

    // This adds 8200 receipts, ids 100 to 8299, and none has a message to merge into, so the bound
    // alone removes rows.
    db().must(R"(
        WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 8299)
        INSERT INTO pending_read_receipts SELECT 'g', 2, i, 1 FROM n;)");
    db().must("INSERT INTO pending_read_receipts VALUES ('g', 2, 9000, 1)");
    EXPECT_EQ(db().number("SELECT count(*) FROM pending_read_receipts"), 8192);
    // Of the 8192 kept, one is 9000 and the other 8191 are the latest before it, 109 to 8299. The
    // oldest receipts go first.
    EXPECT_EQ(db().number("SELECT min(message_id) FROM pending_read_receipts"), 8299 - 8190);
}

}  // namespace
}  // namespace qv::im::store
