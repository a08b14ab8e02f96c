/*
 * Covers the reading of catalog lines from JSON and the pair of lists, production and test, that
 * hold them. The line tests feed JSON entries through the parser and compare the normalised result
 * or expect a refusal. The list tests fill a CatalogLists object with fixed lines, then ask which
 * environment an address belongs to and whether two addresses share one. The last test does the
 * same through the process-wide functions and empties those lists again at its end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "mirvok/catalog_line.hpp"
#include "mirvok/catalog_lists.hpp"

namespace mirvok {
namespace {

using Env = CatalogEnvironment;

// Production is the default because the accepted entries include some with a backup pin, which the
// test environment refuses.
std::optional<CatalogLine> line_from(const char* json, Env env = Env::Production) {
    return catalog_line_from_json(JsonValue::parse(json), env);
}

TEST(CatalogLine, KeepsTrimmedLabelsAndNormalisedAddresses) {
    // The cases show blanks trimmed, the host put in lower case, port 443 dropped and slashes at
    // the end removed. Port 8443 stays, and an IPv6 host keeps its brackets.
    const struct {
        const char* entry;
        CatalogLine line;
    } cases[] = {
        {R"({"label":" 主线路 ","url":"https://API.example.com/v1"})",
         {"主线路", "https://api.example.com/v1", false}},
        {R"({"label":"a","url":"https://api.example.com:443/v1///"})",
         {"a", "https://api.example.com/v1", false}},
        {R"({"label":"b","url":" https://api.example.com:8443/v1 "})",
         {"b", "https://api.example.com:8443/v1", false}},
        {R"({"label":"ip","url":"https://1.2.3.4/v1","pin_backup_key":true})",
         {"ip", "https://1.2.3.4/v1", true}},
        {R"({"label":"v6","url":"https://[2001:db8::1]:443/v1","pin_backup_key":true})",
         {"v6", "https://[2001:db8::1]/v1", true}},
        {R"({"label":"no pin","url":"https://a.com/v1","pin_backup_key":false})",
         {"no pin", "https://a.com/v1", false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(line_from(c.entry), c.line) << c.entry;
    }
    // Forty characters of three UTF-8 bytes each make 120 bytes, so this passes only if the label
    // limit counts characters. The next test shows that 41 are too many.
    std::string forty;
    for (int i = 0; i < 40; ++i) {
        forty += "线";
    }
    const std::string entry = R"({"label":")" + forty + R"(","url":"https://a.com/v1"})";
    EXPECT_TRUE(line_from(entry.c_str()));
}

TEST(CatalogLine, RefusesEntriesThatBreakTheInvariants) {
    std::string forty_one;
    for (int i = 0; i < 41; ++i) {
        forty_one += "线";
    }
    const std::string long_label = R"({"label":")" + forty_one + R"(","url":"https://a.com/v1"})";
    const char* refused[] = {
        long_label.c_str(),
        R"({"label":" \u3000 ","url":"https://a.com/v1"})",
        R"({"label":"a\u0007b","url":"https://a.com/v1"})",
        R"({"label":"a\u0085b","url":"https://a.com/v1"})",
        R"({"label":"a","url":"http://localhost/v1"})",
        R"({"label":"a","url":"https://a.com/v2"})",
        R"({"label":"a","url":"https://a.com/"})",
        R"({"label":"a","url":"https://a.com/v1/x"})",
        R"({"label":"a","url":"https://a.com/v1?x=1"})",
        R"({"label":"a","url":"https://a.com/v1","pin_backup_key":true})",
        R"({"label":"a","url":"https://1.2.3.4:8443/v1","pin_backup_key":true})",
        R"({"label":"a","url":"https://1.2.3.4/v1","pin_backup_key":1})",
        R"({"label":"a","url":"https://1.2.3.4/v1","pin_backup_key":null})",
        R"({"label":1,"url":"https://a.com/v1"})",
        R"({"url":"https://a.com/v1"})",
        R"({"label":"a"})",
        R"(["a","https://a.com/v1"])",
    };
    for (const char* entry : refused) {
        EXPECT_FALSE(line_from(entry)) << entry;
    }
    // The backup pin is for production lines only.
    EXPECT_FALSE(
        line_from(R"({"label":"a","url":"https://1.2.3.4/v1","pin_backup_key":true})", Env::Test));
}

TEST(CatalogLine, ListsHoldAtMostEightDistinctLines) {
    const auto entry = [](int i, const char* url) {
        return JsonValue{{"label", "L" + std::to_string(i)}, {"url", url}};
    };
    std::vector<JsonValue> entries;
    // Labels and addresses all differ, so the count alone decides whether the list is accepted.
    for (int i = 0; i < 8; ++i) {
        entries.push_back(entry(i, ("https://h" + std::to_string(i) + ".com/v1").c_str()));
    }
    const auto eight = catalog_lines_from_json(entries, Env::Test);
    ASSERT_TRUE(eight);
    ASSERT_EQ(eight->size(), 8u);
    EXPECT_EQ((*eight)[7].url, "https://h7.com/v1");

    // The ninth line makes the whole list fail; it is not cut down to eight.
    entries.push_back(entry(8, "https://h8.com/v1"));
    EXPECT_FALSE(catalog_lines_from_json(entries, Env::Test));

    // The same address twice, however it was written.
    const std::vector<JsonValue> twice = {entry(0, "https://a.com/v1"),
                                          entry(1, "https://A.com:443/v1/")};
    // Lower case, the dropped port 443 and the removed slash turn the second address into the
    // first. The labels L0 and L1 differ, so it is the address that counts as the duplicate.
    EXPECT_FALSE(catalog_lines_from_json(twice, Env::Production));
    // An empty list is a valid answer with no lines, not a failure.
    EXPECT_EQ(catalog_lines_from_json({}, Env::Production), std::vector<CatalogLine>{});
}

const std::vector<CatalogLine> kProduction = {{"p1", "https://p1.example.com/v1", true},
                                              {"p2", "https://p2.example.com/v1", false}};
// The last line keeps a '/' at its end, which the JSON parser would have removed. It shows that
// lookups trim the address asked about but not the stored one.
const std::vector<CatalogLine> kTest = {{"t1", "https://t1.example.com/v1", false},
                                        {"t2", "https://t2.example.com/v1", false},
                                        {"slash", "https://t3.example.com/v1/", false}};

TEST(CatalogLists, StartEmpty) {
    const CatalogLists lists;
    EXPECT_TRUE(lists.lines(Env::Production).empty());
    EXPECT_TRUE(lists.lines(Env::Test).empty());
    EXPECT_FALSE(lists.is_test_url("https://t1.example.com/v1"));
    // With both lists empty neither address is listed, so they share an environment only if they
    // are equal after trimming.
    EXPECT_TRUE(lists.urls_share_environment(" https://x.com/v1 ", "https://x.com/v1//"));
    EXPECT_FALSE(lists.urls_share_environment("https://x.com/v1", "https://y.com/v1"));
}

TEST(CatalogLists, AddressTests) {
    CatalogLists lists;
    lists.replace(kProduction, kTest);
    EXPECT_EQ(lists.lines(Env::Production), kProduction);
    EXPECT_EQ(lists.lines(Env::Test), kTest);

    EXPECT_TRUE(lists.is_test_url("https://t1.example.com/v1"));
    // Blanks at the ends go first, the ideographic space included, then the slashes that are left
    // at the end.
    EXPECT_TRUE(lists.is_test_url("\u3000 https://t1.example.com/v1/// \t"));
    EXPECT_FALSE(lists.is_test_url("https://t1.example.com/v1 /"));  // blank before the '/'
    EXPECT_FALSE(lists.is_test_url("https://p1.example.com/v1"));
    EXPECT_FALSE(lists.is_test_url("https://t3.example.com/v1/"));  // stored with its '/'
    EXPECT_FALSE(lists.is_test_url("HTTPS://t1.example.com/v1"));   // compared byte for byte

    // Two lines of one list share an environment, and lines of different lists do not. An unlisted
    // address shares only with itself. In the last case trimming turns the t3 address into one
    // that is not stored, so it counts as unlisted.
    const struct {
        const char* first;
        const char* second;
        bool share;
    } cases[] = {
        {"https://t1.example.com/v1", "https://t2.example.com/v1/", true},
        {"https://p1.example.com/v1", " https://p2.example.com/v1", true},
        {"https://t1.example.com/v1", "https://p1.example.com/v1", false},
        {"https://p2.example.com/v1", "https://t2.example.com/v1", false},
        {"https://t1.example.com/v1", "https://elsewhere.com/v1", false},
        {"https://elsewhere.com/v1", "https://elsewhere.com/v1/", true},
        {"https://t3.example.com/v1/", "https://t1.example.com/v1", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lists.urls_share_environment(c.first, c.second), c.share)
            << c.first << " / " << c.second;
    }
}

TEST(CatalogLists, CopiesDoNotFollowReplacementsAndReadersSeeOnePair) {
    CatalogLists lists;
    lists.replace(kProduction, kTest);
    // Held by value: the replacement below has to leave this copy as it was.
    const auto earlier = lists.lines(Env::Test);
    lists.replace({}, {{"n", "https://n.example.com/v1", false}});
    EXPECT_EQ(earlier, kTest);
    EXPECT_TRUE(lists.lines(Env::Production).empty());

    // Replaced whole while another thread reads: every copy is one complete list.
    const std::vector<CatalogLine> a_test = {{"a", "https://a.test/v1", false},
                                             {"b", "https://b.test/v1", false}};
    const std::vector<CatalogLine> b_test = {{"d", "https://d.test/v1", false}};
    // Set before the writer starts, so that even the first read finds one of the two expected
    // lists.
    lists.replace({}, a_test);
    std::atomic<bool> stop = false;
    // The thread uses `lists`, `stop` and the two vectors by reference. It is declared after them,
    // so its destructor joins before they go, also when the ASSERT below returns early.
    std::jthread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            // Even rounds store the list of one line, odd rounds the list of two. A copy taken
            // halfway through a change would equal neither.
            lists.replace(kProduction, i % 2 ? a_test : b_test);
        }
        stop = true;
    });
    while (!stop) {
        const auto test = lists.lines(Env::Test);
        // The list is read once into `test` and compared twice; two separate reads could fall on
        // either side of a replacement.
        ASSERT_TRUE(test == a_test || test == b_test);
    }
}

TEST(CatalogLists, ProcessListsReplaceTogether) {
    replace_catalog_lines(kProduction, kTest);
    EXPECT_EQ(catalog_lines(Env::Production), kProduction);
    EXPECT_EQ(catalog_lines(Env::Test), kTest);
    EXPECT_TRUE(is_test_catalog_url("https://t2.example.com/v1/"));
    EXPECT_TRUE(
        catalog_urls_share_environment("https://p1.example.com/v1", "https://p2.example.com/v1"));
    // These lists outlive the test, so they are emptied for whatever runs later in the same
    // process. The checks above are EXPECTs, which do not return early, so a failed one cannot
    // skip this.
    replace_catalog_lines({}, {});
    EXPECT_TRUE(catalog_lines(Env::Test).empty());
    EXPECT_FALSE(is_test_catalog_url("https://t2.example.com/v1"));
}

}  // namespace
}  // namespace mirvok
