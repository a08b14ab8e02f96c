#include "mirvok-core/directory/friends_contacts.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "directory_groups_test_support.hpp"

namespace mirvok::core {
namespace {

using namespace rest_test;

const ConversationKey kFriend{"f1", kPersonConversation};
constexpr const char* kFriendSync = "friend/sync";

using FriendsContactsTest = RecordingSessionTest;

TEST_F(FriendsContactsTest, RefreshListsFriendsThenSavedGroupsWithPresence) {
    answer("GET", kFriendSync, 200,
           R"([{"uid":"b","name":"Bob","online":1,"version":1},)"
           R"({"uid":"a","remark":"阿","last_offline":1700000000,"is_deleted":2,"version":2},)"
           R"({"uid":"gone","name":"G","online":1,"is_deleted":1,"version":3}])");
    answer(
        "GET", "group/my", 200,
        R"([{"group_no":"g2","name":"二","remark":"r"},{"name":"no id"},{"group_no":"g1","status":2}])");
    const auto snapshot = refresh_directory(client_);
    ASSERT_TRUE(snapshot) << snapshot.error();
    EXPECT_EQ(snapshot->entries,
              (std::vector<DirectoryEntry>{{{"b", 1}, "Bob", std::nullopt, 0, false, false, 0},
                                           {{"a", 1}, "阿", "阿", 0, false, false, 0},
                                           {{"g2", 2}, "r", std::nullopt, 0, false, false, 0},
                                           {{"g1", 2}, "g1", std::nullopt, 0, true, false, 0}}));
    EXPECT_EQ(snapshot->presence,
              (PresenceMap{{"b", {"b", true, 0}}, {"a", {"a", false, 1700000000}}}));
    EXPECT_EQ(sent(), (std::vector<Sent>{
                          {"GET", "/api/chat/friend/sync?version=0&api_version=1&limit=1000", ""},
                          {"GET", "/api/chat/group/my", ""}}));

    // The friends were read, but without the groups nothing is returned.
    answer("GET", "group/my", 500, R"({"msg":"群列表暂不可用"})");
    EXPECT_EQ(failure(refresh_directory(client_)), "群列表暂不可用");
    answer("GET", "group/my", 200, R"({"groups":[]})");
    EXPECT_EQ(failure(refresh_directory(client_)), "通讯录响应格式错误");
    answer("GET", kFriendSync, 200, "{}");
    EXPECT_EQ(failure(refresh_directory(client_)), "通讯录响应格式错误");
}

TEST_F(FriendsContactsTest, SearchFindsAUserOnlyWhenTheReplyItselfSaysItExists) {
    struct Case {
        const char* reply;
        std::optional<FriendCandidate> found;
    };
    const Case cases[] = {
        {R"({"exist":1,"data":{"uid":"u1","name":"N","vercode":"v"}})",
         FriendCandidate{"u1", "N", "v"}},
        {R"({"exist":1,"uid":"u2","name":"M"})", FriendCandidate{"u2", "M", ""}},
        {R"({"exist":1,"data":"x","uid":"u3","vercode":"w"})", FriendCandidate{"u3", "", "w"}},
        {R"({"exist":1,"data":{"uid":""}})", std::nullopt},
        {R"({"exist":1,"data":{"name":"N"}})", std::nullopt},
        {R"({"data":{"exist":1,"uid":"u1"}})", std::nullopt},
        {R"({"exist":"1","uid":"u1"})", std::nullopt},
        {R"({"exist":true,"uid":"u1"})", std::nullopt},
        {R"({"exist":1.0,"uid":"u1"})", std::nullopt},
        {R"({"exist":0,"uid":"u1"})", std::nullopt},
        {R"({"exist":1,"data":{"uid":7}})", std::nullopt},
        {"[]", std::nullopt},
    };
    for (const auto& c : cases) {
        answer("GET", "user/search", 200, c.reply);
        const auto result = search_user(client_, "a b&c/é");
        ASSERT_TRUE(result) << c.reply << ": " << result.error();
        EXPECT_EQ(*result, c.found) << c.reply;
    }
    EXPECT_EQ(last_request().target, "/api/chat/user/search?keyword=a+b%26c%2F%C3%A9");
    answer("GET", "user/search", 403, R"({"msg":"搜索太频繁"})");
    EXPECT_EQ(failure(search_user(client_, "x")), "搜索太频繁");
}

TEST_F(FriendsContactsTest, RefusedArgumentsSendNothing) {
    using Call = std::function<expected<void, std::string>()>;
    const struct {
        const char* name;
        Call call;
        const char* text;
    } cases[] = {
        {"apply without code",
         [&] {
             return apply_friend(client_, {"u1", "N", ""}, "hi");
         },
         "该用户不可添加"},
        {"delete group",
         [&] {
             return delete_friend(client_, {"f1", 2});
         },
         "请选择好友"},
        {"delete empty",
         [&] {
             return delete_friend(client_, {"", 1});
         },
         "请选择好友"},
        {"delete dot",
         [&] {
             return delete_friend(client_, {".", 1});
         },
         "请选择好友"},
        {"delete dots",
         [&] {
             return delete_friend(client_, {"..", 1});
         },
         "请选择好友"},
        {"block self",
         [&] {
             return set_user_blacklisted(client_, {kOwnUid, 1}, true);
         },
         "请选择联系人"},
        {"unblock self",
         [&] {
             return set_user_blacklisted(client_, {kOwnUid, 1}, false);
         },
         "请选择联系人"},
        {"block group",
         [&] {
             return set_user_blacklisted(client_, {"g1", 2}, true);
         },
         "请选择联系人"},
        {"block empty",
         [&] {
             return set_user_blacklisted(client_, {"", 1}, true);
         },
         "请选择联系人"},
        {"block dots",
         [&] {
             return set_user_blacklisted(client_, {"..", 1}, true);
         },
         "请选择联系人"},
        {"remark group",
         [&] {
             return without_result(set_friend_remark(client_, {"g1", 2}, "r"));
         },
         "请选择好友"},
        {"remark empty",
         [&] {
             return without_result(set_friend_remark(client_, {"", 1}, "r"));
         },
         "请选择好友"},
        {"refuse dot",
         [&] {
             return answer_friend_request(client_, {".", "", "", "t", 0}, false);
         },
         "申请记录无效"},
        {"refuse empty",
         [&] {
             return answer_friend_request(client_, {"", "", "", "t", 0}, false);
         },
         "申请记录无效"},
        {"delete request empty", [&] { return delete_friend_request(client_, ""); },
         "申请记录无效"},
        {"delete request dots", [&] { return delete_friend_request(client_, ".."); },
         "申请记录无效"},
        {"card group",
         [&] {
             return without_result(build_contact_card(client_, {"g1", 2}));
         },
         "请选择要分享的好友"},
        {"card empty",
         [&] {
             return without_result(build_contact_card(client_, {"", 1}));
         },
         "请选择要分享的好友"},
    };
    for (const auto& c : cases) {
        const auto result = c.call();
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(failure(result), c.text) << c.name;
    }
    EXPECT_TRUE(requests().empty());
}

TEST_F(FriendsContactsTest, ChangesSendTheirExactRequests) {
    for (const char* path : {"friend/apply", "friend/sure"}) {
        answer("POST", path, 200, "{}");
    }
    answer("DELETE", "friends/a%2Fb", 200, "");
    answer("POST", "user/blacklist/u+1", 200, "{}");
    answer("DELETE", "user/blacklist/u+1", 204, "");
    answer("PUT", "friend/refuse/r%3F1", 200, "{}");
    answer("DELETE", "friend/apply/...", 200, "{}");
    const expected<void, std::string> results[] = {
        apply_friend(client_, {"u1", "N", "v\"1"}, "你好"),
        delete_friend(client_, {"a/b", 1}),
        set_user_blacklisted(client_, {"u 1", 1}, true),
        set_user_blacklisted(client_, {"u 1", 1}, false),
        answer_friend_request(client_, {"r?1", "R", "", "tok1", 0}, true),
        answer_friend_request(client_, {"r?1", "R", "", "tok1", 0}, false),
        delete_friend_request(client_, "..."),
    };
    for (const auto& result : results) {
        EXPECT_TRUE(result) << result.error();
    }
    EXPECT_EQ(sent(), (std::vector<Sent>{{"POST", "/api/chat/friend/apply",
                                          R"({"to_uid":"u1","vercode":"v\"1","remark":"你好"})"},
                                         {"DELETE", "/api/chat/friends/a%2Fb", "{}"},
                                         {"POST", "/api/chat/user/blacklist/u+1", "{}"},
                                         {"DELETE", "/api/chat/user/blacklist/u+1", "{}"},
                                         {"POST", "/api/chat/friend/sure", R"({"token":"tok1"})"},
                                         {"PUT", "/api/chat/friend/refuse/r%3F1", "{}"},
                                         {"DELETE", "/api/chat/friend/apply/...", "{}"}}));
    answer("POST", "friend/apply", 400, R"({"msg":"对方已是好友"})");
    EXPECT_EQ(failure(apply_friend(client_, {"u1", "N", "v"}, "")), "对方已是好友");
}

TEST_F(FriendsContactsTest, ListsReadTheirRecordsOrFailOnTheirShape) {
    answer("GET", "user/blacklists", 200,
           R"([{"uid":"x","name":"X","robot":1},{"uid":"y","is_deleted":1},{"uid":""}])");
    answer("GET", "group/my", 200, R"([{"group_no":"g","name":"G","role":1}])");
    answer("GET", "friend/apply", 200,
           R"([{"to_uid":"p","to_name":"P","remark":"hi","token":"t","status":2},)"
           R"({"to_name":"nobody"},{"to_uid":"q","status":"1"}])");
    EXPECT_EQ(fetch_blacklist(client_),
              (std::vector<DirectoryEntry>{{{"x", 1}, "X", std::nullopt, 0, false, true, 0}}));
    EXPECT_EQ(fetch_my_groups(client_),
              (std::vector<DirectoryEntry>{{{"g", 2}, "G", std::nullopt, 0, false, false, 1}}));
    EXPECT_EQ(fetch_friend_requests(client_),
              (std::vector<FriendRequest>{{"p", "P", "hi", "t", 2}, {"q", "", "", "", 0}}));
    EXPECT_EQ(sent(), (std::vector<Sent>{
                          {"GET", "/api/chat/user/blacklists", ""},
                          {"GET", "/api/chat/group/my", ""},
                          {"GET", "/api/chat/friend/apply?page_index=1&page_size=999", ""}}));

    for (const char* path : {"user/blacklists", "group/my", "friend/apply"}) {
        answer("GET", path, 200, R"({"list":[]})");
    }
    EXPECT_EQ(failure(fetch_blacklist(client_)), "通讯录响应格式错误");
    EXPECT_EQ(failure(fetch_my_groups(client_)), "通讯录响应格式错误");
    EXPECT_EQ(failure(fetch_friend_requests(client_)), "好友申请响应格式错误");
}

TEST_F(FriendsContactsTest, RemarkIsSavedThenReadBackFromTheFriendList) {
    answer("PUT", "friend/remark", 200, "{}");
    answer("GET", kFriendSync, 200,
           R"([{"uid":"f0","name":"A"},{"uid":"f1","name":"B","remark":"新"}])");
    EXPECT_EQ(set_friend_remark(client_, kFriend, ""),
              (DirectoryEntry{{"f1", 1}, "新", "新", 0, false, false, 0}));
    EXPECT_EQ(requests()[0].body, R"({"uid":"f1","remark":""})");
    EXPECT_EQ(requests()[0].method, "PUT");

    const struct {
        unsigned status;
        const char* friends;
        const char* text;
    } cases[] = {
        {200, R"([{"uid":"f0"}])", "备注已保存，好友资料尚未同步"},
        {200, R"([{"uid":"f1","is_deleted":1}])", "备注已保存，好友资料尚未同步"},
        {200, "{}", "备注已保存，刷新好友信息失败：通讯录响应格式错误"},
        {502, R"({"msg":"好友服务维护中"})", "备注已保存，刷新好友信息失败：好友服务维护中"},
    };
    for (const auto& c : cases) {
        answer("GET", kFriendSync, c.status, c.friends);
        EXPECT_EQ(failure(set_friend_remark(client_, kFriend, "x")), c.text) << c.friends;
    }

    // A refused save is the whole answer: no list is read.
    answer("PUT", "friend/remark", 400, R"({"msg":"备注过长"})");
    const std::size_t before = requests().size();
    EXPECT_EQ(failure(set_friend_remark(client_, kFriend, "x")), "备注过长");
    EXPECT_EQ(requests().size(), before + 1);
}

TEST_F(FriendsContactsTest, ContactCardComesFromAPresentFriendWithACode) {
    const struct {
        const char* friends;
        const char* payload;  // nullptr: the text below is the failure
        const char* text;     // else the preview
    } cases[] = {
        {R"([{"uid":"f1","name":"名","vercode":"vc","is_deleted":0,"remark":"r"}])",
         R"({"type":7,"uid":"f1","name":"名","vercode":"vc"})", "联系人名片 · 名"},
        {R"([{"uid":"f1","vercode":"vc","is_deleted":"2"}])",
         R"({"type":7,"uid":"f1","name":"","vercode":"vc"})", "联系人名片"},
        {R"([{"uid":"f1","name":"旧","vercode":"a","is_deleted":2},{"uid":"f0"}])", nullptr,
         "找不到可分享的好友名片"},
        {R"([{"uid":"f0","vercode":"vc"}])", nullptr, "找不到可分享的好友名片"},
        {"{}", nullptr, "通讯录响应格式错误"},
        {R"([{"uid":"f1","name":"名","vercode":""}])", nullptr, "该好友的名片缺少有效验证码"},
        {R"([{"uid":"f1","name":"名","vercode":5}])", nullptr, "该好友的名片缺少有效验证码"},
    };
    for (const auto& c : cases) {
        answer("GET", kFriendSync, 200, c.friends);
        const auto card = build_contact_card(client_, kFriend);
        if (c.payload == nullptr) {
            ASSERT_FALSE(card) << c.friends;
            EXPECT_EQ(failure(card), c.text) << c.friends;
            continue;
        }
        ASSERT_TRUE(card) << c.friends << ": " << card.error();
        EXPECT_EQ(*card, (ContactCardShare{c.text, c.payload}));
    }
}

}  // namespace
}  // namespace mirvok::core
