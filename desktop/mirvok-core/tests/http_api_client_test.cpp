/*
 * Checks ApiClient both as a sender and as the holder of a session. The fixture tests send to a
 * scripted local server and inspect the requests that arrived; the others cover base URLs, path
 * resolution, header bytes, pinned lines and what replace keeps, without a server. Order matters
 * throughout: a base URL must be set before sending, and the session after it, because accepting a
 * base URL clears the token. The catalogue lines and the close counter are shared by the process,
 * so tests that use them reset them.
 */
#include "mirvok-core/http/api_client.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "http_test_support.hpp"
#include "mirvok-core/http/rest_texts.hpp"
#include "mirvok/catalog_lists.hpp"
#include "rest_fake_support.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::core {
namespace {

using namespace std::chrono_literals;
using namespace mirvok::core::rest_test;

// gtest builds the fixture anew for each test, so scripted routes and request counts start empty.
class ApiClientTest : public ::testing::Test {
  protected:
    ApiClientTest() : service_({.tls = localhost_identity()}) {}
    std::string base(const std::string& path) const {
        return service_.url(RestOrigin::Api, "localhost") + path;
    }
    // set_session has to follow set_base_url, which would otherwise wipe the token. The extra
    // slashes are there to be trimmed: the base path ends up as /api/chat. An empty token gives a
    // client that sends no token header.
    ApiClient signed_in(std::string token = "tok-1") {
        ApiClient client;
        EXPECT_TRUE(client.set_base_url(base("/api/chat///")));
        client.set_session("u1", std::move(token));
        return client;
    }
    // A function that returns a value cannot use ASSERT, so an empty list is reported with EXPECT
    // and answered with a blank record; calling back() on it would be undefined.
    RecordedRequest last() const {
        const auto all = service_.requests(RestOrigin::Api);
        EXPECT_FALSE(all.empty());
        return all.empty() ? RecordedRequest{} : all.back();
    }
    FakeRestService service_;
};

TEST_F(ApiClientTest, SendsMethodTargetTokenAndCompactBody) {
    service_.script(RestOrigin::Api, "GET", "/api/chat/user/devices", reply(200, R"([1])"));
    // Scripted without a query, yet it answers the request with ?limit=100 below: the fake matches
    // routes on the path alone.
    service_.script(RestOrigin::Api, "POST", "/api/chat/groups/g+1%2F..%2F/members",
                    reply(200, R"({"ok":1})"));
    service_.script(RestOrigin::Api, "PUT", "/api/chat/x", reply(204, ""));
    service_.script(RestOrigin::Api, "DELETE", "/api/chat/x", reply(200, "  \n"));

    ApiClient client = signed_in();
    EXPECT_EQ(client.base_path(), "/api/chat");
    // Without a body the request is a GET, even though the selector says POST. It then has no
    // Content-Type either.
    const auto devices = client.request_json("user/devices", std::nullopt, kJsonPost, 5000);
    ASSERT_TRUE(devices) << devices.error().message;
    EXPECT_EQ(parse_json_response(*devices)->dump(), "[1]");
    auto request = last();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/api/chat/user/devices");
    EXPECT_EQ(header(request, "token"), "tok-1");
    EXPECT_EQ(header(request, "Content-Type"), std::nullopt);
    EXPECT_EQ(request.body, "");

    JsonValue body = JsonValue::object();
    body["zeta"] = "名字 \"q\"";
    body["alpha"] = JsonValue::array({1, 2.5, nullptr, true});
    // The literal is split because b is a hex digit: written together, \xFFb would be read as a
    // single escape. The lone 0xFF is invalid UTF-8 and arrives as U+FFFD, the bytes EF BF BD.
    body["bad"] = std::string(
        "a\xFF"
        "b");
    // The segment is encoded before it is joined to the path. "g 1/../" becomes g+1%2F..%2F, so
    // its slashes and dots stay inside one segment and cannot climb out of groups/.
    const auto posted =
        client.post_json("groups/" + *encode_path_segment("g 1/../") + "/members?limit=100", body);
    ASSERT_TRUE(posted) << posted.error();
    EXPECT_EQ(posted->dump(), R"({"ok":1})");
    request = last();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/chat/groups/g+1%2F..%2F/members?limit=100");
    EXPECT_EQ(header(request, "Content-Type"), "application/json");
    // Members go out in insertion order, zeta before alpha, with no spaces between tokens and with
    // Chinese text unescaped.
    EXPECT_EQ(request.body,
              "{\"zeta\":\"名字 \\\"q\\\"\",\"alpha\":[1,2.5,null,true],"
              "\"bad\":\"a\xEF\xBF\xBD"
              "b\"}");

    // A selector that matches no known method, such as 9, falls through to DELETE. An empty array
    // still counts as a body, so the selector is honoured and "[]" is sent.
    for (const auto& [selector, method] : {std::pair<std::uint8_t, const char*>{kJsonPut, "PUT"},
                                           {kJsonDelete, "DELETE"},
                                           {9, "DELETE"}}) {
        const auto sent = client.request_json("x", JsonValue::array(), selector, 5000);
        ASSERT_TRUE(sent);
        EXPECT_EQ(last().method, std::string(method));
        EXPECT_EQ(last().body, "[]");
        // Both the empty 204 and the DELETE reply of white space parse to a JSON null, not to a
        // format error.
        EXPECT_TRUE(parse_json_response(*sent)->is_null());
    }
    EXPECT_FALSE(client.unauthorized());
}

// With no path in the base URL, base_path() is empty and the target still begins with one slash.
// No session was set, so no token header goes out.
TEST_F(ApiClientTest, ABaseWithoutPathAndPlainLoopbackHttp) {
    FakeRestService plain;
    plain.script(RestOrigin::Api, "GET", "/user/devices", reply(200, "{}"));
    ApiClient client;
    ASSERT_TRUE(client.set_base_url(plain.url(RestOrigin::Api)));
    EXPECT_EQ(client.base_path(), "");
    const auto sent = client.request_json("user/devices", std::nullopt, 0, 5000);
    ASSERT_TRUE(sent) << sent.error().message;
    EXPECT_EQ(sent->status, 200);
    const auto request = plain.requests(RestOrigin::Api).at(0);
    EXPECT_EQ(request.target, "/user/devices");
    EXPECT_EQ(header(request, "token"), std::nullopt);
}

TEST_F(ApiClientTest, OnlyA401WithATokenMarksTheClientUnauthorized) {
    service_.script(RestOrigin::Api, "GET", "/api/chat/me",
                    reply(401, R"({"msg":"unauthorized"})"));
    service_.script(RestOrigin::Api, "GET", "/api/chat/other", reply(403, "{}"));
    ApiClient anonymous = signed_in("");
    const auto denied = anonymous.post_json("me", JsonValue::object());
    EXPECT_EQ(denied.error(), "请求的接口或内容不存在（HTTP 404）");  // POST was not scripted
    // request_json succeeds for a 401 as well: it fails when there is no reply, while the status
    // is judged later by parse_json_response. The flag stays unset because no token was sent.
    ASSERT_TRUE(anonymous.request_json("me", std::nullopt, 0, 5000));
    EXPECT_EQ(header(last(), "token"), std::nullopt);
    EXPECT_FALSE(anonymous.unauthorized());

    ApiClient client = signed_in();
    ASSERT_TRUE(client.request_json("other", std::nullopt, 0, 5000));
    EXPECT_FALSE(client.unauthorized());
    const auto expired = client.request_json("me", std::nullopt, 0, 5000);
    ASSERT_TRUE(expired);
    // For a 401 the fixed text wins over the msg in the reply.
    EXPECT_EQ(parse_json_response(*expired).error(),
              "登录已失效或身份验证失败，请重新登录（HTTP 401）");
    EXPECT_TRUE(client.unauthorized());
    // Nothing clears it: a later success, or a new base URL.
    ASSERT_TRUE(client.request_json("other", std::nullopt, 0, 5000));
    // The new base URL empties the token but keeps the uid and the unauthorized flag.
    ASSERT_TRUE(client.set_base_url(base("/")));
    EXPECT_TRUE(client.unauthorized());
    EXPECT_EQ(client.token(), "");
    EXPECT_EQ(client.uid(), "u1");

    // `replace` takes the other client's session, flag included.
    ApiClient fresh;
    fresh.replace(signed_in("tok-2"));
    EXPECT_EQ(fresh.token(), "tok-2");
    EXPECT_EQ(fresh.base_path(), "/api/chat");
    // This client was last given base("/"), hence the empty base path afterwards.
    fresh.replace(std::move(client));
    EXPECT_TRUE(fresh.unauthorized());
    EXPECT_EQ(fresh.base_path(), "");
}

TEST_F(ApiClientTest, RepliesAndFailuresBecomeTheirTexts) {
    service_.script(RestOrigin::Api, "POST", "/api/chat/html", reply(502, "<html>bad</html>"));
    service_.script(RestOrigin::Api, "POST", "/api/chat/word", reply(200, "ok"));
    service_.script(RestOrigin::Api, "POST", "/api/chat/moved",
                    reply(302, "", {{"Location", "https://elsewhere.example/"}}));
    // The server takes the request but sends nothing back, so the 300 ms limit given below has to
    // end the call.
    RestReply stalled;
    stalled.no_answer = true;
    service_.script(RestOrigin::Api, "GET", "/api/chat/stall", stalled);
    ApiClient client = signed_in();
    // A queued answer goes first, then the route's own.
    service_.enqueue(RestOrigin::Api, reply(500, R"({"message":"  第一次  "})"));
    // The error text comes from the reply's message member, trimmed. The next call falls back to
    // the route's HTML, which holds no such member, so the status supplies the text.
    EXPECT_EQ(client.post_json("html", {}).error(), "第一次");
    EXPECT_EQ(client.post_json("html", {}).error(), "网关无法取得正常的源站响应（HTTP 502）");
    // A success status is not enough: the body "ok" is not JSON.
    EXPECT_EQ(client.post_json("word", {}).error(), "HTTP 200：响应格式错误");
    EXPECT_EQ(client.post_json("moved", {}).error(), "请求失败（HTTP 302），服务器未提供具体原因");
    // The same redirect seen one level lower: request_json hands over the status and Location,
    // where post_json turned it into an error text.
    const auto moved = client.request_json("moved", JsonValue::object(), kJsonPost, 5000);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->status, 302);
    EXPECT_EQ(moved->location, "https://elsewhere.example/");
    // Two calls to html, one to word and two to moved make five; a followed redirect would not
    // show up in this count as a sixth.
    EXPECT_EQ(service_.requests(RestOrigin::Api).size(), 5u);  // the redirect was not followed

    const auto stall = client.request_json("stall", std::nullopt, 0, 300);
    ASSERT_FALSE(stall);
    EXPECT_EQ(stall.error().message, "请求超时，请检查网络后重试");
    // The network flag is true for a failed exchange and false for requests refused before
    // sending, as the next test shows. A timeout leaves the session as it was.
    EXPECT_TRUE(stall.error().network);
    EXPECT_EQ(client.token(), "tok-1");
    EXPECT_FALSE(client.unauthorized());
}

TEST_F(ApiClientTest, RefusesBeforeSending) {
    ApiClient none;
    const auto unset = none.request_json("x", std::nullopt, 0, 5000);
    EXPECT_EQ(unset.error(), (HttpError{"请先登录", false}));

    // set_session accepts this token without complaint; the line break is caught when the header
    // is built for sending.
    ApiClient client = signed_in("bad\ntoken");
    EXPECT_EQ(client.request_json("x", std::nullopt, 0, 5000).error(),
              (HttpError{"请求头无效", false}));
    client.set_session("u1", "tok");
    // The content type passes the same check, since a line break in it would start another header
    // line.
    EXPECT_EQ(
        client.send("x", HttpMethod::Post, RequestContent{"text/plain\r\nX: y", {}}, 5000).error(),
        (HttpError{"请求头无效", false}));
    // A # would begin a fragment, which is not part of what HTTP sends.
    EXPECT_EQ(client.send("a#b", HttpMethod::Get, std::nullopt, 5000).error(),
              (HttpError{"API 地址无效", false}));
    EXPECT_TRUE(service_.requests(RestOrigin::Api).empty());
}

// HTTPS is accepted for ordinary hosts, plain HTTP for the loopback names and addresses listed.
// The host must match in full, so localhost.example.com is refused. User info and queries are
// refused with the same text, and input that does not parse as a URL has its own.
TEST(ApiClientSession, SetBaseUrlTable) {
    const struct {
        const char* input;
        const char* error;  // nullptr: accepted
        const char* base_path;
    } cases[] = {
        {"  https://api.example.com/v1/  ", nullptr, "/v1"},
        {"https://api.example.com", nullptr, ""},
        {"https://api.example.com/api/chat///", nullptr, "/api/chat"},
        {"http://localhost:8080/x", nullptr, "/x"},
        {"http://127.0.0.1", nullptr, ""},
        {"http://[::1]:9999/", nullptr, ""},
        {"http://10.0.0.1/", "请输入 HTTPS API 地址（本机开发允许 HTTP）", nullptr},
        {"http://localhost.example.com/", "请输入 HTTPS API 地址（本机开发允许 HTTP）", nullptr},
        {"https://user@api.example.com/", "请输入 HTTPS API 地址（本机开发允许 HTTP）", nullptr},
        {"https://api.example.com/?q=1", "请输入 HTTPS API 地址（本机开发允许 HTTP）", nullptr},
        {"ftp://api.example.com/", "请输入 HTTPS API 地址（本机开发允许 HTTP）", nullptr},
        {"not a url", "API 地址无效", nullptr},
    };
    for (const auto& c : cases) {
        ApiClient client;
        client.set_session("u", "t");
        const auto set = client.set_base_url(c.input);
        if (c.error) {
            ASSERT_FALSE(set) << c.input;
            EXPECT_EQ(set.error(), c.error);
            // A refused URL changes nothing: no base URL is set and the token survives. An
            // accepted one clears the token and keeps the uid.
            EXPECT_FALSE(client.base_url());
            EXPECT_EQ(client.token(), "t");
        } else {
            ASSERT_TRUE(set) << c.input;
            EXPECT_EQ(client.base_path(), c.base_path);
            EXPECT_EQ(client.token(), "");
            EXPECT_EQ(client.uid(), "u");
        }
    }
    // The restored client still has its token, so from_credentials must set the base URL before
    // the session.
    const auto restored = ApiClient::from_credentials(
        SavedCredentials{"https://api.example.com/v1", "u9", "n", "tok", "https://c.example"});
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->uid(), "u9");
    EXPECT_EQ(restored->token(), "tok");
    EXPECT_EQ(restored->base_path(), "/v1");
    EXPECT_EQ(ApiClient::from_credentials(SavedCredentials{"http://example.com", "u", "", "t", {}})
                  .error(),
              "请输入 HTTPS API 地址（本机开发允许 HTTP）");
}

TEST(ApiClientSession, ResolveUrlTable) {
    ApiClient client;
    EXPECT_EQ(client.resolve_url("/x").error(), "请先登录");
    ASSERT_TRUE(client.set_base_url("https://api.example.com:8443/v1"));
    // A null second member means the path is refused. Paths resolve against the origin, port
    // included, and not against /v1. Dot segments are resolved, also when written %2e:
    // /v1/a/../../b drops a, then v1, and leaves /b, with the query untouched. Surplus ".." stops
    // at the root. "//" would name another host and is refused, while an @ after the first slash
    // is plain path text.
    const std::pair<const char*, const char*> cases[] = {
        {"/v1/user/devices", "https://api.example.com:8443/v1/user/devices"},
        {"/v1/a/../../b?x=1&y=%2F", "https://api.example.com:8443/b?x=1&y=%2F"},
        {"/v1/../../../..", "https://api.example.com:8443/"},
        {"/v1/./c/.", "https://api.example.com:8443/v1/c/"},
        {"/v1/%2e%2e/im", "https://api.example.com:8443/im"},
        {"", nullptr},
        {"v1/x", nullptr},
        {"//evil.example/x", nullptr},
        {"/v1/x#frag", nullptr},
        {"/v1\\x", nullptr},
        {"/@evil.example/", "https://api.example.com:8443/@evil.example/"},
    };
    for (const auto& [path, href] : cases) {
        const auto url = client.resolve_url(path);
        if (href) {
            ASSERT_TRUE(url) << path;
            EXPECT_EQ(url->href(), href);
        } else {
            ASSERT_FALSE(url) << path;
            EXPECT_EQ(url.error(), "API 地址无效");
        }
    }
}

TEST(ApiClientSession, TokenAndHeaderByteRules) {
    // An empty token yields no header at all, not a header with an empty value.
    EXPECT_TRUE(token_header_map("")->empty());
    // Tab and bytes from 0x80 up are allowed, while CR, LF, NUL, 0x1F and DEL are refused.
    EXPECT_EQ(*token_header_map("a\tb\x80\xFF"), (HttpHeaders{{"token", "a\tb\x80\xFF"}}));
    // The length 3 keeps the NUL inside the string; without it the string would end at "a", which
    // is valid.
    for (const std::string& bad : {std::string("a\rb"), std::string("a\nb"), std::string("\x7F"),
                                   std::string("a\0b", 3), std::string("\x1F")}) {
        EXPECT_EQ(token_header_map(bad).error(), "请求头无效");
        EXPECT_EQ(header_value_from_text(bad).error(), "请求头无效");
    }
    EXPECT_EQ(header_value_from_text("multipart/form-data; boundary=x"),
              "multipart/form-data; boundary=x");
}

TEST(ApiClientSession, PinnedLineTable) {
    replace_catalog_lines({CatalogLine{"备用", "https://203.0.113.7/v1", true},
                           CatalogLine{"主线", "https://api.example.com/v1", false}},
                          {CatalogLine{"测试", "https://203.0.113.8/v1", true}});
    const std::pair<const char*, bool> cases[] = {
        {"https://203.0.113.7/v1", true},      {"https://203.0.113.7/v1///", true},
        {"https://203.0.113.7:443/v1/", true}, {"https://203.0.113.7/v1/x", false},
        {"https://api.example.com/v1", false}, {"https://203.0.113.8/v1", false},
    };
    ApiClient client;
    EXPECT_FALSE(client.uses_pinned_line());
    for (const auto& [url, pinned] : cases) {
        ASSERT_TRUE(client.set_base_url(url));
        EXPECT_EQ(client.uses_pinned_line(), pinned) << url;
    }
    // Empties the shared catalogue again for the tests that follow.
    replace_catalog_lines({}, {});
}

// Counts the closes of the stores it was swapped into, and closes them.
int g_closes = 0;
// Kept in a global because counting_close is a plain function pointer and cannot carry state. It
// is null until counted_store fills it, which must happen before a counted store closes.
decltype(&::tazu_store_close) g_real_close = nullptr;
void counting_close(tazu_store* store) {
    ++g_closes;
    g_real_close(store);
}

// Opens a store and puts counting_close in its function table. Each store needs a table of its
// own: with a shared one, the second call would save counting_close as the real close, and it
// would then call itself.
SdkStore counted_store(const std::filesystem::path& path) {
    auto store = SdkStore::load(path.string());
    if (!store) {
        ADD_FAILURE() << store.error();
        // There is no store to return and ASSERT cannot be used here, so the run ends.
        std::abort();
    }
    g_real_close = store->api().tazu_store_close;
    store->api().tazu_store_close = counting_close;
    return std::move(*store);
}

// Adds an entry and indexes it by key. The push comes first, because the index stores an iterator
// to the new last entry. The key must not be queued yet: emplace would keep the old iterator. The
// queue stays held for both steps and is released on return, so the caller must not be holding it.
void queue_report(const ApiClient& client, const ConversationKey& key, std::int64_t id) {
    const auto queue = client.pending_read_reports().use();
    queue->entries.push_back({key, {id}});
    queue->index.emplace(key, std::prev(queue->entries.end()));
}

TEST(ApiClientSession, ReplaceKeepsItsOwnReadReportQueueAndStore) {
    mirvok::testing::TempDir temp;
    mirvok::testing::ScopedEnv home{"XDG_DATA_HOME", (temp.path() / "home").string()};
    const ConversationKey mine{"p1", kPersonConversation};
    ApiClient client;
    ASSERT_TRUE(client.set_base_url("https://a.example/api"));
    queue_report(client, mine, 5);
    client.attach_account_store(counted_store(temp.path() / "a.sqlite3"));
    // Remembered to prove later that client kept this very store and not a fresh one on the same
    // file.
    const tazu_store* own_store = client.account_store()->handle();

    ApiClient other;
    ASSERT_TRUE(other.set_base_url("https://b.example/v2/"));
    other.set_session("u2", "tok-2");
    queue_report(other, {"g1", kGroupConversation}, 9);
    other.attach_account_store(counted_store(temp.path() / "b.sqlite3"));

    g_closes = 0;
    // The uid, token and base path come from other, while the read reports and the store stay
    // those of client. A report queued for one account thus does not move to another.
    client.replace(std::move(other));
    EXPECT_EQ(client.uid(), "u2");
    EXPECT_EQ(client.token(), "tok-2");
    EXPECT_EQ(client.base_path(), "/v2");
    EXPECT_EQ(g_closes, 1);  // the other client's store went with it
    ASSERT_NE(client.account_store(), nullptr);
    EXPECT_EQ(client.account_store()->handle(), own_store);
    // A store that was closed by mistake would not be caught by comparing handles, so a real query
    // is run as well.
    EXPECT_TRUE(client.account_store()->list_pending_drafts());
    {
        const auto queue = client.pending_read_reports().use();
        ASSERT_EQ(queue->entries.size(), 1u);
        ASSERT_EQ(queue->index.size(), 1u);
        // Goes through the index, which shows that its iterator still leads to the entry with id
        // 5.
        EXPECT_EQ(queue->index.at(mine)->ids, (std::set<std::int64_t>{5}));
    }

    // A new store closes the one attached before; the client closes the last one.
    client.attach_account_store(counted_store(temp.path() / "c.sqlite3"));
    // One close from replace and one for a.sqlite3, which c.sqlite3 pushes out.
    EXPECT_EQ(g_closes, 2);
    { ApiClient gone = std::move(client); }
    // The third close comes when gone leaves its block. The moved-from client no longer owns the
    // store, so it adds none.
    EXPECT_EQ(g_closes, 3);
}

TEST(ApiClientSessionDeathTest, ASecondUseOfTheReadReportQueueIsAProgrammingError) {
    // In this style the child process runs the test binary afresh instead of continuing from a
    // bare fork, which suits a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ApiClient client;
    // Both guards are alive at once here, which is what must end the process. The empty pattern
    // accepts any output.
    EXPECT_DEATH(
        {
            const auto first = client.pending_read_reports().use();
            const auto second = client.pending_read_reports().use();
        },
        "");
    // Uses one after the other are fine.
    { const auto first = client.pending_read_reports().use(); }
    // The temporary guard lasts to the end of this statement, so it does not overlap with the one
    // released above.
    EXPECT_TRUE(client.pending_read_reports().use()->entries.empty());
}

}  // namespace
}  // namespace mirvok::core
