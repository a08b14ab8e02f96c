/*
 * Runs the downloads and uploads of an ApiClient against a local fake service with three origins,
 * and checks the URL, path and MIME helpers directly. A test queues replies on an origin or
 * scripts one for a path, makes the call through a signed-in client, then compares the result and
 * the recorded requests. The recordings last as long as the fixture, so counts and target lists
 * add up over the rounds of a loop. Failures are compared by their exact user-facing text, which
 * makes those texts part of what is tested.
 */
#include "mirvok-core/http/transfers.hpp"

#include <gtest/gtest.h>

#include "mirvok-core/http/group_path_segment.hpp"
#include "rest_fake_support.hpp"

namespace mirvok::core {
namespace {

using namespace rest_test;
using namespace std::chrono_literals;

// The location goes into the header unaltered, so a test can hand the client a relative, malformed
// or foreign reference.
RestReply redirect(unsigned status, std::string location) {
    return reply(status, "", {{"Location", std::move(location)}});
}

// A target holds path and query, as in "/d/r5?x=1". Comparing the whole list checks the number and
// order of requests along with their addresses.
std::vector<std::string> targets(const std::vector<RecordedRequest>& requests) {
    std::vector<std::string> out;
    for (const auto& request : requests) {
        out.push_back(request.target);
    }
    return out;
}

// The API and the object storage over HTTPS, and a further origin over plain HTTP.
class TransfersTest : public ::testing::Test {
  protected:
    // The lists stand for Api, Storage and Extra in that order. The empty third one carries no TLS
    // identity, which is what makes Extra plain HTTP.
    TransfersTest() : service_({.tls = localhost_identity()}, {.tls = localhost_identity()}, {}) {}

    // The identity of the HTTPS origins is made for the name localhost, so their URLs use that
    // name and not 127.0.0.1.
    std::string url(RestOrigin origin) const { return service_.url(origin, "localhost"); }
    // The check is an EXPECT because ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    ApiClient signed_in(const std::string& base) {
        ApiClient client;
        EXPECT_TRUE(client.set_base_url(base));
        client.set_session("u1", "tok");
        return client;
    }
    ApiClient api_client() { return signed_in(url(RestOrigin::Api) + "/api"); }
    std::vector<RecordedRequest> requests(RestOrigin origin) const {
        return service_.requests(origin);
    }

    FakeRestService service_;
};

// The same chain runs twice. Its fifth redirect leads to content in the first round and to one
// more redirect in the second, which puts the limit between five and six.
TEST_F(TransfersTest, FollowsFiveRedirectsWithTheTokenOnlyOnTheFirstRequest) {
    for (const bool sixth : {false, true}) {
        const std::string storage = url(RestOrigin::Storage);
        // An absolute location moves the chain from the API to the storage. The later references
        // are relative to whichever URL sent them.
        service_.enqueue(RestOrigin::Api, redirect(302, storage + "/b/r1"));
        service_.enqueue(RestOrigin::Storage, redirect(301, "/b/r2"));
        // "r3" replaces the last segment of /b/r2 and gives /b/r3. From there "../c/r4" climbs out
        // of /b and gives /c/r4.
        service_.enqueue(RestOrigin::Storage, redirect(303, "r3"));
        service_.enqueue(RestOrigin::Storage, redirect(307, "../c/r4"));
        // A reference starting with "//" keeps only the scheme of the current URL, so the port has
        // to be written out again.
        service_.enqueue(
            RestOrigin::Storage,
            redirect(308, "//localhost:" + std::to_string(service_.port(RestOrigin::Storage)) +
                              "/d/r5?x=1"));
        // This answers the request for /d/r5. In the second round the call fails on it, and /e is
        // not requested.
        service_.enqueue(RestOrigin::Storage, sixth ? redirect(302, "/e") : reply(200, "content"));

        ApiClient client = api_client();
        const auto body = download_attachment(client, "file/preview/a.bin", "tok");
        if (sixth) {
            EXPECT_EQ(body, unexpected(std::string("附件跳转次数超限")));
        } else {
            EXPECT_EQ(body, bytes_of("content"));
        }
    }
    // Two rounds with one API request each: everything after the first hop goes to the storage.
    const auto api = requests(RestOrigin::Api);
    ASSERT_EQ(api.size(), 2u);
    for (const auto& request : api) {
        EXPECT_EQ(request.target, "/api/file/preview/a.bin");
        EXPECT_EQ(header(request, "token"), "tok");
    }
    // Storage has the same host name as the API and differs only in its port, yet its requests
    // must arrive without the token.
    const auto storage = requests(RestOrigin::Storage);
    const std::vector<std::string> chain = {"/b/r1", "/b/r2", "/b/r3", "/c/r4", "/d/r5?x=1"};
    // Both rounds visit the same five targets. A request for /e would show up here as an eleventh
    // entry.
    std::vector<std::string> both = chain;
    both.insert(both.end(), chain.begin(), chain.end());
    EXPECT_EQ(targets(storage), both);
    for (const auto& request : storage) {
        EXPECT_EQ(header(request, "token"), std::nullopt) << request.target;
    }
}

TEST_F(TransfersTest, RedirectTargetsAndStatusesThatFail) {
    const std::string storage = url(RestOrigin::Storage);
    const std::string plain = service_.url(RestOrigin::Extra);
    // The first seven are bad targets: a step down from https to http, credentials, a fragment,
    // another scheme and a host with a space. A 302 without a Location, and 300 or 304 even with
    // one, count as final replies and are reported by status. The 404 text comes from the status
    // and not from the server's msg, and an empty body is a failure even at 200.
    const std::pair<RestReply, std::string> cases[] = {
        {redirect(302, plain + "/x"), "附件跳转地址无效"},
        {redirect(302,
                  "http://localhost:" + std::to_string(service_.port(RestOrigin::Api)) + "/api/x"),
         "附件跳转地址无效"},
        {redirect(301, "https://user:pw@" + storage.substr(8) + "/x"), "附件跳转地址无效"},
        {redirect(301, "https://user@" + storage.substr(8) + "/x"), "附件跳转地址无效"},
        {redirect(307, storage + "/x#part"), "附件跳转地址无效"},
        {redirect(302, "ftp://localhost/x"), "附件跳转地址无效"},
        {redirect(302, "https://exa mple/"), "附件跳转地址无效"},
        {reply(302, ""), "请求失败（HTTP 302），服务器未提供具体原因"},
        {redirect(300, storage + "/x"), "请求失败（HTTP 300），服务器未提供具体原因"},
        {redirect(304, storage + "/x"), "请求失败（HTTP 304），服务器未提供具体原因"},
        {reply(404, R"({"msg":"文件不存在"})"), "请求的接口或内容不存在（HTTP 404）"},
        {reply(200, ""), "下载内容为空"},
        {reply(204, ""), "下载内容为空"},
    };
    for (const auto& [answer, text] : cases) {
        service_.enqueue(RestOrigin::Api, answer);
        ApiClient client = api_client();
        // The last case replies have no headers, so the message checks for that before it prints
        // the location.
        EXPECT_EQ(download_attachment(client, "file/preview/a", "tok"), unexpected(text))
            << answer.status << " " << (answer.headers.empty() ? "" : answer.headers[0].second);
    }
    // Checked once after the loop, this covers all cases: no refused location was contacted on
    // either origin.
    EXPECT_TRUE(requests(RestOrigin::Storage).empty());
    EXPECT_TRUE(requests(RestOrigin::Extra).empty());
}

// A base address on plain HTTP loosens the rule for its own origin only: same scheme, host and
// port, or else https.
TEST_F(TransfersTest, APlainHttpLocalServerMayRedirectOnlyToItselfOrToHttps) {
    const std::string plain = service_.url(RestOrigin::Extra);  // http://127.0.0.1:port
    service_.enqueue(RestOrigin::Extra, redirect(302, "/api/second"));
    service_.enqueue(RestOrigin::Extra, redirect(302, url(RestOrigin::Storage) + "/s"));
    service_.enqueue(RestOrigin::Storage, reply(200, "stored"));
    // The path given to download_bytes starts at the origin and not at the base path. With a base
    // ending in /api, "/api/first" arrives as /api/first and not as /api/api/first.
    ApiClient client = signed_in(plain + "/api");
    EXPECT_EQ(download_bytes(client, "/api/first", std::nullopt, 100, 5s), bytes_of("stored"));
    EXPECT_EQ(targets(requests(RestOrigin::Extra)),
              (std::vector<std::string>{"/api/first", "/api/second"}));

    // Another host name is another origin, even on the same port.
    service_.enqueue(RestOrigin::Extra,
                     redirect(302, "http://localhost:" +
                                       std::to_string(service_.port(RestOrigin::Extra)) + "/x"));
    EXPECT_EQ(download_bytes(client, "/api/first", std::nullopt, 100, 5s),
              unexpected(std::string("附件跳转地址无效")));
    // Attachments need https and a token.
    EXPECT_EQ(download_attachment(client, "file/preview/a", "tok"),
              unexpected(std::string("请通过 HTTPS 登录后下载文件")));
    // This client has an https base, so the empty token alone causes the refusal.
    ApiClient https = api_client();
    EXPECT_EQ(download_attachment(https, "file/preview/a", ""),
              unexpected(std::string("请通过 HTTPS 登录后下载文件")));
    // With no base address the sign-in text comes first, before the demand for HTTPS.
    EXPECT_EQ(download_attachment(ApiClient(), "file/preview/a", "tok"),
              unexpected(std::string("请先登录")));
    EXPECT_EQ(download_bytes(ApiClient(), "/x", std::nullopt, 100, 5s),
              unexpected(std::string("请先登录")));
    // Read as a URL reference, "//other/x" would name another host, so it is refused although it
    // starts with a slash.
    EXPECT_EQ(download_bytes(https, "//other/x", std::nullopt, 100, 5s),
              unexpected(std::string("API 地址无效")));
}

// Each delay of 600 ms fits into the limit of 1 s, but the two together take 1200 ms. If every hop
// had a fresh limit, the download would succeed with "late".
TEST_F(TransfersTest, OneTimeLimitCoversTheWholeChainAndTheCapEachReply) {
    RestReply slow = redirect(302, url(RestOrigin::Storage) + "/s");
    slow.delay_before_headers = 600ms;
    RestReply slower = reply(200, "late");
    slower.delay_before_headers = 600ms;
    service_.enqueue(RestOrigin::Api, slow);
    service_.enqueue(RestOrigin::Storage, slower);
    ApiClient client = api_client();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(download_bytes(client, "/api/x", std::nullopt, 100, 1s),
              unexpected(std::string("请求超时，请检查网络后重试")));
    // The bound leaves half a second over the limit for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);

    // One byte over the cap of 100 fails, and exactly 100 bytes pass in the next call.
    service_.enqueue(RestOrigin::Api, reply(200, std::string(101, 'x')));
    EXPECT_EQ(download_bytes(client, "/api/x", std::nullopt, 100, 5s),
              unexpected(std::string("下载内容超出大小限制")));
    service_.enqueue(RestOrigin::Api, reply(200, std::string(100, 'x')));
    EXPECT_EQ(download_bytes(client, "/api/x", std::nullopt, 100, 5s),
              std::vector<std::uint8_t>(100, 'x'));
}

// The base has a query and a fragment to show what is inherited: an empty reference keeps ?q and
// drops #f, while "?q2" replaces the query and keeps the path.
TEST(UrlReferences, ResolveAsTheStandardDoes) {
    const auto base = parse_url("https://h.example/a/b/c?q#f");
    ASSERT_TRUE(base);
    // "../p" drops c and then b from /a/b/c and gives /a/p, and surplus ".." segments stop at the
    // root. "https:p" repeats the scheme of the base and is therefore still relative. Backslashes
    // count as slashes in the path and stay as they are after the "?". Outer spaces and tabs are
    // removed, while an inner space becomes %20.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"/p", "https://h.example/p"},
        {"p", "https://h.example/a/b/p"},
        {"../p", "https://h.example/a/p"},
        {"../../../../p", "https://h.example/p"},
        {"./p/./q/../r", "https://h.example/a/b/p/r"},
        {"?q2", "https://h.example/a/b/c?q2"},
        {"#g", "https://h.example/a/b/c?q#g"},
        {"", "https://h.example/a/b/c?q"},
        {"//other.example/p", "https://other.example/p"},
        {"http://X.example:80/y", "http://x.example/y"},
        {"https:p", "https://h.example/a/b/p"},
        {"HTTPS:/p", "https://h.example/p"},
        {"https://other.example", "https://other.example/"},
        {"\\\\evil.example\\p", "https://evil.example/p"},
        {" \t/p?a\\b ", "https://h.example/p?a\\b"},
        {"p q", "https://h.example/a/b/p%20q"},
        {"//", std::nullopt},
        {"https://", std::nullopt},
    };
    for (const auto& [reference, href] : cases) {
        const auto resolved = resolve_url_reference(*base, reference);
        EXPECT_EQ(resolved ? std::optional(resolved->href()) : std::nullopt, href) << reference;
    }
    // A URL without a path has the path "/", so "p" lands directly under the host.
    const auto root = parse_url("https://h.example");
    EXPECT_EQ(resolve_url_reference(*root, "p")->href(), "https://h.example/p");
}

TEST(AttachmentPaths, StayInsideThePreviewArea) {
    ApiClient client;
    EXPECT_EQ(normalize_attachment_path(client, "file/preview/a"),
              unexpected(std::string("请先登录")));
    // The base ends in a slash here, and the results below still have a single slash between /api
    // and file.
    ASSERT_TRUE(client.set_base_url("https://h.example/api/"));
    // Dot segments are resolved before the area is checked: x/../y stays inside as
    // /api/file/preview/y, while a/../../secret would end at /api/file/secret and is refused.
    // Encoded dots, backslashes, a query and a fragment are refused too. The prefix is compared
    // with its case and its final slash, so "file/previews/a" does not match.
    const std::pair<std::string, expected<std::string, std::string>> cases[] = {
        {"file/preview/a.png", "/api/file/preview/a.png"},
        {"file/preview/x/../y", "/api/file/preview/y"},
        {"file/preview/./d/e 1.txt", "/api/file/preview/d/e%201.txt"},
        {"file/preview/", "/api/file/preview/"},
        {"file/preview/a/../../secret", unexpected("附件地址无效")},
        {"file/preview/..", unexpected("附件地址无效")},
        {"file/preview/%2e%2e/x", unexpected("附件地址无效")},
        {"file/preview/a?b", unexpected("附件地址无效")},
        {"file/preview/a#b", unexpected("附件地址无效")},
        {"file/preview/a\\..\\..\\b", unexpected("附件地址无效")},
        {"file/previews/a", unexpected("附件地址无效")},
        {"/file/preview/a", unexpected("附件地址无效")},
        {"File/preview/a", unexpected("附件地址无效")},
    };
    for (const auto& [path, result] : cases) {
        EXPECT_EQ(normalize_attachment_path(client, path), result) << path;
    }
}

// The client has a session token, so its absence from the recorded requests shows that avatar
// downloads leave it out on purpose.
TEST_F(TransfersTest, AvatarsOfPeopleAndGroupsGoWithoutToken) {
    // The scripts name only the path, while the requests carry ?v= as well. A space in an id
    // becomes "+", and a slash becomes %2F so that the id stays one segment.
    service_.script(RestOrigin::Api, "GET", "/api/users/u+1/avatar", reply(200, "png"));
    service_.script(RestOrigin::Api, "GET", "/api/groups/g%2F1/avatar", reply(200, "gif"));
    ApiClient client = api_client();
    // The version goes through the same encoding, "3 4" to "3+4". An empty version still sends
    // "?v=".
    EXPECT_EQ(download_avatar(client, {"u 1", kPersonConversation}, "3 4"), bytes_of("png"));
    EXPECT_EQ(download_avatar(client, {"g/1", kGroupConversation}, ""), bytes_of("gif"));
    EXPECT_EQ(
        targets(requests(RestOrigin::Api)),
        (std::vector<std::string>{"/api/users/u+1/avatar?v=3+4", "/api/groups/g%2F1/avatar?v="}));
    for (const auto& request : requests(RestOrigin::Api)) {
        EXPECT_EQ(header(request, "token"), std::nullopt);
    }

    // An id of "." or ".." would act as a path step and not as a name. Type 0 is neither a person
    // nor a group and gets the person text, while bad group ids get a text of their own.
    const std::pair<ConversationKey, std::string> refused[] = {
        {{".", kPersonConversation}, "无效的头像频道"},
        {{"", kPersonConversation}, "无效的头像频道"},
        {{"u1", 0}, "无效的头像频道"},
        {{"..", kGroupConversation}, "请选择群聊"},
        {{"", kGroupConversation}, "请选择群聊"},
    };
    for (const auto& [key, text] : refused) {
        EXPECT_EQ(download_avatar(client, key, "1"), unexpected(text)) << key.channel_id;
    }
    // Still the two requests from above, so the refused keys never reached the server.
    EXPECT_EQ(requests(RestOrigin::Api).size(), 2u);

    service_.enqueue(RestOrigin::Api, reply(200, std::string(kAvatarDownloadLimit + 1, 'x')));
    EXPECT_EQ(download_avatar(client, {"u1", kPersonConversation}, "1"),
              unexpected(std::string("下载内容超出大小限制")));
}

TEST(GroupPathSegment, EncodesAGroupIdAsOneSegment) {
    // Only an id that is exactly "." or ".." is refused. "g 1/.." passes because its slash is
    // encoded, which leaves the dots as part of a longer name.
    const std::pair<ConversationKey, expected<std::string, std::string>> cases[] = {
        {{"g 1/..", kGroupConversation}, "g+1%2F.."},
        {{"...", kGroupConversation}, "..."},
        {{".", kGroupConversation}, unexpected("请选择群聊")},
        {{"..", kGroupConversation}, unexpected("请选择群聊")},
        {{"", kGroupConversation}, unexpected("请选择群聊")},
        {{"g1", kPersonConversation}, unexpected("请选择群聊")},
    };
    for (const auto& [key, result] : cases) {
        EXPECT_EQ(group_path_segment(key), result) << key.channel_id;
    }
}

TEST_F(TransfersTest, UploadsGiveTheReplyOrOneText) {
    // A good reply is returned as its whole JSON value. For an error, msg is used with runs of
    // spaces reduced to one. A body that is not JSON gives the format text with the status, even
    // at 200. An empty msg, one with markup, or a reason under another key gives the general text.
    const std::pair<RestReply, expected<JsonValue, std::string>> cases[] = {
        {reply(200, R"({"path":"file/preview/x","data":{"a":1}})"),
         *parse_json_str(R"({"path":"file/preview/x","data":{"a":1}})")},
        {reply(413, R"({"msg":"文件  超过限制"})"), unexpected("文件 超过限制")},
        {reply(502, "<html><body>Bad Gateway</body></html>"),
         unexpected("上传响应格式错误（HTTP 502）")},
        {reply(200, ""), unexpected("上传响应格式错误（HTTP 200）")},
        {reply(400, R"({"msg":""})"), unexpected("上传失败")},
        {reply(400, R"({"msg":"<b>no</b>"})"), unexpected("上传失败")},
        {reply(400, R"({"message":"elsewhere"})"), unexpected("上传失败")},
    };
    for (const auto& [answer, result] : cases) {
        service_.enqueue(RestOrigin::Api, answer);
        ApiClient client = api_client();
        EXPECT_EQ(
            upload_multipart(client, "file/upload?type=chat", "multipart/form-data; boundary=b",
                             bytes_of("--b\r\nbody\r\n--b--\r\n")),
            result)
            << answer.status;
        // Requests pile up over the cases, so the last one belongs to this call.
        const auto request = requests(RestOrigin::Api).back();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/api/file/upload?type=chat");
        EXPECT_EQ(header(request, "Content-Type"), "multipart/form-data; boundary=b");
        EXPECT_EQ(header(request, "token"), "tok");
        EXPECT_EQ(request.body, "--b\r\nbody\r\n--b--\r\n");
    }

    // The inner scope destroys the service before its address is used, so the connection attempt
    // finds no listener.
    std::string gone;
    {
        FakeRestService stopped({.tls = localhost_identity()});
        gone = stopped.url(RestOrigin::Api, "localhost");
    }
    ApiClient offline = signed_in(gone);
    EXPECT_EQ(upload_multipart(offline, "f", "multipart/form-data", bytes_of("x")),
              unexpected(std::string("上传失败：网络连接失败，请检查网络后重试")));
    ApiClient client = api_client();
    // No reply is queued for this call, because the line break makes the header value invalid.
    EXPECT_EQ(upload_multipart(client, "f", "multipart/form-data\n", bytes_of("x")),
              unexpected(std::string("上传失败：请求头无效")));
}

// The extension is expected in lower case and without its dot.
TEST(ImageMime, ExactExtensionsOnly) {
    const std::pair<std::string, std::optional<std::string_view>> cases[] = {
        {"png", "image/png"},  {"jpg", "image/jpeg"},  {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},  {"bmp", "image/bmp"},   {"webp", "image/webp"},
        {"PNG", std::nullopt}, {".png", std::nullopt}, {"svg", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [extension, mime] : cases) {
        EXPECT_EQ(image_mime_for_extension(extension), mime) << extension;
    }
}

}  // namespace
}  // namespace mirvok::core
