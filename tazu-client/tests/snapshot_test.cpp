// The conversation snapshot through the exported interface, on real files, plain and protected:
// whole-list writes, pages applied all or nothing with their messages, versions and
// acknowledgement, single-entry updates, listing, the projected cursor and the staged
// acknowledgement cleared by value.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "store_test_support.hpp"

namespace qv::im::store {
namespace {

using testing::StoreFileTest;
using testing::TestMessage;

// The tests describe a conversation list as owning entries, turn them into the borrowed C items
// the store takes, and read the list back into entries to compare. Writes go through whole-list
// replacement, pages that also carry messages, versions and a staged acknowledgement, or updates
// of one entry. The fixture's helpers check the result code of each read themselves. Raw SQL shows
// what the listing hides: rows that have left the list, positions, sync versions and sealed bytes.
// The entries must stay alive as long as items made from them are in use.
struct Entry {
    // The defaults allow short entries such as {"b"}, which means type 2, empty texts and zeros.
    // The order follows tazu_snapshot_item, with the timestamp added at the end because the item
    // has no such field.
    Entry(std::string id, std::uint8_t type = 2, std::string title = "", std::string preview = "",
          std::int64_t unread = 0, std::uint8_t pinned = 0, std::uint8_t muted = 0,
          std::int64_t timestamp = 0)
        : channel_id(std::move(id)),
          channel_type(type),
          title(std::move(title)),
          preview(std::move(preview)),
          unread(unread),
          pinned(pinned),
          muted(muted),
          timestamp(timestamp) {}

    std::string channel_id;
    std::uint8_t channel_type;
    std::string title;
    std::string preview;
    // This is 64 bits wide so that tests can pass counts beyond the 32-bit range, and negative
    // ones.
    std::int64_t unread;
    std::uint8_t pinned;
    std::uint8_t muted;
    std::int64_t timestamp;

    // The item borrows this entry's strings, so it is valid until the entry is changed, moved or
    // destroyed.
    tazu_snapshot_item item() const {
        return {channel_id.c_str(),
                channel_type,
                title.c_str(),
                preview.c_str(),
                unread,
                pinned,
                muted};
    }
    // The timestamp takes part too, so an expected entry that leaves it out requires a stored 0.
    bool operator==(const Entry&) const = default;
};

// The items point into `entries`, which must outlive them.
std::vector<tazu_snapshot_item> items_of(const std::vector<Entry>& entries) {
    std::vector<tazu_snapshot_item> out;
    for (const Entry& e : entries) {
        out.push_back(e.item());
    }
    return out;
}
// Deleting the overload for temporaries makes a call such as items_of({{"a"}}) fail to compile.
// Its entries would be gone at the end of the statement, leaving the items with dangling pointers.
void items_of(std::vector<Entry>&&) = delete;

// Value initialisation zeroes the fields not set below. The sequence doubles as the timestamp, and
// an id of 0 gives a message that a page refuses.
tazu_message confirmed(const char* channel, const char* key, std::int64_t id, std::uint32_t seq) {
    tazu_message m{};
    m.channel_id = channel;
    m.channel_type = 2;
    m.client_msg_no = key;
    m.message_id = id;
    m.message_seq = seq;
    m.from_uid = "friend";
    m.content_json = "{}";
    m.timestamp = seq;
    return m;
}

// The version starts at -1, which the tests do not expect from the store, so a receiver that was
// not called stands out.
struct Cursor {
    int calls = 0;
    std::int64_t version = -1;
    std::string text;
};

class Snapshot : public StoreFileTest {
  protected:
    // The items live until the call returns. An empty list passes a count of 0, which clears the
    // snapshot.
    tazu_err replace(const std::vector<Entry>& entries) {
        const auto items = items_of(entries);
        return tazu_store_replace_conversation_snapshot(store(), items.data(),
                                                        static_cast<std::int32_t>(items.size()));
    }
    std::vector<Entry> list() {
        std::vector<Entry> out;
        // The row's pointers belong to the listing, so the callback copies them into an owning
        // Entry straight away.
        auto row = [](const tazu_snapshot_item* i, std::int64_t timestamp, void* sink) {
            static_cast<std::vector<Entry>*>(sink)->push_back({i->channel_id, i->channel_type,
                                                               i->title, i->preview, i->unread,
                                                               i->pinned, i->muted, timestamp});
        };
        // The helpers that return a value use EXPECT, since a fatal ASSERT needs a function
        // returning void.
        EXPECT_EQ(tazu_store_list_conversation_snapshot_v2(store(), row, &out), TAZU_OK);
        // The plain listing gives the same entries in the same order.
        std::vector<std::string> plain;
        auto key = [](const tazu_snapshot_item* i, void* sink) {
            static_cast<std::vector<std::string>*>(sink)->push_back(i->channel_id);
        };
        EXPECT_EQ(tazu_store_list_conversation_snapshot(store(), key, &plain), TAZU_OK);
        EXPECT_EQ(plain.size(), out.size());
        return out;
    }
    std::vector<std::string> listed() {
        std::vector<std::string> out;
        for (const Entry& e : list()) {
            out.push_back(e.channel_id);
        }
        return out;
    }
    // The receiver must run exactly once, even for an empty store, where it gets version 0 and an
    // empty text.
    Cursor cursor() {
        Cursor out;
        auto receive = [](std::int64_t version, const char* text, void* sink) {
            auto* c = static_cast<Cursor*>(sink);
            ++c->calls;
            c->version = version;
            c->text = text;
        };
        EXPECT_EQ(tazu_store_projected_conversation_cursor(store(), receive, &out), TAZU_OK);
        EXPECT_EQ(out.calls, 1);
        return out;
    }
    // This reads the row directly, so it also works for a conversation that has left the snapshot
    // and that list() no longer returns. It does not filter by type, so the channel should have a
    // single row.
    std::int64_t unread_of(const char* channel) {
        return raw().number(std::string("SELECT unread FROM conversations WHERE channel_id = '") +
                            channel + "'");
    }
};

TEST_P(Snapshot, AWriteReplacesTheWholeList) {
    ASSERT_EQ(replace({{"a", 2, "A", "pa", 1}, {"b", 2, "B", "pb", 2, 1, 1}, {"c", 2, "C", "", 3}}),
              TAZU_OK);
    // The summary gives b a last message and an unread count of 9. The next list write must keep
    // the first and replace the second with 5.
    const tazu_conversation summary{"b", 2, 9, "last-b", 4, 40, "{\"b\":1}"};
    ASSERT_EQ(tazu_store_put_conversation(store(), &summary), TAZU_OK);
    // The version is set by SQL, because a plain list write carries none; it must still be 6
    // afterwards.
    raw().must("UPDATE conversations SET sync_version = 6 WHERE channel_id = 'b'");

    ASSERT_EQ(replace({{"b", 2, "B2", "标题", 5}, {"d", 2, "D", "pd", 0, 0, 1}}), TAZU_OK);
    EXPECT_EQ(list(),
              (std::vector<Entry>{{"b", 2, "B2", "标题", 5}, {"d", 2, "D", "pd", 0, 0, 1}}));
    // Positions restart at 0 in the order of the new list, so b moves from 1 to 0 and d gets 1.
    EXPECT_EQ(raw().column("SELECT channel_id || ':' || snapshot_position FROM conversations "
                           "WHERE snapshot_position IS NOT NULL ORDER BY channel_id"),
              (std::vector<std::string>{"b:0", "d:1"}));
    EXPECT_EQ(unread_of("a"), 0) << "leaving the snapshot zeroes the count";
    EXPECT_EQ(unread_of("c"), 0);
    tazu_conversation b{};
    ASSERT_EQ(tazu_store_get_conversation(store(), "b", 2, &b), TAZU_OK);
    EXPECT_STREQ(b.last_client_msg_no, "last-b") << "a listed row keeps its last message";
    EXPECT_EQ(b.unread, 5);
    EXPECT_EQ(raw().number("SELECT sync_version FROM conversations WHERE channel_id = 'b'"), 6);
    // d had no conversation row before, so the snapshot write creates one without a last message.
    tazu_conversation d{};
    ASSERT_EQ(tazu_store_get_conversation(store(), "d", 2, &d), TAZU_OK);
    EXPECT_STREQ(d.last_client_msg_no, "");
    EXPECT_EQ(d.last_message_seq, 0u);
    // In the protected mode title and preview are stored sealed, as blobs; both listed rows must
    // show it for both columns.
    if (GetParam()) {
        EXPECT_EQ(raw().column("SELECT typeof(snapshot_title) || typeof(snapshot_preview) FROM "
                               "conversations WHERE snapshot_position IS NOT NULL"),
                  (std::vector<std::string>{"blobblob", "blobblob"}));
    }

    // An empty list is a valid write. It takes b's count of 5 to 0, like that of other
    // conversations that leave.
    ASSERT_EQ(replace({}), TAZU_OK);
    EXPECT_TRUE(list().empty());
    EXPECT_EQ(raw().number("SELECT sum(unread) FROM conversations"), 0);
}

TEST_P(Snapshot, InvalidItemsWriteNothing) {
    ASSERT_EQ(replace({{"a", 2, "A", "", 1}}), TAZU_OK);
    // Each list starts with a valid entry, so the whole write has to be refused for the sake of
    // its second item.
    const std::vector<std::vector<Entry>> invalid = {
        {{"b"}, {"b"}},                     // the same key twice
        {{"b"}, {"", 2}},                   // no channel
        {{"b"}, {"c", 0}},                  // no type
        {{"b"}, {"c", 2, "", "", -1}},      // negative unread
        {{"b"}, {"c", 2, "", "", 0, 2}},    // pinned 2
        {{"b"}, {"c", 2, "", "", 0, 0, 2}}  // muted 2
    };
    for (const auto& entries : invalid) {
        EXPECT_EQ(replace(entries), TAZU_ERR_INVALID_ARGUMENT);
    }
    const Entry b{"b"};
    // Each copy loses one pointer and stays otherwise valid. A null text is refused although an
    // empty one is accepted.
    tazu_snapshot_item no_title = b.item();
    no_title.title = nullptr;
    tazu_snapshot_item no_preview = b.item();
    no_preview.preview = nullptr;
    EXPECT_EQ(tazu_store_replace_conversation_snapshot(store(), &no_title, 1),
              TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_replace_conversation_snapshot(store(), &no_preview, 1),
              TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_replace_conversation_snapshot(store(), nullptr, 1),
              TAZU_ERR_INVALID_ARGUMENT);
    // A negative count is an error here, unlike in a reminder batch, where it passes as empty.
    EXPECT_EQ(tazu_store_replace_conversation_snapshot(store(), &no_title, -1),
              TAZU_ERR_INVALID_ARGUMENT);
    // The same id under another type is another conversation.
    EXPECT_EQ(replace({{"a", 2, "A", "", 1}, {"a", 1, "A1", "", 0}}), TAZU_OK);
    EXPECT_EQ(list().size(), 2u);
}

TEST_P(Snapshot, APageIsAppliedWholeOrNotAtAll) {
    const std::vector<Entry> entries = {{"a", 2, "A", "", 2}, {"b", 2, "B", "", 0}};
    const auto items = items_of(entries);
    // Timestamps and versions are arrays parallel to the items, so index 0 belongs to a and index
    // 1 to b.
    const std::int64_t timestamps[] = {11, 22};
    const std::int64_t versions[] = {7, 0};
    const tazu_message messages[] = {confirmed("a", "a1", 1, 1), confirmed("a", "a2", 2, 2)};
    ASSERT_EQ(tazu_store_apply_conversation_page(store(), items.data(), timestamps, versions, 2,
                                                 messages, 2, "me", "dev", 3),
              TAZU_OK);
    auto listed_entries = list();
    ASSERT_EQ(listed_entries.size(), 2u);
    EXPECT_EQ(listed_entries[0].timestamp, 11);
    EXPECT_EQ(listed_entries[1].timestamp, 22);
    EXPECT_EQ(unread_of("a"), 2) << "the item's count, whatever the messages did";
    EXPECT_EQ(tazu_store_message_count(store(), "a", 2), 2);
    // The cursor reports the highest version among the conversations: 7 from a, against 0 for b.
    EXPECT_EQ(cursor().version, 7);
    std::int64_t staged = -1;
    EXPECT_EQ(tazu_store_pending_conversation_ack(store(), "me", "dev", &staged), TAZU_OK);
    EXPECT_EQ(staged, 3);

    // Versions never go backwards; 0 means none.
    const std::int64_t lower[] = {5, 4};
    ASSERT_EQ(tazu_store_apply_conversation_page(store(), items.data(), nullptr, lower, 2, nullptr,
                                                 0, nullptr, nullptr, 0),
              TAZU_OK);
    EXPECT_EQ(raw().column("SELECT sync_version FROM conversations ORDER BY channel_id"),
              (std::vector<std::string>{"7", "4"}));
    EXPECT_EQ(list()[0].timestamp, 0) << "a page without timestamps writes 0";

    // A page that fails in any step leaves nothing: messages, snapshot, versions, ack.
    const std::vector<Entry> next_entries = {{"c", 2, "C", "", 1}};
    const auto next = items_of(next_entries);
    const std::int64_t higher[] = {99};
    // Message id 0 makes the page fail on its message, while the item and the version 99 are fine.
    const tazu_message bad_message = confirmed("c", "c1", 0, 1);
    const tazu_message good_message = confirmed("c", "c1", 5, 1);
    // Here the message is good and the list is not, so a page must not keep messages that came
    // with a refused list.
    const std::vector<Entry> duplicated_entries = {{"c"}, {"c"}};
    const auto duplicated = items_of(duplicated_entries);
    EXPECT_EQ(tazu_store_apply_conversation_page(store(), next.data(), nullptr, higher, 1,
                                                 &bad_message, 1, "me", "dev", 4),
              TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_apply_conversation_page(store(), duplicated.data(), nullptr, nullptr, 2,
                                                 &good_message, 1, "me", "dev", 4),
              TAZU_ERR_INVALID_ARGUMENT);
    // This page is valid, and the trigger refuses just the acknowledgement's insert. The result is
    // therefore TAZU_ERR_FAILED, a database failure, and not an argument error.
    raw().must(
        "CREATE TRIGGER refuse BEFORE INSERT ON conversation_sync_ack BEGIN "
        "SELECT RAISE(ABORT, 'no'); END");
    EXPECT_EQ(tazu_store_apply_conversation_page(store(), next.data(), nullptr, higher, 1,
                                                 &good_message, 1, "me", "dev", 4),
              TAZU_ERR_FAILED);
    raw().must("DROP TRIGGER refuse");
    // After the three failed pages there is no c and no message for it, the version is 7 and not
    // 99, and the staged acknowledgement is 3 and not 4.
    EXPECT_EQ(listed(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(tazu_store_message_count(store(), "c", 2), 0);
    EXPECT_EQ(cursor().version, 7);
    EXPECT_EQ(tazu_store_pending_conversation_ack(store(), "me", "dev", &staged), TAZU_OK);
    EXPECT_EQ(staged, 3);

    // The acknowledgement comes as a pair or not at all.
    struct AckCase {
        const char* uid;
        const char* device;
        std::int64_t version;
    };
    // Each case spoils one part: a null or empty half of the pair, or a negative version. Both
    // halves null with version 0, as used above, means no acknowledgement.
    for (const AckCase c :
         {AckCase{"me", nullptr, 1}, AckCase{nullptr, "dev", 1}, AckCase{"", "dev", 1},
          AckCase{"me", "", 1}, AckCase{"me", "dev", -1}}) {
        EXPECT_EQ(tazu_store_apply_conversation_page(store(), next.data(), nullptr, nullptr, 1,
                                                     nullptr, 0, c.uid, c.device, c.version),
                  TAZU_ERR_INVALID_ARGUMENT);
    }
    EXPECT_EQ(tazu_store_apply_conversation_page(nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0,
                                                 nullptr, nullptr, 0),
              TAZU_ERR_INVALID_ARGUMENT);

    // The sync forms are the page without versions or acknowledgement.
    ASSERT_EQ(
        tazu_store_apply_conversation_sync_v2(store(), next.data(), higher, 1, &good_message, 1),
        TAZU_OK);
    EXPECT_EQ(list(), (std::vector<Entry>{{"c", 2, "C", "", 1, 0, 0, 99}}));
    ASSERT_EQ(tazu_store_apply_conversation_sync(store(), items.data(), 2, nullptr, 0), TAZU_OK);
    EXPECT_EQ(listed(), (std::vector<std::string>{"a", "b"}));
    // c has left the list but its row remains, which is why its version can still be read.
    EXPECT_EQ(raw().number("SELECT sync_version FROM conversations WHERE channel_id = 'c'"), 0);
}

TEST_P(Snapshot, UnreadCountsFromTheServerStayWithinTheirRange) {
    // 5000000000 is above the 32-bit maximum of 2147483647 and is stored as that maximum, not
    // refused or wrapped. b sits exactly on the limit and is kept as it is.
    ASSERT_EQ(replace({{"a", 2, "A", "", 5000000000}, {"b", 2, "B", "", 2147483647}}), TAZU_OK);
    EXPECT_EQ(list()[0].unread, 2147483647);
    EXPECT_EQ(tazu_store_update_conversation_snapshot(store(), "b", 2, 9000000000), TAZU_OK);
    EXPECT_EQ(list()[1].unread, 2147483647);
    // The two counts would add up to 4294967294, so the total is held at the same maximum.
    EXPECT_EQ(tazu_store_conversation_unread_total(store()), 2147483647);
    tazu_conversation a{};
    ASSERT_EQ(tazu_store_get_conversation(store(), "a", 2, &a), TAZU_OK);
    EXPECT_EQ(a.unread, 2147483647);
}

TEST_P(Snapshot, UpdatingOneEntry) {
    ASSERT_EQ(replace({{"a", 2, "A", "", 1}, {"b", 2, "B", "", 2}, {"c", 2, "C", "", 3}}), TAZU_OK);
    // z is a stored conversation without a snapshot position, which the update treats as not
    // found, just like a missing row.
    const tazu_conversation outside{"z", 2, 4, "", 0, 0, ""};
    ASSERT_EQ(tazu_store_put_conversation(store(), &outside), TAZU_OK);

    EXPECT_EQ(tazu_store_update_conversation_snapshot(store(), "b", 2, 8), TAZU_OK);
    EXPECT_EQ(tazu_store_update_conversation_snapshot(store(), "z", 2, 5), TAZU_ERR_NOT_FOUND);
    EXPECT_EQ(tazu_store_update_conversation_snapshot(store(), "none", 2, 5), TAZU_ERR_NOT_FOUND);
    // An unread of -1 takes the entry off the list and zeroes its count. For a conversation that
    // is not listed it succeeds and changes nothing.
    EXPECT_EQ(tazu_store_update_conversation_snapshot(store(), "a", 2, -1), TAZU_OK);
    EXPECT_EQ(tazu_store_update_conversation_snapshot(store(), "z", 2, -1), TAZU_OK);
    EXPECT_EQ(unread_of("z"), 4) << "a row outside the snapshot is not touched";
    EXPECT_EQ(unread_of("a"), 0);
    const auto entries = list();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].channel_id, "b");
    EXPECT_EQ(entries[0].unread, 8);
    // a held position 0 and is gone; b and c keep 1 and 2. The listing relies on the order of
    // positions, not on their being without gaps.
    EXPECT_EQ(raw().column("SELECT snapshot_position FROM conversations "
                           "WHERE snapshot_position IS NOT NULL ORDER BY 1"),
              (std::vector<std::string>{"1", "2"}))
        << "positions do not move";

    // The cast gives the null the type const char*, so that all the tuples have one type, as the
    // braced list requires. -2 is refused although -1 has a meaning.
    for (const auto& [id, type, unread] :
         {std::tuple{(const char*)nullptr, 2, 0}, std::tuple{"", 2, 0}, std::tuple{"b", 0, 0},
          std::tuple{"b", 2, -2}}) {
        EXPECT_EQ(tazu_store_update_conversation_snapshot(store(), id, type, unread),
                  TAZU_ERR_INVALID_ARGUMENT);
    }
    EXPECT_EQ(tazu_store_list_conversation_snapshot(store(), nullptr, nullptr),
              TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_list_conversation_snapshot_v2(nullptr, nullptr, nullptr),
              TAZU_ERR_INVALID_ARGUMENT);
}

// Each write lists exactly its items; under protection an entry written again is sealed anew,
// so its stored bytes show whether the write touched it.
TEST_P(Snapshot, AWriteTouchesOnlyTheEntriesThatChange) {
    // The steps build on each other: `touched` names the entries whose sealed bytes must differ
    // from those after the step before.
    struct Step {
        const char* what;
        std::vector<Entry> entries;
        std::vector<std::string> touched;
    };
    // A change of position counts as a change too. In "moved and left out", c goes from 2 to 0 and
    // a from 0 to 1, so both are written again with the same texts. In the last step d is added at
    // the end, which leaves c and a in place.
    const std::vector<Step> steps = {
        {"first write",
         {{"a", 2, "A", "pa", 1}, {"b", 2, "B", "pb"}, {"c", 2, "C", "pc"}},
         {"a", "b", "c"}},
        {"the same list", {{"a", 2, "A", "pa", 1}, {"b", 2, "B", "pb"}, {"c", 2, "C", "pc"}}, {}},
        {"a new preview",
         {{"a", 2, "A", "pa", 1}, {"b", 2, "B", "新"}, {"c", 2, "C", "pc"}},
         {"b"}},
        {"unread, pinned and muted",
         {{"a", 2, "A", "pa", 0}, {"b", 2, "B", "新", 3, 1}, {"c", 2, "C", "pc", 0, 0, 1}},
         {"a", "b", "c"}},
        {"a title",
         {{"a", 2, "A2", "pa"}, {"b", 2, "B", "新", 3, 1}, {"c", 2, "C", "pc", 0, 0, 1}},
         {"a"}},
        {"moved and left out", {{"c", 2, "C", "pc", 0, 0, 1}, {"a", 2, "A2", "pa"}}, {"a", "c"}},
        {"an entry added",
         {{"c", 2, "C", "pc", 0, 0, 1}, {"a", 2, "A2", "pa"}, {"d", 2, "D", ""}},
         {"d"}},
    };
    // hex() turns the sealed blobs into text that can be compared as strings.
    const std::string sealed =
        "SELECT channel_id || ':' || hex(snapshot_title) || hex(snapshot_preview) "
        "FROM conversations WHERE channel_id = '";
    std::map<std::string, std::string> before;
    for (const Step& step : steps) {
        ASSERT_EQ(replace(step.entries), TAZU_OK) << step.what;
        EXPECT_EQ(list(), step.entries) << step.what;
        EXPECT_EQ(raw().number("SELECT count(*) FROM conversations "
                               "WHERE snapshot_position IS NOT NULL"),
                  static_cast<std::int64_t>(step.entries.size()))
            << step.what;
        std::map<std::string, std::string> after;
        for (const Entry& e : step.entries) {
            after[e.channel_id] = raw().text(sealed + e.channel_id + "'");
            // In the plain mode a rewritten text looks the same as an untouched one, so the bytes
            // would tell nothing.
            if (!GetParam()) {
                continue;
            }
            const bool touched =
                std::ranges::find(step.touched, e.channel_id) != step.touched.end();
            // An entry without earlier bytes, as in the first step or d in the last, gets an empty
            // string from the map. It therefore differs and counts as touched.
            EXPECT_EQ(after[e.channel_id] != before[e.channel_id], touched)
                << step.what << ": " << e.channel_id;
        }
        // The map is replaced as a whole, so an entry that has left does not keep old bytes for a
        // later comparison.
        before = std::move(after);
    }
    EXPECT_EQ(unread_of("b"), 0) << "leaving the snapshot zeroes the count";

    // A stored text that no longer opens is written again, not a failure of the write.
    raw().must("UPDATE conversations SET snapshot_title = x'00' WHERE channel_id = 'a'");
    // The same list would normally leave a alone, as the second step shows. The damaged title must
    // count as different, so that a is written again and reads "A2".
    ASSERT_EQ(replace(steps.back().entries), TAZU_OK);
    EXPECT_EQ(list(), steps.back().entries);
}

TEST_P(Snapshot, TheCursorNamesWhatTheStoreHolds) {
    EXPECT_EQ(cursor().version, 0);
    EXPECT_EQ(cursor().text, "");

    // The list mixes the cases the text must handle: one id under two types, ids containing the
    // separators ':' and '|', and a conversation without messages.
    const std::vector<Entry> entries = {{"b", 2},   {"a", 1},     {"x:y", 2},
                                        {"a|b", 2}, {"empty", 2}, {"a", 2}};
    const auto items = items_of(entries);
    // The highest version, 20, belongs to "empty", which does not appear in the text at all.
    const std::int64_t versions[] = {3, 0, 12, 0, 20, 0};
    ASSERT_EQ(tazu_store_apply_conversation_page(store(), items.data(), nullptr, versions, 6,
                                                 nullptr, 0, nullptr, nullptr, 0),
              TAZU_OK);
    // a (type 1) up to 9, b up to 4 with a deleted newest row, a (type 2) up to 2, x:y up to 5.
    for (const auto& [channel, type, seq] :
         {std::tuple{"a", 1, 9}, std::tuple{"a", 1, 3}, std::tuple{"b", 2, 4},
          std::tuple{"b", 2, 1}, std::tuple{"a", 2, 2}, std::tuple{"x:y", 2, 5},
          std::tuple{"a|b", 2, 6}, std::tuple{"off", 2, 50}}) {
        // The sequence also serves as the message id. The sequences are all different, so the
        // delete of id 4 below hits b's newest message and no other.
        put({.channel_id = channel,
             .channel_type = static_cast<std::uint8_t>(type),
             .client_msg_no = std::to_string(seq),
             .message_id = seq,
             .message_seq = static_cast<std::uint32_t>(seq)});
    }
    ASSERT_EQ(tazu_store_delete_message(store(), 4), TAZU_OK);
    const Cursor c = cursor();
    // The parts are sorted by channel and then type, not by list position, where b comes first. b
    // still reports 4 although that message is deleted. x:y and a|b are left out because their ids
    // contain a separator, which would make the text ambiguous.
    EXPECT_EQ(c.text, "a:1:9|a:2:2|b:2:4");
    EXPECT_EQ(c.version, 20) << "left-out conversations still count";
    EXPECT_EQ(tazu_store_projected_conversation_cursor(store(), nullptr, nullptr),
              TAZU_ERR_INVALID_ARGUMENT);
}

TEST_P(Snapshot, TheAcknowledgementIsClearedByValue) {
    std::int64_t version = -1;
    EXPECT_EQ(tazu_store_pending_conversation_ack(store(), "me", "dev", &version),
              TAZU_ERR_NOT_FOUND);
    // Stages are kept per uid and device: 6 replaces 5 for "dev", and "other" has its own.
    ASSERT_EQ(tazu_store_stage_empty_conversation_ack(store(), "me", "dev", 5), TAZU_OK);
    ASSERT_EQ(tazu_store_stage_empty_conversation_ack(store(), "me", "dev", 6), TAZU_OK);
    ASSERT_EQ(tazu_store_stage_empty_conversation_ack(store(), "me", "other", 1), TAZU_OK);
    // Clearing 5 succeeds but matches nothing, because 6 is staged by now. A late confirmation of
    // an older version thus cannot drop a newer one.
    EXPECT_EQ(tazu_store_clear_conversation_ack(store(), "me", "dev", 5), TAZU_OK);
    EXPECT_EQ(tazu_store_pending_conversation_ack(store(), "me", "dev", &version), TAZU_OK);
    EXPECT_EQ(version, 6) << "the newer stage survives";
    EXPECT_EQ(tazu_store_clear_conversation_ack(store(), "me", "dev", 6), TAZU_OK);
    EXPECT_EQ(tazu_store_pending_conversation_ack(store(), "me", "dev", &version),
              TAZU_ERR_NOT_FOUND);
    EXPECT_EQ(tazu_store_pending_conversation_ack(store(), "me", "other", &version), TAZU_OK);
    EXPECT_EQ(version, 1);
    // Reading with an empty uid and device finds nothing, whereas a null is an argument error.
    // Staging refuses both, so no entry can exist under empty names.
    EXPECT_EQ(tazu_store_pending_conversation_ack(store(), "", "", &version), TAZU_ERR_NOT_FOUND);

    for (const auto& [uid, device, v] :
         {std::tuple{(const char*)nullptr, "d", 1}, std::tuple{"u", (const char*)nullptr, 1},
          std::tuple{"", "d", 1}, std::tuple{"u", "", 1}, std::tuple{"u", "d", -1}}) {
        EXPECT_EQ(tazu_store_stage_empty_conversation_ack(store(), uid, device, v),
                  TAZU_ERR_INVALID_ARGUMENT);
    }
    // The version is handed back through the last pointer, so a null there is refused.
    EXPECT_EQ(tazu_store_pending_conversation_ack(store(), "u", "d", nullptr),
              TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_pending_conversation_ack(store(), nullptr, "d", &version),
              TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_clear_conversation_ack(store(), "u", nullptr, 1),
              TAZU_ERR_INVALID_ARGUMENT);
}

// Bool() runs each test twice, with false for plain files and true for protected ones, which is
// what GetParam() tells the tests above.
INSTANTIATE_TEST_SUITE_P(Modes, Snapshot, ::testing::Bool(), testing::mode_name);

}  // namespace
}  // namespace qv::im::store
