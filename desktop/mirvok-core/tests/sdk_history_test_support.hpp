// The history-mirror tests' set-up: an account's real cache file with its real store beside it
// (libtazu-client.so loaded by name from beside the test program), and plain-SQL helpers that
// change the cache the way its writers do and read both sides back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cache_test_support.hpp"
#include "mirvok-core/cache/account_store.hpp"
#include "mirvok-core/cache/messages.hpp"
#include "mirvok-core/cache/protected_column.hpp"
#include "mirvok-core/cache/statement.hpp"
#include "mirvok-core/outbox/local_cache.hpp"

namespace mirvok::core::sdk_migration::test {

// Gives the history tests one account, "me" on server "s", with its cache and store both open, and
// the means to change one side and read the other. Messages go in through the cache's own writer;
// clears, deletes and conversation rows are written by SQL. Reads of the store use the account's
// own handle, so they show what other handles have written to the same file. Most helpers default
// to the conversation p1, and lists of messages come newest first, while entries in
// sdk_history_dirty are sorted by id text.
inline const ConversationKey kP1{"p1", 1};
inline const ConversationKey kG1{"g1", 2};

// The send time is 1700000000 plus the sequence, so order by time and order by sequence agree:
// sequence 35 is sent at 1700000035.
inline ChatMessage text_message(std::string id, std::uint64_t seq,
                                const ConversationKey& conversation = kP1) {
    ChatMessage m;
    m.sent_at = 1700000000 + static_cast<std::int64_t>(seq);
    m.conversation = conversation;
    m.id = std::move(id);
    m.sender = "peer";
    // Uses m.id, since id has been moved from by now.
    m.text = "text " + m.id;
    m.seq = seq;
    m.content_type = 1;
    return m;
}

// Each test gets its own fixture object, and the account is opened while that object is built, so
// SetUp in a derived class can already store messages.
class HistoryStoreTest : public cache::test::CacheTest {
  protected:
    // Opening the account hands its outbox to the store, which creates the store file.
    outbox::LocalCache local = [] {
        auto opened = outbox::open_local_cache("s", "me");
        // The initializer must return an account, so a failed open can't be skipped over: it is
        // logged and the program ends.
        if (!opened) {
            ADD_FAILURE() << opened.error();
            std::abort();
        }
        return std::move(*opened);
    }();
    cache::CacheDb& db() { return local.cache; }

    // Needs a cache with a file, since the store's path is derived from it.
    std::string store_path() { return *sdk_store_path(local.cache, cache_path()); }
    std::filesystem::path beside_store(std::string_view extension) {
        // Swaps the last extension for the given one: a store named a.db would have its marker at
        // a.imported-v4.
        return std::filesystem::path(store_path()).replace_extension(extension);
    }
    void write_marker(const std::string& content) {
        // Replaces any earlier content and adds no newline. The temporary stream closes at the end
        // of the statement, so the bytes are in the file when the helper returns.
        std::ofstream(beside_store("imported-v4"), std::ios::binary) << content;
    }

    void sql(const std::string& text) { run(local.cache.connection, text); }
    void store(const std::vector<ChatMessage>& messages) {
        auto done = cache::store_messages(local.cache, messages);
        ASSERT_TRUE(done) << done.error().text();
    }
    void clear_through(std::uint64_t seq, const ConversationKey& c = kP1) {
        // Values are given by position, so they must follow the table's column order. REPLACE lets
        // a later clear take the place of an earlier one for the same conversation.
        sql("INSERT OR REPLACE INTO history_clear_v1 VALUES ('s','me','" + c.channel_id + "'," +
            std::to_string(c.kind) + "," + std::to_string(seq) + ")");
    }
    void mark_deleted(const std::string& id, const ConversationKey& c = kP1) {
        // The id is quoted as text, so a test can mark ids such as "abc" or "+12" that are no
        // plain numbers.
        sql("INSERT INTO message_delete_v1 VALUES ('s','me','" + c.channel_id + "'," +
            std::to_string(c.kind) + ",'" + id + "')");
    }
    // A conversation row as the cache's writers leave it (title "T" + channel).
    struct ConversationRow {
        // Plain text here; put_conversation protects it on the way in and conversation_row opens
        // it on the way out.
        std::string preview;
        // Empty stands for NULL in the table, as it does for last_activity.
        std::optional<std::string> preview_id;
        std::int64_t unread = 0;
        std::optional<std::int64_t> last_activity;
        std::int64_t position = 0;
        bool operator==(const ConversationRow&) const = default;
        // GoogleTest finds this by argument lookup and uses it to print a row when a comparison
        // fails.
        friend void PrintTo(const ConversationRow& r, std::ostream* os) {
            *os << "{\"" << r.preview << "\", " << r.preview_id.value_or("NULL") << ", " << r.unread
                << ", " << (r.last_activity ? std::to_string(*r.last_activity) : "NULL") << ", "
                << r.position << "}";
        }
    };
    void put_conversation(const ConversationKey& c, const ConversationRow& row) {
        // Title and preview must be stored protected, because the readers expect them in that
        // form.
        auto title = cache::protect_text("T" + c.channel_id);
        auto preview = cache::protect_text(row.preview);
        auto st = cache::prepare(local.cache.connection,
                                 "INSERT OR REPLACE INTO conversation_v1 (server,account,channel,"
                                 "kind,title,preview,unread,position,preview_message_id,"
                                 "last_activity_at) VALUES ('s','me',?1,?2,?3,?4,?5,?6,?7,?8)");
        ASSERT_TRUE(st && title && preview);
        // The order follows ?1 to ?8, not the fields of the struct: unread and position come
        // before the preview id and the last activity.
        auto done = st->execute({c.channel_id, c.kind, *title, *preview, row.unread, row.position,
                                 row.preview_id, row.last_activity});
        ASSERT_TRUE(done) << done.error().text();
    }
    // The row of the conversation; a missing row reads as an empty preview with unread -1.
    ConversationRow conversation_row(const ConversationKey& c = kP1) {
        // Looks up by channel and kind, without server or account, which is enough while a test
        // keeps to one account.
        auto st = cache::prepare(local.cache.connection,
                                 "SELECT preview,preview_message_id,unread,last_activity_at,"
                                 "position FROM conversation_v1 WHERE channel=?1 AND kind=?2");
        EXPECT_TRUE(st);
        // What a missing row reads as. No real row is expected to have -1 unread, so the two can
        // be told apart.
        ConversationRow row{"", std::nullopt, -1, std::nullopt, 0};
        // A failed bind or step counts as no row here.
        if (st && st->bind({c.channel_id, c.kind}) && st->step().value_or(false)) {
            const cache::Row r = st->row();
            // Columns that can't be read get marks of their own, such as -2 or "<bad>", so a
            // broken value differs from both a missing row and a NULL.
            row.preview = cache::column_protected_text(r, 0).value_or("<unreadable>");
            row.preview_id = r.get<std::optional<std::string>>(1).value_or("<bad>");
            row.unread = r.get<std::int64_t>(2).value_or(-2);
            row.last_activity = r.get<std::optional<std::int64_t>>(3).value_or(-2);
            row.position = r.get<std::int64_t>(4).value_or(-2);
        }
        return row;
    }
    // The store's newest visible page as id=text pairs.
    std::vector<std::string> store_texts(const ConversationKey& c = kP1) {
        // The handle must still be there; a test that has reset sdk_store can't call this.
        auto& s = *local.sdk_store;
        auto page = s.visible_history(s.api().tazu_store_visible_history, c, 0, 30, std::nullopt);
        EXPECT_TRUE(page) << page.error();
        std::vector<std::string> texts;
        // On a failed read the loop runs over an empty list, after the failure has been logged.
        for (const auto& m : page ? page->messages : std::vector<ChatMessage>{}) {
            texts.push_back(m.id + "=" + m.text);
        }
        return texts;
    }
    std::vector<std::string> dirty(const ConversationKey& c = kP1) {
        // Selects by channel id alone, kind not compared. Sorted as text, the empty id of a clear
        // comes first and "10" comes before "2".
        return rows(local.cache.connection, "SELECT id FROM sdk_history_dirty WHERE channel='" +
                                                c.channel_id + "' ORDER BY id");
    }
    // The store's newest visible page as ids, read through the account's own handle.
    std::vector<std::string> store_ids(const ConversationKey& c = kP1, std::uint32_t before = 0) {
        auto& s = *local.sdk_store;
        // A before of 0 means the newest page; otherwise it is an exclusive upper bound, so 7
        // gives sequences 6 and lower.
        auto page =
            s.visible_history(s.api().tazu_store_visible_history, c, before, 30, std::nullopt);
        EXPECT_TRUE(page) << page.error();
        std::vector<std::string> ids;
        for (const auto& m : page ? page->messages : std::vector<ChatMessage>{}) {
            ids.push_back(m.id);
        }
        return ids;
    }
    // Keeps the order of the page, so a test checks order and content together.
    static std::vector<std::string> ids_of(const std::vector<ChatMessage>& page) {
        std::vector<std::string> ids;
        for (const auto& m : page) {
            ids.push_back(m.id);
        }
        return ids;
    }
    // Both ends count: range(11, 13) gives 13, 12, 11. If from is larger than to, the list is
    // empty.
    static std::vector<std::string> range(int from, int to) {  // descending, as pages list them
        std::vector<std::string> ids;
        for (int i = to; i >= from; --i) {
            ids.push_back(std::to_string(i));
        }
        return ids;
    }
};

}  // namespace mirvok::core::sdk_migration::test
