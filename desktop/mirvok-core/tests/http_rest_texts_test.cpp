#include "mirvok-core/http/rest_texts.hpp"

#include <gtest/gtest.h>

#include <string>

namespace mirvok::core {
namespace {

HttpResponse reply(std::uint16_t status, std::string_view body) {
    return HttpResponse{std::vector<std::uint8_t>(body.begin(), body.end()), std::nullopt, status};
}

JsonValue json(std::string_view text) {
    auto value = parse_json_str(text);
    EXPECT_TRUE(value) << text;
    return value ? *value : JsonValue();
}

TEST(RestTexts, SuccessfulRepliesAreTheirBodyOrNull) {
    for (const auto& [status, body] : {std::pair<std::uint16_t, std::string_view>{204, "{oops"},
                                       {200, ""},
                                       {200, " \r\n\t "},
                                       {201, "\n"}}) {
        const auto value = parse_json_response(reply(status, body));
        ASSERT_TRUE(value) << status;
        EXPECT_TRUE(value->is_null());
    }
    const auto value = parse_json_response(reply(200, R"({"b":1,"a":[true]})"));
    ASSERT_TRUE(value);
    EXPECT_EQ(value->dump(), R"({"b":1,"a":[true]})");
    for (const auto& [status, body] : {std::pair<std::uint16_t, std::string_view>{200, "ok"},
                                       {299, "<html></html>"},
                                       {200, "{} {}"}}) {
        const auto refused = parse_json_response(reply(status, body));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), "HTTP " + std::to_string(status) + "：响应格式错误");
    }
}

TEST(RestTexts, ErrorRepliesGiveTheServersUsableMessageOrTheStatusText) {
    const std::string long_text(301, 'x');
    const struct {
        std::uint16_t status;
        std::string body;
        std::string text;
    } cases[] = {
        {400, R"({"msg":"  余额   不足 \n 请充值  "})", "余额 不足 请充值"},
        {404, R"({"msg":"Not FOUND"})", "请求的接口或内容不存在（HTTP 404）"},
        {500, R"({"error":{"message":"数据库忙"}})", "数据库忙"},
        {500, R"({"data":"plain text is ignored"})", "服务器内部错误，请稍后重试（HTTP 500）"},
        {500, R"({"data":{"reason":"维护中"}})", "维护中"},
        {400, R"({"msg":")" + long_text + R"(","message":"second"})", "second"},
        {400, R"({"msg":")" + std::string(300, 'x') + R"("})", std::string(300, 'x')},
        {400, R"({"msg":"12345","detail":"third"})", "third"},
        {400, R"({"msg":"a <b> c","reason":"fourth"})", "fourth"},
        {400, R"({"msg":"[list]","error_description":"fifth"})", "fifth"},
        {400, R"({"msg":"{x}","error":"sixth"})", "sixth"},
        {400, R"({"msg":7,"message":null,"error":"unauthorized"})",
         "请求内容未被接受，请检查填写的信息（HTTP 400）"},
        {400, R"({"data":{"msg":""},"error":"   "})",
         "请求内容未被接受，请检查填写的信息（HTTP 400）"},
        {401, R"({"error":{"error":{"msg":"三层"}}})", "三层"},
        {401, R"({"error":{"error":{"error":{"msg":"四层"}}}})",
         "登录已失效或身份验证失败，请重新登录（HTTP 401）"},
        {418, "<html>teapot</html>", "请求失败（HTTP 418），服务器未提供具体原因"},
        {302, "", "请求失败（HTTP 302），服务器未提供具体原因"},
        {525, R"("Service Unavailable")",
         "网关与源站的 TLS 握手失败，请检查源站 HTTPS 配置（HTTP 525）"},
        {503, R"("稍后再试")", "稍后再试"},
    };
    for (const auto& c : cases) {
        const auto result = parse_json_response(reply(c.status, c.body));
        ASSERT_FALSE(result) << c.body;
        EXPECT_EQ(result.error(), c.text) << c.body;
    }
}

TEST(RestTexts, ExtractsFromEachKeyInOrderAndStopsAtDepthFour) {
    EXPECT_EQ(extract_error_message(json(R"({"error":"e","msg":"m"})"), 0), "m");
    EXPECT_EQ(extract_error_message(json(R"({"data":{"x":1},"error":"e"})"), 0), "e");
    EXPECT_EQ(extract_error_message(json(R"("x")"), 3), "x");
    EXPECT_EQ(extract_error_message(json(R"("x")"), 4), std::nullopt);
    EXPECT_EQ(extract_error_message(json(R"(["text"])"), 0), std::nullopt);
    EXPECT_EQ(extract_error_message(json("\"\xE3\x80\x80全角\xE3\x80\x80空格\xE3\x80\x80\""), 0),
              "全角 空格");
    for (const char* generic :
         {"null", "Expired", "FORBIDDEN", "not found", "Bad Gateway", "unauthorized",
          "network error", "Request Failed", "service unavailable", "Internal Server Error"}) {
        EXPECT_EQ(extract_error_message(JsonValue(generic), 0), std::nullopt) << generic;
    }
    EXPECT_EQ(extract_error_message(JsonValue("not  found here"), 0), "not found here");
}

TEST(RestTexts, StatusTexts) {
    const std::pair<std::uint16_t, const char*> cases[] = {
        {400, "请求内容未被接受，请检查填写的信息（HTTP 400）"},
        {403, "没有权限执行此操作（HTTP 403）"},
        {408, "服务器等待请求超时，请重试（HTTP 408）"},
        {413, "提交的内容过大，请减少后重试（HTTP 413）"},
        {422, "请求内容未被接受，请检查填写的信息（HTTP 422）"},
        {429, "操作过于频繁，请稍后重试（HTTP 429）"},
        {502, "网关无法取得正常的源站响应（HTTP 502）"},
        {503, "服务暂不可用，请稍后重试（HTTP 503）"},
        {504, "网关等待源站响应超时（HTTP 504）"},
        {520, "源站返回了异常响应（HTTP 520）"},
        {521, "网关无法连接源站，源站可能已停止服务（HTTP 521）"},
        {522, "网关连接源站超时（HTTP 522）"},
        {523, "网关无法访问源站（HTTP 523）"},
        {524, "源站未在网关时限内完成响应（HTTP 524）"},
        {526, "源站 HTTPS 证书验证失败（HTTP 526）"},
        {405, "请求失败（HTTP 405），服务器未提供具体原因"},
        {0, "请求失败（HTTP 0），服务器未提供具体原因"},
    };
    for (const auto& [status, text] : cases) {
        EXPECT_EQ(http_status_text(status), text);
    }
}

TEST(RestTexts, BodyErrorsMapByTheirWords) {
    EXPECT_EQ(body_error_text("operation Timed Out"), "请求超时，请检查网络后重试");
    EXPECT_EQ(body_error_text("body exceeds download limit; certificate"), "下载内容超过大小限制");
    EXPECT_EQ(body_error_text("bad CERTIFICATE"), "服务器证书验证失败");
    EXPECT_EQ(body_error_text("reset"), "网络连接失败，请检查网络后重试");
}

TEST(RestTexts, DecimalTextsAreDigitsWithOneOptionalPoint) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {R"("12")", "12"},
        {R"("12.")", "12."},
        {R"("0.05")", "0.05"},
        {"12.5", "12.5"},
        {"7", "7"},
        {R"("1234567890123456789012345678901234567890")",
         "1234567890123456789012345678901234567890"},
        {R"("12345678901234567890123456789012345678901")", std::nullopt},
        {R"(".5")", std::nullopt},
        {R"("1.2.3")", std::nullopt},
        {R"("-1")", std::nullopt},
        {"-1", std::nullopt},
        {R"("+1")", std::nullopt},
        {R"("1e3")", std::nullopt},
        {"1e300", std::nullopt},
        {R"(" 1")", std::nullopt},
        {R"("")", std::nullopt},
        {R"(".")", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(read_decimal_text(json(input)), expected) << input;
    }
}

}  // namespace
}  // namespace mirvok::core
