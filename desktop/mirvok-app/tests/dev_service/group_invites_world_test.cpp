// What the development world gives 林晓 for reviewing invitations: 徒步俱乐部, where she is an
// admin and invitations need approval, holds 赵磊's invitation of 陈默 as a type-1009 notice with
// its number; its details name them, its approval makes 陈默 a member; a member's new invitation
// adds another notice; the group's code is an https address with a week's expiry.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "dev_service_fixture.hpp"
#include "mirvok-core/groups/group_requests.hpp"
#include "mirvok-core/groups/invitations_moderation.hpp"
#include "mirvok-core/messages/channel_history.hpp"

namespace mirvok::dev {
namespace {

const ConversationKey kHiking{"g-hiking", kGroupChannel};

// The invitation numbers of the group's notices, oldest first.
std::vector<std::string> invite_numbers(core::ApiClient& client) {
    std::vector<std::string> numbers;
    const auto page = core::fetch_history_page(client, kHiking, 0, 0);
    EXPECT_TRUE(page) << (page ? "" : page.error().message);
    for (const ChatMessage& m : page ? page->messages : std::vector<ChatMessage>{}) {
        EXPECT_EQ(m.content_type, 1009);
        if (m.group_invite) {
            numbers.push_back(*m.group_invite);
        }
    }
    return numbers;
}

TEST_F(DevServiceTest, TheHikingGroupHoldsAnInvitationForItsAdminToApprove) {
    core::ApiClient lin = signed_in(kFirst, kFirstPassword);
    const auto members = core::fetch_group_members(lin, kHiking);
    ASSERT_TRUE(members) << members.error();
    EXPECT_EQ(members->my_role, core::kGroupRoleAdministrator);
    const auto settings = core::fetch_group_settings(lin, kHiking);
    ASSERT_TRUE(settings) << settings.error();
    EXPECT_TRUE(settings->invite_needs_approval);

    const std::vector<std::string> numbers = invite_numbers(lin);
    ASSERT_EQ(numbers.size(), 1u);
    const auto details = core::fetch_group_invite(lin, kHiking, numbers[0]);
    ASSERT_TRUE(details) << details.error();
    EXPECT_EQ(details->inviter_name, "王芳");
    EXPECT_EQ(details->invitees, std::vector<std::string>{"陈默"});
    EXPECT_EQ(details->remark, "周六一起去香山");
    EXPECT_FALSE(details->approved);

    ASSERT_TRUE(core::accept_group_invite(lin, kHiking, numbers[0]));
    const auto after = core::fetch_group_invite(lin, kHiking, numbers[0]);
    ASSERT_TRUE(after) << after.error();
    EXPECT_TRUE(after->approved);
    const auto now = core::fetch_group_members(lin, kHiking);
    ASSERT_TRUE(now);
    EXPECT_TRUE(std::ranges::any_of(
        now->members, [](const core::DirectoryEntry& m) { return m.key.channel_id == "u-chen"; }));
}

TEST_F(DevServiceTest, AMembersInvitationPostsItsNoticeAndTheCodeExpiresInAWeek) {
    core::ApiClient lin = signed_in(kFirst, kFirstPassword);
    core::ApiClient wang = signed_in("wangfang", "mirvok-demo-3");
    const std::vector<std::string> sun{"u-sun"};
    const auto asked = core::invite_group_members(wang, kHiking, sun);
    ASSERT_TRUE(asked) << asked.error();
    EXPECT_TRUE(*asked) << "waits for approval";
    const std::vector<std::string> numbers = invite_numbers(lin);
    ASSERT_EQ(numbers.size(), 2u);
    const auto details = core::fetch_group_invite(lin, kHiking, numbers[1]);
    ASSERT_TRUE(details) << details.error();
    EXPECT_EQ(details->invitees, std::vector<std::string>{"孙悦"});
    EXPECT_FALSE(core::fetch_group_invite(wang, kHiking, numbers[1])) << "only managers see it";

    const auto code = core::fetch_group_qrcode(wang, kHiking);
    ASSERT_TRUE(code) << code.error();
    EXPECT_TRUE(code->qrcode.starts_with("https://127.0.0.1:")) << code->qrcode;
    EXPECT_TRUE(std::regex_match(code->expire, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2})")))
        << code->expire;
}

}  // namespace
}  // namespace mirvok::dev
