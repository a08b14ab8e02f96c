/*
 * Runs the account calls against a scripted REST fake and compares both what they return and what
 * they sent. A test scripts a route with answer, makes the call through client_, then reads
 * requests() or last_request(). Input that must be refused locally is checked by the request count
 * staying put, so a guard moved behind the send would fail here. The update check has a fixture
 * with its own server and client, because its result also depends on catalogue lines set through a
 * free function.
 */
#include "mirvok-core/http/account.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "data_home.hpp"
#include "mirvok/catalog_lists.hpp"
#include "rest_session_fixture.hpp"

namespace mirvok::core {
namespace {

using namespace rest_test;

// Repeats whole strings, so a multi-byte character stays intact: "张" twenty times is 20 characters
// but 60 bytes, which shows that the name limit counts characters.
std::string repeat(std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

// home_ supplies the id of this device, which the device list and the revoke call compare with the
// ids they are given.
class AccountTest : public RestSessionTest {
  protected:
    // The requests since the given count.
    std::vector<RecordedRequest> since(std::size_t before) const {
        // Works on a local vector, so the erase leaves the recorded requests alone. The count must
        // come from an earlier requests().size(); a larger one would step past the end.
        auto all = requests();
        all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(before));
        return all;
    }

    DataHome home_;
};

TEST_F(AccountTest, AProfileChangeSendsOneMemberAndReadsTheProfileAgain) {
    answer("PUT", "user/current", 200, "{}");
    answer("GET", "users/me", 200, R"({"name":"新名字","short_no":"s9","sex":1})");
    const std::string twenty = repeat("张", 20);
    const struct {
        ProfileChange change;
        // The exact PUT body, with one member for the kind of change. Names lose surrounding white
        // space, including the ideographic space U+3000, and sex goes out as a string although the
        // profile reply carries a number.
        std::string body;
    } cases[] = {
        {ProfileNameChange{" \u3000 李四\t"}, R"({"name":"李四"})"},
        {ProfileNameChange{twenty}, R"({"name":")" + twenty + R"("})"},
        {ProfileNameChange{"a"}, R"({"name":"a"})"},
        {ProfileSexChange{0}, R"({"sex":"0"})"},
        {ProfileSexChange{1}, R"({"sex":"1"})"},
    };
    for (const auto& c : cases) {
        const std::size_t before = requests().size();
        const auto profile = update_own_profile(client_, c.change);
        ASSERT_TRUE(profile) << c.body << ": " << profile.error();
        // The same profile is expected for each case, even after sending sex 0, because the result
        // comes from the GET and not from the change.
        EXPECT_EQ(*profile, (UserProfile{"新名字", "s9", 1}));
        const auto sent = since(before);
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].method, "PUT");
        EXPECT_EQ(sent[0].target, "/api/chat/user/current");
        EXPECT_EQ(sent[0].body, c.body);
        EXPECT_EQ(sent[1].method, "GET");
        EXPECT_EQ(sent[1].target, "/api/chat/users/me");
    }
}

// The refused inputs sit just past the rules: 21 characters against a limit of 20, names that are
// empty once trimmed, and a sex other than 0 or 1.
TEST_F(AccountTest, ABadProfileChangeSendsNothingAndAFailedOneReadsNoProfile) {
    for (const ProfileChange& change :
         {ProfileChange{ProfileNameChange{repeat("张", 21)}}, ProfileChange{ProfileNameChange{""}},
          ProfileChange{ProfileNameChange{"   "}}, ProfileChange{ProfileNameChange{"\u3000\u00a0"}},
          ProfileChange{ProfileSexChange{2}}}) {
        EXPECT_EQ(update_own_profile(client_, change).error(), kInvalidProfileChangeText);
    }
    EXPECT_TRUE(requests().empty());

    answer("PUT", "user/current", 400, R"({"msg":"名字含有敏感词"})");
    EXPECT_EQ(update_own_profile(client_, ProfileNameChange{"x"}).error(), "名字含有敏感词");
    // One request means the failed PUT was not followed by the profile GET.
    EXPECT_EQ(requests().size(), 1u);
}

// The uid is trimmed and then encoded as one path segment, so " a b " becomes a%20b and the slash
// in x+y/z becomes %2F. A vercode that is missing or not a string reads as empty, while an empty,
// missing or non-string name makes the whole card unavailable.
TEST_F(AccountTest, AContactCardTravelsWithItsSpaceAsPercent20) {
    const std::string longest(128, 'u');
    const struct {
        std::string uid;
        std::string path;
        std::string reply;
        expected<FriendCandidate, std::string> card;
    } cases[] = {
        {" a b ", "users/a%20b", R"({"name":"安","vercode":"v1"})",
         FriendCandidate{"a b", "安", "v1"}},
        {"x+y/z", "users/x%2By%2Fz", R"({"name":"n","vercode":3})",
         FriendCandidate{"x+y/z", "n", ""}},
        {longest, "users/" + longest, R"({"name":"n"})", FriendCandidate{longest, "n", ""}},
        {"u1", "users/u1", R"({"name":""})", unexpected(std::string(kCardUnavailableText))},
        {"u1", "users/u1", R"({"name":7})", unexpected(std::string(kCardUnavailableText))},
        {"u1", "users/u1", R"({"msg":"用户不存在"})",
         unexpected(std::string(kCardUnavailableText))},
    };
    for (const auto& c : cases) {
        answer("GET", c.path, 200, c.reply);
        EXPECT_EQ(fetch_contact_card(client_, c.uid), c.card) << c.uid;
        EXPECT_EQ(last_request().target, "/api/chat/" + c.path);
        EXPECT_EQ(last_request().method, "GET");
    }
    const std::size_t before = requests().size();
    // The checks apply to the trimmed uid: " .. " is refused like "..", which would otherwise act
    // as a dot segment in the path. 129 bytes is one over the longest uid accepted above.
    for (const std::string& uid : {std::string(""), std::string(" \t "), std::string("."),
                                   std::string(" .. "), std::string(129, 'u')}) {
        EXPECT_EQ(fetch_contact_card(client_, uid).error(), kInvalidUserIdText) << uid;
    }
    EXPECT_EQ(requests().size(), before);
}

TEST_F(AccountTest, TheOwnQrCodeIsOneToKibibyteOfText) {
    // The longest text accepted. The third case adds one more q inside its closing literal, making
    // 1025 bytes, and is refused.
    const std::string longest(1024, 'q');
    const struct {
        std::string reply;
        expected<std::string, std::string> qr;
    } cases[] = {
        {R"({"data":"mirvok://u/me"})", std::string("mirvok://u/me")},
        {R"({"data":")" + longest + R"("})", longest},
        {R"({"data":")" + longest + R"(q"})", unexpected(std::string(kOwnQrInvalidText))},
        {R"({"data":""})", unexpected(std::string(kOwnQrInvalidText))},
        {R"({"data":12})", unexpected(std::string(kOwnQrInvalidText))},
        {R"({"qrcode":"x"})", unexpected(std::string(kOwnQrInvalidText))},
    };
    for (const auto& c : cases) {
        answer("GET", "user/qrcode", 200, c.reply);
        // The label is cut to 20 bytes so that a failure does not print a kilobyte of q.
        EXPECT_EQ(fetch_own_qrcode(client_), c.qr) << c.reply.substr(0, 20);
        EXPECT_EQ(last_request().target, "/api/chat/user/qrcode");
    }
}

// The own device comes third in the reply and first in the result; the others keep their order.
// Entries without a device_id, and ones that are not objects, are dropped without failing the
// list.
TEST_F(AccountTest, TheDeviceListPutsThisDeviceFirst) {
    const std::string own = home_.device_id();
    answer("GET", "user/devices", 200,
           R"([{"device_id":"d1","device_name":"办公室","device_model":"Mac","last_login":"昨天",)"
           R"("can_revoke_session":true},{"device_id":"d2"},)"
           R"({"device_id":")" +
               own +
               R"(","device_name":"这台电脑（本机）"},)"
               R"({"device_name":"no id"},5,{"device_id":"d4","can_revoke_session":1}])");
    const auto devices = fetch_login_devices(client_);
    ASSERT_TRUE(devices) << devices.error();
    // The own entry loses the "（本机）" ending of its name and has the first flag set instead. For d4
    // the last flag stays false, because the number 1 does not count as a JSON true.
    EXPECT_EQ(*devices, (std::vector<LoginDevice>{{own, "这台电脑", "", "", true, false},
                                                  {"d1", "办公室", "Mac", "昨天", false, true},
                                                  {"d2", "", "", "", false, false},
                                                  {"d4", "", "", "", false, false}}));
    EXPECT_EQ(last_request().method, "GET");
    EXPECT_EQ(last_request().target, "/api/chat/user/devices");

    // The list must be the top-level value; an object wrapping it is an error, not an empty list.
    answer("GET", "user/devices", 200, R"({"devices":[]})");
    EXPECT_EQ(fetch_login_devices(client_).error(), kDevicesInvalidText);
    answer("GET", "user/devices", 200, "[]");
    // The scripted reply is a valid empty list, so the error below can come from nothing but the
    // device id.
    home_.spoil_device_id();
    EXPECT_EQ(fetch_login_devices(client_).error(), kSpoiltDeviceIdText);
}

TEST_F(AccountTest, RevokingSendsTheIdButNeverThisDevice) {
    answer("DELETE", "user/devices/dev%201", 200, "{}");
    ASSERT_TRUE(revoke_login_device(client_, "dev 1"));
    EXPECT_EQ(last_request().method, "DELETE");
    EXPECT_EQ(last_request().target, "/api/chat/user/devices/dev%201");
    EXPECT_EQ(last_request().body, "{}");

    const std::string own = home_.device_id();
    const std::size_t before = requests().size();
    // The own id is recognised with spaces around it too. Blank and dot ids get the same text and
    // send nothing.
    for (const std::string& id : {own, " " + own + " ", std::string(), std::string("  "),
                                  std::string("."), std::string("..")}) {
        EXPECT_EQ(revoke_login_device(client_, id).error(), kChooseOtherDeviceText) << id;
    }
    EXPECT_EQ(requests().size(), before);

    answer("DELETE", "user/devices/d2", 403, R"({"msg":"不能下线此设备"})");
    EXPECT_EQ(revoke_login_device(client_, "d2").error(), "不能下线此设备");
    // Unlike the 403 above, whose msg reaches the caller unchanged, this reply ends in a fixed
    // connection text.
    answer("DELETE", "user/devices/d3", 502, R"({"msg":"网络请求失败：上游超时"})");
    EXPECT_EQ(revoke_login_device(client_, "d3").error(), "暂时无法连接服务器，请检查网络后重试");
    // Without a readable own id there is no telling whether d2 is this device. The d2 route was
    // scripted with a 403 text, yet the device id error wins.
    home_.spoil_device_id();
    EXPECT_EQ(revoke_login_device(client_, "d2").error(), kSpoiltDeviceIdText);
}

// The update check on a client of its own, on the fake's https://127.0.0.1:<port>/v1.
class UpdateLineTest : public ::testing::Test {
  protected:
    UpdateLineTest() : service_({.tls = localhost_identity()}) {
        // EXPECT is used because the ASSERT macros return from the function and so do not compile
        // in a constructor.
        EXPECT_TRUE(client_.set_base_url(line()));
        service_.script(RestOrigin::Api, "GET", "/v1/common/appversion/windows/2.0.0",
                        reply(200, R"({"app_version":"2.0.1","os":"windows",)"
                                   R"("download_url":"https://dl.example.com/setup.exe",)"
                                   R"("sha512":")" +
                                       std::string(128, 'A') + R"("})"));
    }
    // The catalogue outlives the fixture, so it is emptied here to keep these lines out of later
    // tests.
    ~UpdateLineTest() override { replace_catalog_lines({}, {}); }
    std::string line() const { return service_.url(RestOrigin::Api) + "/v1"; }

    // Declared before client_, so the server exists first and is destroyed last.
    FakeRestService service_;
    ApiClient client_;
};

// The server sends the same digest in each case; the catalogue decides whether it stays in the
// offer. A match needs the whole URL, so a test line at line() + "/x" does not count. The reply
// has the digest in capitals and the offer holds it in lower case.
TEST_F(UpdateLineTest, TheDigestStaysOnlyOnATestLine) {
    const std::optional<std::string> digest = std::string(128, 'a');
    const struct {
        const char* name;
        std::vector<CatalogLine> production;
        std::vector<CatalogLine> test;
        std::optional<std::string> sha512;
    } cases[] = {
        {"no catalogue", {}, {}, std::nullopt},
        {"a production line", {CatalogLine{"主线路", line(), false}}, {}, std::nullopt},
        {"another test line", {}, {CatalogLine{"测试", line() + "/x", false}}, std::nullopt},
        {"a test line", {}, {CatalogLine{"测试", line(), false}}, digest},
    };
    for (const auto& c : cases) {
        replace_catalog_lines(c.production, c.test);
        const auto offer = check_app_update_for_line(client_);
        // Two layers are checked: the call succeeded, and it found an update.
        ASSERT_TRUE(offer && *offer) << c.name;
        EXPECT_EQ((*offer)->sha512, c.sha512) << c.name;
        EXPECT_EQ((*offer)->app_version, "2.0.1");
        const auto sent = service_.requests(RestOrigin::Api);
        EXPECT_EQ(sent.back().method, "GET");
        EXPECT_EQ(sent.back().target, "/v1/common/appversion/windows/2.0.0");
    }

    ApiClient no_line;
    EXPECT_EQ(check_app_update_for_line(no_line).error(), "请先登录");
    // 1.9.0 is older than the 2.0.0 in the request path, so the call succeeds with an empty
    // optional and not an error.
    service_.script(RestOrigin::Api, "GET", "/v1/common/appversion/windows/2.0.0",
                    reply(200, R"({"app_version":"1.9.0"})"));
    const auto older = check_app_update_for_line(client_);
    ASSERT_TRUE(older) << older.error();
    EXPECT_EQ(*older, std::nullopt);
}

}  // namespace
}  // namespace mirvok::core
