#include <gtest/gtest.h>

#include <regex>

#include "mirvok-core/media/avatar.hpp"
#include "rest_session_fixture.hpp"

namespace mirvok::core {
namespace {

using namespace rest_test;

const std::vector<std::uint8_t> kPngStart = {137, 80, 78, 71, 13, 10, 26, 10};

class AvatarFetchTest : public RestSessionTest {
  protected:
    std::vector<std::string> targets() const {
        std::vector<std::string> out;
        for (const auto& r : requests()) {
            out.push_back(r.method + " " + r.target);
        }
        return out;
    }
};

TEST_F(AvatarFetchTest, UserFetchFollowsTheVersion) {
    struct Case {
        const char* name;
        std::string reply;
        std::optional<std::string> cached;
        AvatarFetchOutcome outcome;
        std::vector<std::string> sent;
    };
    const std::vector<Case> cases = {
        {"same version",
         R"({"avatar_version":"v1"})",
         "v1",
         avatar_fetch::Unchanged{},
         {"GET /api/chat/users/a%2Fb"}},
        {"new version",
         R"({"avatar_version":"v2"})",
         "v1",
         avatar_fetch::Fetched{"v2", bytes_of("img")},
         {"GET /api/chat/users/a%2Fb", "GET /api/chat/users/a%2Fb/avatar?v=v2"}},
        {"no version",
         R"({"avatar_version":7})",
         "",
         avatar_fetch::Fetched{"", bytes_of("img")},
         {"GET /api/chat/users/a%2Fb", "GET /api/chat/users/a%2Fb/avatar?v="}},
        {"nothing cached",
         R"({"avatar_version":"v1"})",
         std::nullopt,
         avatar_fetch::Fetched{"v1", bytes_of("img")},
         {"GET /api/chat/users/a%2Fb", "GET /api/chat/users/a%2Fb/avatar?v=v1"}},
        {"service refusal",
         R"({"msg":"用户不存在"})",
         std::nullopt,
         std::string("用户不存在"),
         {"GET /api/chat/users/a%2Fb"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRestService service({.tls = localhost_identity()});
        ApiClient client;
        ASSERT_TRUE(client.set_base_url(service.url(RestOrigin::Api, "localhost") + "/api/chat"));
        client.set_session("me", "tok");
        service.script(RestOrigin::Api, "GET", "/api/chat/users/a%2Fb",
                       reply(c.name == std::string("service refusal") ? 404 : 200, c.reply));
        service.script(RestOrigin::Api, "GET", "/api/chat/users/a%2Fb/avatar", reply(200, "img"));
        EXPECT_EQ(fetch_user_avatar(client, {"a/b", 1}, c.cached), c.outcome);
        std::vector<std::string> sent;
        for (const auto& r : service.requests(RestOrigin::Api)) {
            sent.push_back(r.method + " " + r.target);
        }
        EXPECT_EQ(sent, c.sent);
    }
}

TEST_F(AvatarFetchTest, UnusableKeysAreRefusedBeforeAnyRequest) {
    const std::vector<std::pair<ConversationKey, std::string>> users = {{{"", 1}, "用户无效"},
                                                                        {{".", 1}, "用户无效"},
                                                                        {{"..", 1}, "用户无效"},
                                                                        {{"g1", 2}, "用户无效"}};
    for (const auto& [key, text] : users) {
        EXPECT_EQ(fetch_user_avatar(client_, key, std::nullopt), AvatarFetchOutcome(text))
            << key.channel_id;
    }
    for (const ConversationKey& key : {ConversationKey{"u1", 1}, ConversationKey{"..", 2}}) {
        EXPECT_EQ(fetch_group_avatar(client_, key, std::nullopt),
                  AvatarFetchOutcome(std::string("请选择群聊")));
    }
    EXPECT_TRUE(requests().empty());
}

TEST_F(AvatarFetchTest, DissolvedGroupOnlyForTheIntegerStatus) {
    answer("GET", "groups/g1/avatar", 200, "gimg");
    answer("GET", "groups/g1", 200, R"({"status":2,"avatar_version":"v3"})");
    EXPECT_EQ(fetch_group_avatar(client_, {"g1", 2}, std::nullopt),
              AvatarFetchOutcome(std::string("群已解散")));
    answer("GET", "groups/g1", 200, R"({"status":2.0,"avatar_version":"v3"})");
    EXPECT_EQ(fetch_group_avatar(client_, {"g1", 2}, std::nullopt),
              AvatarFetchOutcome(avatar_fetch::Fetched{"v3", bytes_of("gimg")}));
    EXPECT_EQ(fetch_group_avatar(client_, {"g1", 2}, "v3"),
              AvatarFetchOutcome(avatar_fetch::Unchanged{}));
}

TEST_F(AvatarFetchTest, PngUploadBody) {
    answer("POST", "users/me/avatar", 200, "{}");
    const std::vector<std::uint8_t> png = {137, 'P', 'N', 'G', 0, 1};
    ASSERT_TRUE(upload_avatar_png(client_, "users/me/avatar", png));
    ASSERT_TRUE(upload_avatar_png(client_, "users/me/avatar", png));
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 2u);
    const std::regex boundary_form("multipart/form-data; boundary=(QVAvatar[0-9a-f]+)");
    std::vector<std::string> boundaries;
    for (const auto& request : sent) {
        EXPECT_EQ(request.target, "/api/chat/users/me/avatar");
        std::smatch match;
        const std::string type = header(request, "Content-Type").value_or("");
        ASSERT_TRUE(std::regex_match(type, match, boundary_form)) << type;
        const std::string boundary = match[1];
        boundaries.push_back(boundary);
        EXPECT_EQ(request.body, "--" + boundary +
                                    "\r\nContent-Disposition: form-data; name=\"file\"; "
                                    "filename=\"avatar.png\"\r\nContent-Type: image/png\r\n\r\n" +
                                    std::string(png.begin(), png.end()) + "\r\n--" + boundary +
                                    "--\r\n");
    }
    EXPECT_NE(boundaries[0], boundaries[1]);
    answer("POST", "users/me/avatar", 413, R"({"msg":"头像太大"})");
    EXPECT_EQ(upload_avatar_png(client_, "users/me/avatar", png),
              unexpected(std::string("头像太大")));
}

TEST_F(AvatarFetchTest, CroppedAvatarUploadsThenFetchesAgain) {
    std::vector<std::uint8_t> png = kPngStart;
    png.push_back(1);
    for (const auto& bad : {std::vector<std::uint8_t>(kPngStart.begin(), kPngStart.end() - 1),
                            std::vector<std::uint8_t>{136, 80, 78, 71, 13, 10, 26, 10, 0},
                            std::vector<std::uint8_t>(kPictureSizeLimit + 1, 137)}) {
        EXPECT_EQ(upload_cropped_avatar(client_, {"me", 1}, bad),
                  AvatarFetchOutcome(std::string("无法读取裁切后的头像")));
    }
    EXPECT_EQ(upload_cropped_avatar(client_, {"other", 1}, png),
              AvatarFetchOutcome(std::string("请选择群聊")));
    EXPECT_TRUE(requests().empty());

    answer("POST", "users/me/avatar", 200, "{}");
    answer("GET", "users/me", 200, R"({"avatar_version":"n1"})");
    answer("GET", "users/me/avatar", 200, "own");
    EXPECT_EQ(upload_cropped_avatar(client_, {"me", 1}, png),
              AvatarFetchOutcome(avatar_fetch::Fetched{"n1", bytes_of("own")}));
    answer("POST", "groups/g1/avatar", 500, R"({"msg":"无权限"})");
    EXPECT_EQ(upload_cropped_avatar(client_, {"g1", 2}, png),
              AvatarFetchOutcome(std::string("无权限")));
    EXPECT_EQ(targets(),
              (std::vector<std::string>{"POST /api/chat/users/me/avatar", "GET /api/chat/users/me",
                                        "GET /api/chat/users/me/avatar?v=n1",
                                        "POST /api/chat/groups/g1/avatar"}));
}

TEST_F(AvatarFetchTest, OwnUploadRefusesADotUid) {
    for (const char* uid : {"", ".", ".."}) {
        client_.set_session(uid, "tok");
        EXPECT_EQ(upload_own_avatar(client_, "/nonexistent.png"),
                  unexpected(std::string("用户无效")));
    }
    EXPECT_TRUE(requests().empty());
}

}  // namespace
}  // namespace mirvok::core
