/*
 * Pins down what the input checks accept, what they turn it into, and the exact text a refusal
 * carries. Address cases go through one shared helper that takes the validator as an argument,
 * while amounts, identifiers and extensions run from tables or single assertions. Messages are
 * compared whole, so rewording one means changing its expectation here too. The tests share no
 * state and can run in any order.
 */
#include "mirvok/input_checks.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace mirvok {
namespace {

// Each accepted text gives the address with this href; each refused one fails with `refusal`.
template <class Validate>
void expect_addresses(Validate validate,
                      std::initializer_list<std::pair<const char*, const char*>> accepted,
                      std::initializer_list<const char*> refused, std::string_view refusal) {
    for (const auto& [text, href] : accepted) {
        const auto url = validate(text);
        // A failed ASSERT leaves this helper only, not the test that called it. It has to come
        // before the dereference below, which needs a value.
        ASSERT_TRUE(url) << text;
        EXPECT_EQ(url->href(), href);
    }
    for (const char* text : refused) {
        const auto url = validate(text);
        ASSERT_FALSE(url) << text;
        EXPECT_EQ(url.error(), refusal) << text;
    }
}

TEST(InputChecks, NetworkTextsAreTheSystemsOwn) {
    // Callers outside this module show or send these texts themselves.
    EXPECT_EQ(kNetworkConnectFailedText, "网络连接失败，请检查网络后重试");
    EXPECT_EQ(kNetworkTimeoutText, "请求超时，请检查网络后重试");
    EXPECT_EQ(kNetworkRequestFailedPrefix, "网络请求失败：");
}

// The result is a whole number of hundredths in an integer, so no rounding enters: "12.5" has one
// decimal digit, read as 50 hundredths, and gives 1250, while "12.05" gives 1205.
TEST(InputChecks, AmountsInHundredths) {
    // Twelve nines with two decimals still pass and the next whole number, 1000000000000, is
    // refused. Leading zeros are allowed, but a dot needs digits on both sides and at most two
    // after it. Spaces, signs, grouping commas and the full-width digit １ are refused, not cleaned
    // up.
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"0", 0},
        {"12", 1200},
        {"12.5", 1250},
        {"12.05", 1205},
        {"0.01", 1},
        {"007.5", 750},
        {"999999999999.99", 99999999999999},
        {"", std::nullopt},
        {"12.", std::nullopt},
        {".5", std::nullopt},
        {"1.234", std::nullopt},
        {"1.2.3", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"+1", std::nullopt},
        {"-1", std::nullopt},
        {"1,000", std::nullopt},
        {"1000000000000", std::nullopt},
        {"1.x", std::nullopt},
        {"１", std::nullopt},
    };
    for (const auto& [text, value] : cases) {
        // An unset optional never equals a set one, so a refusal cannot pass for the amount 0.
        EXPECT_EQ(parse_amount_hundredths(text), value) << text;
    }
}

// Accepted input is normalised: the second case loses its leading space and its trailing U+3000,
// gets a lower-case host and drops the default port 443, but keeps its query. The .json ending is
// matched on the path and by case, so ?v=2 is fine while .JSON is refused.
TEST(InputChecks, CatalogAddress) {
    expect_addresses(validate_catalog_url,
                     {
                         {"https://cfg.example.com/chat-config/chat-lines.json",
                          "https://cfg.example.com/chat-config/chat-lines.json"},
                         {" https://CFG.example.com:443/chat-config/chat-lines.json?v=2\u3000",
                          "https://cfg.example.com/chat-config/chat-lines.json?v=2"},
                     },
                     {
                         "http://cfg.example.com/chat-config/chat-lines.json",
                         "https://me@cfg.example.com/chat-config/chat-lines.json",
                         "https://:pw@cfg.example.com/chat-config/chat-lines.json",
                         "https://cfg.example.com/chat-config/chat-lines.json#top",
                         "https://cfg.example.com/chat-config/chat-lines.JSON",
                         "https://cfg.example.com/chat-config/chat-lines.json/",
                         "ftp://cfg.example.com/lines.json",
                         "not an address",
                         "",
                     },
                     "请输入有效的 HTTPS JSON 地址");
}

TEST(InputChecks, ApiBaseAddress) {
    expect_addresses(validate_api_base_url,
                     {
                         {"https://api.example.com/v1", "https://api.example.com/v1"},
                         {"https://1.2.3.4", "https://1.2.3.4/"},
                         {"http://localhost:8080/v1", "http://localhost:8080/v1"},
                         {"http://LOCALHOST", "http://localhost/"},
                         {"http://127.0.0.1", "http://127.0.0.1/"},
                         {"http://127.1:3000", "http://127.0.0.1:3000/"},
                         {"http://[::1]", "http://[::1]/"},
                         {"http://[0:0::1]/api", "http://[::1]/api"},
                         {"\t https://api.example.com \n", "https://api.example.com/"},
                     },
                     {
                         "http://api.example.com",
                         "http://127.0.0.2",
                         "http://localhost.",
                         "http://[::2]",
                         "ftp://api.example.com",
                         "ws://localhost",
                         "mailto:a@b.c",
                         "https://api.example.com/?x=1",
                         "https://api.example.com/?",
                         "https://api.example.com/#f",
                         "https://me@api.example.com",
                         "https://me:pw@api.example.com",
                     },
                     "请输入 HTTPS API 地址（本机开发允许 HTTP）");
    // Texts that cannot be read as an address at all get a different message from those that can
    // but break a rule.
    expect_addresses(validate_api_base_url, {},
                     {"api.example.com", "", "https://", "https://a b", "http://[::1"},
                     "API 地址无效");
}

TEST(InputChecks, BotIds) {
    const std::string hex20 = "0123456789abcdef0123";
    const std::string hex32 = "0123456789abcdef0123456789abcdef";
    EXPECT_TRUE(is_bot_id("bot_" + hex20));
    EXPECT_TRUE(is_bot_id("bot_" + hex32));
    // substr(1) drops one digit and leaves 19. Together with the next two lines this fences the
    // accepted lengths: 20 and 32 pass, while 19, 21 and 33 fail.
    EXPECT_FALSE(is_bot_id("bot_" + hex20.substr(1)));
    EXPECT_FALSE(is_bot_id("bot_" + hex20 + "a"));
    EXPECT_FALSE(is_bot_id("bot_" + hex32 + "a"));
    // Dropping a digit before adding the capital A keeps the length at 20, so the letter's case is
    // the one reason to refuse.
    EXPECT_FALSE(is_bot_id("bot_" + hex20.substr(1) + "A"));
    EXPECT_FALSE(is_bot_id("Bot_" + hex20));
    EXPECT_FALSE(is_bot_id("bot_" + hex20.substr(1) + "g"));
    EXPECT_FALSE(is_bot_id("bot_"));
}

TEST(InputChecks, FileExtensions) {
    for (const char* ok :
         {"report.pdf", "/home/u/SCAN.PDF", "archive.tar.gz", "a.123456789012", "..hidden"}) {
        EXPECT_TRUE(check_file_extension(ok)) << ok;
    }
    constexpr const char* kNeedsExtension = "聊天服务要求文件有扩展名";
    constexpr const char* kUnsupported = "文件扩展名格式不受支持";
    // The first message covers names without a usable extension, such as a sole leading dot,
    // nothing after the dot, or bytes that are not UTF-8. The second covers an extension of the
    // wrong form: 13 characters where 12 pass, or the hyphen in "a.pdf.tar-gz", where the last dot
    // decides.
    const std::pair<const char*, std::string_view> refused[] = {
        {"README", kNeedsExtension},     {".bashrc", kNeedsExtension},
        {"name.", kNeedsExtension},      {"dir.d/", kNeedsExtension},
        {"a.\xFF\xFE", kNeedsExtension}, {"a.abcdefghijklm", kUnsupported},
        {"a.tar-gz", kUnsupported},      {"a.文档", kUnsupported},
        {"a.p f", kUnsupported},         {"a.pdf.tar-gz", kUnsupported},
    };
    for (const auto& [path, text] : refused) {
        const auto result = check_file_extension(path);
        ASSERT_FALSE(result) << path;
        EXPECT_EQ(result.error(), text) << path;
    }
}

// The two full sentences must match exactly, so one trailing space makes them fail. The third text
// is a prefix and its full-width colon is part of it.
TEST(InputChecks, NetworkErrorTexts) {
    EXPECT_TRUE(is_network_error_text("网络连接失败，请检查网络后重试"));
    EXPECT_TRUE(is_network_error_text("请求超时，请检查网络后重试"));
    EXPECT_TRUE(is_network_error_text("网络请求失败："));
    EXPECT_TRUE(is_network_error_text("网络请求失败：connection reset"));
    EXPECT_FALSE(is_network_error_text("网络请求失败"));
    EXPECT_FALSE(is_network_error_text("网络连接失败，请检查网络后重试 "));
    EXPECT_FALSE(is_network_error_text("请求超时，请检查网络后重试 "));
    EXPECT_FALSE(is_network_error_text(" 网络请求失败：x"));
    EXPECT_FALSE(is_network_error_text(""));
}

}  // namespace
}  // namespace mirvok
