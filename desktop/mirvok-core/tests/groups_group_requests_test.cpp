/*
 * Scripts service replies for a recorded session, calls the group request functions and compares
 * both their results and the requests they sent. Replies queued with `next` or `answer_next` are
 * used up one at a time in the order the call makes its requests, so their order must follow the
 * function's own steps. Replies set with `answer` belong to a method and path and go on serving
 * repeated requests. Recorded requests add up within a test, so later counts include those of
 * earlier steps. The first tests cover refusals and single changes, the later ones member reading:
 * incremental sync, the switch to paged listing, the own role and the blacklist.
 */
#include "mirvok-core/groups/group_requests.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "directory_groups_test_support.hpp"

namespace mirvok::core {
namespace {

using namespace rest_test;
using std::chrono::seconds;
using std::chrono::steady_clock;

// The space in the id makes path encoding visible: "g 1" has to appear as `g+1` in the expected
// targets below.
const ConversationKey kSpacedGroup{"g 1", kGroupConversation};
constexpr const char* kSpacedGroupSync = "/api/chat/groups/g+1/membersync?limit=100&version=";

// `count` members "m000", "m001", ... from `first`, each with `version`, plus `extra` records.
std::string member_page(int first, int count, std::uint64_t version, std::string extra = "") {
    // The opening bracket makes the length 1, so a size above 1 means a record is already written
    // and a comma is due.
    std::string out = "[";
    for (int i = first; i < first + count; ++i) {
        // Padding to three digits makes byte order equal number order up to m999, which the sorted
        // results of the sync tests depend on.
        const std::string uid = fmt::format("m{:03}", i);
        out += std::string(out.size() > 1 ? "," : "") + R"({"uid":")" + uid + R"(","version":)" +
               std::to_string(version) + "}";
    }
    // `extra` may hold several records joined by their own commas. They come on top of `count`, so
    // a page of 99 with one extra record has 100, the size at which the functions ask for another
    // page.
    if (!extra.empty()) {
        out += (out.size() > 1 ? "," : "") + extra;
    }
    return out + "]";
}

// Keeps the order and any duplicates of the list, so that a comparison also checks sorting and
// merging.
std::vector<std::string> uids_of(const GroupMemberList& list) {
    std::vector<std::string> uids;
    for (const DirectoryEntry& e : list.members) {
        uids.push_back(e.key.channel_id);
    }
    return uids;
}

using GroupRequestsTest = RecordingSessionTest;

// Bad arguments have to be refused before a request is built. Most keys here break one rule at a
// time: type 1 with a good id, or type 2 with an id that is empty or a dot segment. The dot ids
// matter because "." and ".." have a meaning of their own in a path and would lead to another
// address.
TEST_F(GroupRequestsTest, RefusedArgumentsSendNothing) {
    using Call = std::function<expected<void, std::string>()>;
    const std::vector<std::string> one{"u1"};
    const std::vector<std::string> none;
    // One character above the limit of 400, here with one byte per character.
    const std::string long_notice(401, 'a');
    // The same 401 characters in a script with three UTF-8 bytes each, 1203 bytes in all. Together
    // with the accepted notice of 400 such characters in a later test this pins the limit to
    // characters, not bytes.
    std::string cjk_notice;
    for (int i = 0; i < 401; ++i) {
        cjk_notice += "字";
    }
    const struct {
        const char* name;
        Call call;
        const char* text;
    } cases[] = {
        {"create blank", [&] { return without_result(create_group(client_, " \u3000\t", one)); },
         "填写群名并选择至少一个联系人"},
        {"create alone", [&] { return without_result(create_group(client_, "G", none)); },
         "填写群名并选择至少一个联系人"},
        {"rename blank", [&] { return rename_group(client_, kSpacedGroup, "  "); },
         "请选择群聊并填写群名"},
        {"rename person",
         [&] {
             return rename_group(client_, {"g", 1}, "n");
         },
         "请选择群聊并填写群名"},
        {"rename dots",
         [&] {
             return rename_group(client_, {"..", 2}, "n");
         },
         "请选择群聊并填写群名"},
        {"rename empty",
         [&] {
             return rename_group(client_, {"", 2}, "n");
         },
         "请选择群聊并填写群名"},
        {"notice long", [&] { return update_group_notice(client_, kSpacedGroup, long_notice); },
         "群公告最多 400 个字符"},
        // The length is checked first, also for a key that is no group.
        {"notice long person",
         [&] {
             return update_group_notice(client_, {"g", 1}, cjk_notice);
         },
         "群公告最多 400 个字符"},
        {"notice person",
         [&] {
             // An empty notice is a valid value for a group, so the refusal here can only come
             // from the key.
             return update_group_notice(client_, {"g", 1}, "");
         },
         "请选择群聊"},
        {"action dot",
         [&] {
             return group_action(client_, {".", 2}, 1, 1);
         },
         "请选择群聊"},
        {"action person",
         [&] {
             return group_action(client_, {"g", 1}, 3, 0);
         },
         "请选择群聊"},
        {"name dots",
         [&] {
             return without_result(fetch_group_name(client_, {"..", 2}));
         },
         "请选择群聊"},
        {"profile person",
         [&] {
             return without_result(fetch_group_profile(client_, {"g", 1}));
         },
         "请选择群聊"},
        {"settings empty",
         [&] {
             return without_result(fetch_group_settings(client_, {"", 2}));
         },
         "请选择群聊"},
        {"members person",
         [&] {
             return without_result(fetch_group_members(client_, {"g", 1}));
         },
         "请选择群聊"},
        {"add nobody", [&] { return change_group_members(client_, kSpacedGroup, none, false); },
         "请选择群聊和成员"},
        {"add person",
         [&] {
             return change_group_members(client_, {"g", 1}, one, false);
         },
         "请选择群聊和成员"},
        {"remove dot",
         [&] {
             return change_group_members(client_, {".", 2}, one, true);
         },
         "请选择群聊和成员"},
        {"manager empty uid", [&] { return change_group_manager(client_, kSpacedGroup, "", 1); },
         "请选择群聊和成员"},
        {"manager empty id",
         [&] {
             return change_group_manager(client_, {"", 2}, "u", 1);
         },
         "请选择群聊和成员"},
        {"manager person",
         [&] {
             return change_group_manager(client_, {"g", 1}, "u", 2);
         },
         "请选择群聊和成员"},
        {"manager dots",
         [&] {
             return change_group_manager(client_, {"..", 2}, "u", 2);
         },
         "请选择群聊和成员"},
        {"transfer to dots", [&] { return change_group_manager(client_, kSpacedGroup, "..", 0); },
         "请选择群聊和成员"},
    };
    for (const auto& c : cases) {
        const auto result = c.call();
        // Stops at the first case that is not refused, because reading the failure text below
        // needs a result that holds an error.
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(failure(result), c.text) << c.name;
    }
    // The record covers the whole loop, so one check at the end is enough for all cases.
    EXPECT_TRUE(requests().empty());
}

// Creation makes two requests: the creation itself, then a setting that saves the new group. Only
// the first decides the result; the second is answered with a 500 here and the entry is still
// returned.
TEST_F(GroupRequestsTest, CreationSendsTheNameAsGivenAndSavesTheGroupBestEffort) {
    const std::vector<std::string> members{"a", "b"};
    // The slash in the number must become `%2F` in the second request, or it would split the path
    // into two segments. The returned key keeps the plain "n/1".
    answer("POST", "group/create", 200, R"({"group_no":"n/1"})");
    answer("PUT", "groups/n%2F1/setting", 500, R"({"msg":"保存失败"})");
    // The name keeps its outer blanks both in the request and in the entry, although a name of
    // blanks alone is refused.
    const DirectoryEntry created{{"n/1", 2}, " 新群 ", std::nullopt, 0, false, false, 1};
    EXPECT_EQ(create_group(client_, " 新群 ", members), created);
    EXPECT_EQ(sent(),
              (std::vector<Sent>{
                  {"POST", "/api/chat/group/create", R"({"name":" 新群 ","members":["a","b"]})"},
                  {"PUT", "/api/chat/groups/n%2F1/setting", R"({"save":1})"}}));

    // A number that cannot be one path segment skips the saving request.
    answer("POST", "group/create", 200, R"({"group_no":".."})");
    EXPECT_EQ(create_group(client_, "G", members),
              (DirectoryEntry{{"..", 2}, "G", std::nullopt, 0, false, false, 1}));
    // Two requests from the first creation and one from the second make 3; a saving request for
    // ".." would have made 4.
    EXPECT_EQ(requests().size(), 3u);

    // An empty number, a number that is not text and a missing field are treated alike, since none
    // of them gives a usable key. The HTTP status is 200 each time, so the check has to look into
    // the body.
    for (const char* reply : {R"({"group_no":""})", R"({"group_no":7})", "{}"}) {
        answer("POST", "group/create", 200, reply);
        EXPECT_EQ(failure(create_group(client_, "G", members)), "创建群的响应缺少群号") << reply;
    }
    answer("POST", "group/create", 403, R"({"msg":"建群次数已达上限"})");
    EXPECT_EQ(failure(create_group(client_, "G", members)), "建群次数已达上限");
}

TEST_F(GroupRequestsTest, ChangesSendTheirExactRequests) {
    // Exactly 400 characters, the longest notice that passes, although it takes 1200 bytes.
    std::string notice_400;
    for (int i = 0; i < 400; ++i) {
        notice_400 += "字";
    }
    const std::vector<std::string> uids{"u1", "u 2"};
    // The last argument of `change_group_manager` picks the request: 0 transfers the group, 1
    // appoints, and both 2 and 200 revoke. Appointing and revoking send a bare array of uids,
    // unlike member changes, which wrap it in an object. A transfer puts the uid in the path
    // instead, so "u/1" is encoded there as `u%2F1` but stays plain in the JSON bodies.
    const struct {
        const char* name;
        std::function<expected<void, std::string>()> call;
        Sent sent;
    } cases[] = {
        {"rename",
         [&] { return rename_group(client_, kSpacedGroup, " 名 "); },
         {"PUT", "/api/chat/groups/g+1", R"({"name":" 名 "})"}},
        {"rename person-free id",
         [&] {
             return rename_group(client_, {"a/b", 2}, "n");
         },
         {"PUT", "/api/chat/groups/a%2Fb", R"({"name":"n"})"}},
        {"notice 400",
         [&] { return update_group_notice(client_, kSpacedGroup, notice_400); },
         {"PUT", "/api/chat/groups/g+1", R"({"notice":")" + notice_400 + R"("})"}},
        {"notice empty",
         [&] { return update_group_notice(client_, kSpacedGroup, ""); },
         {"PUT", "/api/chat/groups/g+1", R"({"notice":""})"}},
        {"add",
         [&] { return change_group_members(client_, kSpacedGroup, uids, false); },
         {"POST", "/api/chat/groups/g+1/members", R"({"members":["u1","u 2"]})"}},
        {"remove",
         [&] { return change_group_members(client_, kSpacedGroup, uids, true); },
         {"POST", "/api/chat/groups/g+1/members_delete", R"({"members":["u1","u 2"]})"}},
        {"appoint",
         [&] { return change_group_manager(client_, kSpacedGroup, "u/1", 1); },
         {"POST", "/api/chat/groups/g+1/managers", R"(["u/1"])"}},
        {"revoke",
         [&] { return change_group_manager(client_, kSpacedGroup, "u/1", 2); },
         {"DELETE", "/api/chat/groups/g+1/managers", R"(["u/1"])"}},
        {"revoke 200",
         [&] { return change_group_manager(client_, kSpacedGroup, "u1", 200); },
         {"DELETE", "/api/chat/groups/g+1/managers", R"(["u1"])"}},
        {"transfer",
         [&] { return change_group_manager(client_, kSpacedGroup, "u/1", 0); },
         {"POST", "/api/chat/groups/g+1/transfer/u%2F1", "{}"}},
    };
    for (const auto& c : cases) {
        answer_next(reply(200, "{}"));
        const auto result = c.call();
        EXPECT_TRUE(result) << c.name << ": " << result.error();
        // Only the last request is compared here; the total after the loop shows that no case sent
        // a second one.
        const auto last = last_request();
        EXPECT_EQ((Sent{last.method, last.target, last.body}), c.sent) << c.name;
    }
    EXPECT_EQ(requests().size(), std::size(cases));
}

// Kinds 1 to 4 have requests of their own, and the other kinds tried here, 0, 5, 7 and 255, fall
// back to the save setting. Of the value only the lowest bit counts: 2 is binary 10 and sends 0, 3
// is binary 11 and sends 1, 254 sends 0 and 255 sends 1. Leaving (kind 3) and disbanding (kind 4)
// send an empty object with no trace of the value.
TEST_F(GroupRequestsTest, ActionsMapKindsAndUseTheValuesLowestBit) {
    const struct {
        std::uint8_t kind;
        std::uint8_t value;
        Sent sent;
    } cases[] = {
        {1, 1, {"POST", "/api/chat/groups/g+1/forbidden/1", "{}"}},
        {1, 2, {"POST", "/api/chat/groups/g+1/forbidden/0", "{}"}},
        {2, 3, {"PUT", "/api/chat/groups/g+1/setting", R"({"invite":1})"}},
        {2, 0, {"PUT", "/api/chat/groups/g+1/setting", R"({"invite":0})"}},
        {3, 1, {"POST", "/api/chat/groups/g+1/exit", "{}"}},
        {4, 0, {"DELETE", "/api/chat/groups/g+1/disband", "{}"}},
        {0, 255, {"PUT", "/api/chat/groups/g+1/setting", R"({"save":1})"}},
        {0, 254, {"PUT", "/api/chat/groups/g+1/setting", R"({"save":0})"}},
        {5, 1, {"PUT", "/api/chat/groups/g+1/setting", R"({"save":1})"}},
        {7, 0, {"PUT", "/api/chat/groups/g+1/setting", R"({"save":0})"}},
        {255, 1, {"PUT", "/api/chat/groups/g+1/setting", R"({"save":1})"}},
    };
    for (const auto& c : cases) {
        answer_next(reply(200, "{}"));
        // The cast makes the kind print as a number; a `std::uint8_t` would be streamed as a
        // character.
        EXPECT_TRUE(group_action(client_, kSpacedGroup, c.kind, c.value)) << int(c.kind);
        const auto last = last_request();
        EXPECT_EQ((Sent{last.method, last.target, last.body}), c.sent) << int(c.kind);
    }
    answer_next(reply(403, R"({"msg":"仅群主可以解散群"})"));
    EXPECT_EQ(failure(group_action(client_, kSpacedGroup, 4, 0)), "仅群主可以解散群");
}

// Only the integer 2 as status means disbanded, and it wins over a name that is present; the text
// "2" does not count. A blank name is an error, while a name with blanks around it comes back
// untouched.
TEST_F(GroupRequestsTest, NameIsReturnedAsReceivedUnlessDisbanded) {
    const struct {
        const char* reply;
        expected<std::string, std::string> name;
    } cases[] = {
        {R"({"name":" 群 "})", " 群 "},
        {R"({"name":"群","status":2})", unexpected(std::string("群已解散"))},
        {R"({"name":"群","status":1})", "群"},
        {R"({"name":"群","status":"2"})", "群"},
        {R"({"name":" \t"})", unexpected(std::string("群资料未返回群名"))},
        {R"({"name":3})", unexpected(std::string("群资料未返回群名"))},
        {"{}", unexpected(std::string("群资料未返回群名"))},
    };
    for (const auto& c : cases) {
        answer("GET", "groups/g+1", 200, c.reply);
        // Compares the whole result, so a wrong name and a wrong error text both fail the case.
        EXPECT_EQ(fetch_group_name(client_, kSpacedGroup), c.name) << c.reply;
    }
    EXPECT_EQ(last_request().target, "/api/chat/groups/g+1");
    EXPECT_EQ(last_request().method, "GET");
}

// Flags are on only for the integer 1, so `true`, "1" and 1.0 all leave them off. The role has two
// fallbacks: 255 when it is missing or null, and 0 when it is present but not a known integer,
// such as 3 or "1".
TEST_F(GroupRequestsTest, ProfileReadsFlagsOnlyFromExactIntegers) {
    // Fields not named here keep the defaults of `GroupProfile`, so each table row states only
    // what its reply should change.
    const auto profile = [](std::string notice, std::uint8_t role, std::optional<std::string> name,
                            bool disbanded = false, bool quit = false) {
        GroupProfile p;
        p.notice = std::move(notice);
        p.role = role;
        p.name = std::move(name);
        p.disbanded = disbanded;
        p.quit = quit;
        return p;
    };
    // The one profile with all flags on, matching the first reply, so a field that is not read at
    // all shows up as a difference.
    GroupProfile full = profile("公告", 2, "群");
    full.mute_until = 1700000000;
    full.members_may_pin = full.saved = full.all_muted = full.invite_needs_approval = true;
    full.self_blacklisted = true;
    // Leaving or disbanding overrides what the reply says: with `quit` 1 or `status` 2 the role
    // becomes 255 and the notice is emptied, although both were sent. A disbanded group also loses
    // its name, while a group the user quit keeps it. As `quit` has to be an integer, `true`
    // leaves role 1 in force. A reply that is no object, such as "[1]", reads like an empty one.
    const struct {
        const char* reply;
        GroupProfile read;
    } cases[] = {
        {R"({"notice":"公告","forbidden_expir_time":1700000000,"allow_member_pinned_message":1,)"
         R"("save":1,"forbidden":1,"invite":1,"member_status":2,"role":2,"name":"群","status":1})",
         full},
        {R"({"allow_member_pinned_message":true,"save":"1","forbidden":1.0,"invite":true,)"
         R"("member_status":"2","forbidden_expir_time":-5,"role":"1"})",
         profile("", 0, std::nullopt)},
        {R"({"role":1,"quit":1,"notice":"n","name":"群"})", profile("", 255, "群", false, true)},
        {R"({"role":1,"status":2,"notice":"n","name":"群"})", profile("", 255, std::nullopt, true)},
        {R"({"role":null,"notice":"n","name":"  "})", profile("n", 255, std::nullopt)},
        {R"({"role":1,"quit":true,"notice":5})", profile("", 1, std::nullopt)},
        {R"({"role":3})", profile("", 0, std::nullopt)},
        {"{}", profile("", 255, std::nullopt)},
        {"[1]", profile("", 255, std::nullopt)},
    };
    for (const auto& c : cases) {
        answer("GET", "groups/g+1", 200, c.reply);
        EXPECT_EQ(fetch_group_profile(client_, kSpacedGroup), c.read) << c.reply;
    }
    // The settings are the profile without its name.
    answer("GET", "groups/g+1", 200,
           R"({"notice":"公告","role":2,"name":"群","quit":1,"invite":1})");
    // The reply also carries a notice and role 2, but its `quit` of 1 discards both, so the
    // expected settings leave those fields at their defaults.
    GroupSettings settings;
    settings.invite_needs_approval = true;
    settings.quit = true;
    EXPECT_EQ(fetch_group_settings(client_, kSpacedGroup), settings);
    // An empty body has no message to pass on, so the text is made from the HTTP status.
    answer("GET", "groups/g+1", 404, "");
    EXPECT_EQ(failure(fetch_group_settings(client_, kSpacedGroup)),
              "请求的接口或内容不存在（HTTP 404）");
}

TEST_F(GroupRequestsTest, IncrementalSyncAppliesPagesInOrderAndSortsByUid) {
    // Page 1: m000..m099 at version 5 with "me" (an administrator); page 2 removes m003 and
    // renames m001, then ends.
    next(200, member_page(0, 99, 5, R"({"uid":"me","role":2,"version":4})"));
    // Five records are fewer than 100, so this page ends the sync. An empty uid is skipped, and
    // m050 stays because its `is_deleted` is text and not the integer 1.
    next(200,
         R"([{"uid":"m003","is_deleted":1,"version":6},{"uid":"m001","name":"新名","version":7},)"
         R"({"uid":"Z","role":1},{"uid":"","version":9},{"uid":"m050","is_deleted":"1"}])");
    const auto list = fetch_group_members(client_, kSpacedGroup);
    ASSERT_TRUE(list) << list.error();
    EXPECT_EQ(list->my_role, kGroupRoleAdministrator);
    const auto uids = uids_of(*list);
    // The first page brings 99 generated members and "me", 100 in all; the second takes away m003
    // and adds Z, which leaves 100.
    ASSERT_EQ(uids.size(), 100u);
    EXPECT_EQ(uids.front(), "Z");  // bytes: upper case before lower case
    EXPECT_EQ(uids[1], "m000");
    EXPECT_EQ(uids.back(), "me");
    EXPECT_EQ(std::ranges::count(uids, "m003"), 0);
    EXPECT_TRUE(std::ranges::is_sorted(uids));
    EXPECT_EQ(list->members[2].name, "新名");
    // The next request starts from the highest version of the page, not from its last record: "me"
    // comes last with version 4, yet the cursor moves to 5.
    EXPECT_EQ(targets(), (std::vector<std::string>{std::string(kSpacedGroupSync) + "0",
                                                   std::string(kSpacedGroupSync) + "5"}));
}

TEST_F(GroupRequestsTest, IncrementalSyncOwnRoleAndFailures) {
    // The own entry counts only while it is not suspended.
    next(200, R"([{"uid":"me","role":1,"status":2},{"uid":"a","role":1}])");
    EXPECT_EQ(fetch_group_members(client_, kSpacedGroup)->my_role, kGroupRoleUnknown);
    next(200, R"([{"uid":"a","role":1}])");
    EXPECT_EQ(fetch_group_members(client_, kSpacedGroup)->my_role, kGroupRoleUnknown);
    // A role sent as text is not read as the owner's 1; the entry counts as a plain member.
    next(200, R"([{"uid":"me","role":"1"}])");
    EXPECT_EQ(fetch_group_members(client_, kSpacedGroup)->my_role, kGroupRoleMember);

    // A full page calls for another request, so the cursor must grow or the loop would never end.
    // In the second case it goes from 0 to 3 and the next page again peaks at 3, which is the
    // failure. The sync takes a bare array only, so an object with `members` is a format error
    // here, unlike in the paged listing.
    const struct {
        std::vector<std::pair<unsigned, std::string>> pages;
        const char* text;
    } cases[] = {
        // A full page whose highest version does not pass the cursor.
        {{{200, member_page(0, 100, 0)}}, "成员同步游标未前进"},
        {{{200, member_page(0, 100, 3)}, {200, member_page(100, 100, 3)}}, "成员同步游标未前进"},
        // Versions that are no integers do not count.
        {{{200, member_page(0, 99, 0, R"({"uid":"v","version":9.5})")}}, "成员同步游标未前进"},
        {{{200, R"({"members":[]})"}}, "成员同步响应格式错误"},
        {{{200, member_page(0, 100, 2)}, {500, R"({"msg":"成员服务繁忙"})"}}, "成员服务繁忙"},
    };
    for (const auto& c : cases) {
        for (const auto& [status, body] : c.pages) {
            next(status, body);
        }
        EXPECT_EQ(failure(fetch_group_members(client_, kSpacedGroup)), c.text) << c.text;
    }
}

TEST_F(GroupRequestsTest, IncrementalSyncStopsAfterSixtySecondsOnTheGivenClock) {
    const steady_clock::time_point t0{};
    // The last two readings sit on both sides of the limit, 59 and 60 seconds after the start. How
    // often the function reads the clock matters to this test, because every call moves one step
    // along the list.
    const std::vector<steady_clock::time_point> readings{t0, t0, t0 + seconds(59),
                                                         t0 + seconds(60)};
    std::size_t read = 0;
    // `read` is captured by reference so that it advances from call to call. Once the list is used
    // up, the index stays on the last reading, so `at` never throws.
    const MemberSyncClock clock = [&] {
        return readings.at(std::min(read++, readings.size() - 1));
    };
    next(200, member_page(0, 100, 1));
    next(200, member_page(100, 100, 2));
    // A short page that would end the sync with success. It has to stay unread: the timeout
    // strikes after two requests.
    next(200, member_page(200, 1, 3));
    EXPECT_EQ(failure(fetch_group_members(client_, kSpacedGroup, clock)),
              "成员列表同步超时，请重试");
    EXPECT_EQ(requests().size(), 2u);
}

TEST_F(GroupRequestsTest, LargeGroupsAreListedByPageInServiceOrder) {
    // This text is longer than the one in the tests below, and both lead to paging, so the switch
    // does not hang on the complete sentence.
    const std::string too_large = R"({"msg":"超大群不支持同步群成员，请分页获取"})";
    // The switch may come on a later page; what the sync read so far is dropped.
    next(200, member_page(0, 100, 1));
    next(400, too_large);
    // The page holds 99 generated members, "me" and "b", 101 records, so another page is asked
    // for. Numbering from 300 sets these members apart from the m000 to m099 that the abandoned
    // sync had read.
    next(200,
         R"({"members":)" + member_page(300, 99, 0, R"({"uid":"me","role":0},{"uid":"b"})") + "}");
    // This page is a bare array, which the listing accepts as well as an object with `members`.
    // "b" is already known and is replaced where it stands, at index 100, and "a" is appended: 101
    // and 1 make 102.
    next(200, R"([{"uid":"b","name":"B2"},{"uid":"a"}])");
    const auto list = fetch_group_members(client_, kSpacedGroup);
    ASSERT_TRUE(list) << list.error();
    auto uids = uids_of(*list);
    ASSERT_EQ(uids.size(), 102u);
    EXPECT_EQ(uids[0], "m300");
    EXPECT_EQ(uids[99], "me");
    EXPECT_EQ(uids[100], "b");
    EXPECT_EQ(uids[101], "a");
    EXPECT_EQ(list->members[100].name, "B2");
    EXPECT_EQ(list->my_role, kGroupRoleMember);
    // A plain member asks for no blacklist.
    EXPECT_EQ(targets(),
              (std::vector<std::string>{std::string(kSpacedGroupSync) + "0",
                                        std::string(kSpacedGroupSync) + "1",
                                        "/api/chat/groups/g+1/members?limit=100&page=1",
                                        "/api/chat/groups/g+1/members?limit=100&page=2"}));
}

TEST_F(GroupRequestsTest, PagedListingStopsAtFiftyPages) {
    // Set for the path rather than queued, because it must not take part in the long run of page
    // requests.
    answer("GET", "groups/g+1/membersync", 400, R"({"msg":"超大群不支持同步群成员"})");
    // Every page is full: the same 100 members each time, replaced in place.
    answer("GET", "groups/g+1/members", 200, member_page(0, 100, 0, R"({"uid":"me","role":0})"));
    const auto list = fetch_group_members(client_, kSpacedGroup);
    ASSERT_TRUE(list) << list.error();
    EXPECT_EQ(list->members.size(), 101u);
    // One refused sync and 50 pages. The own entry with role 0 keeps this number exact, since it
    // needs neither the profile nor the blacklist. Reaching the page limit is no failure: the
    // members read so far are returned.
    EXPECT_EQ(requests().size(), 51u);
    EXPECT_EQ(last_request().target, "/api/chat/groups/g+1/members?limit=100&page=50");
}

TEST_F(GroupRequestsTest, PagedListingCountsTheLongerListAndReadsTheOwnRole) {
    const std::string too_large = R"({"msg":"超大群不支持同步群成员"})";
    // An array reply of 100 counts as full even when some items are unreadable.
    next(400, too_large);
    // 98 generated members, one item without a uid and "me" are 100 items but only 99 readable
    // members. Counting just the readable ones would end the listing here and lose "x" on the next
    // page.
    next(200, member_page(0, 98, 0, R"({"name":"no uid"},{"uid":"me","status":2,"role":1})"));
    next(200, R"([{"uid":"x"}])");
    const auto suspended = fetch_group_members(client_, kSpacedGroup);
    ASSERT_TRUE(suspended) << suspended.error();
    EXPECT_EQ(suspended->members.size(), 100u);
    EXPECT_EQ(suspended->my_role, kGroupRoleUnknown);
    // The sync and two pages. The own entry was listed, though suspended, so the profile is not
    // asked.
    EXPECT_EQ(requests().size(), 3u);

    // Not listed: the profile decides.
    const struct {
        // Without an own entry in the list the profile supplies the role, and being suspended or
        // having quit overrides the role it names.
        const char* profile;
        std::uint8_t role;
    } cases[] = {
        {R"({"role":0,"member_status":2})", kGroupRoleUnknown},
        {R"({"role":0})", kGroupRoleMember},
        {R"({"quit":1,"role":1})", kGroupRoleUnknown},
    };
    for (const auto& c : cases) {
        next(400, too_large);
        next(200, "[]");
        next(200, c.profile);
        const auto list = fetch_group_members(client_, kSpacedGroup);
        ASSERT_TRUE(list) << c.profile << ": " << list.error();
        EXPECT_EQ(list->my_role, c.role) << c.profile;
        // The profile is also the last request, so no blacklist was read for these roles; even the
        // owner role in the third case has no effect after quitting.
        EXPECT_EQ(last_request().target, "/api/chat/groups/g+1");
    }
    // When the own role cannot be found out, the call fails as a whole, even though the member
    // list itself was read.
    const struct {
        std::vector<std::pair<unsigned, std::string>> replies;
        const char* text;
    } failures[] = {
        {{{200, "[]"}, {500, R"({"msg":"群资料不可用"})"}}, "群资料不可用"},
        {{{200, R"({"members":{}})"}}, "通讯录响应格式错误"},
        {{{503, R"({"msg":"分页服务繁忙"})"}}, "分页服务繁忙"},
    };
    for (const auto& f : failures) {
        next(400, too_large);
        for (const auto& [status, body] : f.replies) {
            next(status, body);
        }
        EXPECT_EQ(failure(fetch_group_members(client_, kSpacedGroup)), f.text);
    }
}

TEST_F(GroupRequestsTest, ManagersOfLargeGroupsGetTheBlacklistMergedAfterTheMembers) {
    const std::string too_large = R"({"msg":"超大群不支持同步群成员"})";
    const std::string members = R"([{"uid":"me","role":1},{"uid":"a"},{"uid":"bad","status":0}])";
    next(400, too_large);
    next(200, members);
    // "bad" is already a member, so the blacklist entry replaces it in place and marks it
    // suspended; "x" is new and goes to the end. The `next` of 7 becomes the following `after`,
    // and a `next` of 0 ends the reading.
    next(200, R"({"members":[{"uid":"bad","status":2},{"uid":"x","status":2}],"next":7})");
    next(200, R"({"members":[{"uid":"y","status":2}],"next":0})");
    const auto list = fetch_group_members(client_, kSpacedGroup);
    ASSERT_TRUE(list) << list.error();
    EXPECT_EQ(list->my_role, kGroupRoleOwner);
    EXPECT_EQ(uids_of(*list), (std::vector<std::string>{"me", "a", "bad", "x", "y"}));
    EXPECT_TRUE(list->members[2].suspended);
    const auto all = targets();
    EXPECT_EQ(std::vector<std::string>(all.end() - 2, all.end()),
              (std::vector<std::string>{"/api/chat/groups/g+1/blacklist?after=0",
                                        "/api/chat/groups/g+1/blacklist?after=7"}));

    // A 404 for the blacklist means none; every other failure ends the call.
    const std::string admin = R"([{"uid":"me","role":2},{"uid":"a"}])";
    // A 404 on a later page also drops the entries already read, so "x" is missing from the first
    // result. A `next` that is text ends the reading as if it were 0, and "x" is kept. In the
    // cursor case the first page leads to `after=3` and the second names 3 again, which would
    // repeat without end.
    const struct {
        std::vector<std::pair<unsigned, std::string>> blacklist;
        expected<std::vector<std::string>, std::string> result;
    } cases[] = {
        {{{200, R"({"members":[{"uid":"x"}],"next":3})"}, {404, R"({"msg":"无黑名单"})"}},
         std::vector<std::string>{"me", "a"}},
        {{{404, ""}}, std::vector<std::string>{"me", "a"}},
        {{{500, ""}}, unexpected(std::string("服务器内部错误，请稍后重试（HTTP 500）"))},
        {{{200, R"({"members":[],"next":3})"}, {200, R"({"members":[],"next":3})"}},
         unexpected(std::string("群黑名单分页游标未前进"))},
        {{{200, R"({"members":[{"uid":"x"}],"next":"5"})"}},
         std::vector<std::string>{"me", "a", "x"}},
        {{{200, R"({"list":[]})"}}, unexpected(std::string("通讯录响应格式错误"))},
    };
    for (const auto& c : cases) {
        next(400, too_large);
        next(200, admin);
        for (const auto& [status, body] : c.blacklist) {
            next(status, body);
        }
        const auto got = fetch_group_members(client_, kSpacedGroup);
        // Cases that expect an error are finished here, because the checks below read the member
        // list.
        if (!c.result) {
            EXPECT_EQ(failure(got), c.result.error());
            continue;
        }
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(uids_of(*got), *c.result);
    }
}

}  // namespace
}  // namespace mirvok::core
