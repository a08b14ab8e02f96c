#include "mirvok-core/directory/directory.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rest_session_fixture.hpp"

namespace mirvok::core {
namespace {

using namespace rest_test;

JsonValue json(const std::string& text) {
    return JsonValue::parse(text);
}

std::span<const JsonValue> elements(const JsonValue& array) {
    return array.get_ref<const JsonValue::array_t&>();
}

DirectoryEntry entry(std::string id, std::uint8_t kind, std::string name,
                     std::optional<std::string> remark = std::nullopt) {
    DirectoryEntry e;
    e.key = ConversationKey{std::move(id), kind};
    e.name = std::move(name);
    e.remark = std::move(remark);
    return e;
}

TEST(DirectoryRecords, DirectoryEntriesReadTheirIdNameAndFlags) {
    DirectoryEntry flagged = entry("u1", 1, "u1");
    flagged.mute_until = 99;
    flagged.suspended = true;
    flagged.is_robot = true;
    flagged.role = kGroupRoleAdministrator;
    DirectoryEntry owner = entry("u1", 1, "u1");
    owner.role = kGroupRoleOwner;
    struct Case {
        const char* record;
        const char* id_member;
        std::uint8_t kind;
        std::optional<DirectoryEntry> want;
    } cases[] = {
        {R"({"uid":"u1","remark":"","name":""})", "uid", 1, entry("u1", 1, "u1")},
        {R"({"uid":"u1","remark":"老王","name":"王"})", "uid", 1, entry("u1", 1, "老王", "老王")},
        {R"({"uid":"u1","name":"王"})", "uid", 1, entry("u1", 1, "王")},
        {R"({"group_no":"g1","remark":"家","name":"群"})", "group_no", 2, entry("g1", 2, "家")},
        {R"({"uid":"u1","remark":7,"name":["x"]})", "uid", 1, entry("u1", 1, "u1")},
        {R"({"uid":"u1","is_deleted":1})", "uid", 1, std::nullopt},
        {R"({"uid":"u1","is_deleted":"1"})", "uid", 1, entry("u1", 1, "u1")},
        {R"({"uid":"u1","is_deleted":true})", "uid", 1, entry("u1", 1, "u1")},
        {R"({"uid":"u1","is_deleted":1.0})", "uid", 1, entry("u1", 1, "u1")},
        {R"({"uid":""})", "uid", 1, std::nullopt},
        {R"({"uid":5})", "uid", 1, std::nullopt},
        {R"({"group_no":"g1"})", "uid", 1, std::nullopt},
        {R"({"uid":"u1","forbidden_expir_time":99,"status":2,"robot":1,"role":2})", "uid", 1,
         flagged},
        {R"({"uid":"u1","role":1,"status":"2","robot":true,"forbidden_expir_time":-5})", "uid", 1,
         owner},
        {R"({"uid":"u1","role":3,"forbidden_expir_time":1.5,"status":2.0})", "uid", 1,
         entry("u1", 1, "u1")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_directory_entry(json(c.record), c.id_member, c.kind), c.want) << c.record;
    }
}

TEST(DirectoryRecords, MergingKeepsFirstArrivalOrderWithTheNewestData) {
    MemberList list;
    merge_directory_entries(list, {entry("a", 1, "A"), entry("b", 1, "B")});
    merge_directory_entries(list, {entry("c", 1, "C"), entry("a", 1, "A2"), entry("c", 1, "C2")});
    EXPECT_EQ(list.entries,
              (std::vector{entry("a", 1, "A2"), entry("b", 1, "B"), entry("c", 1, "C2")}));
    EXPECT_EQ(list.index.at("c"), 2u);
}

TEST(DirectoryRecords, MemberSyncPagesReplaceAndRemoveMembers) {
    MemberMap members{
        {"", entry("", 1, "nobody")}, {"a", entry("a", 1, "A")}, {"b", entry("b", 1, "B")}};
    const JsonValue page = json(R"([{"uid":"a","name":"A2"},{"uid":"b","is_deleted":1},
        {"is_deleted":1},{"uid":"c","name":"C"},{"uid":"d","is_deleted":"1"},{"name":"x"}])");
    apply_member_sync_page(members, elements(page));
    EXPECT_EQ(members, (MemberMap{{"a", entry("a", 1, "A2")},
                                  {"c", entry("c", 1, "C")},
                                  {"d", entry("d", 1, "d")}}));
}

TEST(DirectoryRecords, FriendRequestsAndInvitedNames) {
    EXPECT_EQ(read_friend_request(json(R"({"to_uid":"u1","to_name":"安","remark":"hi",
                                           "token":"t","status":2})")),
              (FriendRequest{"u1", "安", "hi", "t", 2}));
    EXPECT_EQ(read_friend_request(json(R"({"to_uid":"u1","to_name":3,"status":"2"})")),
              (FriendRequest{"u1", "", "", "", 0}));
    EXPECT_EQ(read_friend_request(json(R"({"to_uid":"","token":"t"})")), std::nullopt);
    EXPECT_EQ(read_friend_request(json(R"({"uid":"u1"})")), std::nullopt);

    const JsonValue items = json(R"([{"name":"","uid":"u1"},{},{"name":"安","uid":"u2"},
        {"uid":""},{"name":5,"uid":7}])");
    EXPECT_EQ(read_invited_names(elements(items)),
              (std::vector<std::string>{"u1", "", "安", "", ""}));
}

// A page of `count` friends "f<first>"... whose last record carries `last_version`.
std::string friend_page(int first, int count, std::optional<std::string> last_version) {
    JsonValue page = JsonValue::array();
    for (int i = 0; i < count; ++i) {
        page.push_back(JsonValue{{"uid", "f" + std::to_string(first + i)}});
    }
    if (count > 0 && last_version) {
        page.back()["version"] = JsonValue::parse(*last_version);
    }
    return page.dump();
}

class FriendSyncTest : public RestSessionTest {
  protected:
    std::vector<std::string> targets() const {
        std::vector<std::string> out;
        for (const auto& r : requests()) {
            out.push_back(r.method + " " + r.target);
        }
        return out;
    }
    std::string page_target(int version) const {
        return "GET /api/chat/friend/sync?version=" + std::to_string(version) +
               "&api_version=1&limit=1000";
    }
};

TEST_F(FriendSyncTest, FullPagesFollowTheCursorAndTheNewestRecordWins) {
    answer_next(reply(200, friend_page(0, 1000, "7")));
    answer_next(reply(200, friend_page(1000, 1000, "12")));
    answer_next(reply(200, R"([{"uid":"f5","name":"新"},{"uid":"f1","is_deleted":1},
        {"uid":"","name":"x"},{"name":"y"},{"uid":"f1","name":"又加了"}])"));
    const auto friends = sync_friends(client_);
    ASSERT_TRUE(friends) << friends.error();
    EXPECT_EQ(targets(), (std::vector{page_target(0), page_target(7), page_target(12)}));
    // f1's newest record is a plain one after its deletion, so f1 stays, in that record's
    // place; f5 moves to its newest record's place.
    ASSERT_EQ(friends->size(), 2000u);
    EXPECT_EQ((*friends)[0]["uid"], "f0");
    EXPECT_EQ((*friends)[1]["uid"], "f2");
    EXPECT_EQ((*friends)[3]["uid"], "f4");
    EXPECT_EQ((*friends)[4]["uid"], "f6");
    EXPECT_EQ((*friends)[1998], json(R"({"uid":"f5","name":"新"})"));
    EXPECT_EQ((*friends)[1999], json(R"({"uid":"f1","name":"又加了"})"));
}

TEST_F(FriendSyncTest, ADeletedNewestRecordRemovesTheFriend) {
    answer_next(reply(200, R"([{"uid":"a","name":"A"},{"uid":"b"},{"uid":"a","is_deleted":1},
        {"uid":"c","is_deleted":"1"}])"));
    const auto friends = sync_friends(client_);
    ASSERT_TRUE(friends) << friends.error();
    EXPECT_EQ(*friends, json(R"([{"uid":"b"},{"uid":"c","is_deleted":"1"}])"));
}

TEST_F(FriendSyncTest, AFullPageIsNeverTheLastEvenWhenTheNextIsEmpty) {
    answer_next(reply(200, friend_page(0, 1000, "3")));
    answer_next(reply(200, "[]"));
    const auto friends = sync_friends(client_);
    ASSERT_TRUE(friends) << friends.error();
    EXPECT_EQ(friends->size(), 1000u);
    EXPECT_EQ(targets(), (std::vector{page_target(0), page_target(3)}));
}

TEST_F(FriendSyncTest, RefusedPagesAndCursors) {
    struct Case {
        std::vector<RestReply> pages;
        std::string error;
        std::size_t requests;
    } cases[] = {
        {{reply(200, friend_page(0, 1000, "0"))}, std::string(kFriendCursorStuckText), 1},
        {{reply(200, friend_page(0, 1000, std::nullopt))}, std::string(kFriendCursorStuckText), 1},
        {{reply(200, friend_page(0, 1000, "\"9\""))}, std::string(kFriendCursorStuckText), 1},
        {{reply(200, friend_page(0, 1000, "4")), reply(200, friend_page(0, 1000, "4"))},
         std::string(kFriendCursorStuckText),
         2},
        {{reply(200, R"({"uid":"a"})")}, std::string(kDirectoryFormatText), 1},
        {{reply(200, R"({"data":{"uid":"a"}})")}, std::string(kDirectoryFormatText), 1},
        {{reply(200, friend_page(0, 1000, "4")), reply(200, "not json")}, "", 2},
    };
    for (Case& c : cases) {
        FakeRestService service({.tls = localhost_identity()});
        ApiClient client;
        ASSERT_TRUE(client.set_base_url(service.url(RestOrigin::Api, "localhost") + "/api/"));
        client.set_session("me", "tok");
        for (RestReply& page : c.pages) {
            service.enqueue(RestOrigin::Api, std::move(page));
        }
        const auto friends = sync_friends(client);
        ASSERT_FALSE(friends);
        if (!c.error.empty()) {
            EXPECT_EQ(friends.error(), c.error);
        } else {
            EXPECT_FALSE(friends.error().empty());
        }
        EXPECT_EQ(service.requests(RestOrigin::Api).size(), c.requests) << friends.error();
    }
}

TEST_F(FriendSyncTest, TheMinuteBudgetIsCheckedBeforeEachRequest) {
    for (int page = 0; page < 3; ++page) {
        answer_next(reply(200, friend_page(page * 1000, 1000, std::to_string(page + 1))));
    }
    answer_next(reply(200, "[]"));
    // Each reading of the clock moves it on: the check before the third request is at 59.9 s,
    // the one before the fourth at 60 s.
    using namespace std::chrono;
    const steady_clock::time_point start{};
    std::vector<steady_clock::duration> readings{0s, 0s, 30s, 59900ms, 60s};
    std::size_t read = 0;
    const FriendSyncClock clock = [&] { return start + readings.at(read++); };
    const auto friends = sync_friends(client_, clock);
    ASSERT_FALSE(friends);
    EXPECT_EQ(friends.error(), kFriendSyncTimeoutText);
    EXPECT_EQ(requests().size(), 3u);
}

}  // namespace
}  // namespace mirvok::core
