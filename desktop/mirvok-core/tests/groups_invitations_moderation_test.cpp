/*
 * Tests the rules for who may moderate, invite and approve in a group, and the requests that
 * follow from them. The functions under test first read the profile or the member list to learn
 * the own role, and only then send a change, so the tests script those reads and check that a
 * refusal sends nothing further. Many tests note the number of requests before a call and use it
 * as the index of the call's first request. Two tests cover what happens when a change fails or
 * its reply is lost and the state is read back to decide the result.
 */
#include "mirvok-core/groups/invitations_moderation.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "directory_groups_test_support.hpp"
#include "mirvok/input_checks.hpp"

namespace mirvok::core {
namespace {

using namespace rest_test;

const ConversationKey kGroup{"g1", kGroupConversation};
// Paths for `answer` leave out the `/api/chat/` prefix that the recorded targets carry.
constexpr const char* kProfile = "groups/g1";
constexpr const char* kSync = "groups/g1/membersync";
constexpr const char* kInvite = "group/invites/inv-1";

// The helpers replace the standing reply for their path, so a table loop can call them again for
// each case without leftovers from the case before.
class InvitationsModerationTest : public RecordingSessionTest {
  protected:
    // The signed-in user with `role` (255: suspended), two owners, an administrator and a plain
    // member.
    void members_with_me_as(int role) {
        // The suspended user is still sent with the owner's role 1, so a test passes only if the
        // suspension outweighs the role.
        const std::string me = role == kGroupRoleUnknown
                                   ? R"({"uid":"me","role":1,"status":2})"
                                   : R"({"uid":"me","role":)" + std::to_string(role) + "}";
        // Five records are far below a full page, so one request reads the whole list. "mem" has
        // no role field and stands for a plain member; "own" and "own2" are owners other than the
        // user.
        answer("GET", kSync, 200,
               "[" + me +
                   R"(,{"uid":"own","role":1},{"uid":"adm","role":2},{"uid":"mem"},)"
                   R"({"uid":"own2","role":1}])");
    }
    // The reply is always set for the path of inv-1, whatever `group` and `number` say, so a reply
    // can contradict the question. The items cover the name rules: a proper name, an empty name
    // and an item with neither uid nor readable name.
    void invite_reply(int status, const char* group = "g1", const char* number = "inv-1") {
        answer("GET", kInvite, 200,
               std::string(R"({"group_no":")") + group + R"(","invite_no":")" + number +
                   R"(","inviter_name":"邀请人","remark":"来吧","status":)" +
                   std::to_string(status) +
                   R"(,"items":[{"uid":"u1","name":"一"},{"uid":"u2","name":""},{"name":5}]})");
    }
};

TEST(GroupModerationRules, RoleRuleAndInviteNumbersAndQrAddresses) {
    // The same order serves as rows and columns of the table below, so the two must be changed
    // together.
    const std::uint8_t roles[] = {0, 1, 2, 255};
    // own role by row, target role by column
    const bool allowed[4][4] = {
        {false, false, false, false},
        {true, false, true, true},
        {true, false, false, false},
        {false, false, false, false},
    };
    for (int r = 0; r < 4; ++r) {
        for (int t = 0; t < 4; ++t) {
            EXPECT_EQ(may_moderate(roles[r], roles[t]), allowed[r][t])
                << int(roles[r]) << " over " << int(roles[t]);
        }
    }

    // Only ASCII letters, digits and hyphens appear here, so an accepted number can stand in a
    // path or query without encoding. Even a single hyphen passes.
    for (const char* good : {"a", "inv-1", "ABC-def-012", "-"}) {
        EXPECT_TRUE(is_valid_invite_number(good)) << good;
    }
    for (const char* bad : {"", "a_b", "a b", "a/b", "é", "a.b", "a%2F"}) {
        EXPECT_FALSE(is_valid_invite_number(bad)) << bad;
    }

    // Plain http passes only for the three loopback names, with or without a port; other hosts
    // need https. Letter case matters in neither the scheme nor the host.
    for (const char* good :
         {"https://q.example/join?c=1", "http://localhost:8080/q", "http://127.0.0.1/q",
          "http://[::1]/q", "HTTPS://Q.example", "http://LOCALHOST/q"}) {
        EXPECT_TRUE(is_acceptable_qr_address(good)) << good;
    }
    for (const char* bad : {"", "/groups/q", "q.example/x", "http://q.example/x",
                            "http://127.0.0.2/x", "http://[::2]/x", "https://u@q.example/x",
                            "https://:p@q.example/x", "https://u:p@q.example/x",
                            "http://me@localhost/x", "ftp://q.example/x", "javascript:alert(1)"}) {
        EXPECT_FALSE(is_acceptable_qr_address(bad)) << bad;
    }
}

TEST_F(InvitationsModerationTest, ModerationChecksTheRolesBeforeSending) {
    // One code serves two operations. For muting it is the key itself: 0 lifts the mute with
    // action 0, while 3 and 6 send action 1 with that key, and 7 is out of range. For the
    // blacklist 3 adds and 2 removes. "stranger" is not in the member list and is refused even for
    // an owner, although the role rule alone would let an owner act on an unknown role.
    const struct {
        int my_role;
        const char* target;
        bool blacklist_op;
        std::uint8_t code;
        std::optional<Sent> sent;  // none: refused with the text below
        const char* text;
    } cases[] = {
        {1, "adm", false, 3,
         Sent{"POST", "/api/chat/groups/g1/forbidden_with_member",
              R"({"member_uid":"adm","action":1,"key":3})"},
         nullptr},
        {1, "mem", false, 0,
         Sent{"POST", "/api/chat/groups/g1/forbidden_with_member",
              R"({"member_uid":"mem","action":0,"key":0})"},
         nullptr},
        {2, "mem", false, 6,
         Sent{"POST", "/api/chat/groups/g1/forbidden_with_member",
              R"({"member_uid":"mem","action":1,"key":6})"},
         nullptr},
        {1, "mem", true, 3,
         Sent{"POST", "/api/chat/groups/g1/blacklist/add", R"({"uids":["mem"]})"}, nullptr},
        {2, "mem", true, 2,
         Sent{"POST", "/api/chat/groups/g1/blacklist/remove", R"({"uids":["mem"]})"}, nullptr},
        {1, "own2", false, 1, std::nullopt, "当前角色无权管理该成员"},
        {2, "adm", true, 1, std::nullopt, "当前角色无权管理该成员"},
        {2, "own", false, 1, std::nullopt, "当前角色无权管理该成员"},
        {0, "mem", false, 1, std::nullopt, "当前角色无权管理该成员"},
        {1, "stranger", false, 1, std::nullopt, "当前角色无权管理该成员"},
        // The mute key is checked only once the role allows the action.
        {1, "mem", false, 7, std::nullopt, "禁言时长无效"},
        {0, "mem", false, 7, std::nullopt, "当前角色无权管理该成员"},
    };
    // The change requests succeed in all cases, so a refusal can only come from the checks made
    // beforehand.
    for (const char* path : {"groups/g1/forbidden_with_member", "groups/g1/blacklist/add",
                             "groups/g1/blacklist/remove"}) {
        answer("POST", path, 200, "{}");
    }
    for (const auto& c : cases) {
        members_with_me_as(c.my_role);
        // The baseline for this case: `all[before]` is the first request of the call, which must
        // be the reading of the member list.
        const std::size_t before = requests().size();
        const auto result = manage_group_member(client_, kGroup, c.target, c.blacklist_op, c.code);
        const auto all = sent();
        ASSERT_GE(all.size(), before + 1) << c.target;
        EXPECT_EQ(all[before].target, "/api/chat/groups/g1/membersync?limit=100&version=0");
        if (c.sent) {
            EXPECT_TRUE(result) << c.target << ": " << result.error();
            // One request for the list and one for the change. A refused case stops after the
            // first.
            ASSERT_EQ(all.size(), before + 2) << c.target;
            EXPECT_EQ(all.back(), *c.sent);
        } else {
            ASSERT_FALSE(result) << c.target;
            EXPECT_EQ(failure(result), c.text) << c.target << " " << int(c.code);
            EXPECT_EQ(all.size(), before + 1) << c.target;
        }
    }

    // Refused before anything is read.
    const std::size_t before = requests().size();
    // The user's own uid and an empty uid share one text, and the group key is checked here too;
    // none of this needs the member list.
    EXPECT_EQ(failure(manage_group_member(client_, kGroup, kOwnUid, false, 1)), "请选择其他群成员");
    EXPECT_EQ(failure(manage_group_member(client_, kGroup, "", true, 1)), "请选择其他群成员");
    EXPECT_EQ(failure(manage_group_member(client_, {"g1", 1}, "mem", true, 1)), "请选择群聊");
    EXPECT_EQ(requests().size(), before);
}

// Reading an invitation takes two steps: the own role must be that of a manager, and the reply
// must name the same group and the same number as asked for.
TEST_F(InvitationsModerationTest, InvitationIsReadForManagersOfThisGroupOnly) {
    answer("GET", kProfile, 200, R"({"role":2})");
    invite_reply(1);
    // "u2" has an empty name and is shown by its uid; the last item has no uid either and gives an
    // empty text. Status 1 is what makes the invitation approved.
    const GroupInviteDetails details{"邀请人", "来吧", {"一", "u2", ""}, true};
    EXPECT_EQ(fetch_group_invite(client_, kGroup, "inv-1"), details);
    // The profile names role 2, so the member list is not read.
    EXPECT_EQ(sent(), (std::vector<Sent>{{"GET", "/api/chat/groups/g1", ""},
                                         {"GET", "/api/chat/group/invites/inv-1", ""}}));

    const struct {
        const char* profile;
        int my_role;  // in the member list, read when the profile names no role
        const char* number;
        int status;
        const char* group;
        // A plain `false` is a valid result, not a refusal: statuses 0 and 2 both mean not
        // approved.
        expected<bool, std::string> approved;
    } cases[] = {
        {R"({"role":1})", 0, "inv-1", 0, "g1", false},
        {R"({"role":1})", 0, "inv-1", 2, "g1", false},
        {R"({})", 2, "inv-1", 1, "g1", true},
        {R"({})", 0, "inv-1", 1, "g1", unexpected(std::string("仅群主或管理员可以审批"))},
        {R"({"role":0})", 1, "inv-1", 1, "g1", unexpected(std::string("仅群主或管理员可以审批"))},
        {R"({"role":1,"member_status":2})", 1, "inv-1", 1, "g1",
         unexpected(std::string("仅群主或管理员可以审批"))},
        {R"({"role":1})", 1, "inv_1", 1, "g1", unexpected(std::string("邀请编号无效"))},
        {R"({"role":1})", 1, "inv 1", 1, "g1", unexpected(std::string("邀请编号无效"))},
        {R"({"role":1})", 1, "", 1, "g1", unexpected(std::string("邀请编号无效"))},
        {R"({"role":1})", 1, "inv-1", 1, "g2", unexpected(std::string("邀请与当前群聊不匹配"))},
    };
    for (const auto& c : cases) {
        answer("GET", kProfile, 200, c.profile);
        // Set even where the profile already names a role. With role 0 in the profile and owner in
        // the list the call is still refused, so the list only fills in for a missing role.
        members_with_me_as(c.my_role);
        invite_reply(c.status, c.group);
        const auto got = fetch_group_invite(client_, kGroup, c.number);
        if (c.approved) {
            // Tests for a value first, since `*c.approved` may itself be false.
            ASSERT_TRUE(got) << c.profile << ": " << got.error();
            EXPECT_EQ(got->approved, *c.approved);
        } else {
            EXPECT_EQ(failure(got), c.approved.error()) << c.profile << " " << c.number;
        }
    }
    // Another number in the reply does not match either.
    answer("GET", kProfile, 200, R"({"role":1})");
    invite_reply(0, "g1", "inv-2");
    EXPECT_EQ(failure(fetch_group_invite(client_, kGroup, "inv-1")), "邀请与当前群聊不匹配");
}

// Approval runs through four requests: profile, invitation, confirmation address and the final
// post. The code is cut from the query of the address and handed on still encoded; decoding
// `a+b%26c` would turn `%26` into a separator and shorten the code.
TEST_F(InvitationsModerationTest, ApprovalTakesTheFirstAuthCodeOfTheConfirmationUrl) {
    answer("GET", kProfile, 200, R"({"role":1})");
    // The first `auth_code` counts even when it is empty, so the later one is not taken in its
    // place. A code behind `#` belongs to the fragment and is not found. An address that is
    // relative or not text fails earlier, with a different text from a missing code.
    const struct {
        const char* confirm;
        const char* sure_query;  // nullptr: refused with the text below
        const char* text;
    } cases[] = {
        {R"({"url":"https://h5.example/c?x=1&auth_code=a+b%26c&auth_code=second"})",
         "auth_code=a+b%26c", nullptr},
        {R"({"url":"https://h5.example/c?auth_code=%E4%BD%A0"})", "auth_code=%E4%BD%A0", nullptr},
        {R"({"url":"https://h5.example/c?auth_code=&auth_code=later"})", nullptr, "审批授权码缺失"},
        {R"({"url":"https://h5.example/c?code=1"})", nullptr, "审批授权码缺失"},
        {R"({"url":"https://h5.example/c#auth_code=1"})", nullptr, "审批授权码缺失"},
        {R"({"url":"/relative?auth_code=1"})", nullptr, "审批授权响应无效"},
        {R"({"url":5})", nullptr, "审批授权响应无效"},
        {"{}", nullptr, "审批授权响应无效"},
    };
    for (const auto& c : cases) {
        // Status 0 means still open; with status 1 the call would end before it asks for the
        // confirmation.
        invite_reply(0);
        answer("GET", "groups/g1/member/h5confirm", 200, c.confirm);
        answer("POST", "group/invite/sure", 200, "{}");
        const std::size_t before = requests().size();
        const auto result = accept_group_invite(client_, kGroup, "inv-1");
        const auto all = sent();
        ASSERT_GE(all.size(), before + 3) << c.confirm;
        // The profile and the invitation take the first two places, so the confirmation is the
        // third request of the call.
        EXPECT_EQ(all[before + 2],
                  (Sent{"GET", "/api/chat/groups/g1/member/h5confirm?invite_no=inv-1", ""}));
        if (c.sure_query != nullptr) {
            EXPECT_TRUE(result) << c.confirm << ": " << result.error();
            ASSERT_EQ(all.size(), before + 4);
            EXPECT_EQ(
                all.back(),
                (Sent{"POST", std::string("/api/chat/group/invite/sure?") + c.sure_query, "{}"}));
        } else {
            EXPECT_EQ(failure(result), c.text) << c.confirm;
            // Without a usable code nothing is posted, so the call ends after three requests.
            EXPECT_EQ(all.size(), before + 3) << c.confirm;
        }
    }
}

TEST_F(InvitationsModerationTest, ApprovalStopsEarlyOrConfirmsByReadingBack) {
    answer("GET", kProfile, 200, R"({"role":1})");
    // Already approved: no confirmation request at all.
    invite_reply(1);
    // The profile and the invitation are the only two requests; an invitation that is already
    // approved is a success and not an error.
    EXPECT_TRUE(accept_group_invite(client_, kGroup, "inv-1"));
    EXPECT_EQ(requests().size(), 2u);

    answer("GET", "groups/g1/member/h5confirm", 200,
           R"({"url":"https://h5.example/?auth_code=k"})");
    // The final post fails in the rest of this test. Its failure alone does not show whether the
    // approval took effect, so the invitation is read once more.
    answer("POST", "group/invite/sure", 500, R"({"msg":"确认失败"})");
    const struct {
        int reread_status;  // status of the invitation when read again
        bool done;
    } cases[] = {{1, true}, {0, false}};
    for (const auto& c : cases) {
        // The two queued replies serve the first reading, which has to show an open invitation.
        // The second reading then falls to the standing replies, where the status of the case is
        // set.
        answer_next(reply(200, R"({"role":1})"));
        answer_next(reply(200, R"({"group_no":"g1","invite_no":"inv-1","status":0})"));
        invite_reply(c.reread_status);
        const auto result = accept_group_invite(client_, kGroup, "inv-1");
        if (c.done) {
            EXPECT_TRUE(result) << result.error();
        } else {
            EXPECT_EQ(failure(result), "确认失败");
        }
    }
    // A refused re-read leaves the confirmation's own failure.
    answer_next(reply(200, R"({"role":1})"));
    answer_next(reply(200, R"({"group_no":"g1","invite_no":"inv-1","status":0})"));
    // The second reading of the profile now meets role 0. Its refusal must not replace the text of
    // the failed confirmation, which is the reason the user needs.
    answer("GET", kProfile, 200, R"({"role":0})");
    EXPECT_EQ(failure(accept_group_invite(client_, kGroup, "inv-1")), "确认失败");
    EXPECT_EQ(failure(accept_group_invite(client_, {"..", 2}, "inv-1")), "请选择群聊");
}

// The result tells the two ways apart: false means the members were added at once, true means a
// request now waits for approval. The request way applies only to a plain member in a group whose
// `invite` flag is 1; owners and administrators add directly.
TEST_F(InvitationsModerationTest, InvitingAddsDirectlyOrSubmitsARequest) {
    const std::vector<std::string> uids{"u1", "u2"};
    answer("POST", "groups/g1/members", 200, "{}");
    answer("POST", "groups/g1/member/invite", 200, "{}");
    // When the profile names no role, the member list decides: with `invite` 1, role 0 there
    // submits a request and role 1 adds directly. A user who has quit or is suspended can do
    // neither, and no change is sent.
    const struct {
        const char* profile;
        int my_role;
        expected<bool, std::string> result;
        std::optional<Sent> change;
    } cases[] = {
        {R"({"role":0,"invite":0})", 0, false,
         Sent{"POST", "/api/chat/groups/g1/members", R"({"members":["u1","u2"]})"}},
        {R"({"role":0,"invite":1})", 0, true,
         Sent{"POST", "/api/chat/groups/g1/member/invite", R"({"uids":["u1","u2"],"remark":""})"}},
        {R"({"role":2,"invite":1})", 0, false,
         Sent{"POST", "/api/chat/groups/g1/members", R"({"members":["u1","u2"]})"}},
        {R"({"invite":1})", 0, true,
         Sent{"POST", "/api/chat/groups/g1/member/invite", R"({"uids":["u1","u2"],"remark":""})"}},
        {R"({"invite":1})", 1, false,
         Sent{"POST", "/api/chat/groups/g1/members", R"({"members":["u1","u2"]})"}},
        {R"({"invite":1,"quit":1})", 255, unexpected(std::string("当前身份不能邀请群成员")),
         std::nullopt},
        {R"({"role":1,"member_status":2})", 1, unexpected(std::string("当前身份不能邀请群成员")),
         std::nullopt},
    };
    for (const auto& c : cases) {
        answer("GET", kProfile, 200, c.profile);
        members_with_me_as(c.my_role);
        const std::size_t before = requests().size();
        EXPECT_EQ(invite_group_members(client_, kGroup, uids), c.result) << c.profile;
        const auto all = sent();
        // The size check makes sure the last request belongs to this call; without it a post from
        // the case before could be taken for a new one. It also keeps `back` away from an empty
        // record.
        const bool changed = all.size() > before && all.back().method == "POST";
        EXPECT_EQ(changed, c.change.has_value()) << c.profile;
        if (c.change && changed) {
            EXPECT_EQ(all.back(), *c.change) << c.profile;
        }
    }
    const std::size_t before = requests().size();
    EXPECT_EQ(failure(invite_group_members(client_, kGroup, {})), "请选择要邀请的联系人");
    EXPECT_EQ(failure(invite_group_members(client_, {"g1", 1}, uids)), "请选择群聊");
    EXPECT_EQ(requests().size(), before);
}

TEST_F(InvitationsModerationTest, BotIdsMustResolveToThemselves) {
    const std::string bot = "bot_0123456789abcdef0123";
    // Guards the test data: with an id that does not count as a bot id the cases below would not
    // exercise the search.
    ASSERT_TRUE(is_bot_id(bot));
    const std::vector<std::string> uids{"u1", bot};
    answer("GET", kProfile, 200, R"({"role":1})");
    answer("POST", "groups/g1/members", 200, "{}");
    // A search that succeeds is not enough: the uid it returns must equal the one asked for, so a
    // hit on another bot is reported as not found. A failed search keeps the service's own
    // message.
    const struct {
        unsigned status;
        std::string search;
        expected<bool, std::string> result;
    } cases[] = {
        {200, R"({"exist":1,"data":{"uid":")" + bot + R"("}})", false},
        {200, R"({"exist":1,"data":{"uid":"bot_ffffffffffffffffffff"}})",
         unexpected(std::string("未找到此机器人，请检查 Bot UID"))},
        {200, R"({"exist":0})", unexpected(std::string("未找到此机器人，请检查 Bot UID"))},
        {429, R"({"msg":"搜索太频繁"})", unexpected(std::string("搜索太频繁"))},
    };
    for (const auto& c : cases) {
        answer("GET", "user/search", c.status, c.search);
        const std::size_t before = requests().size();
        EXPECT_EQ(invite_group_members(client_, kGroup, uids), c.result) << c.search;
        const auto all = sent();
        ASSERT_GE(all.size(), before + 2);
        // Comes after the profile and before the addition. "u1" is no bot id and is not searched
        // for.
        EXPECT_EQ(all[before + 1].target, "/api/chat/user/search?keyword=" + bot);
        // Profile, search and addition make 3 requests; a bot that does not resolve ends the call
        // after 2, so "u1" is not added alone.
        EXPECT_EQ(all.size(), before + (c.result ? 3u : 2u)) << c.search;
    }
}

// After a lost reply it is unknown whether the members were added, so the member list is read to
// find out. All invitees must be there and not suspended; in the second case "u2" is listed with
// status 2 and does not count.
TEST_F(InvitationsModerationTest, ALostAdditionCountsWhenEveryInviteeIsNowActive) {
    const std::vector<std::string> uids{"u1", "u2"};
    answer("GET", kProfile, 200, R"({"role":1})");
    const struct {
        const char* members_after;
        bool done;
    } cases[] = {
        {R"([{"uid":"u1"},{"uid":"u2"},{"uid":"me","role":1}])", true},
        {R"([{"uid":"u1"},{"uid":"u2","status":2}])", false},
        {R"([{"uid":"u1"}])", false},
    };
    for (const auto& c : cases) {
        // The profile, then the addition whose reply is lost.
        next(200, R"({"role":1})");
        // Must be queued after the profile, because the replies are used in the order of the
        // requests.
        answer_next(dropped_reply());
        answer("GET", kSync, 200, c.members_after);
        const auto result = invite_group_members(client_, kGroup, uids);
        if (c.done) {
            // False is the value for members added directly, so this is a success.
            EXPECT_EQ(result, false) << c.members_after;
        } else {
            ASSERT_FALSE(result) << c.members_after;
            // When the list does not confirm the addition, the first network error is what the
            // caller gets.
            EXPECT_TRUE(is_network_error_text(result.error())) << result.error();
        }
        EXPECT_EQ(last_request().target, "/api/chat/groups/g1/membersync?limit=100&version=0");
    }
    // A refusal by the service is no lost reply: nothing is read back.
    answer("POST", "groups/g1/members", 403, R"({"msg":"群成员已满"})");
    const std::size_t before = requests().size();
    EXPECT_EQ(failure(invite_group_members(client_, kGroup, uids)), "群成员已满");
    // The profile and the refused addition; a read of the member list would be a third request.
    EXPECT_EQ(requests().size(), before + 2);
}

// The address is checked but not rewritten: the upper-case host and the `%41` come back as they
// were sent. An `expire` that is not text becomes empty and does not fail the call, while a
// missing or empty address does.
TEST_F(InvitationsModerationTest, QrCodeIsReturnedAsReceivedWhenItsAddressIsSafe) {
    const struct {
        const char* reply;
        expected<GroupQrCode, std::string> result;
    } cases[] = {
        {R"({"qrcode":"https://Q.example/j?c=%41","expire":"7天"})",
         GroupQrCode{"https://Q.example/j?c=%41", "7天"}},
        {R"({"qrcode":"http://[::1]:9/q","expire":3})", GroupQrCode{"http://[::1]:9/q", ""}},
        {R"({"qrcode":"http://q.example/j"})", unexpected(std::string("群二维码地址无效"))},
        {R"({"qrcode":"https://u:p@q.example/j"})", unexpected(std::string("群二维码地址无效"))},
        {R"({"qrcode":""})", unexpected(std::string("群二维码地址无效"))},
        {"{}", unexpected(std::string("群二维码地址无效"))},
    };
    for (const auto& c : cases) {
        answer("GET", "groups/g1/qrcode", 200, c.reply);
        EXPECT_EQ(fetch_group_qrcode(client_, kGroup), c.result) << c.reply;
    }
    EXPECT_EQ(last_request().target, "/api/chat/groups/g1/qrcode");
    EXPECT_EQ(failure(fetch_group_qrcode(client_, {"g1", 1})), "请选择群聊");
}

}  // namespace
}  // namespace mirvok::core
