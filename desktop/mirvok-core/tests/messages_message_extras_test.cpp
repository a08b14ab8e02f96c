/*
 * Tests `sync_message_extras`, which pulls read counts, edits and recalls that are newer than a
 * known version. Each test scripts one reply and compares the whole resulting page, or the error,
 * with the expected one. The returned version is the cursor for the next pull, so several cases
 * check that it never falls below the version asked for. The device id from the temporary data
 * home goes out with the request and is checked before anything else.
 */
#include "mirvok-core/messages/message_extras.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data_home.hpp"
#include "messages_test_support.hpp"
#include "rest_session_fixture.hpp"

namespace mirvok::core {
namespace {

using namespace rest_test;

// Joins items that are already JSON text. The separator depends on `out` being non-empty, so an
// empty first item would lose its comma.
std::string json_array_of(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) {
        out += (out.empty() ? "" : ",") + item;
    }
    return "[" + out + "]";
}

// `count` entries with ids 1.. and the given version each.
std::string uniform_page(std::size_t count, std::int64_t version) {
    std::vector<std::string> items;
    for (std::size_t i = 1; i <= count; ++i) {
        items.push_back(R"({"message_id":)" + std::to_string(i) + R"(,"extra_version":)" +
                        std::to_string(version) + "}");
    }
    return json_array_of(items);
}

class MessageExtrasTest : public RestSessionTest {
  protected:
    // Supplies the device id that requests name as their source. Each test gets its own fixture
    // object, so spoiling the id in one does not carry over to another.
    DataHome home_;
};

TEST_F(MessageExtrasTest, SendsThePullWithThisInstallationAsSource) {
    answer("POST", "message/extra/sync", 200, "[]");
    const auto page = sync_message_extras(client_, kGroup, 5);
    ASSERT_TRUE(page) << page.error();
    // An empty page keeps the asked version 5 instead of falling back to 0, which would make the
    // next pull start over.
    EXPECT_EQ(*page, (MessageExtrasPage{{}, {}, 5, false}));
    const RecordedRequest sent = last_request();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/api/chat/message/extra/sync");
    EXPECT_EQ(sent.body, R"({"channel_id":"g1","channel_type":2,"extra_version":5,"limit":200,)"
                         R"("source":"qv-desktop-win:)" +
                             home_.device_id() + R"("})");
}

TEST_F(MessageExtrasTest, ReadsCountsChangesAndTheVersion) {
    // A change without a value is a recall; one with text, even empty text, is an edit. Only the
    // number 1 recalls, so `revoke` 2 still leaves an edit and the string "1" does nothing. A read
    // count of 2 with `readed` 3 gives 3, while a `readed` given as the string "9" is passed over
    // for the count of 4. Versions that do not fit a signed 64-bit integer, such as 2^63, or are
    // fractions, such as 40.5, are ignored, leaving 30.
    const struct {
        const char* name;
        std::string reply;
        std::int64_t asked;
        MessageExtrasPage page;
    } cases[] = {
        {"versions 7 9 8",
         R"([{"message_id":"11","extra_version":7,"readed_count":2,"readed":3},)"
         R"({"message_id_str":"12","extra_version":9},)"
         R"({"message_idstr":"13","extra_version":8,"readed_count":4,"readed":"9"}])",
         5,
         {{{"11", 3}, {"12", 0}, {"13", 4}}, {}, 9, false}},
        {"recall wins over an edit, a numeric edit adds nothing",
         R"([{"message_id":"21","revoke":1,"content_edit":{"content":"new"}},)"
         R"({"message_id":"22","content_edit":{"content":"edited"}},)"
         R"({"message_id":"23","content_edit":{"content":5}},)"
         R"({"message_id":"24","revoke":2,"content_edit":{"content":""}},)"
         R"({"message_id":"25","revoke":"1"}])",
         0,
         {{{"21", 0}, {"22", 0}, {"23", 0}, {"24", 0}, {"25", 0}},
          {{"21", std::nullopt}, {"22", "edited"}, {"24", ""}},
          0,
          false}},
        {"entries without an id still count for the version",
         R"([{"extra_version":30,"revoke":1},{"message_id":"","readed":1},)"
         R"({"message_id":"31","extra_version":9223372036854775808},)"
         R"({"message_id":"32","extra_version":-4},{"message_id":"33","extra_version":40.5}])",
         3,
         {{{"31", 0}, {"32", 0}, {"33", 0}}, {}, 30, false}},
        {"versions below the asked one",
         R"([{"message_id":"1","extra_version":2}])",
         6,
         {{{"1", 0}}, {}, 6, false}},
    };
    for (const auto& c : cases) {
        answer("POST", "message/extra/sync", 200, c.reply);
        const auto page = sync_message_extras(client_, kGroup, c.asked);
        ASSERT_TRUE(page) << c.name << ": " << page.error();
        EXPECT_EQ(*page, c.page) << c.name;
    }
}

TEST_F(MessageExtrasTest, MoreNeedsAFullPageThatAdvanced) {
    // More is reported only if the page holds at least the 200 entries asked for and its version
    // passed 5. Without the second condition, a caller would pull again with the same version and
    // could receive the same page forever.
    const struct {
        std::size_t entries;
        std::int64_t version;
        bool has_more;
    } cases[] = {
        {200, 5, false},  // a full page at the asked version
        {200, 6, true},
        {250, 6, true},
        {199, 6, false},
    };
    for (const auto& c : cases) {
        answer("POST", "message/extra/sync", 200, uniform_page(c.entries, c.version));
        const auto page = sync_message_extras(client_, kGroup, 5);
        ASSERT_TRUE(page) << page.error();
        EXPECT_EQ(page->has_more, c.has_more) << c.entries << " at " << c.version;
        // The version and the entries are taken over whether or not more is to come; even the 250
        // entries of an oversized page are all kept.
        EXPECT_EQ(page->version, c.version);
        EXPECT_EQ(page->read_counts.size(), c.entries);
    }
}

TEST_F(MessageExtrasTest, RefusalsSendNothingAndTheDeviceIdComesFirst) {
    EXPECT_EQ(sync_message_extras(client_, kGroup, -1).error(), kExtraVersionInvalidText);
    // From here on both the id and the version -1 are bad, and the error names the id, which shows
    // the order of the checks. A valid version of 0 does not get past it either.
    home_.spoil_device_id();
    EXPECT_EQ(sync_message_extras(client_, kGroup, -1).error(), kSpoiltDeviceIdText);
    EXPECT_EQ(sync_message_extras(client_, kGroup, 0).error(), kSpoiltDeviceIdText);
    EXPECT_TRUE(requests().empty());
}

TEST_F(MessageExtrasTest, AReplyOfAnotherShapeOrAFailureFails) {
    // A successful status is not enough: the body must be an array, and an object is a format
    // error. With a 403, the service's own message is passed on instead.
    answer("POST", "message/extra/sync", 200, R"({"items":[]})");
    EXPECT_EQ(sync_message_extras(client_, kGroup, 0).error(), kExtrasFormatText);
    answer("POST", "message/extra/sync", 403, R"({"msg":"无权访问此会话"})");
    EXPECT_EQ(sync_message_extras(client_, kGroup, 0).error(), "无权访问此会话");
}

}  // namespace
}  // namespace mirvok::core
