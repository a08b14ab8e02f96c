// The text search against SQLite's own reading of the same rows: which bodies match a query
// (json_valid, json_extract of "$.content", lower, instr), the order of the hits whatever their
// keys hold, pages cut from that order, and content that does not open.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "store/searched_text.hpp"
#include "store_test_support.hpp"

namespace qv::im::store {
namespace {

using testing::collect_message;
using testing::StoreFileTest;
using testing::TestMessage;

// What SQLite itself answers for a body and a query, on a connection of its own.
class SearchOracle {
  public:
    SearchOracle() { sqlite3_open(":memory:", &db_); }
    SearchOracle(const SearchOracle&) = delete;
    SearchOracle& operator=(const SearchOracle&) = delete;
    ~SearchOracle() { sqlite3_close(db_); }

    bool holds(const std::string& body, const std::string& query) {
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_,
                                     "SELECT 1 WHERE json_valid(?1) AND "
                                     "instr(lower(json_extract(?1, '$.content')), lower(?2)) > 0",
                                     -1, &stmt, nullptr),
                  SQLITE_OK);
        sqlite3_bind_text(stmt, 1, body.data(), static_cast<int>(body.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, query.data(), static_cast<int>(query.size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(stmt);
        EXPECT_TRUE(rc == SQLITE_ROW || rc == SQLITE_DONE) << body;
        sqlite3_finalize(stmt);
        return rc == SQLITE_ROW;
    }

  private:
    sqlite3* db_ = nullptr;
};

std::string nested_arrays(int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
}

// Bodies on both sides of every rule the C++ reading decides or hands back to SQLite.
const std::vector<std::string>& search_bodies() {
    static const std::vector<std::string> all = {
        R"({"type":1,"content":"Say ABC here"})",
        " \r\n{ \"content\" : \"ABC\" ,\t\"n\": -0.5e+3 } \n",
        R"({"content":"line\nBreak \"quoted\" back\\slash \/ tab\t"})",
        R"({"content":"caf\u00e9 ABC"})",
        R"({"content":"\u0000ABC"})",
        R"({"content":"\ud83d\ude00 ABC"})",
        R"({"content":"first","content":"ABC second"})",
        R"({"cont\u0065nt":"ABC"})",
        R"({"content":123})",
        R"({"content":1.5e3})",
        R"({"content":true})",
        R"({"content":null})",
        R"({"content":{"x":"ABC"}})",
        R"({"content":["ABC"]})",
        R"({"a":{"content":"ABC"},"b":[1,true,null,"x"]})",
        R"(["content","ABC"])",
        R"("ABC")",
        R"({})",
        R"({"content":""})",
        R"({"content":"ÄRGER ärger 相机 café"})",
        R"({"content":"ABC")",
        R"({"content":"ABC"} x)",
        R"({"content":"ABC",})",
        R"({'content':'ABC'})",
        R"({"n":01,"content":"ABC"})",
        R"({"n":1.,"content":"ABC"})",
        R"({"n":.5,"content":"ABC"})",
        R"({"n":tru,"content":"ABC"})",
        R"({"n":"\x","content":"ABC"})",
        "{\"content\":\"A\tBC\"}",
        "{\"content\":\"A\x01"
        "BC\"}",
        "abc {",
        "",
        "{\"a\":" + nested_arrays(40) + ",\"content\":\"ABC\"}",
        "{\"a\":" + nested_arrays(100) + ",\"content\":\"ABC\"}",
    };
    return all;
}

const std::vector<std::string>& search_queries() {
    static const std::vector<std::string> all = {
        "abc",   "ABC",    "k\n",    "\"quoted\"", "\\s",  "/", "12", "1500",
        "1",     "null",   "{\"x\"", "é",          "\xA9", "ä", "Ä",  "相机",
        "first", "second", "\t",     "b\x01",      "😀",    " ",
    };
    return all;
}

TEST(SearchedText, DecidesPlainBodiesAsSqliteDoesAndLeavesTheRestToIt) {
    SearchOracle sqlite;
    for (const std::string& body : search_bodies()) {
        for (const std::string& query : search_queries()) {
            std::string scratch = body;
            const TextMatch match = body_holds(
                std::span(reinterpret_cast<std::uint8_t*>(scratch.data()), scratch.size()),
                lower_ascii(query));
            if (match != TextMatch::undecided) {
                EXPECT_EQ(match == TextMatch::yes, sqlite.holds(body, query))
                    << body << " / " << query;
            } else {
                EXPECT_EQ(scratch, body) << "an undecided body is left as it was";
            }
        }
    }
    // The common bodies never need SQLite: a string, null or missing content, in valid JSON.
    struct Case {
        std::string body;
        const char* query;
        TextMatch match;
    };
    const Case decided[] = {
        {R"({"type":1,"content":"Say ABC here"})", "abc", TextMatch::yes},
        {R"({"type":1,"content":"Say ABC here"})", "abd", TextMatch::no},
        {R"({"content":"line\nBreak \"quoted\""})", "K \"QUOTED", TextMatch::yes},
        {R"({"content":"ÄRGER"})", "ä", TextMatch::no},
        {R"({"content":"café"})", "\xA9", TextMatch::no},
        {R"({"content":null,"x":[{"y":-1e-2}]})", "null", TextMatch::no},
        {R"({"other":"ABC"})", "abc", TextMatch::no},
    };
    for (const Case& c : decided) {
        std::string scratch = c.body;
        EXPECT_EQ(
            body_holds(std::span(reinterpret_cast<std::uint8_t*>(scratch.data()), scratch.size()),
                       lower_ascii(c.query)),
            c.match)
            << c.body << " / " << c.query;
    }
}

struct SearchHit {
    std::string channel;
    int type = 2;
    std::string key;
    bool operator==(const SearchHit&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SearchHit& hit) {
    return out << hit.channel << "/" << hit.type << "/" << hit.key;
}

class MessageSearch : public StoreFileTest {
  protected:
    // The hits of a search, or nothing when it did not return TAZU_OK (then no row came).
    std::optional<std::vector<SearchHit>> search(const std::string& query, const char* channel,
                                                 std::int32_t limit = 100,
                                                 std::int32_t offset = 0) {
        std::vector<MessageRecord> rows;
        std::int32_t count = -1;
        const tazu_err rc = tazu_store_search_text(store(), channel, 2, query.c_str(), limit,
                                                   offset, collect_message, &rows, &count);
        EXPECT_EQ(count, static_cast<std::int32_t>(rows.size()));
        if (rc != TAZU_OK) {
            EXPECT_TRUE(rows.empty());
            return std::nullopt;
        }
        std::vector<SearchHit> hits;
        for (const MessageRecord& row : rows) {
            hits.push_back({row.channel_id, row.channel_type, row.client_msg_no});
        }
        return hits;
    }

    // Puts a message whose body the test keeps for `expected`.
    void put_body(TestMessage message) {
        bodies_[message.channel_id + "/" + std::to_string(message.channel_type) + "/" +
                message.client_msg_no] = message.content_json;
        put(message);
    }

    // What the search's SQL would list: SQLite's reading of the clear bodies, in its order.
    std::vector<SearchHit> expected(const std::string& query, const char* channel) {
        SearchOracle sqlite;
        std::vector<SearchHit> hits;
        for (const std::string& row : raw().column(
                 "SELECT channel_id || '/' || channel_type || '/' || client_msg_no FROM messages"
                 " ORDER BY timestamp DESC, message_id DESC, channel_id, channel_type,"
                 " client_msg_no")) {
            const std::size_t first = row.find('/');
            const std::size_t second = row.find('/', first + 1);
            const SearchHit hit{row.substr(0, first),
                                std::stoi(row.substr(first + 1, second - first - 1)),
                                row.substr(second + 1)};
            const bool scoped = channel == nullptr || (hit.channel == channel && hit.type == 2);
            if (scoped && sqlite.holds(bodies_[row], query)) {
                hits.push_back(hit);
            }
        }
        return hits;
    }

    std::map<std::string, std::string> bodies_;
};

TEST_P(MessageSearch, FindsWhatSqliteFindsInEveryBody) {
    std::int64_t id = 0;
    for (const std::string& body : search_bodies()) {
        ++id;
        put_body({.client_msg_no = "m" + std::to_string(id),
                  .message_id = id,
                  .message_seq = static_cast<std::uint32_t>(id),
                  .content_json = body,
                  .timestamp = 1000 + id});
    }
    // An edited message is searched by its edited body.
    ASSERT_EQ(tazu_store_edit_message(store(), 1, R"({"content":"edited text"})"), TAZU_OK);
    bodies_["g/2/m1"] = R"({"content":"edited text"})";
    for (const std::string& query : search_queries()) {
        EXPECT_EQ(search(query, "g"), expected(query, "g")) << query;
    }
    EXPECT_EQ(search("EDITED", "g"), (std::vector<SearchHit>{{"g", 2, "m1"}}));
}

TEST_P(MessageSearch, OrdersAndPagesAsSqliteWhateverTheKeysHold) {
    // Ties on the time and the id fall to the channel, its kind and the key, compared bytewise.
    const std::pair<const char*, std::uint8_t> channels[] = {
        {"g", 2}, {"G", 2}, {"gg", 2}, {"gg", 1}, {"h", 2}};
    const char* keys[] = {"a", "B", "b", "ab", "ä"};
    std::int64_t n = 0;
    for (const auto& [channel, type] : channels) {
        for (std::int64_t k = 0; k < 5; ++k) {
            ++n;
            put_body({.channel_id = channel,
                      .channel_type = type,
                      .client_msg_no = keys[k],
                      .message_id = 1 + k % 2,
                      .message_seq = static_cast<std::uint32_t>(n),
                      .content_json = testing::text_content("hit " + std::to_string(n) +
                                                            (n % 2 == 0 ? " even" : "")),
                      .timestamp = 100 + k % 2});
        }
    }
    const auto check_pages = [&](const char* label) {
        SCOPED_TRACE(label);
        for (const char* channel : {static_cast<const char*>(nullptr), "g"}) {
            const std::vector<SearchHit> all = expected("HIT", channel);
            ASSERT_EQ(search("HIT", channel), all);
            std::vector<SearchHit> paged;
            for (std::int32_t offset = 0; offset < static_cast<std::int32_t>(all.size()) + 3;
                 offset += 3) {
                const auto page = search("HIT", channel, 3, offset);
                ASSERT_TRUE(page.has_value());
                paged.insert(paged.end(), page->begin(), page->end());
            }
            EXPECT_EQ(paged, all);
            // A page ends at its last hit, before the rows that do not match.
            const std::vector<SearchHit> some = expected("EVEN", channel);
            ASSERT_GE(some.size(), 2u);
            EXPECT_EQ(search("EVEN", channel, 2),
                      std::vector<SearchHit>(some.begin(), some.begin() + 2));
        }
    };
    check_pages("integer keys");
    // Keys of other types sort as SQLite sorts them (numbers before texts before blobs).
    raw().must(
        "UPDATE messages SET timestamp = 100.5 WHERE client_msg_no = 'a' AND channel_id = 'h'");
    check_pages("a real time");
    raw().must(
        "UPDATE messages SET timestamp = '100x' WHERE client_msg_no = 'b' AND channel_id = 'G'");
    check_pages("a text time");
    raw().must(
        "UPDATE messages SET message_id = '2x' WHERE client_msg_no = 'B' AND channel_id = 'g'");
    check_pages("a text id");
    raw().must(
        "UPDATE messages SET client_msg_no = CAST('z' AS BLOB)"
        " WHERE client_msg_no = 'ab' AND channel_id = 'gg' AND channel_type = 2");
    bodies_["gg/2/z"] = bodies_["gg/2/ab"];
    check_pages("a blob key");
}

TEST_P(MessageSearch, HiddenAndClearedMessagesStayOutOfEveryScope) {
    const struct {
        const char* channel;
        const char* key;
        std::int64_t id;
        std::uint32_t seq;
    } rows[] = {{"g", "g1", 1, 1}, {"g", "g2", 2, 2}, {"g", "g3", 3, 3},
                {"g", "g4", 4, 4}, {"h", "h2", 2, 1}, {"h", "h5", 5, 5}};
    for (const auto& row : rows) {
        put({.channel_id = row.channel,
             .client_msg_no = row.key,
             .message_id = row.id,
             .message_seq = row.seq,
             .content_json = testing::text_content("word"),
             .timestamp = 10 + row.id * 2 + row.seq});
    }
    // Written beside the store, so the schema's own cleanup leaves the rows for the search to skip.
    raw().must("DROP TRIGGER apply_hidden_message");
    raw().must("DROP TRIGGER apply_history_boundary");
    raw().must("INSERT INTO hidden_messages VALUES ('g', 2, 2), ('g', 1, 4), ('x', 2, 5)");
    raw().must("INSERT INTO history_boundaries VALUES ('g', 2, 1), ('g', 1, 9), ('h', 1, 9)");
    EXPECT_EQ(search("word", "g"), (std::vector<SearchHit>{{"g", 2, "g4"}, {"g", 2, "g3"}}));
    EXPECT_EQ(search("word", "h"), (std::vector<SearchHit>{{"h", 2, "h5"}, {"h", 2, "h2"}}));
    EXPECT_EQ(
        search("word", nullptr),
        (std::vector<SearchHit>{{"h", 2, "h5"}, {"g", 2, "g4"}, {"g", 2, "g3"}, {"h", 2, "h2"}}));
}

// Only a protected store opens its content.
class SealedSearch : public MessageSearch {};

TEST_P(SealedSearch, ContentThatDoesNotOpenFailsTheSearchThatReachesIt) {
    for (std::int64_t id = 1; id <= 3; ++id) {
        put({.client_msg_no = "m" + std::to_string(id),
             .message_id = id,
             .message_seq = static_cast<std::uint32_t>(id),
             .content_json = testing::text_content("word"),
             .timestamp = 10 + id});
    }
    // The oldest row does not open: a page that ends before it never reads it.
    raw().must("UPDATE messages SET content_json = x'0102030405' WHERE client_msg_no = 'm1'");
    EXPECT_EQ(search("word", "g", 2), (std::vector<SearchHit>{{"g", 2, "m3"}, {"g", 2, "m2"}}));
    EXPECT_EQ(search("word", "g", 3), std::nullopt);
    // Clear text where a sealed value belongs is refused too.
    raw().must("UPDATE messages SET content_json = '{\"content\":\"word\"}'");
    EXPECT_EQ(search("word", "g", 1), std::nullopt);
    EXPECT_EQ(search("word", nullptr, 1), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Modes, MessageSearch, ::testing::Bool(), testing::mode_name);
INSTANTIATE_TEST_SUITE_P(Modes, SealedSearch, ::testing::Values(true), testing::mode_name);

}  // namespace
}  // namespace qv::im::store
