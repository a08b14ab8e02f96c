#include "mirvok-core/http/sign_in.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "mirvok-core/http/device_id.hpp"
#include "mirvok-core/http/im_endpoint.hpp"
#include "mirvok-core/saved_sign_in/saved_credentials.hpp"
#include "mirvok/base64.hpp"
#include "rest_fake_support.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::core {
namespace {

using namespace rest_test;

const std::string kPng = "iVBORw0KGgo=";  // the first bytes of a PNG, in Base64

class SignInTest : public ::testing::Test {
  protected:
    SignInTest() : service_({.tls = localhost_identity()}) {
        // The device id and the data protection key live under the test's own data home.
        ::setenv("XDG_DATA_HOME", data_home_.path().c_str(), 1);
    }
    std::string endpoint() const { return service_.url(RestOrigin::Api, "localhost") + "/api/"; }
    std::vector<RecordedRequest> requests() const { return service_.requests(RestOrigin::Api); }
    RecordedRequest last() const {
        const auto all = requests();
        EXPECT_FALSE(all.empty());
        return all.empty() ? RecordedRequest{} : all.back();
    }
    std::string device_id() const {
        const auto id = load_or_create_device_id();
        EXPECT_TRUE(id);
        return id.value_or("");
    }
    ApiClient signed_in(const std::string& token = "pcs_token") {
        ApiClient client;
        EXPECT_TRUE(client.set_base_url(endpoint()));
        client.set_session("u1", token);
        return client;
    }

    mirvok::testing::TempDir data_home_;
    FakeRestService service_;
};

TEST_F(SignInTest, PasswordSignInSendsTheBodyInItsOrderAndKeepsTheSession) {
    service_.script(RestOrigin::Api, "POST", "/api/user/login",
                    reply(200, R"({"data":{"uid":"u1","token":"pcs_t1","name":"安"}})"));
    const std::string device = R"("device":{"device_id":")" + device_id() +
                               R"(","device_name":"MIRVOK Windows","device_model":"Windows"})";
    struct Case {
        std::optional<CaptchaAnswer> captcha;
        std::string body;
    } cases[] = {
        {std::nullopt, R"({"username":"ann","password":"p\"w 密","flag":2,)" + device + "}"},
        {CaptchaAnswer{"c-1", 137}, R"({"username":"ann","password":"p\"w 密","flag":2,)" + device +
                                        R"(,"captcha":{"id":"c-1","x":137}})"},
    };
    for (const Case& c : cases) {
        ApiClient client = signed_in("old");
        const auto identity = login_with_password(client, endpoint(), "ann", "p\"w 密", c.captcha);
        ASSERT_TRUE(identity) << identity.error();
        EXPECT_EQ(*identity, (LoginIdentity{"u1", "安"}));
        EXPECT_EQ(client.uid(), "u1");
        EXPECT_EQ(client.token(), "pcs_t1");
        const RecordedRequest request = last();
        EXPECT_EQ(request.target, "/api/user/login");
        EXPECT_EQ(request.body, c.body);
        EXPECT_EQ(header(request, "Content-Type"), "application/json");
        EXPECT_EQ(header(request, "token"), std::nullopt);  // a sign-in starts signed out
    }
}

TEST_F(SignInTest, LoginRepliesGiveTheIdentityOrOneText) {
    const std::pair<std::string, expected<LoginIdentity, std::string>> cases[] = {
        {R"({"data":{"uid":"u1","token":"t"}})", LoginIdentity{"u1", "u1"}},
        {R"({"uid":"u2","token":"t","name":"Bo"})", LoginIdentity{"u2", "Bo"}},
        {R"({"data":{"uid":"u3","token":"t","name":""},"uid":"x"})", LoginIdentity{"u3", "u3"}},
        {R"({"data":"text","uid":"u4","token":"t","name":7})", LoginIdentity{"u4", "u4"}},
        {R"({"data":{"uid":"u1"},"msg":"  账号或密码 错误 "})", unexpected("账号或密码 错误")},
        {R"({"msg":""})", unexpected("登录响应缺少凭据")},
        {R"({"msg":"<html>bad gateway</html>"})", unexpected("登录响应缺少凭据")},
        {R"({"msg":{"msg":"nested"}})", unexpected("登录响应缺少凭据")},
        {R"({"data":{"uid":"u1","token":7}})", unexpected("登录响应缺少凭据")},
        {R"([1])", unexpected("登录响应缺少凭据")},
    };
    for (const auto& [body, result] : cases) {
        ApiClient client;
        ASSERT_TRUE(client.set_base_url(endpoint()));
        const auto parsed = parse_json_str(body);
        ASSERT_TRUE(parsed) << body;
        EXPECT_EQ(apply_login_response(client, *parsed), result) << body;
        EXPECT_EQ(client.token().empty(), !result.has_value()) << body;
    }

    // Over the line: a refusal's text, and the client keeps no token.
    service_.script(RestOrigin::Api, "POST", "/api/user/login",
                    reply(400, R"({"msg":"验证码错误"})"));
    ApiClient client = signed_in();
    EXPECT_EQ(login_with_password(client, endpoint(), "a", "b", std::nullopt),
              unexpected(std::string("验证码错误")));
    EXPECT_EQ(client.token(), "");
    EXPECT_EQ(login_with_password(client, "no url", "a", "b", std::nullopt),
              unexpected(std::string("API 地址无效")));
}

TEST_F(SignInTest, CaptchaRepliesAreCheckedInTheirOrder) {
    const auto captcha = [&](std::string fields) {
        return R"({"required":true,"id":"c1",)" + fields + R"(,"background":")" + kPng +
               R"(","piece":")" + kPng + R"("})";
    };
    const std::string fine = R"("width":300,"height":150,"piece_width":50,"piece_height":50)";
    SliderCaptcha expected_captcha{
        "c1", 300, 150, 50, 50, 100, *base64_decode(kPng), *base64_decode(kPng)};
    using Result = expected<std::optional<SliderCaptcha>, std::string>;
    const std::pair<RestReply, Result> cases[] = {
        {reply(404, "<html>no</html>"), std::optional<SliderCaptcha>()},
        {reply(200, R"({"required":false,"width":"x"})"), std::optional<SliderCaptcha>()},
        {reply(200, captcha(fine + R"(,"piece_y":100)")), std::optional(expected_captcha)},
        {reply(200, R"({"required":1})"), unexpected("滑块验证响应格式有误")},
        {reply(200, R"({})"), unexpected("滑块验证响应格式有误")},
        {reply(200, captcha(fine + R"(,"piece_y":101)")), unexpected("滑块验证响应格式有误")},
        {reply(
             200,
             captcha(R"("width":50,"height":150,"piece_width":50,"piece_height":50,"piece_y":0)")),
         unexpected("滑块验证响应格式有误")},
        {reply(
             200,
             captcha(R"("width":300,"height":150,"piece_width":0,"piece_height":50,"piece_y":0)")),
         unexpected("滑块验证响应格式有误")},
        {reply(200,
               captcha(
                   R"("width":1001,"height":150,"piece_width":50,"piece_height":50,"piece_y":0)")),
         unexpected("滑块验证图片尺寸有误")},
        {reply(200,
               captcha(
                   R"("width":"300","height":150,"piece_width":50,"piece_height":50,"piece_y":0)")),
         unexpected("滑块验证图片尺寸有误")},
        {reply(200, captcha(fine)), unexpected("滑块验证图片尺寸有误")},
        // The numbers are read before the images, the images before the consistency rules.
        {reply(200, R"({"required":true,"id":"","width":-1,"background":"!"})"),
         unexpected("滑块验证图片尺寸有误")},
        {reply(200, R"({"required":true,"id":"",)" + fine + R"(,"piece_y":0,"background":"!"})"),
         unexpected("滑块验证图片格式有误")},
        {reply(200, R"({"required":true,"id":"c",)" + fine + R"(,"piece_y":0,"background":")" +
                        kPng + R"(","piece":""})"),
         unexpected("滑块验证图片格式有误")},
        {reply(200, "not json"), unexpected("HTTP 200：响应格式错误")},
        {reply(503, ""), unexpected("服务暂不可用，请稍后重试（HTTP 503）")},
    };
    for (const auto& [answer, result] : cases) {
        service_.enqueue(RestOrigin::Api, answer);
        ApiClient client;
        EXPECT_EQ(fetch_login_captcha(client, endpoint()), result) << answer.body;
        EXPECT_EQ(last().target, "/api/user/captcha?purpose=login");
    }
}

TEST_F(SignInTest, QrTicketCarriesTheDeviceAndIsChecked) {
    const std::string long_code(1025, 'q');
    const std::pair<std::string, expected<QrLoginTicket, std::string>> cases[] = {
        {R"({"uuid":"U1","qrcode":"mirvok://login/U1"})", QrLoginTicket{"U1", "mirvok://login/U1"}},
        {R"({"uuid":"U1","qrcode":")" + long_code.substr(1) + R"("})",
         QrLoginTicket{"U1", long_code.substr(1)}},
        {R"({"uuid":"U1","qrcode":")" + long_code + R"("})", unexpected("扫码登录二维码响应无效")},
        {R"({"uuid":"","qrcode":"x"})", unexpected("扫码登录二维码响应无效")},
        {R"({"data":{"uuid":"U1","qrcode":"x"}})", unexpected("扫码登录二维码响应无效")},
        {R"({"uuid":"U1","qrcode":""})", unexpected("扫码登录二维码响应无效")},
    };
    for (const auto& [body, result] : cases) {
        service_.enqueue(RestOrigin::Api, reply(200, body));
        ApiClient client;
        EXPECT_EQ(request_login_qrcode(client, endpoint()), result) << body;
        EXPECT_EQ(last().target, "/api/user/loginuuid?device_id=" + device_id() +
                                     "&device_name=MIRVOK+Windows&device_model=Windows");
    }
}

TEST_F(SignInTest, QrPollStatesAndNetworkFailures) {
    const std::pair<RestReply, expected<QrPollState, std::string>> cases[] = {
        {reply(200, R"({"status":"waitScan"})"), QrWaiting{}},
        {reply(200, R"({"status":"scanned"})"), QrScanned{}},
        {reply(200, R"({"status":"expired"})"), QrExpired{}},
        {reply(200, R"({"status":"authed","auth_code":"A/1"})"), QrConfirmed{"A/1"}},
        {reply(200, R"({"status":"authed","auth_code":""})"), unexpected("扫码登录缺少授权码")},
        {reply(200, R"({"status":"authed"})"), unexpected("扫码登录缺少授权码")},
        {reply(200, R"({"status":"Scanned"})"), unexpected("扫码登录状态响应无效")},
        {reply(200, R"({"status":1})"), unexpected("扫码登录状态响应无效")},
        {reply(200, ""), unexpected("扫码登录状态响应无效")},
        {reply(503, R"({"msg":"维护中"})"), QrNetworkError{}},
        {reply(500, "<html>"), QrNetworkError{}},
        {reply(404, R"({"msg":"二维码不存在"})"), unexpected("二维码不存在")},
    };
    for (const auto& [answer, result] : cases) {
        service_.enqueue(RestOrigin::Api, answer);
        ApiClient client;
        EXPECT_EQ(poll_qr_login(client, endpoint(), "U 1", false), result) << answer.body;
        EXPECT_EQ(last().target, "/api/user/loginstatus?uuid=U+1&known_status=waitScan");
    }
    service_.enqueue(RestOrigin::Api, reply(200, R"({"status":"scanned"})"));
    ApiClient client;
    EXPECT_EQ(poll_qr_login(client, endpoint(), "U1", true), QrPollState{QrScanned{}});
    EXPECT_EQ(last().target, "/api/user/loginstatus?uuid=U1&known_status=scanned");
    EXPECT_EQ(requests().size(), std::size(cases) + 1);  // one request per poll
}

TEST_F(SignInTest, AStalledQrPollIsANetworkErrorAfterItsTimeLimit) {
    RestReply silent;
    silent.no_answer = true;
    service_.enqueue(RestOrigin::Api, silent);
    ApiClient client;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(poll_qr_login(client, endpoint(), "U1", false), QrPollState{QrNetworkError{}});
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(14900));
    EXPECT_LT(waited, std::chrono::milliseconds(20000));
}

TEST_F(SignInTest, AuthCodeSignInEncodesTheCodeAsOneSegment) {
    service_.enqueue(RestOrigin::Api, reply(200, R"({"data":{"uid":"u9","token":"t9"}})"));
    ApiClient client;
    EXPECT_EQ(login_with_auth_code(client, endpoint(), "a/../b c"), (LoginIdentity{"u9", "u9"}));
    EXPECT_EQ(last().method, "POST");
    EXPECT_EQ(last().target, "/api/user/login_authcode/a%2F..%2Fb+c?flag=2");
    EXPECT_EQ(last().body, "{}");

    for (const std::string code : {"", ".", ".."}) {
        EXPECT_EQ(login_with_auth_code(client, endpoint(), code),
                  unexpected(std::string("API 地址无效")));
    }
    EXPECT_EQ(requests().size(), 1u);
}

TEST_F(SignInTest, SavedSessionRoundTripRestoresWithTheTokenHeader) {
    service_.script(RestOrigin::Api, "POST", "/api/user/login",
                    reply(200, R"({"uid":"u1","token":"pcs_t1","name":"Ann"})"));
    service_.script(RestOrigin::Api, "GET", "/api/users/u1",
                    reply(200, R"({"name":"Ann Lee","short_no":"a1"})"));
    ApiClient client;
    ASSERT_TRUE(login_with_password(client, endpoint(), "ann", "pw", std::nullopt));
    const auto credentials = to_credentials(client);
    ASSERT_TRUE(credentials) << credentials.error();
    EXPECT_EQ(*credentials, (SavedCredentials{endpoint(), "u1", "", "pcs_t1", std::nullopt}));

    const auto file = data_home_ / "session.dpapi";
    ASSERT_TRUE(save_credentials(*credentials, file));
    const auto read = read_saved_credentials(file);
    ASSERT_TRUE(read && *read);

    ApiClient restored;
    EXPECT_EQ(restore_session(restored, **read), (LoginIdentity{"u1", "Ann Lee"}));
    EXPECT_EQ(last().method, "GET");
    EXPECT_EQ(last().target, "/api/users/u1");
    EXPECT_EQ(header(last(), "token"), "pcs_t1");
    EXPECT_EQ(restored.token(), "pcs_t1");

    EXPECT_EQ(to_credentials(ApiClient()), unexpected(std::string("请先登录")));
    ApiClient no_token;
    ASSERT_TRUE(no_token.set_base_url(endpoint()));
    EXPECT_EQ(to_credentials(no_token), unexpected(std::string("请先登录")));
    EXPECT_EQ(make_saved_credentials("https://e", client, "N"),
              (SavedCredentials{"https://e", "u1", "N", "pcs_t1", std::nullopt}));
}

TEST_F(SignInTest, RestoreOpensOfflineButNotWithARefusedToken) {
    std::string gone_endpoint;
    {
        FakeRestService gone({.tls = localhost_identity()});
        gone_endpoint = gone.url(RestOrigin::Api, "localhost");
    }
    for (const std::string name : {"Saved", ""}) {
        ApiClient client;
        EXPECT_EQ(restore_session(client, {gone_endpoint, "u1", name, "t", std::nullopt}),
                  (LoginIdentity{"u1", name.empty() ? "u1" : name}));
        EXPECT_FALSE(client.unauthorized());
    }

    service_.enqueue(RestOrigin::Api, reply(500, ""));
    ApiClient failing;
    EXPECT_EQ(restore_session(failing, {endpoint(), "u1", "Saved", "t", std::nullopt}),
              (LoginIdentity{"u1", "Saved"}));

    service_.enqueue(RestOrigin::Api, reply(401, R"({"msg":"expired"})"));
    ApiClient refused;
    EXPECT_EQ(restore_session(refused, {endpoint(), "u1", "Saved", "t", std::nullopt}),
              unexpected(std::string("登录已失效或身份验证失败，请重新登录（HTTP 401）")));
    EXPECT_TRUE(refused.unauthorized());
}

TEST_F(SignInTest, ProfileReplies) {
    const std::pair<std::string, expected<UserProfile, std::string>> cases[] = {
        {R"({"name":"N","short_no":"s","sex":1})", UserProfile{"N", "s", 1}},
        {R"({"name":"N","sex":0})", UserProfile{"N", "", 0}},
        {R"({"name":"N","short_no":3,"sex":2})", UserProfile{"N", "", std::nullopt}},
        {R"({"name":"N","sex":"1"})", UserProfile{"N", "", std::nullopt}},
        {R"({"name":"N","sex":-1})", UserProfile{"N", "", std::nullopt}},
        {R"({"name":""})", unexpected("个人资料响应无效")},
        {R"({"data":{"name":"N"}})", unexpected("个人资料响应无效")},
        {"", unexpected("个人资料响应无效")},
    };
    for (const auto& [body, result] : cases) {
        service_.enqueue(RestOrigin::Api, reply(200, body));
        ApiClient client = signed_in();
        EXPECT_EQ(fetch_user_profile(client), result) << body;
        EXPECT_EQ(last().target, "/api/users/u1");
    }
    ApiClient dotted = signed_in();
    dotted.set_session("..", "t");
    const auto before = requests().size();
    EXPECT_EQ(fetch_user_profile(dotted), unexpected(std::string("API 地址无效")));
    EXPECT_EQ(requests().size(), before);
}

TEST_F(SignInTest, LogoutIsSentOnlyForADesktopSessionToken) {
    const std::optional<std::string> prefix = "pcs_";
    for (const auto& [token, with_prefix] :
         {std::pair{"app_token", prefix}, std::pair{"pcs_token", std::optional<std::string>()},
          std::pair{"pcs", prefix}, std::pair{"", prefix}}) {
        ApiClient client = signed_in(token);
        EXPECT_TRUE(logout_session(client, with_prefix)) << token;
    }
    EXPECT_TRUE(requests().empty());

    service_.enqueue(RestOrigin::Api, reply(204, ""));
    ApiClient client = signed_in("pcs_token");
    EXPECT_TRUE(logout_session(client, prefix));
    EXPECT_EQ(last().method, "POST");
    EXPECT_EQ(last().target, "/api/user/pc/session/logout");
    EXPECT_EQ(last().body, "{}");
    EXPECT_EQ(header(last(), "token"), "pcs_token");

    service_.enqueue(RestOrigin::Api, reply(500, ""));
    EXPECT_EQ(logout_session(client, prefix),
              unexpected(std::string("服务器内部错误，请稍后重试（HTTP 500）")));
}

TEST_F(SignInTest, LineProbeCarriesNoTokenAndTimesTheReply) {
    RestReply slow = reply(200, "");
    slow.delay_before_headers = std::chrono::milliseconds(120);
    service_.enqueue(RestOrigin::Api, slow);
    ApiClient client = signed_in();
    const auto elapsed = probe_line_latency(client, endpoint());
    ASSERT_TRUE(elapsed) << elapsed.error();
    EXPECT_GE(*elapsed, 120u);
    EXPECT_LT(*elapsed, 1500u);
    EXPECT_EQ(last().target, "/api/user/loginstatus");
    EXPECT_EQ(header(last(), "token"), std::nullopt);

    service_.enqueue(RestOrigin::Api, reply(404, ""));
    EXPECT_EQ(probe_line_latency(client, endpoint()),
              unexpected(std::string("请求的接口或内容不存在（HTTP 404）")));
    RestReply silent;
    silent.no_answer = true;
    service_.enqueue(RestOrigin::Api, silent);
    EXPECT_EQ(probe_line_latency(client, endpoint()),
              unexpected(std::string("请求超时，请检查网络后重试")));
}

TEST_F(SignInTest, ImEndpointComesFromTheAccountsRequest) {
    service_.enqueue(RestOrigin::Api, reply(200, R"({"tcp_addr":"tcp://im.example:5100",
                                   "ws_addr":"ws://im.example/ws?x=1",
                                   "wss_addr":" wss://IM.example:443/ws "})"));
    ApiClient client = signed_in("pcs_t");
    const auto endpoint = fetch_im_endpoint(client, "dev1");
    ASSERT_TRUE(endpoint) << endpoint.error();
    EXPECT_EQ(*endpoint, (ImEndpoint{"im.example",
                                     {"wss://im.example/ws", "ws://im.example/ws?x=1"},
                                     "u1",
                                     "pcs_t",
                                     "dev1",
                                     5100}));
    EXPECT_EQ(last().target, "/api/users/u1/im");
    EXPECT_EQ(header(last(), "token"), "pcs_t");

    service_.enqueue(RestOrigin::Api, reply(200, R"({"tcp_addr":"nothing"})"));
    EXPECT_EQ(fetch_im_endpoint(client, "dev1"),
              unexpected(std::string("服务未返回可用的 IM 地址")));
    service_.enqueue(RestOrigin::Api, reply(403, R"({"msg":"无权"})"));
    EXPECT_EQ(fetch_im_endpoint(client, "dev1"), unexpected(std::string("无权")));
}

TEST(ImEndpointReading, TcpLines) {
    const std::pair<std::string, std::optional<TcpLine>> cases[] = {
        {"tcp://im.example:5100", TcpLine{"im.example", 5100}},
        {"im.example:5100", TcpLine{"im.example", 5100}},
        {"  im.example:+80\t", TcpLine{"im.example", 80}},
        {"[::1]:7000", TcpLine{"::1", 7000}},
        {"tcp://[[fe80::1]]:65535", TcpLine{"fe80::1", 65535}},
        {"a:b:9", TcpLine{"a:b", 9}},
        {"tcp://:9", std::nullopt},
        {"tcp:/", std::nullopt},
        {"im.example", std::nullopt},
        {"im.example:", std::nullopt},
        {"im.example:0", std::nullopt},
        {"im.example:70000", std::nullopt},
        {"im.example:-1", std::nullopt},
        {"im.example:+", std::nullopt},
        {"im.example:80a", std::nullopt},
        {"[]:80", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, line] : cases) {
        EXPECT_EQ(read_tcp_line(text), line) << text;
    }
}

TEST(ImEndpointReading, WebSocketUrlsAndTheRecord) {
    const std::tuple<std::string, std::string, std::optional<std::string>> urls[] = {
        {"wss://h.example/ws", "wss", "wss://h.example/ws"},
        {"WSS://H.example:443", "wss", "wss://h.example/"},
        {"ws://h.example:8080/a/../ws?t=1", "ws", "ws://h.example:8080/ws?t=1"},
        {"https://h.example/ws", "wss", std::nullopt},
        {"ws://h.example/ws", "wss", std::nullopt},
        {"wss://h.example/ws#f", "wss", std::nullopt},
        {"wss://user@h.example/ws", "wss", std::nullopt},
        {"wss://:pw@h.example/ws", "wss", std::nullopt},
        {"/ws", "wss", std::nullopt},
        {"", "ws", std::nullopt},
    };
    for (const auto& [text, scheme, url] : urls) {
        EXPECT_EQ(read_ws_url(text, scheme), url) << text;
    }

    ApiClient client;
    client.set_session("u", "t");
    const auto only_ws =
        read_im_endpoint(*parse_json_str(R"({"ws_addr":"ws://h/x","tcp_addr":5})"), client, "d");
    ASSERT_TRUE(only_ws);
    EXPECT_EQ(only_ws->tcp_port, 0u);
    EXPECT_EQ(only_ws->tcp_host, "");
    EXPECT_EQ(only_ws->ws_urls, std::vector<std::string>{"ws://h/x"});
    EXPECT_EQ(read_im_endpoint(*parse_json_str(R"({"wss_addr":"ws://h/x","ws_addr":"wss://h"})"),
                               client, "d"),
              unexpected(std::string("服务未返回可用的 IM 地址")));
    EXPECT_EQ(read_im_endpoint(*parse_json_str("null"), client, "d"),
              unexpected(std::string("服务未返回可用的 IM 地址")));
}

}  // namespace
}  // namespace mirvok::core
