/*
 * Pins the payloads that leave the program: replies with an embedded quote, forwards of received
 * records, and the rewriting of service URLs into media keys. For a forward, build_forward_payload
 * settles the content, refuses what cannot be sent and rebases its URLs; forward_payload_text then
 * yields the preview text and the JSON within a byte limit. The rebasing tests call
 * rebase_payload_media_urls directly, except the catalogue test, which reaches it through a
 * forward and changes a shared list that it must clear again.
 */
#include "mirvok-core/payload/outgoing.hpp"

#include <gtest/gtest.h>

#include <string>

#include "mirvok-core/payload/media_rebase.hpp"
#include "mirvok-core/payload/preview.hpp"
#include "mirvok/catalog_lists.hpp"

namespace mirvok::core::payload {
namespace {

JsonValue json(const std::string& text) {
    return JsonValue::parse(text);
}

// The path "/v1" is part of the base, yet URLs on the same host with no prefix or with "/api/v1"
// are rebased as well.
constexpr std::string_view kBase = "https://api.example.com/v1";

// The expected text fixes the member order, keeps the spaces around both texts, and needs the full
// 64-bit sequence written without rounding.
TEST(OutgoingPayload, RepliesEmbedTheQuotedPayloadInOrder) {
    ReplyQuote text_quote{"11", 18446744073709551615ull, "u1", "甲", " quoted ", std::nullopt};
    EXPECT_EQ(build_outgoing_payload(" hi ", text_quote).dump(),
              R"({"type":1,"content":" hi ","reply":{"message_id":"11",)"
              R"("message_seq":18446744073709551615,"from_uid":"u1","from_name":"甲",)"
              R"("payload":{"type":1,"content":" quoted "}}})");
    // A quote with an attachment embeds only the type, url and name. Its display text is not sent,
    // and a missing name is written as null.
    ReplyQuote image_quote{
        "12", 3,        "u2",
        "乙", "[图片]", MessageAttachment{2, "file/preview/a.png", std::nullopt, "t", {}, {}}};
    EXPECT_EQ(build_outgoing_payload("", image_quote)["reply"]["payload"].dump(),
              R"({"type":2,"url":"file/preview/a.png","name":null})");
    image_quote.attachment->kind = 8;
    image_quote.attachment->name = "a.pdf";
    EXPECT_EQ(build_outgoing_payload("", image_quote)["reply"]["payload"].dump(),
              R"({"type":8,"url":"file/preview/a.png","name":"a.pdf"})");
}

TEST(ForwardPayload, RefusalsComeInTheirOrderWithTheirTexts) {
    struct Case {
        const char* record;
        const char* error;  // nullptr: forwarded
    };
    // The rows fix the order of the checks. A recalled message of type 9 reports the recall and
    // not the type, and the type is checked before the attachment path or the card. A record with
    // no payload at all is refused as an unsupported type.
    const Case cases[] = {
        {R"({"payload":{"type":1,"content":"x"}})", nullptr},
        {R"({"revoke":1,"payload":{"type":1,"content":"x"}})", "已撤回的消息无法转发"},
        {R"({"revoke":0,"message_extra":{"revoke":1},"payload":{"type":1}})",
         "已撤回的消息无法转发"},
        {R"({"revoke":1.0,"payload":{"type":1,"content":"x"}})", nullptr},
        {R"({"revoke":1,"payload":{"type":9}})", "已撤回的消息无法转发"},
        {R"({"payload":{"type":9}})", "当前版本不支持转发此类型"},
        {R"({"payload":{"type":10}})", "当前版本不支持转发此类型"},
        {R"({"payload":{"type":14}})", "当前版本不支持转发此类型"},
        {R"({"payload":{"type":1001}})", "当前版本不支持转发此类型"},
        {R"({"message_seq":1})", "当前版本不支持转发此类型"},
        {R"({"payload":{"type":6}})", nullptr},
        {R"({"payload":{"type":11,"msgs":[]}})", nullptr},
        {R"({"payload":{"type":2,"url":"file/preview/a.png"}})", nullptr},
        {R"({"payload":{"type":2}})", "消息缺少支持的附件路径"},
        {R"({"payload":{"type":5,"url":"https://other.example.net/v1/file/preview/a.mp4"}})",
         "消息缺少支持的附件路径"},
        {R"({"payload":{"type":13,"url":"file/preview/../secret"}})", "消息缺少支持的附件路径"},
        {R"({"payload":{"type":7,"uid":"u_1","name":"n"}})", nullptr},
        {R"({"payload":{"type":7,"uid":"bad uid"}})", "个人名片信息无效"},
        {R"({"payload":{"type":7}})", "个人名片信息无效"},
        // Edited content replaces the payload when it is an object or the text of one.
        {R"({"payload":{"type":9},"message_extra":{"content_edit":{"type":1,"content":"e"}}})",
         nullptr},
        {R"({"payload":{"type":9},"message_extra":{"content_edit":"{\"type\":1}"}})", nullptr},
        {R"({"payload":{"type":9},"message_extra":{"content_edit":"[1]"}})",
         "当前版本不支持转发此类型"},
        {R"({"payload":{"type":9},"message_extra":{"content_edit":"{"}})",
         "当前版本不支持转发此类型"},
    };
    for (const auto& c : cases) {
        const auto payload = build_forward_payload(json(c.record), kBase);
        if (c.error) {
            ASSERT_FALSE(payload) << c.record;
            EXPECT_EQ(payload.error(), c.error) << c.record;
        } else {
            // The streamed error() is evaluated only when the expectation fails, which is just
            // when there is an error to read.
            EXPECT_TRUE(payload) << c.record << ": " << payload.error();
        }
    }
    // The edit arrives as the text of an object and is parsed, so the result is an object again. A
    // text payload needs no base address.
    EXPECT_EQ(build_forward_payload(
                  json(R"({"payload":{"type":1,"content":"old"},)"
                       R"("message_extra":{"content_edit":"{\"type\":1,\"content\":\"new\"}"}})"),
                  std::nullopt)
                  .value(),
              json(R"({"type":1,"content":"new"})"));
}

TEST(ForwardPayload, ServiceUrlsBecomeMediaKeysBeforeTheCheck) {
    const std::string record =
        R"({"payload":{"type":2,"url":"https://api.example.com/v1/file/preview/k.png?filename=k.png"}})";
    // The query is dropped along with the host, so the forwarded payload holds the bare key.
    // Checked before rebasing, this absolute URL would be refused.
    EXPECT_EQ(build_forward_payload(json(record), kBase).value(),
              json(R"({"type":2,"url":"file/preview/k.png"})"));
    // Without a base nothing is rebased, and an absolute URL is no media key.
    EXPECT_EQ(build_forward_payload(json(record), std::nullopt).error(), "消息缺少支持的附件路径");
}

TEST(ForwardPayload, TextStaysWithinItsByteLimit) {
    // A merged forward grown to exactly the limit, then one byte past it.
    const auto merged = [](std::size_t text_bytes) {
        JsonValue payload = json(R"({"type":11,"msgs":[{"payload":{"type":1}}]})");
        payload["msgs"][0]["payload"]["content"] = std::string(text_bytes, 'a');
        return payload;
    };
    // The size of the JSON around an empty text. Each "a" adds one byte and needs no escaping, so
    // a text of limit minus overhead fills the limit exactly.
    const std::size_t overhead = merged(0).dump().size();
    const auto fits = forward_payload_text(merged(kForwardTextLimit - overhead));
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->second.size(), kForwardTextLimit);
    // The first part of the result is the preview text of the same payload, the second the JSON to
    // send.
    EXPECT_EQ(fits->first, payload_preview_text(merged(kForwardTextLimit - overhead)));
    EXPECT_EQ(forward_payload_text(merged(kForwardTextLimit - overhead + 1)).error(),
              "转发内容超过长度限制");

    const auto text = forward_payload_text(json(R"({"type":1,"content":"你好"})")).value();
    EXPECT_EQ(text.first, "你好");
    EXPECT_EQ(text.second, R"({"type":1,"content":"你好"})");
    // Ill-formed UTF-8 from outside is replaced, not a failure.
    JsonValue bad = json(R"({"type":1})");
    bad["content"] = "a\xFF";
    EXPECT_EQ(forward_payload_text(bad).value().second, "{\"type\":1,\"content\":\"a\uFFFD\"}");
}

TEST(MediaRebase, OnlyCleanUrlsOfTheServiceBecomeKeys) {
    struct Case {
        const char* url;
        const char* after;
    };
    // The host is compared without regard to case, and port 443 equals no port for https. Another
    // port, scheme or host, user information, a fragment, a backslash, or a query other than one
    // filename leaves the URL as it was.
    const Case cases[] = {
        {"https://api.example.com/v1/file/preview/k.png?filename=k.png", "file/preview/k.png"},
        {"https://api.example.com/v1/file/preview/k.png", "file/preview/k.png"},
        {"https://API.example.com:443/v1/file/preview/k.png?", "file/preview/k.png"},
        {"https://api.example.com/file/preview/k.png", "file/preview/k.png"},
        {"https://api.example.com/api/v1/file/preview/k.png", "file/preview/k.png"},
        {"https://api.example.com/v1/file/preview/k.png#top", nullptr},
        {"https://user@api.example.com/v1/file/preview/k.png", nullptr},
        {"https://:pw@api.example.com/v1/file/preview/k.png", nullptr},
        {"https://api.example.com/v1/file/preview/k.png?filename=k.png&x=1", nullptr},
        {"https://api.example.com/v1/file/preview/k.png?filename=", nullptr},
        {"https://api.example.com/v1/file/preview/k.png?x=1", nullptr},
        {"https://api.example.com\\v1/file/preview/k.png", nullptr},
        {"https://api.example.com:8443/v1/file/preview/k.png", nullptr},
        {"http://api.example.com/v1/file/preview/k.png", nullptr},
        {"https://cdn.example.com/v1/file/preview/k.png", nullptr},
        {"https://api.example.com/v1/other/k.png", nullptr},
        {"file/preview/k.png", nullptr},
    };
    for (const auto& c : cases) {
        JsonValue payload = json(R"({"type":3})");
        payload["url"] = c.url;
        payload["thumb_url"] = c.url;
        payload["cover"] = c.url;
        // The name gets the same URL to show that only the three media members are rewritten,
        // whatever the value looks like.
        payload["name"] = c.url;
        rebase_payload_media_urls(payload, kBase, kRebaseDepth);
        // A null second column means that the URL must come out unchanged.
        const std::string expected = c.after ? c.after : c.url;
        EXPECT_EQ(payload["url"], expected) << c.url;
        EXPECT_EQ(payload["thumb_url"], expected) << c.url;
        EXPECT_EQ(payload["cover"], expected) << c.url;
        EXPECT_EQ(payload["name"], c.url);
    }
    // Text payloads keep their keys; values that are not strings stay.
    JsonValue text = json(R"({"type":1,"url":"https://api.example.com/v1/file/preview/k.png"})");
    const JsonValue before = text;
    rebase_payload_media_urls(text, kBase, kRebaseDepth);
    EXPECT_EQ(text, before);
    JsonValue number = json(R"({"type":2,"url":5})");
    rebase_payload_media_urls(number, kBase, kRebaseDepth);
    EXPECT_EQ(number["url"], 5);
}

// The base is on the first list, so the other line on that list counts as the same service. The
// line on the second list does not, and a forward pointing at it is refused.
TEST(MediaRebase, LinesOfOneCatalogueListCountAsTheService) {
    replace_catalog_lines(
        {{"主线", "https://api.example.com/v1", false}, {"备用", "https://10.0.0.2/v1", false}},
        {{"测试", "https://test.example.com/v1", false}});
    const auto forwarded = [](const char* url) {
        JsonValue record = json(R"({"payload":{"type":2}})");
        record["payload"]["url"] = url;
        return build_forward_payload(record, kBase);
    };
    EXPECT_EQ(forwarded("https://10.0.0.2/v1/file/preview/k.png").value()["url"],
              "file/preview/k.png");
    EXPECT_EQ(forwarded("https://test.example.com/v1/file/preview/k.png").error(),
              "消息缺少支持的附件路径");
    // The list is shared by the whole process: clearing it keeps these lines out of other tests,
    // and the check below shows that the second address was accepted only because it was listed.
    replace_catalog_lines({}, {});
    EXPECT_EQ(forwarded("https://10.0.0.2/v1/file/preview/k.png").error(),
              "消息缺少支持的附件路径");
}

TEST(MediaRebase, QuotesAndMergedItemsAreVisitedToTheDepthAndTheFirstFifty) {
    const std::string service = "https://api.example.com/v1/file/preview/";
    JsonValue payload = json(R"({"type":11,"msgs":[]})");
    // Sixty items overrun the limit of fifty: items 0 to 49 are rewritten and item 50 is the first
    // left alone.
    for (int i = 0; i < 60; ++i) {
        JsonValue item;
        item["payload"] = {{"type", 2}, {"url", service + std::to_string(i)}};
        payload["msgs"].push_back(item);
    }
    // Levels: the merged payload (1), item 0's payload (2), its quote (3), that quote's quote (4).
    payload["msgs"][0]["payload"]["reply"]["payload"] = {{"type", 4}, {"url", service + "q"}};
    payload["msgs"][0]["payload"]["reply"]["payload"]["reply"]["payload"] = {
        {"type", 4}, {"url", service + "deep"}};
    // The depth reaches three levels here, so the quote in item 0 becomes a key while the quote
    // inside that quote keeps its full URL.
    rebase_payload_media_urls(payload, kBase, kRebaseDepth);
    EXPECT_EQ(payload["msgs"][0]["payload"]["url"], "file/preview/0");
    EXPECT_EQ(payload["msgs"][49]["payload"]["url"], "file/preview/49");
    EXPECT_EQ(payload["msgs"][50]["payload"]["url"], service + "50");
    const JsonValue& quote = payload["msgs"][0]["payload"]["reply"]["payload"];
    EXPECT_EQ(quote["url"], "file/preview/q");
    EXPECT_EQ(quote["reply"]["payload"]["url"], service + "deep");

    JsonValue untouched = payload;
    rebase_payload_media_urls(untouched, kBase, 0);
    EXPECT_EQ(untouched, payload);
    JsonValue not_an_address =
        json(R"({"type":2,"url":"https://api.example.com/v1/file/preview/x"})");
    // A base that is no URL matches nothing: the payload is left as it was and the call does not
    // fail.
    rebase_payload_media_urls(not_an_address, "not a url", kRebaseDepth);
    EXPECT_EQ(not_an_address["url"], "https://api.example.com/v1/file/preview/x");
}

}  // namespace
}  // namespace mirvok::core::payload
